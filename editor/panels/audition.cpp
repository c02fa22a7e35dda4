/*
 * Plays one schedule file or web radio address at a time for the editor. Mixers are made on first
 * use per device index and kept until the player is destroyed. audition and auditionStream filter
 * their input and call start, which frees the previous channel before opening a new one and keeps
 * it only if opening and playing both succeed. The transport and bar methods go through run, which
 * does nothing without a channel and turns engine exceptions into the failed signal.
 */
#include "editor/panels/audition.h"

#include "audio/audioerrors.h"
#include "common/stationpaths.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace kavro {

QString RowVolumeText(int attenuation) {
    // Clamps to -5000..0 and then shifts, so -1200 gives "3800" and anything below -5000 gives
    // "0".
    return QString::number(std::clamp(attenuation, -5000, 0) + 5000);
}

AuditionPlayer::AuditionPlayer(const TAudioDeviceList& devices, Clock& clock,
                               const QString& stationFolder, QObject* parent)
    : QObject(parent), m_devices(devices), m_clock(clock), m_stationFolder(stationFolder) {}

AuditionPlayer::~AuditionPlayer() {
    // The channel belongs to a mixer, so it is stopped and freed before the mixers are destroyed.
    freeChannel();
    m_mixers.clear();
}

TcbDSMixer& AuditionPlayer::mixerFor(int index) {
    // An index outside the device list falls back to device 0 rather than failing.
    if (index < 0 || index >= m_devices.Count())
        index = 0;
    auto& slot = m_mixers[index];
    if (!slot) {
        slot = std::make_unique<TcbDSMixer>(m_devices, m_clock);
        slot->SetDeviceIndex(index);
    }
    return *slot;
}

TcbDSMixer* AuditionPlayer::mixer() const {
    return m_channel ? &m_channel->Mixer() : nullptr;
}

void AuditionPlayer::freeChannel() {
    if (!m_channel)
        return;
    TcbDSMixerChannel* channel = m_channel;
    // m_channel is cleared before Stop, so an OnPlayEnd raised while stopping no longer matches
    // the held channel and emits no ended.
    m_channel = nullptr;
    m_storedPath.clear();
    try {
        channel->Stop();
    } catch (const std::exception&) {
        // Destroying the player stops it all the same.
    }
    delete channel;
}

AuditionPlayer::Result AuditionPlayer::audition(const QString& storedPath) {
    Result r;
    const QString file = storedPath.trimmed();
    // Empty cells, web radio entries and text files return Skipped with empty text.
    if (file.isEmpty() || file.startsWith(QStringLiteral("网络电台,")) ||
        file.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        return r;
    const QString path = ResolveStationPath(file, m_stationFolder);
    if (!QFileInfo(path).isFile())
        return r;
    return start(path, file);
}

AuditionPlayer::Result AuditionPlayer::auditionStream(const QString& url) {
    const QString address = url.trimmed();
    const QString scheme = QUrl(address).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        Result r;
        r.outcome = Outcome::Failed;
        r.text = QStringLiteral("只能访问http或https电台：%1").arg(address);
        return r;
    }
    return start(address, address);
}

AuditionPlayer::Result AuditionPlayer::start(const QString& path, const QString& file) {
    Result r;
    freeChannel();
    // The device index is read when the channel is made, so switching the main-device box takes
    // effect at the next audition, not on the one playing.
    auto* channel = new TcbDSMixerChannel(mixerFor(deviceIndex()));
    connect(channel, &TcbDSMixerChannel::OnPlayEnd, this, [this](TcbDSMixerChannel* c) {
        // Only the channel currently held reports ended; a channel already replaced is ignored.
        if (c == m_channel)
            emit ended();
    });
    try {
        channel->OpenFile(path);
        channel->Play();
    } catch (const std::exception& e) {
        // The previous audition was already freed, so after a failure nothing plays. The reason is
        // both returned and emitted.
        delete channel;
        r.outcome = Outcome::Failed;
        r.text = QStringLiteral("无法试播[%1]：%2").arg(file, QString::fromUtf8(e.what()));
        emit failed(r.text);
        return r;
    }
    m_channel = channel;
    m_storedPath = file;
    r.outcome = Outcome::Playing;
    r.text = QStringLiteral(" %1HZ,%2ms").arg(channel->SampleRate()).arg(channel->Length());
    return r;
}

bool AuditionPlayer::run(const char* what, const std::function<void()>& op) {
    // Without a channel every control returns false and does nothing.
    if (!m_channel)
        return false;
    try {
        op();
        return true;
    } catch (const std::exception& e) {
        emit failed(QStringLiteral("试播%1失败：%2")
                        .arg(QString::fromUtf8(what), QString::fromUtf8(e.what())));
        return false;
    }
}

void AuditionPlayer::play() {
    run("播放", [this] { m_channel->Play(); });
}
void AuditionPlayer::pause() {
    run("暂停", [this] { m_channel->Pause(); });
}
void AuditionPlayer::stop() {
    run("停止", [this] { m_channel->Stop(); });
}
void AuditionPlayer::fadeOut() {
    run("渐停", [this] {
        // A paused or stopped channel is left as it is.
        if (m_channel->State() == csPlaying)
            m_channel->FadeTo(5000, -5000);
    });
}
void AuditionPlayer::setVolume(int attenuation) {
    run("音量", [this, attenuation] { m_channel->SetVolume(std::clamp(attenuation, -10000, 0)); });
}
void AuditionPlayer::setPan(int pan) {
    run("声道平衡", [this, pan] { m_channel->SetPan(std::clamp(pan, -10000, 10000)); });
}
void AuditionPlayer::setRate(int hz) {
    run("频率", [this, hz] { m_channel->SetPlaybackRate(hz); });
}
void AuditionPlayer::seekFraction(double fraction) {
    run("定位", [this, fraction] {
        m_channel->Pause();
        // Fractions outside 0..1 are clamped; 0.25 of a length of 200000 gives position 50000.
        m_channel->SetPosition(int(std::clamp(fraction, 0.0, 1.0) * m_channel->Length()));
        m_channel->Play();
    });
}

bool AuditionPlayer::isPlaying() const {
    return m_channel && m_channel->State() == csPlaying;
}

int AuditionPlayer::positionPercent() {
    if (!m_channel || m_channel->Length() <= 0)
        return 0;
    // The product is taken in 64 bits so Position × 100 cannot overflow; position 30000 of 120000
    // gives 25.
    return int(qint64(m_channel->Position()) * 100 / m_channel->Length());
}

std::pair<double, double> AuditionPlayer::levels() {
    // Only 16-bit sample data is metered; other formats, and a channel not playing, read as
    // silence.
    if (!isPlaying() || m_channel->BitsPerSample() != 16)
        return {0, 0};
    const std::uint32_t frameBytes = m_channel->BlockAlign();
    const std::uint32_t channels = m_channel->Channels();
    // Asks for 50 ms of frames: at 44100 Hz, 16-bit stereo, 2205 frames × 4 bytes = 8820 bytes.
    const std::uint32_t count = m_channel->SampleRate() / 20 * frameBytes;  // 50 ms
    TPlayingData data;
    // A zero frame size would keep scan from ever advancing, so it is refused before the data is
    // locked.
    if (frameBytes == 0 || !m_channel->LockPlayingData(0, count, &data))
        return {0, 0};
    int peak[2] = {0, 0};
    // Walks whole frames only and takes the absolute value of the first two channels' samples.
    // memcpy reads each sample whatever the buffer's alignment, and -32768 gives a peak of 32768,
    // which is 1.0.
    const auto scan = [&](const std::uint8_t* p, std::uint32_t length) {
        for (std::uint32_t at = 0; at + frameBytes <= length; at += frameBytes)
            for (std::uint32_t c = 0; c < std::min<std::uint32_t>(channels, 2); ++c) {
                std::int16_t s;
                std::memcpy(&s, p + at + 2 * c, 2);
                peak[c] = std::max(peak[c], std::abs(int(s)));
            }
    };
    // The locked data can come in two pieces, and both are scanned.
    scan(data.data1, data.length1);
    scan(data.data2, data.length2);
    m_channel->UnlockPlayingData();
    // Mono audio shows the same level on both meters.
    if (channels == 1)
        peak[1] = peak[0];
    return {peak[0] / 32768.0, peak[1] / 32768.0};
}

}  // namespace kavro
