/*
 * Checks each channel's mixed output on every poll. While the programme player plays on a usable,
 * open, non-relay channel, the newest peak since the last poll is compared with a threshold.
 * Silence longer than the configured seconds raises the alarm once (log line, device-table status,
 * optional detached command, signal). The chosen action then repeats after each further full wait.
 * Sound coming back, or the channel leaving the air, clears the alarm.
 */
#include "playout/deadairwatch.h"

#include "common/timetext.h"
#include "playout/audiokeys.h"
#include "playout/devicetable.h"
#include "playout/entryplayer.h"
#include "playout/kavrosettings.h"

#include <QProcess>

#include <algorithm>
#include <cmath>

namespace kavro {

DeadAirSettings DeadAirSettings::Read(const KavroSettings& settings) {
    DeadAirSettings s;
    s.levelDb = settings.get(keys::SilenceLevel);
    s.seconds = settings.get(keys::SilenceSeconds);
    s.command = settings.get(keys::SilenceCommand).trimmed();
    // The action text is trimmed and lowercased; anything but next or filler keeps None.
    const QString action = settings.get(keys::SilenceAction).trimmed().toLower();
    if (action == QLatin1String("next"))
        s.action = SilenceAction::Next;
    else if (action == QLatin1String("filler"))
        s.action = SilenceAction::Filler;
    return s;
}

DeadAirWatch::DeadAirWatch(Clock& clock, std::array<TChannel, kChannelCount>& channels,
                           EntryPlayer& entries, DeviceTable& devices, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_channels(channels),
      m_entries(entries),
      m_devices(devices),
      m_timer(new ClockTimer(clock, this)) {
    m_timer->setInterval(kPollMs);
    connect(m_timer, &ClockTimer::timeout, this, &DeadAirWatch::Poll);
}

void DeadAirWatch::start() {
    m_state = {};
    m_timer->start();
}

void DeadAirWatch::stop() {
    m_timer->stop();
}

bool DeadAirWatch::meantOnAir(int n) const {
    const TChannel& c = m_channels[n - 1];
    // A running relay counts as intended silence, as does a closed device or an unusable channel.
    if (!c.usable || !c.mixer || !c.mixer->IsOpen() || c.play.relayRunning)
        return false;
    const TcbDSMixerChannel* p = c.players[kProgrammePlayer];
    return p && p->State() == csPlaying;
}

float DeadAirWatch::recentPeak(int n, qint64 windowMs) {
    const TcbDSMixer& mixer = *m_channels[n - 1].mixer;
    // Converts the window to frames at the device rate, at least 1 and capped at the tap's size.
    // For example, 100 ms at 48000 Hz gives 4800 frames.
    const qint64 wanted = std::max<qint64>(1, windowMs * mixer.DeviceRate() / 1000);
    return mixer.LevelTap().peak(int(std::min<qint64>(wanted, TLevelTap::kFrames)));
}

void DeadAirWatch::Poll() {
    const qint64 now = m_clock.monotonicMs();
    // Converts dB to a linear level: -50 dB gives about 0.00316.
    const float threshold = std::pow(10.0f, float(m_settings.levelDb) / 20.0f);
    for (int n = 1; n <= kChannelCount; ++n) {
        ChannelWatch& w = m_state[n - 1];
        if (!meantOnAir(n)) {
            if (w.alarmed)
                clear(n);
            // The watch is reset, so a return to air starts the timing afresh.
            w = ChannelWatch{};
            continue;
        }
        // The first poll looks back one poll period. Later polls cover the time since the last
        // poll, so a late timer shot still sees that audio, up to the tap's size.
        const qint64 window = w.lastPollMs < 0 ? kPollMs : now - w.lastPollMs;
        w.lastPollMs = now;
        const float peak = recentPeak(n, window);
        if (peak < 0)
            continue;  // the device has not mixed a block yet
        if (peak >= threshold) {
            if (w.alarmed)
                clear(n);
            w.silentSinceMs = -1;
            continue;
        }
        if (w.silentSinceMs < 0)
            w.silentSinceMs = now - window;
        // With 10 s, silence first seen at now 5000 with a 100 ms window dates from 4900, so the
        // alarm comes at the first poll with now of 14900 or more.
        if (now - w.silentSinceMs < qint64(m_settings.seconds) * 1000)
            continue;
        if (!w.alarmed)
            raise(n);
        // An action that leads to more silence acts again only after another full wait.
        w.silentSinceMs = now;
        act(n);
    }
}

void DeadAirWatch::raise(int n) {
    m_state[n - 1].alarmed = true;
    logLine(QStringLiteral("频道%1静音报警").arg(n));
    m_devices.setStatus(n, NowTimeText(m_clock) + QStringLiteral(" 静音报警"));
    runCommand(n);
    emit alarmRaised(n);
}

void DeadAirWatch::clear(int n) {
    m_state[n - 1].alarmed = false;
    logLine(QStringLiteral("频道%1静音报警解除").arg(n));
    m_devices.setStatus(n, NowTimeText(m_clock) + QStringLiteral(" 静音报警解除"));
    emit alarmCleared(n);
}

void DeadAirWatch::runCommand(int n) {
    if (m_settings.command.isEmpty())
        return;
    QStringList args = QProcess::splitCommand(m_settings.command);
    if (args.isEmpty())
        return;
    // The first word is the program and the channel number is appended. For example, "alarm.sh -q"
    // for channel 3 runs alarm.sh with the arguments -q 3.
    const QString program = args.takeFirst();
    args << QString::number(n);
    if (m_commandsDryRun) {
        logLine(QStringLiteral("频道%1静音报警命令(演练,未运行):").arg(n) + program +
                QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        return;
    }
    // The process is not waited for; only a failure to start it is logged.
    if (!QProcess::startDetached(program, args))
        logLine(QStringLiteral("频道%1静音报警命令无法运行:").arg(n) + m_settings.command);
}

void DeadAirWatch::act(int n) {
    // act is reached only from Poll after meantOnAir, so the programme player exists here.
    TcbDSMixerChannel* p = m_channels[n - 1].players[kProgrammePlayer];
    switch (m_settings.action) {
        case SilenceAction::None:
            return;
        case SilenceAction::Next:
            logLine(QStringLiteral("频道%1静音:结束当前节目").arg(n));
            // Stop() sends no end of play, so the end is handed on here as if the file ended.
            TryPlayerOperation(
                n, QStringLiteral("静音时停止失败:"), [this](const QString& m) { logLine(m); },
                [p] { p->Stop(); });
            m_entries.OnProgrammeEnd(n);
            return;
        case SilenceAction::Filler:
            logLine(QStringLiteral("频道%1静音:改播空闲音乐").arg(n));
            // The entry player switches the channel to filler music.
            m_entries.StartFillerMusic(n);
            return;
    }
}

}  // namespace kavro
