/*
 * Implements the clamped read shared by every ByteSource, the memory and file sources, and the
 * buffered ByteWindow. ByteSource::read trims each request to the source size before calling the
 * subclass's readAt, so readAt never gets an offset or length beyond the end. ByteWindow refills
 * its buffer from the requested offset only when the request does not fit in the bytes it already
 * holds.
 */
#include "audio/meta/bytesource.h"

#include <algorithm>
#include <cstring>

namespace kavro {

QByteArray ByteSource::read(qint64 offset, qint64 len) {
    const qint64 total = size();
    if (offset < 0 || len <= 0 || offset >= total)
        return QByteArray();
    // E.g. a 100-byte source asked for 50 bytes at offset 80 reads 20.
    len = std::min(len, total - offset);
    QByteArray bytes(static_cast<qsizetype>(len), Qt::Uninitialized);
    const qint64 got = readAt(offset, bytes.data(), len);
    // A short or failed readAt (a negative count) shrinks the result, so no uninitialised bytes
    // are returned.
    bytes.truncate(static_cast<qsizetype>(std::max<qint64>(got, 0)));
    return bytes;
}

qint64 MemoryByteSource::readAt(qint64 offset, char* dst, qint64 len) {
    std::memcpy(dst, m_bytes.data() + offset, static_cast<size_t>(len));
    return len;
}

FileByteSource::FileByteSource(const QString& fileName) : m_file(fileName) {
    if (fileName.trimmed().isEmpty())
        return;
    // Sequential devices (a FIFO given by mistake) have no size and would block a reader.
    if (m_file.open(QIODevice::ReadOnly) && !m_file.isSequential())
        m_size = std::max<qint64>(m_file.size(), 0);
    else
        m_file.close();
}

qint64 FileByteSource::readAt(qint64 offset, char* dst, qint64 len) {
    if (!m_file.isOpen() || !m_file.seek(offset))
        return 0;
    return m_file.read(dst, len);
}

QByteArrayView ByteWindow::at(qint64 offset, qint64 len) {
    const qint64 end = m_start + m_buffer.size();
    // An offset exactly at the buffer end counts as inside; when the buffer already reaches the
    // source end, such a request gets an empty view without a new read.
    const bool inside = offset >= m_start && offset <= end;
    // A window that already reaches the end of the source holds all there is to have.
    if (!inside || (offset + len > end && end < m_source.size())) {
        m_start = offset;
        // Each refill starts at the requested offset and reads at least one whole window.
        m_buffer = m_source.read(offset, std::max(len, m_windowSize));
    }
    const qint64 from = offset - m_start;
    // Near the source end the view is shorter than len, down to empty.
    const qint64 avail = std::max<qint64>(0, std::min<qint64>(len, m_buffer.size() - from));
    return QByteArrayView(m_buffer.constData() + from, static_cast<qsizetype>(avail));
}

}  // namespace kavro
