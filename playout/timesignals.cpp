#include "playout/timesignals.h"

#include "common/gridfiles.h"
#include "common/stationpaths.h"
#include "playout/kavrosettings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kavro {

namespace {
const QString kOn = QStringLiteral("√");
const QString kOff = QStringLiteral("ㄨ");
}  // namespace

TimeSignals::TimeSignals(Clock& clock, SchedulerSettings& settings,
                         std::array<TChannel, kChannelCount>& channels, const PlayoutHooks& hooks,
                         const QString& stationDir, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_settings(settings),
      m_channels(channels),
      m_hooks(hooks),
      m_dir(stationDir) {
    shape();
    derive();
}

void TimeSignals::shape() {
    m_table.resize(3, kRows + 1);
    m_table.setCell(0, 0, QStringLiteral("报时时间"));
    m_table.setCell(1, 0, QStringLiteral("启用"));
    m_table.setCell(2, 0, QStringLiteral("提前[秒]"));
    for (int i = 1; i <= kRows; ++i) {
        const int s = (i - 1) * 1800;
        m_table.setCell(0, i, QString::asprintf("%2.2d:%2.2d:%2.2d", s / 3600, s / 60 % 60, 0));
    }
}

void TimeSignals::derive() {
    for (int i = 1; i <= kRows; ++i) {
        m_on[i - 1] = m_table.cell(1, i).trimmed() == kOn;
        const int lead = m_table.cell(2, i).trimmed().toInt();
        m_trigger[i - 1] = ((i * 1800 - lead + 84600) % 86400 + 86400) % 86400;
    }
}

void TimeSignals::LoadTimeSignalTable() {
    m_table = GridTable(3, kRows + 1);
    try {
        LoadGridFromIni(m_settings.store().path(), QStringLiteral("BS"), m_table);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("报时参数读取失败:") + QString::fromUtf8(e.what()));
    }
    shape();
    derive();
}

void TimeSignals::btnSaveBSClick() {
    for (int i = 1; i <= kRows; ++i) {
        if (m_table.cell(1, i) != kOn)
            m_table.setCell(1, i, kOff);
        bool ok = false;
        const int lead = m_table.cell(2, i).trimmed().toInt(&ok);
        m_table.setCell(2, i, QString::number(ok ? lead : 0));
    }
    SaveGridToIni(m_settings.store().path(), QStringLiteral("BS"), m_table);
    derive();
}

void TimeSignals::setAll(bool on) {
    for (int i = 1; i <= kRows; ++i)
        m_table.setCell(1, i, on ? kOn : kOff);
}

void TimeSignals::ToggleRow(int row) {
    if (row < 1 || row > kRows)
        return;
    m_table.setCell(1, row, m_table.cell(1, row) == kOn ? kOff : kOn);
}

QString TimeSignals::TimeSignalDue(int s) const {
    if (s < 0)
        return QString();
    for (int i = 1; i <= kRows; ++i) {
        if (!m_on[i - 1] || m_trigger[i - 1] != s)
            continue;
        const int h = (i - 1) / 2;
        const QString name =
            QString::asprintf("%2.2d", h) +
            ((i - 1) % 2 == 0 ? QStringLiteral("点整.Wav") : QStringLiteral("点30.Wav"));
        return ResolveStationPath(QStringLiteral("报时文件/") + name, m_dir);
    }
    return QString();
}

QList<int> TimeSignals::TargetChannels() const {
    QList<int> targets;
    if (m_settings.rdAllChl()) {
        const QString mask = m_settings.chkChl();
        for (int n = 1; n <= kChannelCount; ++n)
            if (mask.mid(n - 1, 1) == QLatin1String("1") && m_channels[n - 1].usable)
                targets << n;
    } else if (selectedChannel >= 1 && selectedChannel <= kChannelCount &&
               m_channels[selectedChannel - 1].usable) {
        targets << selectedChannel;
    }
    return targets;
}

int TimeSignals::PlayTimeSignal(const QString& file) {
    QList<int> targets;
    for (int n : TargetChannels())
        if (m_channels[n - 1].players[kTimeSignalPlayer])
            targets << n;
    if (targets.isEmpty())
        return 0;

    // Open the file everywhere before any programme is touched: a missing or broken file then
    // leaves every channel exactly as it was.
    QString failure;
    if (!QFileInfo(file).isFile())
        failure = QStringLiteral("文件不存在");
    for (int n : targets) {
        if (!failure.isEmpty())
            break;
        TcbDSMixerChannel* ts = m_channels[n - 1].players[kTimeSignalPlayer];
        try {
            ts->Stop();
            ts->OpenFile(file);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!failure.isEmpty()) {
        for (int n : targets) {
            TryPlayerOperation(n, QStringLiteral("报时文件无法关闭:"), logger(),
                               [&] { m_channels[n - 1].players[kTimeSignalPlayer]->CloseFile(); });
        }
        logLine(QStringLiteral("报时文件无法播出,跳过本次报时:") + file + QStringLiteral(" (") +
                failure + QStringLiteral(")"));
        return 0;
    }

    const bool mixed = m_settings.rbMixedPlay();
    const bool decVol = m_settings.chkDecVol();
    const bool allChannels = m_settings.rdAllChl();
    struct Undo {
        int n;
        bool paused;
        bool faded;
    };
    QList<Undo> undo;
    for (int n : targets) {
        TChannel& c = m_channels[n - 1];
        TcbDSMixerChannel* prog = c.players[kProgrammePlayer];
        Undo u{n, false, false};
        // The player's volume now may be anywhere in a fade-in (or still at -5000 when the entry
        // started in this very tick): the level to come back to is the one the programme is
        // meant to have.
        c.play.volumeBeforeTimeSignal = IntendedProgrammeVolume(n);
        m_fileUnderSignal[n - 1] = prog->FileName();
        m_pausedBySignal[n - 1] = false;
        // A programme the operator paused is silent already and stays as it is.
        if (prog->State() == csPlaying) {
            try {
                if (mixed && decVol) {
                    // Turned down, never up: a quiet programme keeps its own level.
                    prog->FadeTo(4000, std::min(-3000, c.play.volumeBeforeTimeSignal));
                    u.faded = true;
                } else if (!mixed) {
                    prog->Pause();
                    u.paused = true;
                    m_pausedBySignal[n - 1] = true;
                }
            } catch (const std::exception& e) {
                logLine(ChannelText(n) + QStringLiteral("报时前调整节目失败:") +
                        QString::fromUtf8(e.what()));
            }
        }
        TcbDSMixerChannel* ts = c.players[kTimeSignalPlayer];
        const int volume = allChannels ? m_settings.TrackVolTime() : c.play.timeSignalVolume;
        const int pan = allChannels ? m_settings.TrackPanTime() : c.play.timeSignalPan;
        TryPlayerOperation(n, QStringLiteral("报时音量设置失败:"), logger(), [&] {
            ts->SetVolume(std::clamp(volume, -10000, 0));
            ts->SetPan(std::clamp(pan, -10000, 10000));
        });
        undo << u;
    }

    // Second pass, so that several channels begin together.
    int started = 0;
    for (const Undo& u : undo) {
        TChannel& c = m_channels[u.n - 1];
        TcbDSMixerChannel* ts = c.players[kTimeSignalPlayer];
        try {
            ts->Play();
            ++started;
            if (m_settings.chkRegHint() && m_hooks.recordHistory)
                m_hooks.recordHistory(u.n - 1, ts->FileName(), QStringLiteral("报时"));
        } catch (const std::exception& e) {
            logLine(ChannelText(u.n) + QStringLiteral("报时播出失败:") +
                    QString::fromUtf8(e.what()));
            // Put the programme back as it was.
            TcbDSMixerChannel* prog = c.players[kProgrammePlayer];
            try {
                if (u.paused)
                    prog->Play();
                if (u.faded || u.paused)
                    prog->FadeTo(500, c.play.volumeBeforeTimeSignal);
            } catch (const std::exception&) {
            }
        }
    }
    return started;
}

int TimeSignals::IntendedProgrammeVolume(int n) const {
    const ChannelPlayState& play = m_channels[n - 1].play;
    return std::clamp(play.idle ? m_settings.tbFreeVol() : play.programmeVolume, -10000, 0);
}

void TimeSignals::OnTimeSignalEnd(int n) {
    if (n < 1 || n > kChannelCount)
        return;
    TChannel& c = m_channels[n - 1];
    TcbDSMixerChannel* ts = c.players[kTimeSignalPlayer];
    if (ts && ts->State() != csStopped)
        return;  // a late end event of a signal that has been started again
    TcbDSMixerChannel* prog = c.players[kProgrammePlayer];
    const bool pausedBySignal = m_pausedBySignal[n - 1];
    m_pausedBySignal[n - 1] = false;
    if (!prog || prog->FileName().isEmpty() || prog->State() == csStopped)
        return;
    const bool sameProgramme = prog->FileName() == m_fileUnderSignal[n - 1];
    // When another entry started during the signal, its own volume is the one to return to.
    int target = sameProgramme ? c.play.volumeBeforeTimeSignal : IntendedProgrammeVolume(n);
    // The fade-out before the next timed entry has begun: the programme stays on its way out.
    if (sameProgramme && c.preFaded)
        target = -5000;
    target = std::clamp(target, -10000, 0);
    try {
        if (prog->State() == csPaused && !(sameProgramme && pausedBySignal)) {
            // Paused by the operator (before or during the signal): it waits for the operator,
            // and the resume fades it in to its own level rather than the turned-down one.
            prog->SetVolume(target);
            return;
        }
        if (prog->State() == csPaused)
            prog->Play();
        prog->FadeTo(2000, target);
    } catch (const std::exception& e) {
        logLine(ChannelText(n) + QStringLiteral("报时后恢复失败:") + QString::fromUtf8(e.what()));
        return;
    }
    logLine(QStringLiteral("报时结束,恢复正常播出"));
}

}  // namespace kavro
