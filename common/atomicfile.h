#pragma once
// Whole-file reads, atomic whole-file rewrites and single-write line appends: the only ways the
// suite's stored tables and settings reach the disk.
//
// A rewrite goes to a temporary file in the same folder, is flushed to the disk and renamed over
// the old file, so a crash, a full disk or a read-only folder never leaves half a file: either the
// new file is there whole or the old one is. An append is one write() of the whole line, so
// concurrent appenders and crashes never interleave or split a line.
// Failures throw FileError naming the path and the reason. Thread-safe (no shared state).

#include <QByteArray>
#include <QString>

namespace kavro {

// Replaces the file at path with bytes (a symbolic link keeps pointing at the replaced file).
// The new file keeps the old file's permissions; a new file gets the usual 0666 less umask.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// The whole file. A missing file (or a path through a non-folder) gives an empty array and
// *exists = false; any other failure throws FileError.
QByteArray readWholeFile(const QString& path, bool* exists = nullptr);

// Appends line (without its line end) and CR LF in one write(), creating the file when missing.
// When the file does not end in a line end (its last line was cut off by a crash), a line end
// goes first, in the same write, so the new line starts on a line of its own.
void appendLineBytes(const QString& path, const QByteArray& line);

// The exclusive advisory lock of a file that is read, changed and rewritten whole, held for the
// object's life: two programs (or threads) that each hold it across their whole read-change-write
// of one file never lose each other's changes. The lock sits on a companion file beside it,
// path + ".lock" (beside the link's target for a symbolic link), because every rewrite replaces
// the file itself by a new one. The companion is created when missing and never removed. Readers
// need no lock: a rewrite is a rename, so they see the old file or the new one whole.
// Waits until the lock is free; throws FileError when the companion cannot be opened or locked.
class FileUpdateLock {
public:
    explicit FileUpdateLock(const QString& path);
    ~FileUpdateLock();
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;

    // The companion file that carries the lock of path.
    static QString lockPath(const QString& path);

private:
    int m_fd = -1;
};

}  // namespace kavro
