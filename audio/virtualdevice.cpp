#include "audio/virtualdevice.h"

#include "common/clock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace kavro {

namespace {
constexpr std::uint32_t kHeaderBytes = 44;

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t get16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}
}  // namespace

TWavRecorder::TWavRecorder(std::uint64_t maxDataBytes) {
    SetMaxDataBytes(maxDataBytes);
}

TWavRecorder::~TWavRecorder() {
    Close();
}

void TWavRecorder::SetMaxDataBytes(std::uint64_t bytes) {
    m_maxDataBytes = std::min(bytes, kDefaultMaxDataBytes);
}

std::uint64_t TWavRecorder::partLimit() const {
    const std::uint64_t block = std::uint64_t(std::max(1, m_channels * m_bits / 8));
    return std::max(block, m_maxDataBytes / block * block);
}

QString TWavRecorder::PartPath(const QString& path, int part) {
    if (part <= 1)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)  // no extension, or only a leading dot
        dot = path.size();
    return path.left(dot) + QStringLiteral("_%1").arg(part, 4, 10, QLatin1Char('0')) +
           path.mid(dot);
}

bool TWavRecorder::Open(const QString& path, int rate, int channels, int bits) {
    Close();
    m_path = path;
    m_rate = rate;
    m_channels = channels;
    m_bits = bits;
    m_scratch.resize(std::size_t(rate) * std::size_t(std::max(1, channels * bits / 8)));
    return openPart(1);  // the scratch holds a second: no allocation while recording
}

bool TWavRecorder::openPart(int part) {
    // Parts filled by an earlier run stay as they are; the recording goes on in the first part
    // with room left, so restarts keep to the limit too.
    for (;; ++part) {
        Close();
        m_part = part;
        m_partPath = PartPath(m_path, part);
        m_dataBytes = 0;
        const QByteArray native = QFile::encodeName(m_partPath);
        m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            m_error = QStringLiteral("cannot open %1: %2").arg(m_partPath, errnoText());
            return false;
        }
        // Continue a recording of the same format (a device that came back); start over
        // otherwise.
        std::uint8_t h[kHeaderBytes];
        struct stat st {};
        const int block = std::max(1, m_channels * m_bits / 8);
        if (::pread(m_fd, h, kHeaderBytes, 0) == ssize_t(kHeaderBytes) && ::fstat(m_fd, &st) == 0 &&
            std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 &&
            get16(h + 22) == m_channels && get32(h + 24) == std::uint32_t(m_rate) &&
            get16(h + 34) == m_bits) {
            m_dataBytes = std::uint64_t(st.st_size - kHeaderBytes) / block * block;
            if (m_dataBytes >= partLimit())
                continue;
        } else if (::ftruncate(m_fd, 0) != 0) {
            m_error = QStringLiteral("cannot truncate %1: %2").arg(m_partPath, errnoText());
            Close();
            return false;
        }
        if (!writeHeader()) {
            m_error = QStringLiteral("cannot write %1: %2").arg(m_partPath, errnoText());
            Close();
            return false;
        }
        return true;
    }
}

void TWavRecorder::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool TWavRecorder::writeHeader() {
    std::uint8_t h[kHeaderBytes];
    const std::uint32_t data = std::uint32_t(std::min(m_dataBytes, partLimit()));
    const int block = m_channels * m_bits / 8;
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, std::uint16_t(m_channels));
    put32(h + 24, std::uint32_t(m_rate));
    put32(h + 28, std::uint32_t(m_rate * block));
    put16(h + 32, std::uint16_t(block));
    put16(h + 34, std::uint16_t(m_bits));
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    return ::pwrite(m_fd, h, kHeaderBytes, 0) == ssize_t(kHeaderBytes);
}

bool TWavRecorder::Write(const float* samples, int frames) {
    if (m_fd < 0)
        return false;
    const int n = frames * m_channels;
    const std::size_t bytes = std::size_t(n) * std::size_t(m_bits / 8);
    if (bytes > m_scratch.size())
        m_scratch.resize(bytes);
    std::uint8_t* p = m_scratch.data();
    if (m_bits == 8) {
        for (int i = 0; i < n; ++i) {
            const float v = std::clamp(samples[i] * 128.0f, -128.0f, 127.0f);
            p[i] = std::uint8_t(int(std::lrint(v)) + 128);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const float v = std::clamp(samples[i] * 32768.0f, -32768.0f, 32767.0f);
            put16(p + 2 * i, std::uint16_t(std::int16_t(std::lrint(v))));
        }
    }
    // A part is filled to its last whole frame; the rest of the block opens the next part.
    std::size_t left = bytes;
    while (left > 0) {
        if (m_dataBytes >= partLimit() && !openPart(m_part + 1))
            return false;
        const std::size_t chunk =
            std::size_t(std::min<std::uint64_t>(left, partLimit() - m_dataBytes));
        if (::pwrite(m_fd, p, chunk, off_t(kHeaderBytes + m_dataBytes)) != ssize_t(chunk)) {
            m_error = QStringLiteral("write failed: %1").arg(errnoText());
            return false;
        }
        m_dataBytes += chunk;
        if (!writeHeader()) {
            m_error = QStringLiteral("header write failed: %1").arg(errnoText());
            return false;
        }
        p += chunk;
        left -= chunk;
    }
    return true;
}

TVirtualDevice::TVirtualDevice(TMixBus& bus, Clock& clock, const TDeviceFormat& format,
                               const QString& wavPath, std::shared_ptr<TPeriodObserver> observer)
    : TOutputDevice(bus, format), m_clock(clock), m_path(wavPath), m_observer(std::move(observer)) {
    m_format.frequency = std::clamp(m_format.frequency, 100, 200000);
    m_format.channels = m_format.channels == 1 ? 1 : 2;
    m_format.bitsPerSample = m_format.bitsPerSample == 8 ? 8 : 16;
}

TVirtualDevice::~TVirtualDevice() {
    Stop();
}

void TVirtualDevice::Start() {
    if (m_running.load())
        return;
    if (!m_path.isEmpty() &&
        !m_recorder.Open(m_path, m_format.frequency, m_format.channels, m_format.bitsPerSample))
        throw EAbort(QStringLiteral("virtual device %1: %2").arg(m_path, m_recorder.Error()));
    m_failed.store(false, std::memory_order_release);
    m_injectFailure.store(false);
    m_stop.store(false);
    // The first period is due now, by the clock, however late the thread gets going: its start
    // must not depend on how busy the machine is. Paced by monotonic time, as a sound card is
    // paced by its crystal: setting the clock neither stops the periods nor renders a burst.
    m_t0 = m_clock.monotonicMs();
    m_framesTaken = 0;
    m_periodFrames = std::max(1, m_format.frequency * kPeriodMs / 1000);
    m_periodUs = double(m_periodFrames) * 1e6 / m_format.frequency;
    m_buf.assign(std::size_t(m_periodFrames) * std::size_t(m_format.channels), 0.0f);
    m_bus.beginTimeline(m_t0 * 1000);
    publishNextDue(m_t0);
    m_running.store(true, std::memory_order_release);
    if (m_clock.runsWorkInline())
        m_inlineWork =
            m_clock.addInlineWork(Clock::InlineStage::Device, [this] { return takeDuePeriods(); });
    else
        m_thread = std::thread([this] { run(); });
}

void TVirtualDevice::publishNextDue(qint64 ms) {
    m_nextDueMs.store(ms, std::memory_order_release);
    m_bus.setNextPeriodDueMs(ms);
}

void TVirtualDevice::Stop() {
    m_stop.store(true, std::memory_order_release);
    if (m_thread.joinable())
        m_thread.join();
    if (m_inlineWork) {
        m_clock.removeInlineWork(m_inlineWork);
        m_inlineWork = 0;
    }
    m_running.store(false, std::memory_order_release);
    m_bus.setNextPeriodDueMs(TMixBus::kNotPaced);
    m_recorder.Close();
}

bool TVirtualDevice::CaughtUp() const {
    if (!m_running.load(std::memory_order_acquire) || m_failed.load(std::memory_order_acquire))
        return true;
    return m_nextDueMs.load(std::memory_order_acquire) > m_clock.monotonicMs();
}

qint64 TVirtualDevice::wallMinusMonotonic() const {
    // The two readings must come from one instant: a clock that moves between them would shift
    // the period's time by the step.
    qint64 offset = 0;
    for (int i = 0; i < 8; ++i) {
        const qint64 before = m_clock.monotonicMs();
        offset = m_clock.nowMs() - before;
        if (m_clock.monotonicMs() == before)
            break;
    }
    return offset;
}

bool TVirtualDevice::renderPeriod(qint64 due) {
    renderTimed(m_buf.data(), m_periodFrames);
    if (m_observer)
        m_observer->period(m_buf.data(), m_periodFrames, m_format.channels, m_format.frequency,
                           due + wallMinusMonotonic());
    const bool ok = m_path.isEmpty() || m_recorder.Write(m_buf.data(), m_periodFrames);
    if (!ok || m_injectFailure.load(std::memory_order_acquire)) {
        m_failed.store(true, std::memory_order_release);
        // Failed: nobody is to wait for a period that will not come.
        m_bus.setNextPeriodDueMs(TMixBus::kNotPaced);
        return false;
    }
    m_framesTaken += std::uint64_t(m_periodFrames);
    publishNextDue(dueOfFrame(m_framesTaken));
    return true;
}

bool TVirtualDevice::takeDuePeriods() {
    bool took = false;
    while (!m_stop.load(std::memory_order_acquire) && !m_failed.load(std::memory_order_acquire)) {
        const qint64 due = dueOfFrame(m_framesTaken);
        if (due > m_clock.monotonicMs())
            break;
        took = true;
        if (!renderPeriod(due))
            break;
    }
    return took;
}

void TVirtualDevice::run() {
    // Each period is consumed at the start of its stretch of clock time, as a sound card takes a
    // block into its hardware buffer before it is heard.
    while (!m_stop.load(std::memory_order_acquire)) {
        const qint64 due = dueOfFrame(m_framesTaken);
        publishNextDue(due);
        if (!m_clock.waitUntilMonotonic(due, &m_stop))
            break;
        if (!renderPeriod(due))
            return;
    }
    // Stopped: nobody is to wait for a period that will not come.
    m_bus.setNextPeriodDueMs(TMixBus::kNotPaced);
}

}  // namespace kavro
