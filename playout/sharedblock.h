#pragma once
// The shared program block "OstraApplication": 1327 bytes of POSIX shared memory that every
// program of the suite on one computer opens (creating it zero-filled when it is the first) for
// the single-instance flags, the update notices and the download request. The layout is fixed
// because all five programs share it.
//
// Owners of the running flags (bytes 1..4): a program that sets its flag also holds an
// open-file-description lock (F_OFD_SETLK) on that one byte of the shared memory object. The
// kernel drops the lock when the program closes the block or dies in any way, so a flag whose
// byte nobody holds locked was left by a crashed program and counts as clear. No pids are stored,
// the layout stays as it is, and taking the lock is also the atomic test-and-set that keeps two
// programs started in the same instant from both running.
//
// The environment variable KAVRO_BLOCK replaces the name (tests run side by side with their own).
// Main thread only; the block itself has no lock, by design: writers fill a message before they
// raise its flag, the reader clears the flag before acting.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kavro {

class SharedProgramBlock {
public:
    static constexpr int kSize = 1327;
    enum Offset : int {
        kMessageFlag = 0,
        kCorvaneRunning = 1,
        kKavroMainRunning = 2,
        kKavroBackupRunning = 3,
        kSpotwellRunning = 4,
        kMessageLength = 5,
        kMessageText = 9,
        kMessageCapacity = 1024,
        kProgramPath = 1034,
        kProgramPathSize = 257,
        kDownloadFlag = 1291,
        kDownloadDate = 1292,
        kDownloadChannels = 1303,
        kDownloadNotify = 1320,
        kDownloadExit = 1321,
        kDownloaderPid = 1322,
        kDownloading = 1326,
    };

    SharedProgramBlock() = default;
    ~SharedProgramBlock();
    SharedProgramBlock(const SharedProgramBlock&) = delete;
    SharedProgramBlock& operator=(const SharedProgramBlock&) = delete;

    // "OstraApplication", or $KAVRO_BLOCK when set.
    static QString DefaultName();

    // Opens the block, creating it zero-filled when it does not exist. On failure returns false
    // and sets *error to the system's reason.
    bool open(const QString& name = DefaultName(), QString* error = nullptr);
    // A block of this process alone, with the shared block's layout and rules: a rehearsal runs
    // the playout's start-up unchanged while the station's running programs never see it.
    bool openPrivate(QString* error = nullptr);
    // Releases every flag this object holds (clearing their bytes), unmaps and closes.
    void close();
    bool isOpen() const { return m_data != nullptr; }

    // A running flag is live when its byte is set and a running program holds it.
    bool isFlagLive(int offset) const;
    // Sets the flag byte and becomes its owner; false when another live program owns it.
    bool claimFlag(int offset);
    // Clears the byte and drops the ownership (only a flag this object claimed).
    void releaseFlag(int offset);

    void writeProgramPath(const QString& path);
    // A block message: length at 5, text at 9, then the flag at 0 (the reader's order reversed).
    void writeMessage(const QByteArray& text);
    // An answer in the message area (length and text) with the flag left clear: it is for the
    // program that wrote the notice, not for the playout program.
    void writeAnswer(const QByteArray& text);
    // The message length as stored (may be anything another program left there).
    qint32 messageLength() const;
    // The message text of `length` bytes (clamped to the area).
    QByteArray messageText(qint32 length) const;

    std::uint8_t byte(int offset) const;
    void setByte(int offset, std::uint8_t value);
    const std::uint8_t* data() const { return m_data; }
    std::uint8_t* data() { return m_data; }

    // For tests and tools: remove the named object (the block lives on while anyone maps it).
    static void Unlink(const QString& name);

private:
    // Maps the block's kSize bytes from fd and keeps fd; on failure closes fd and reports what
    // failed.
    bool mapBlock(int fd, const QString& what, QString* error);
    bool lockByte(int offset, bool exclusive, bool test, bool* conflict) const;

    int m_fd = -1;
    std::uint8_t* m_data = nullptr;
    std::uint32_t m_ownedFlags = 0;  // bit k: this object owns flag byte k
};

}  // namespace kavro
