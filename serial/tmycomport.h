#pragma once
// The playout's serial port: opens one tty exclusively, writes queued byte blocks through a
// writer thread that pauses after each block (the equipment needs the gap between commands), and
// hands received bytes to the main thread.
//
// Threads: every public function and every signal belong to the thread that created the object
// (the main thread). While the port is open a reader thread and a writer thread run; they talk to
// the main thread only through queued calls, and to each other only through the wake descriptor
// that ClosePort raises. A port that hangs up (a USB adapter pulled, the far end of a pty closed)
// is reported once as lost and reopened from the main thread with growing pauses.

#include "serial/termiossettings.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kavro {

class TMyComport : public QObject {
    Q_OBJECT
public:
    // One WriteData block at most (the count is 16-bit on the wire protocol of the component).
    static constexpr int kMaxBlock = 65535;
    // Bytes waiting for the writer (flow control may hold them for ever) are capped here; a
    // block that would pass the cap is refused, not queued.
    static constexpr qsizetype kQueueCap = 64 * 1024;
    // One delivery of received bytes holds at most this many.
    static constexpr int kReadPiece = 2048;
    // The writer's pause after each complete block.
    static constexpr int kPostWriteGapMs = 50;
    // ClosePort lets the writer finish what is queued for at most this long.
    static constexpr int kDrainMs = 2000;
    // Reopening a lost port: the first retry after kReopenFirstMs, doubling up to kReopenMaxMs.
    static constexpr int kReopenFirstMs = 250;
    static constexpr int kReopenMaxMs = 30000;

    explicit TMyComport(QObject* parent = nullptr);
    ~TMyComport() override;

    // Plain fields, used at the next OpenPort.
    QString CommPort = QStringLiteral("COM1");
    int ComPortBaudRate = 9600;
    int ReadTimeout = 10;  // ms: the largest gap between bytes of one delivery
    bool EnableDTROnOpen = true;
    QString CommsLogFileName;  // optional trace file, truncated at each open
    // Kavro.INI, whose [COMM] section may map "COMn" names to devices; empty: no map.
    QString SettingsPath;

    // Stored, and applied at once when the port is open.
    TComPortDataBits ComPortDataBits() const { return m_line.dataBits; }
    void setComPortDataBits(TComPortDataBits v);
    TComPortStopBits ComPortStopBits() const { return m_line.stopBits; }
    void setComPortStopBits(TComPortStopBits v);
    TComPortParity ComPortParity() const { return m_line.parity; }
    void setComPortParity(TComPortParity v);
    TComPortHwHandshaking ComPortHwHandshaking() const { return m_line.hwHandshaking; }
    void setComPortHwHandshaking(TComPortHwHandshaking v);
    TComPortSwHandshaking ComPortSwHandshaking() const { return m_line.swHandshaking; }
    void setComPortSwHandshaking(TComPortSwHandshaking v);

    // The open descriptor, -1 while closed.
    int CommFileHandle() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // The device file of the last open attempt, and why it failed (empty after success).
    QString devicePath() const { return m_devicePath; }
    QString lastError() const { return m_lastError; }

    // True only when this call opened the port.
    bool OpenPort();
    // Lets the writer finish the queue (at most drainMs), then stops both threads at once and
    // closes the port. Also ends a pending reopen of a lost port. Nothing when closed.
    void ClosePort(int drainMs = kDrainMs);
    // Queues a copy of the bytes for the writer. False (and nothing queued) when the port is not
    // open, the writer has stopped, the block is empty or too long, or the queue is full; a full
    // queue is also reported by OnPortError.
    bool WriteData(const QByteArray& bytes);
    bool WriteData(const char* data, int count) { return WriteData(QByteArray(data, count)); }
    // Bytes queued or being written.
    qsizetype queuedBytes() const;

signals:
    // Received bytes (at most kReadPiece; data() is followed by a 0 byte).
    void OnReceiveData(const QByteArray& data);
    // A problem worth a line in the operation log: a refused block, a failed write, a lost port.
    void OnPortError(const QString& text);
    // The port hung up (emitted once per loss) and was later opened again.
    void portLost();
    void portReopened();
    // The writer has written every queued block (its pause may still be running).
    void writeIdle();

private:
    bool openDevice();
    bool applySettings();
    void stopThreads(int drainMs);
    void closeDevice(bool dropOutput);
    void readerLoop(int fd, int wakeFd, int readTimeoutMs);
    void writerLoop(int fd, int wakeFd);
    bool writeAll(int fd, int wakeFd, const QByteArray& block);
    void onLost();
    void retryOpen();
    void trace(const QString& text);
    void setLine(const SerialLineSettings& s);

    SerialLineSettings m_line;
    int m_fd = -1;
    int m_wakeFd = -1;
    QString m_devicePath;
    QString m_lastError;
    std::thread m_reader;
    std::thread m_writer;

    // Shared with the writer thread under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    qsizetype m_queuedBytes = 0;  // queued plus the block being written
    bool m_stop = false;
    std::atomic<bool> m_writerRunning{false};

    // Main thread: the loss of the port and its reopening.
    bool m_lostReported = false;
    int m_reopenDelayMs = kReopenFirstMs;
    QTimer m_reopenTimer;
    // Deliveries of a previous opening still queued to the main thread are dropped.
    std::atomic<quint64> m_generation{0};
    QFile m_traceFile;  // main thread only
};

}  // namespace kavro
