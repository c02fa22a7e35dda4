#pragma once
// Random access to the bytes of one audio file for the metadata readers: a view of memory (tests,
// fuzzers) or a file opened for shared reading, so a file that is playing can be analysed.
// Every read is clamped to the size the source had when it was opened, so no length taken from
// a damaged or hostile file can make a read run past the end or allocate more than the file holds.
// Not thread-safe: one source per reader; separate sources may be used on separate threads.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace kavro {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Size in bytes; 0 for a missing or unreadable file.
    virtual qint64 size() const = 0;

    // Up to len bytes from offset: fewer at the end, none when offset or len lies outside.
    QByteArray read(qint64 offset, qint64 len);

protected:
    // Reads exactly len bytes at offset (already clamped to the size) into dst; returns the
    // number read, which is smaller only when the file shrank while it was open.
    virtual qint64 readAt(qint64 offset, char* dst, qint64 len) = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(QByteArrayView bytes) : m_bytes(bytes) {}
    qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readAt(qint64 offset, char* dst, qint64 len) override;

private:
    QByteArrayView m_bytes;
};

class FileByteSource final : public ByteSource {
public:
    // Opens the file for reading; isOpen() tells whether that worked. A missing file is an
    // empty source, which every reader treats as "no tag, no duration".
    explicit FileByteSource(const QString& fileName);
    bool isOpen() const { return m_file.isOpen(); }
    qint64 size() const override { return m_size; }

protected:
    qint64 readAt(qint64 offset, char* dst, qint64 len) override;

private:
    QFile m_file;
    qint64 m_size = 0;
};

// Reads a source front to back through a buffer, for walks that look at a few bytes of every
// frame of a file: one system call per window instead of one per frame.
class ByteWindow {
public:
    explicit ByteWindow(ByteSource& source, qint64 windowSize = 64 * 1024)
        : m_source(source), m_windowSize(windowSize) {}

    // A view of up to len bytes at offset (fewer at the end of the source), valid until the
    // next call. A len above the window size reads that much.
    QByteArrayView at(qint64 offset, qint64 len);

private:
    ByteSource& m_source;
    qint64 m_windowSize;
    qint64 m_start = 0;
    QByteArray m_buffer;
};

}  // namespace kavro
