/*
 * Plays schedule entries on the channels and decides what follows each one. StartEntry dispatches
 * by the type cell: device rows go to DeviceSwitching, relays to the playout hooks, and files and
 * texts through PrepareEntryFile and StartFilePlay, with each start and skip reported to the
 * as-run record when one is set. End events, and the queued step of a skipped relay, lead to
 * AfterEntryEnds. It starts the next sequential entry, loops the segment, plays filler music or
 * brings back a programme. Inserts call SaveProgramme first, and the end of an insert run calls
 * RestoreProgramme. PrepareAhead opens a timed file on the standby player, which StartFilePlay
 * swaps in.
 */
#include "playout/entryplayer.h"

#include "common/filehelpers.h"
#include "common/stationpaths.h"
#include "common/timetext.h"

#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

namespace kavro {

namespace {
QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// A segment pass shorter than this did not play: it is not started again.
constexpr qint64 kShortestLoopMs = 1000;

// The timed programme types head a segment: the next-entry searches stop at them, and SegmentHead
// climbs no further than one.
bool isTimedHead(const QString& type) {
    return type == kTypeTimedFile || type == kTypeTimedRelay;
}
}  // namespace

bool IsFileEntryType(const QString& type) {
    return type == kTypeTimedFile || type == kTypeSeqFile || type == kTypeTimedFileInsert ||
           type == kTypeSeqFileInsert;
}

bool IsRelayEntryType(const QString& type) {
    return type == kTypeTimedRelay || type == kTypeSeqRelay || type == kTypeTimedRelayInsert ||
           type == kTypeSeqRelayInsert;
}

// These are the non-insert file and relay types; AfterEntryEnds applies its segment, loop and
// filler rules only to them.
bool IsProgrammeType(const QString& type) {
    return type == kTypeTimedFile || type == kTypeSeqFile || type == kTypeTimedRelay ||
           type == kTypeSeqRelay;
}

EntryPlayer::EntryPlayer(Clock& clock, SchedulerSettings& settings,
                         std::array<TChannel, kChannelCount>& channels, DeviceTable& devices,
                         FillerMusic& filler, DeviceSwitching& deviceSwitching,
                         const PlayoutHooks& hooks, const QString& stationDir, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_settings(settings),
      m_channels(channels),
      m_devices(devices),
      m_filler(filler),
      m_deviceSwitching(deviceSwitching),
      m_hooks(hooks),
      m_dir(stationDir) {}

// The cell's 0..5000 maps onto the engine's attenuation. "3000" gives -2000 and "5000" gives 0,
// full level. An empty or non-numeric cell counts as 5000, "-1000" gives -6000, and "20000" is
// held at 0.
int EntryPlayer::EntryVolume(const QString& cell) {
    bool ok = false;
    int v = cell.trimmed().toInt(&ok);
    if (!ok)
        v = 5000;
    // The editor offers 0..5000; anything else is held inside the engine's range so that a
    // start never fails on a hand-edited cell.
    return std::clamp(v - 5000, -10000, 0);
}

// Any other text, an empty cell included, gives 10000, the right-hand end of the pan range.
int EntryPlayer::EntryPan(const QString& cell) {
    if (cell == QStringLiteral("立体声"))
        return 0;
    if (cell == QStringLiteral("左声道"))
        return -10000;
    return 10000;
}

// The path is empty when the file cell is blank; otherwise it is the stored text resolved against
// the station folder.
QString EntryPlayer::EntryFilePath(int n, int row) const {
    const QString stored = m_channels[n - 1].schedule.cell(kColFile, row).trimmed();
    return stored.isEmpty() ? QString() : ResolveStationPath(stored, m_dir);
}

bool EntryPlayer::isUsableChannel(int n) const {
    return n >= 1 && n <= kChannelCount && m_channels[n - 1].usable;
}

TcbDSMixerChannel* EntryPlayer::programmePlayer(int n) const {
    return m_channels[n - 1].players[kProgrammePlayer];
}

void EntryPlayer::setStatus(int n, const QString& text) {
    m_devices.setStatus(n, text);
    emit channelStateChanged(n);
}

void EntryPlayer::history(int n, const QString& item, const QString& action) {
    if (m_hooks.recordHistory)
        m_hooks.recordHistory(n - 1, item, action);
}

// Runs a player call through TryPlayerOperation, whose failures go to the channel's log prefixed
// with `what`. Callers treat true as the call having gone through.
bool EntryPlayer::tryPlayer(int n, const QString& what, const std::function<void()>& operation) {
    return TryPlayerOperation(
        n, what, [this](const QString& m) { logLine(m); }, operation);
}

// Every start begins at -5000 and fades to `volume`: over spFadeIn seconds when set (3 gives a
// 3000 ms fade), otherwise over 500 ms. A position above 0 is applied before Play in the first
// case and between two Play calls in the second.
void EntryPlayer::fadeInFrom(TcbDSMixerChannel* p, int positionMs, int volume) {
    const int fadeIn = m_settings.spFadeIn();
    p->SetVolume(-5000);
    if (fadeIn > 0) {
        if (positionMs > 0)
            p->SetPosition(positionMs);
        p->Play();
        p->FadeTo(fadeIn * 1000, volume);
    } else {
        p->Play();
        if (positionMs > 0) {
            p->SetPosition(positionMs);
            p->Play();
        }
        p->FadeTo(500, volume);
    }
}

AsRunLine EntryPlayer::asRunEntry(int n, int r) const {
    const GridTable& g = m_channels[n - 1].schedule;
    AsRunLine line;
    line.channel = n;
    line.row = r;
    line.type = g.cell(kColType, r).trimmed();
    line.item = g.cell(kColFile, r);
    // Only timed entries get a scheduled instant: the as-run day at midnight plus the start-time
    // cell in seconds. Sequential entries leave it unset.
    const bool timed = line.type == kTypeTimedFile || line.type == kTypeTimedFileInsert ||
                       line.type == kTypeTimedRelay || line.type == kTypeTimedRelayInsert;
    if (timed && asRun)
        line.scheduled =
            QDateTime(asRun->day(), QTime(0, 0)).addSecs(TimeToSeconds(g.cell(kColStartTime, r)));
    return line;
}

// Returns true only when a file or text has started. A device or relay entry gives false even when
// it ran, as does every skipped entry; RestoreProgramme relies on this result for files.
bool EntryPlayer::StartEntry(int n, int r, int position) {
    if (n < 1 || n > kChannelCount)
        return false;
    TChannel& c = m_channels[n - 1];
    if (r < 1 || r >= c.schedule.rowCount())
        return false;
    // The channel leaves filler mode, and the row is marked with "√" and its number right-aligned
    // five wide before the type decides anything, so skipped and device rows are marked too.
    c.play.idle = false;
    c.schedule.setCurrentRow(r);
    c.schedule.setCell(kColSerial, r, QStringLiteral("√") + QStringLiteral("%1").arg(r, 5));
    logLine(QString(48, QLatin1Char('-')));
    const QString type = c.schedule.cell(kColType, r).trimmed();

    // A device row on a usable channel switches equipment and runs its after-play text at once. It
    // does not touch the player, the saved programme or the current row.
    if (type == kTypeDevice) {
        if (c.usable) {
            const QString after = c.schedule.cell(kColAfterPlay, r).trimmed();
            m_deviceSwitching.StartDeviceEntry(n, r);
            if (!after.isEmpty())
                m_deviceSwitching.ExecuteAfterPlay(n, after);
        }
        return false;
    }
    c.preFaded = false;
    // Whatever the as-run record still holds ends as stopped before the new entry's line is built.
    asRunEnded(n, kAsRunStopped);
    const AsRunLine asRunLine = asRunEntry(n, r);
    // The monotonic start of a segment's head feeds the loop guard in AfterEntryEnds.
    if (IsProgrammeType(type) && SegmentHead(n, r) == r)
        c.play.segmentStartMs = m_clock.monotonicMs();

    if (IsRelayEntryType(type)) {
        if (!c.usable)
            return false;
        // A relay insert saves the programme it interrupts, while a relay programme drops any
        // programme that was saved.
        if (IsInsertType(type)) {
            SaveProgramme(n);
        } else if (c.play.savedProgramme.saved) {
            logLine(QStringLiteral("取消中断节目保存。频道：") + QString::number(n));
            c.play.savedProgramme.saved = false;
        }
        if (m_settings.chkForceStopCB())
            StopBeforeNewEntry(n);
        // currentRow is set before the hook runs, so the queued check in skipHookedEntry
        // recognises this row.
        c.play.currentRow = r;
        if (!m_hooks.startRelay) {
            if (asRun)
                asRun->skipped(asRunLine, QStringLiteral("skipped: relays not enabled"));
            skipHookedEntry(n, r, QStringLiteral("转播功能未启用,跳过:"));
            return false;
        }
        if (!m_hooks.startRelay(n, r)) {
            if (asRun)
                asRun->skipped(asRunLine, kAsRunRelayFailed);
            skipHookedEntry(n, r, QStringLiteral("转播启动失败,跳过:"));
            return false;
        }
        if (asRun)
            asRun->started(asRunLine, nullptr);
        // A relay's after-play text runs as soon as the relay has started.
        const QString after = c.schedule.cell(kColAfterPlay, r).trimmed();
        if (!after.isEmpty())
            m_deviceSwitching.ExecuteAfterPlay(n, after);
        return false;
    }

    const bool fileProgramme = type == kTypeTimedFile || type == kTypeSeqFile;
    const bool fileInsert = type == kTypeTimedFileInsert || type == kTypeSeqFileInsert;
    if (!fileProgramme && !fileInsert)
        return false;

    // A file programme cancels a saved programme. A file insert saves the one it interrupts; when
    // inserts follow each other, SaveProgramme keeps the first save.
    if (fileProgramme) {
        if (c.play.savedProgramme.saved) {
            logLine(QStringLiteral("取消中断节目保存。频道：") + QString::number(n));
            c.play.savedProgramme.saved = false;
        }
    } else {
        SaveProgramme(n);
    }
    if (m_settings.chkForceStopCB())
        StopBeforeNewEntry(n);
    // The as-run reason defaults to a missing file. It becomes StartFilePlay's own reason after a
    // start attempt, or the text reason when the file exists but could not be prepared.
    bool started = false;
    QString failure = kAsRunMissingFile;
    // A file that cannot be prepared must not fall through to StartFilePlay, which would play
    // the previous entry's file again.
    if (PrepareEntryFile(n, r)) {
        started = StartFilePlay(n, position);
        failure = m_startFailure;
    } else {
        const QString path = EntryFilePath(n, r);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            failure = QStringLiteral("skipped: cannot speak text");
        emit statusText(QStringLiteral(" 不能装入文件:") + c.schedule.cell(kColFile, r) +
                        QStringLiteral(",频道禁用或文件不存在!"));
    }
    // A text has no player to report, so the as-run record gets nullptr for it.
    if (asRun) {
        if (started)
            asRun->started(asRunLine,
                           IsTextOrIniFile(c.play.currentFile) ? nullptr : programmePlayer(n));
        else
            asRun->skipped(asRunLine, failure);
    }
    // A file that did not start hands over to the next entry, filler music or a restored
    // programme, as fileEntryNotStarted decides.
    if (!started)
        fileEntryNotStarted(n, r, fileInsert);
    emit channelStateChanged(n);
    return started;
}

void EntryPlayer::skipHookedEntry(int n, int r, const QString& what) {
    logLine(ChannelText(n) + what + m_channels[n - 1].schedule.cell(kColFile, r));
    // Go on as if the entry had run its length, but from the event loop: a segment made only of
    // such entries must not recurse, and whatever starts meanwhile takes precedence.
    QMetaObject::invokeMethod(
        this,
        [this, n, r] {
            if (m_channels[n - 1].play.currentRow == r && !m_channels[n - 1].play.idle &&
                programmePlayer(n) && programmePlayer(n)->State() == csStopped)
                AfterEntryEnds(n, r);
        },
        Qt::QueuedConnection);
}

// Chooses what plays after a failed file entry and returns false only for an unusable channel.
// With chkNoStop, a programme moves on to the next playable sequential programme and an insert to
// the next sequential insert. Because this calls StartEntry again, a run of failing entries is
// walked through in nested calls.
bool EntryPlayer::fileEntryNotStarted(int n, int r, bool insert) {
    TChannel& c = m_channels[n - 1];
    if (!c.usable)
        return false;
    if (!insert) {
        if (m_settings.chkNoStop()) {
            const int next = NextProgrammeEntry(n, r + 1);
            if (next > 0) {
                StartEntry(n, next, 0);
                return true;
            }
        }
        StartFillerMusic(n);
        return true;
    }
    if (m_settings.chkNoStop()) {
        const int next = NextInsertEntry(n, r + 1);
        if (next > 0) {
            StartEntry(n, next, 0);
            return true;
        }
    }
    // The insert cannot play: the programme it interrupted comes back rather than being lost
    // behind filler music.
    if (c.play.savedProgramme.saved)
        RestoreProgramme(n);
    else
        StartFillerMusic(n);
    return true;
}

bool EntryPlayer::PrepareEntryFile(int n, int r) {
    TChannel& c = m_channels[n - 1];
    if (!c.usable || r < 1 || r >= c.schedule.rowCount())
        return false;
    const QString path = EntryFilePath(n, r);
    // A missing file leaves currentRow and currentFile as they were.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        logLine(QStringLiteral("文件不存在,播出失败:") + c.schedule.cell(kColFile, r));
        return false;
    }
    // Row and file are recorded here, before the text branch; StartFilePlay reads them from the
    // play state.
    c.play.currentRow = r;
    c.play.currentFile = path;
    // Texts and INI files are read aloud through the speech hooks, and without a prepareSpeech
    // hook they are skipped.
    if (IsTextOrIniFile(path)) {
        if (!m_hooks.prepareSpeech) {
            logLine(ChannelText(n) + QStringLiteral("语音播出未启用,跳过:") + path);
            return false;
        }
        return m_hooks.prepareSpeech(n, r, path);
    }
    // The audio entry's volume and pan are kept in the play state, and StartFilePlay applies the
    // pan from there.
    c.play.programmeVolume = EntryVolume(c.schedule.cell(kColVolume, r));
    c.play.programmePan = EntryPan(c.schedule.cell(kColMode, r).trimmed());
    return true;
}

bool EntryPlayer::StartFilePlay(int n, int position) {
    // The reason is reset first, so every false return below reports it unless a later branch sets
    // another.
    m_startFailure = kAsRunMissingFile;
    TChannel& c = m_channels[n - 1];
    TcbDSMixerChannel* p = programmePlayer(n);
    if (!c.mixer || !p || !c.usable || !QFileInfo(c.play.currentFile).isFile())
        return false;
    const int r = c.play.currentRow;
    const QString path = c.play.currentFile;
    if (IsTextOrIniFile(path)) {
        m_startFailure = QStringLiteral("skipped: cannot speak text");
        // The text is the programme now: what the player still plays would end under it and
        // move the schedule on while the text is being read.
        if (p->State() != csStopped)
            tryPlayer(n, QStringLiteral("朗读前停止失败:"), [p] { p->Stop(); });
        // The speech hook receives position + 1, and its result decides whether the text counts as
        // started.
        if (!m_hooks.startSpeech || !m_hooks.startSpeech(n, position + 1))
            return false;
        setStatus(n, NowTimeText(m_clock) + QStringLiteral(" 开始播出:") + fileNameOf(path));
        history(n, path, QStringLiteral("开始播出"));
        logLine(QStringLiteral("文本朗读开始:") + path);
        return true;
    }
    // An audio entry replaces a text being read, as it replaces a file.
    stopSpeech(n);
    TcbDSMixerChannel* previous = nullptr;
    try {
        // A standby set to start at its second, which has come: it plays already.
        const bool running = m_standbyStartMs[n - 1] &&
                             *m_standbyStartMs[n - 1] <= m_clock.nowMs() && c.standby &&
                             c.standby->State() == csPlaying && c.standby->FileName() == path;
        // Any scheduled standby start other than one already playing this file is cancelled, and
        // the schedule mark is cleared either way.
        if (!running)
            cancelStandbyStart(n);
        m_standbyStartMs[n - 1].reset();
        // The standby is taken when it holds this file and is either stopped or already running;
        // otherwise the programme player opens the file itself.
        if (c.standby && (running || c.standby->State() == csStopped) &&
            c.standby->FileName() == path) {
            // Prepared ahead: the standby player takes over with its file already open.
            previous = p;
            std::swap(c.players[kProgrammePlayer], c.standby);
            p = c.players[kProgrammePlayer];
            // The swapped-in player is tagged with the channel index n - 1. The old programme
            // player stops here but is closed only after the new one plays, so a failure can still
            // swap it back.
            p->SetTag(n - 1);
            previous->Stop();
        } else {
            p->OpenFile(path);
        }
        if (m_hooks.loudnessGain)
            p->SetGainTrim(m_hooks.loudnessGain(path));
        // The volume is read from the row again and stored, so the play state matches what the
        // fade aims at.
        const int v = EntryVolume(c.schedule.cell(kColVolume, r));
        c.play.programmeVolume = v;
        fadeInFrom(p, position, v);
        p->SetPan(c.play.programmePan);
        // Whatever the engine said, only a playing player is a start.
        if (p->State() != csPlaying)
            throw EAudioError(QStringLiteral("the player did not start"));
        if (previous)
            previous->CloseFile();
    } catch (const std::exception& e) {
        // Only the engine's audio errors, including the "did not start" error thrown above, count
        // as a file that cannot be decoded; any other exception is reported as no device.
        const bool decoding =
            dynamic_cast<const EAudioError*>(&e) || dynamic_cast<const EAudioReadError*>(&e);
        m_startFailure = decoding ? kAsRunCannotDecode : QStringLiteral("skipped: no device");
        if (previous) {
            // The prepared player failed: the one that worked stays the programme player, so
            // that whatever starts next does not meet the same fault.
            std::swap(c.players[kProgrammePlayer], c.standby);
        }
        const QString text = QStringLiteral("播出失败:") + c.schedule.cell(kColType, r);
        setStatus(n, text);
        emit statusText(QStringLiteral(" ") + text);
        logLine(ChannelText(n) + text + QStringLiteral(" ") + path + QStringLiteral(": ") +
                QString::fromUtf8(e.what()));
        return false;
    }
    setStatus(n, NowTimeText(m_clock) + QStringLiteral(" 开始播出:") + fileNameOf(path));
    history(n, path, QStringLiteral("开始播出"));
    logLine(QStringLiteral("音频文件播放成功:") + path);
    return true;
}

// Clears the way for a new entry by stopping the relay hook, the channel's speech and a playing
// programme player. The log line is written only when the player's stop went through.
void EntryPlayer::StopBeforeNewEntry(int n) {
    if (m_hooks.stopRelay)
        m_hooks.stopRelay(n);
    // Every channel speaks on its own mixer, so every channel stops its own text.
    stopSpeech(n);
    TcbDSMixerChannel* p = programmePlayer(n);
    if (p && p->State() == csPlaying &&
        tryPlayer(n, QStringLiteral("新节目播出前停止失败:"), [p] { p->Stop(); }))
        logLine(QStringLiteral("频道[") + QString::number(n) +
                QStringLiteral("]新节目播出前，停止文件播出:") + fileNameOf(p->FileName()));
}

// Opens a coming timed audio file on the standby player, and with startAtMs schedules it to start
// at that wall-clock millisecond. Texts, sequential entries and missing files are left to the
// start itself.
void EntryPlayer::PrepareAhead(int n, int row, std::optional<qint64> startAtMs) {
    TChannel& c = m_channels[n - 1];
    if (!c.usable || !c.standby || row < 1 || row >= c.schedule.rowCount())
        return;
    const QString type = c.schedule.cell(kColType, row).trimmed();
    if (type != kTypeTimedFile && type != kTypeTimedFileInsert)
        return;
    const QString path = EntryFilePath(n, row);
    if (path.isEmpty() || IsTextOrIniFile(path) || !QFileInfo(path).isFile())
        return;
    cancelStandbyStart(n);
    try {
        if (c.standby->FileName() != path)
            c.standby->OpenFile(path);
    } catch (const std::exception&) {
        // The start opens it again and reports what fails there.
        tryPlayer(n, QStringLiteral("预备播放器关闭失败:"), [&c] { c.standby->CloseFile(); });
        return;
    }
    // Heard from its second at the volume a start fades in from; the start itself sets the fade
    // going, as it does for a player it starts.
    if (!startAtMs || !c.mixer)
        return;
    TcbDSMixerChannel* standby = c.standby;
    // The wall-clock target becomes a monotonic instant in microseconds. With the clock at
    // 10:00:00.000, a target of 10:00:05.000 and a monotonic reading of 123000 ms, atUs is
    // 128000000.
    const std::int64_t atUs = (m_clock.monotonicMs() + (*startAtMs - m_clock.nowMs())) * 1000;
    // The start is recorded only when the player accepted it, and that record is what
    // StartFilePlay and cancelStandbyStart test.
    if (tryPlayer(n, QStringLiteral("预备播放器启动失败:"), [standby, atUs] {
            standby->SetVolume(-5000);
            standby->PlayAt(atUs);
        }))
        m_standbyStartMs[n - 1] = startAtMs;
}

// Undoes only a scheduled standby start; a standby that was merely opened keeps its file for
// StartFilePlay.
void EntryPlayer::cancelStandbyStart(int n) {
    TChannel& c = m_channels[n - 1];
    if (!m_standbyStartMs[n - 1])
        return;
    m_standbyStartMs[n - 1].reset();
    if (c.standby && c.standby->State() != csStopped)
        tryPlayer(n, QStringLiteral("预备播放器停止失败:"), [&c] { c.standby->Stop(); });
}

// Cancels a scheduled start whose second is at or before secondMs. StartFilePlay clears the mark
// when it takes the standby over, so a standby it took over is not stopped.
void EntryPlayer::StopUnusedStandby(int n, qint64 secondMs) {
    if (m_standbyStartMs[n - 1] && *m_standbyStartMs[n - 1] <= secondMs)
        cancelStandbyStart(n);
}

void EntryPlayer::StartFillerMusic(int n) {
    const QString path = m_filler.NextPath();
    if (path.isEmpty())
        return;  // no filler list: the channel stays quiet
    PlayFillerFile(n, path);
}

// Plays a filler file from its start at tbFreeVol with the programme pan. On success the channel
// is in filler mode with currentRow 0, which AfterEntryEnds, SaveProgramme and ChannelStateText
// read as filler.
bool EntryPlayer::PlayFillerFile(int n, const QString& path) {
    TChannel& c = m_channels[n - 1];
    TcbDSMixerChannel* p = programmePlayer(n);
    if (!c.mixer || !p || !c.usable || !QFileInfo(path).isFile())
        return false;
    // Speech, the as-run entry and any scheduled standby start are ended before the player is
    // reused.
    stopSpeech(n);
    asRunEnded(n, kAsRunStopped);
    cancelStandbyStart(n);
    try {
        p->OpenFile(path);
        if (m_hooks.loudnessGain)
            p->SetGainTrim(m_hooks.loudnessGain(path));
        fadeInFrom(p, 0, m_settings.tbFreeVol());
        p->SetPan(c.play.programmePan);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("空闲播出失败:") + path;
        setStatus(n, text);
        emit statusText(QStringLiteral(" ") + text);
        logLine(text + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return false;
    }
    c.play.idle = true;
    c.play.currentRow = 0;
    c.play.currentFile = path;
    setStatus(n, NowTimeText(m_clock) + QStringLiteral(" 开始播出:空闲音乐"));
    history(n, path, QStringLiteral("开始空闲播出"));
    logLine(QStringLiteral("第") + QString::number(n) + QStringLiteral("频道:开始空闲播出"));
    return true;
}

// Handles the programme player's end: the ended row's after-play text runs before AfterEntryEnds
// picks what follows. For filler, row 0, AfterEntryEnds picks the next filler file.
void EntryPlayer::OnProgrammeEnd(int n) {
    if (n < 1 || n > kChannelCount)
        return;
    TChannel& c = m_channels[n - 1];
    TcbDSMixerChannel* p = programmePlayer(n);
    // The end event is queued: when another file was started on the player before it arrived,
    // it belongs to the file that is gone, and the new one must play on.
    if (!p || p->State() != csStopped)
        return;
    asRunEnded(n, kAsRunPlayed);
    tryPlayer(n, QStringLiteral("播出结束后关闭失败:"), [p] {
        p->SetVolume(-10000);
        p->Stop();
    });
    const QString name = fileNameOf(p->FileName());
    logLine(QStringLiteral("频道[") + QString::number(n) +
            QStringLiteral("]文件播放结束，关闭播放:") + name);
    history(n, p->FileName(), QStringLiteral("播出完毕"));
    const int row = c.play.currentRow;
    if (row > 0) {
        const QString after = c.schedule.cell(kColAfterPlay, row).trimmed();
        if (!after.isEmpty())
            m_deviceSwitching.ExecuteAfterPlay(n, after);
    }
    setStatus(n, NowTimeText(m_clock) + QStringLiteral("播出完毕:") + name);
    AfterEntryEnds(n, row);
}

bool EntryPlayer::speaking(int n) const {
    return m_hooks.speechPosition && m_hooks.speechPosition(n) >= 0;
}

void EntryPlayer::stopSpeech(int n) {
    if (m_hooks.stopSpeech)
        m_hooks.stopSpeech(n);
}

// A speech end counts only while the channel is still reading that text on that row. Filler,
// another row, or an audio file started since then make the end stale.
void EntryPlayer::OnSpeechEnd(int n, int row) {
    if (n < 1 || n > kChannelCount)
        return;
    TChannel& c = m_channels[n - 1];
    if (c.play.idle || c.play.currentRow != row || !IsTextOrIniFile(c.play.currentFile))
        return;
    const QString path = c.play.currentFile;
    asRunEnded(n, kAsRunPlayed);
    logLine(QStringLiteral("频道[") + QString::number(n) + QStringLiteral("]文本朗读结束:") +
            fileNameOf(path));
    history(n, path, QStringLiteral("播出完毕"));
    const QString after = c.schedule.cell(kColAfterPlay, row).trimmed();
    if (!after.isEmpty())
        m_deviceSwitching.ExecuteAfterPlay(n, after);
    setStatus(n, NowTimeText(m_clock) + QStringLiteral("播出完毕:") + fileNameOf(path));
    AfterEntryEnds(n, row);
}

// The grid's current row moves to the next entry before it starts, as it would for a click on the
// play button.
void EntryPlayer::startNext(int n, int row) {
    m_channels[n - 1].schedule.setCurrentRow(row);
    buttonPlayClick(n, row);
}

void EntryPlayer::AfterEntryEnds(int n, int r) {
    // A relay's run ends here; a file's or a text's has ended already.
    asRunEnded(n, kAsRunPlayed);
    TChannel& c = m_channels[n - 1];
    // Row 0 is filler, so its end starts the next filler file.
    if (r == 0) {
        StartFillerMusic(n);
        return;
    }
    const QString type = c.schedule.cell(kColType, r).trimmed();
    if (IsProgrammeType(type)) {
        // The next sequential programme comes first; only at the end of the run does the ended
        // row's filler cell decide.
        const int next = NextProgrammeEntry(n, r + 1);
        if (next > 0) {
            logLine(QStringLiteral("下一节目[") + QString::number(next) + QStringLiteral("]:") +
                    c.schedule.cell(kColFile, next));
            startNext(n, next);
            return;
        }
        const QString after = c.schedule.cell(kColFiller, r).trimmed();
        if (after == QStringLiteral("开启")) {
            StartFillerMusic(n);
        } else if (after == QStringLiteral("关闭")) {
            // silence, as the schedule asks
        } else if (after == QStringLiteral("循环")) {
            // Looping restarts the segment's head. For example, a pass that began 300 ms ago stops
            // the loop, while one that began 90 s ago starts the head again.
            const int head = SegmentHead(n, r);
            const qint64 since = m_clock.monotonicMs() - c.play.segmentStartMs;
            if (head > 0 && c.play.segmentStartMs >= 0 && since < kShortestLoopMs) {
                // Nothing of the segment could play (a skipped relay, files that fail): going
                // round again would only fail again, as fast as the events come. The channel
                // takes filler music, or waits quietly for its next timed entry.
                logLine(ChannelText(n) + QStringLiteral("循环段落无法播出,停止循环:") +
                        c.schedule.cell(kColFile, head));
                c.play.segmentStartMs = -1;
                StartFillerMusic(n);
            } else if (head > 0) {
                logLine(QStringLiteral("下一节目[") + QString::number(head) + QStringLiteral("]:") +
                        c.schedule.cell(kColFile, head));
                startNext(n, head);
            }
        } else if (m_settings.chkUseFree() && !m_filler.FirstPath().isEmpty()) {
            // Any other filler cell starts filler only when the general filler option is on and
            // the filler list has a first entry.
            StartFillerMusic(n);
        }
        return;
    }
    // An insert run continues with the next sequential insert. After the run, the saved programme
    // comes back, or filler plays when the general option allows it.
    if (IsInsertType(type)) {
        const int next = NextInsertEntry(n, r + 1);
        if (next > 0) {
            startNext(n, next);
            return;
        }
        if (c.play.savedProgramme.saved)
            RestoreProgramme(n);
        else if (m_settings.chkUseFree())
            StartFillerMusic(n);
    }
}

// Returns the next sequential programme row at or after `first`, or 0. Insert and device rows are
// passed over, and a timed row ends the search. A sequential relay counts without a check, and a
// file counts when it exists. A missing file is passed over only with chkNoStop.
int EntryPlayer::NextProgrammeEntry(int n, int first) const {
    const TChannel& c = m_channels[n - 1];
    const int last = c.schedule.rowCount() - 1;
    for (int r = std::max(first, 1); r <= last; ++r) {
        const QString type = c.schedule.cell(kColType, r).trimmed();
        if (IsInsertType(type) || type == kTypeDevice)
            continue;
        if (isTimedHead(type))
            return 0;
        if (type == kTypeSeqRelay)
            return r;
        const QString path = EntryFilePath(n, r);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return r;
        if (!m_settings.chkNoStop())
            return 0;
    }
    return 0;
}

// Only an unbroken run of sequential inserts, with device rows aside, continues an insert run; any
// other type ends it with 0.
int EntryPlayer::NextInsertEntry(int n, int first) const {
    const TChannel& c = m_channels[n - 1];
    const int last = c.schedule.rowCount() - 1;
    for (int r = std::max(first, 1); r <= last; ++r) {
        const QString type = c.schedule.cell(kColType, r).trimmed();
        if (type == kTypeDevice)
            continue;
        if (type == kTypeSeqFileInsert) {
            const QString path = EntryFilePath(n, r);
            if (!path.isEmpty() && QFileInfo(path).isFile())
                return r;
            if (!m_settings.chkNoStop())
                return 0;
            continue;
        }
        if (type == kTypeSeqRelayInsert)
            return r;
        return 0;
    }
    return 0;
}

// Climbs from r past insert and device rows to the nearest timed programme row above it, or to the
// topmost programme row when there is none. Example: a timed file at 1, a sequential file at 2, an
// insert at 3 and a sequential file at 4. SegmentHead(4) skips 3, passes 2 and stops at 1.
int EntryPlayer::SegmentHead(int n, int r) const {
    const TChannel& c = m_channels[n - 1];
    if (isTimedHead(c.schedule.cell(kColType, r).trimmed()))
        return r;
    int candidate = r;
    for (int i = r - 1; i >= 1; --i) {
        const QString type = c.schedule.cell(kColType, i).trimmed();
        if (IsInsertType(type) || type == kTypeDevice)
            continue;
        candidate = i;
        if (isTimedHead(type))
            break;
    }
    return candidate;
}

// Records in the play state what an insert interrupts and stops it, keeping its place to come back
// to.
void EntryPlayer::SaveProgramme(int n) {
    TChannel& c = m_channels[n - 1];
    SavedProgramme& s = c.play.savedProgramme;
    if (s.saved)
        return;  // the first interruption is the one to come back to
    TcbDSMixerChannel* p = programmePlayer(n);
    const int row = c.play.currentRow;
    const QString prefix = QStringLiteral("--频道") + QString::number(n);
    if (row > 0) {
        s.type = c.schedule.cell(kColType, row).trimmed();
        // When an insert interrupts another insert, nothing is saved.
        if (IsInsertType(s.type))
            return;
        logLine(prefix + QStringLiteral("保存现场:") + s.type);
        s.file = c.schedule.cell(kColFile, row);
    } else {
        // Row 0 is filler: its file path stands for it, since no schedule row does.
        s.type.clear();
        s.file = p ? p->FileName() : QString();
        logLine(prefix + QStringLiteral("保存现场:") + s.file);
    }
    s.saved = true;
    s.row = row;
    const bool textEntry = row > 0 && IsTextOrIniFile(c.play.currentFile);
    if (textEntry) {
        // The text comes back from the start of the word it was interrupted in.
        const int reached = m_hooks.speechPosition ? m_hooks.speechPosition(n) : -1;
        // A negative position means the text is no longer being read, so there is nothing to save.
        if (reached < 0) {
            s.saved = false;
            logLine(prefix + QStringLiteral("无需保存现场"));
            return;
        }
        s.position = reached;
        stopSpeech(n);
        logLine(QStringLiteral("开启插播前，停止朗读:") + fileNameOf(c.play.currentFile) +
                QStringLiteral(" 位置：") + QString::number(reached));
        setStatus(n, QStringLiteral("暂停播出:") + fileNameOf(c.play.currentFile));
        history(n, c.play.currentFile, QStringLiteral("暂停播出"));
        return;
    } else {
        s.position = p ? p->Position() : 0;
        // Nothing plays: nothing to come back to (a stopped filler player included, which would
        // otherwise bring back a title that had already ended).
        const bool stopped = !p || p->State() == csStopped;
        // A stopped player cancels the save for filler and file entries, while a relay entry is
        // saved whatever the player's state.
        if (stopped && (row == 0 || IsFileEntryType(s.type))) {
            s.saved = false;
            logLine(prefix + QStringLiteral("无需保存现场"));
            return;
        }
    }
    // The volume comes from the row's cell, or from tbFreeVol for filler, not from the player.
    s.volume = row > 0 ? EntryVolume(c.schedule.cell(kColVolume, row)) : m_settings.tbFreeVol();
    s.relayElapsed = c.play.relayElapsed;
    // Only a player that is not already stopped is stopped and logged; its position was taken
    // above.
    if (p && p->State() != csStopped) {
        const QString name = fileNameOf(p->FileName());
        logLine(QStringLiteral("开启转播前保存音量：") + QString::number(s.volume) +
                QStringLiteral(" 位置：") + QString::number(s.position / 1000));
        tryPlayer(n, QStringLiteral("插播前停止失败:"), [p] { p->Stop(); });
        setStatus(n, QStringLiteral("暂停播出:") + name);
        history(n, p->FileName(), QStringLiteral("暂停播出"));
        logLine(QStringLiteral("开启插播前，停止播出:") + name);
    }
}

// Brings back what SaveProgramme recorded. The saved mark is cleared first, so the StartEntry
// called below neither cancels the save nor saves it again.
void EntryPlayer::RestoreProgramme(int n) {
    TChannel& c = m_channels[n - 1];
    SavedProgramme& s = c.play.savedProgramme;
    if (!s.saved)
        return;
    const QString prefix = QStringLiteral("--频道") + QString::number(n);
    logLine(prefix + QStringLiteral("恢复现场:") + (s.row > 0 ? s.type : s.file));
    s.saved = false;
    TcbDSMixerChannel* p = programmePlayer(n);
    if (s.row > 0) {
        c.play.currentRow = s.row;
        bool resumed = false;
        bool text = false;
        // A file or text entry restarts through StartEntry at the saved position. A text gets the
        // position through the speech hook; audio is set there again and faded over 500 ms to the
        // saved volume.
        if (IsFileEntryType(s.type)) {
            text = IsTextOrIniFile(EntryFilePath(n, s.row));
            // Only the saved entry itself is moved to the saved place: when it could not start,
            // StartEntry has gone on to another entry or filler music, which plays from its start.
            resumed = StartEntry(n, s.row, s.position) && c.play.currentRow == s.row;
            if (resumed && !text && p) {
                try {
                    p->SetPosition(s.position);
                    p->SetVolume(-5000);
                    p->Play();
                    p->FadeTo(500, s.volume);
                } catch (const std::exception& e) {
                    logLine(ChannelText(n) + QStringLiteral("恢复播出失败:") +
                            QString::fromUtf8(e.what()));
                }
            }
        } else if (s.type == kTypeTimedRelay || s.type == kTypeSeqRelay) {
            // A relay starts over through StartEntry and gets its elapsed time back. Its start is
            // not checked, so it counts as resumed.
            StartEntry(n, s.row, 0);
            c.play.relayElapsed = s.relayElapsed;
            s.relayElapsed = 0;
            resumed = true;
        }
        if (!resumed)
            return;
        // A text is not on the player, which still holds the insert that played last.
        const QString item = text ? c.play.currentFile : p ? p->FileName() : s.file;
        const QString name = fileNameOf(item);
        setStatus(n, QStringLiteral("恢复播出:") + name);
        history(n, item, QStringLiteral("恢复播出"));
        logLine(QStringLiteral("插播结束，恢复播出:") + name);
        return;
    }
    // A saved filler file plays again through PlayFillerFile and is moved to its saved place;
    // otherwise filler music starts when the general filler option is on.
    const QString path = s.file;
    if (!path.isEmpty() && QFileInfo(path).isFile() && PlayFillerFile(n, path) && p) {
        c.play.currentRow = 0;
        try {
            p->SetPosition(s.position);
            p->SetVolume(-5000);
            p->Play();
            p->FadeTo(500, s.volume);
        } catch (const std::exception& e) {
            logLine(ChannelText(n) + QStringLiteral("恢复播出失败:") + QString::fromUtf8(e.what()));
        }
    } else if (m_settings.chkUseFree()) {
        StartFillerMusic(n);
    }
}

void EntryPlayer::buttonPlayClick(int n, int row) {
    if (!isUsableChannel(n))
        return;
    StartEntry(n, row, 0);
}

void EntryPlayer::buttonStopClick(int n) {
    if (!isUsableChannel(n))
        return;
    TcbDSMixerChannel* p = programmePlayer(n);
    // A text being read is stopped through the speech hook, and the player is left alone.
    if (speaking(n)) {
        asRunEnded(n, kAsRunStopped);
        const QString file = m_channels[n - 1].play.currentFile;
        stopSpeech(n);
        setStatus(n, NowTimeText(m_clock) + QStringLiteral(" 停止播出:") + fileNameOf(file));
        history(n, file, QStringLiteral("停止播出"));
        return;
    }
    if (!p || p->State() == csStopped)
        return;
    asRunEnded(n, kAsRunStopped);
    const QString file = p->FileName();
    // The file is closed as well as stopped. A failed call changes only the status and leaves the
    // history alone.
    if (!tryPlayer(n, QStringLiteral("停止播出失败:"), [p] {
            p->Stop();
            p->CloseFile();
        })) {
        setStatus(n, NowTimeText(m_clock) + QStringLiteral(" 停止播出失败:") + fileNameOf(file));
        return;
    }
    setStatus(n, NowTimeText(m_clock) + QStringLiteral(" 停止播出:") + fileNameOf(file));
    history(n, file, QStringLiteral("停止播出"));
}

void EntryPlayer::buttonPauseClick(int n) {
    if (!isUsableChannel(n))
        return;
    TcbDSMixerChannel* p = programmePlayer(n);
    if (!p || p->State() != csPlaying)
        return;
    if (!tryPlayer(n, QStringLiteral("暂停播出失败:"), [p] { p->Pause(); }))
        return;
    setStatus(n, NowTimeText(m_clock) + QStringLiteral(" 暂停播出:") + fileNameOf(p->FileName()));
    history(n, p->FileName(), QStringLiteral("暂停播出"));
}

void EntryPlayer::btnRePlayClick(int n) {
    if (!isUsableChannel(n))
        return;
    TcbDSMixerChannel* p = programmePlayer(n);
    if (!p || p->State() != csPaused)
        return;
    // Resumes only a paused player, fading from -5000 back to the volume it had over spInResume.
    try {
        const int v = p->Volume();
        p->SetVolume(-5000);
        p->Play();
        p->FadeTo(m_settings.spInResume(), v);
    } catch (const std::exception& e) {
        logLine(ChannelText(n) + QStringLiteral("恢复播出失败:") + QString::fromUtf8(e.what()));
        return;
    }
    setStatus(n, NowTimeText(m_clock) + QStringLiteral(" 恢复播出:") + fileNameOf(p->FileName()));
    history(n, p->FileName(), QStringLiteral("恢复播出"));
}

void EntryPlayer::trackVolumeChange(int n, int volume) {
    if (!isUsableChannel(n))
        return;
    TcbDSMixerChannel* p = programmePlayer(n);
    if (!p)
        return;
    // The bar reaches +100; the engine's range ends at 0 (unattenuated).
    tryPlayer(n, QStringLiteral("音量调整失败:"),
              [p, volume] { p->SetVolume(std::clamp(volume, -10000, 0)); });
    // The stored volume is read back from the player, so after a failed call it still matches what
    // plays.
    m_channels[n - 1].play.programmeVolume = p->Volume();
}

void EntryPlayer::trackPanChange(int n, int pan) {
    if (!isUsableChannel(n))
        return;
    TcbDSMixerChannel* p = programmePlayer(n);
    if (!p)
        return;
    tryPlayer(n, QStringLiteral("声道调整失败:"),
              [p, pan] { p->SetPan(std::clamp(pan, -10000, 10000)); });
    m_channels[n - 1].play.programmePan = p->Pan();
}

void EntryPlayer::pbPositionClick(int n, int x, int width) {
    if (width <= 0 || !isUsableChannel(n))
        return;
    // The START/chkAllowChangePB option, true when absent, decides whether the bar may move the
    // position at all.
    if (!m_settings.store().readBool(QStringLiteral("START"), QStringLiteral("chkAllowChangePB"),
                                     true))
        return;
    TChannel& c = m_channels[n - 1];
    // The click is scaled in 64-bit arithmetic: x 150 of width 600 on a 240000 ms file goes to
    // 60000 ms, and a wide bar times a long length cannot overflow an int.
    x = std::clamp(x, 0, width);
    // A running relay has no player position, so only its elapsed time moves.
    if (c.play.relayRunning) {
        c.play.relayElapsed = int(qint64(x) * c.play.relayLength / width);
        return;
    }
    TcbDSMixerChannel* p = programmePlayer(n);
    if (!p || p->State() == csStopped)
        return;
    try {
        p->Pause();
        p->SetPosition(int(qint64(x) * p->Length() / width));
        p->Play();
    } catch (const std::exception& e) {
        logLine(ChannelText(n) + QStringLiteral("改变播出进度失败:") + QString::fromUtf8(e.what()));
    }
}

// The display stays empty unless the player is playing. Example: a length of 185000 ms and a
// position of 62500 ms give "02:03 / 03:05 " (remaining and total, in whole seconds) and
// "01:02.500".
PositionDisplay EntryPlayer::PositionText(int n) {
    PositionDisplay d;
    TcbDSMixerChannel* p = programmePlayer(n);
    if (!p || p->State() != csPlaying)
        return d;
    d.lengthMs = p->Length();
    d.positionMs = p->Position();
    const int total = d.lengthMs / 1000;
    const int remaining = std::max(0, total - d.positionMs / 1000);
    d.inverseTime = QString::asprintf("%2.2d:%2.2d / %2.2d:%2.2d ", remaining / 60, remaining % 60,
                                      total / 60, total % 60);
    d.playTime = QString::asprintf("%2.2d:%2.2d.%3.3d", d.positionMs / 60000,
                                   (d.positionMs / 1000) % 60, d.positionMs % 1000);
    return d;
}

// Speech is checked first because a text is read without the player. A stopped player shows a
// plain stop for filler, file entries and timed relay inserts, and the type and remark for other
// rows.
QString EntryPlayer::ChannelStateText(int n) {
    const TChannel& c = m_channels[n - 1];
    const QString head = QStringLiteral("频道") + QString::number(n) + QStringLiteral(" ");
    TcbDSMixerChannel* p = programmePlayer(n);
    const int row = c.play.currentRow;
    const QString type = c.schedule.cell(kColType, row).trimmed();
    const bool stopped = !p || p->State() == csStopped;
    if (speaking(n))
        return head + QStringLiteral("正在播出节目[") + QString::number(row) +
               QStringLiteral("]:") + fileNameOf(c.play.currentFile);
    if (stopped) {
        if (row == 0 || IsFileEntryType(type) || type == kTypeTimedRelayInsert)
            return head + QStringLiteral("停止播出");
        const QString remark = c.schedule.cell(kColRemark, row);
        return head + QStringLiteral("节目[") + QString::number(row) + QStringLiteral("]:") + type +
               (remark.isEmpty() ? QString() : QStringLiteral(",") + remark);
    }
    const QString name = fileNameOf(p->FileName());
    if (c.play.idle)
        return head + QStringLiteral("空闲播出:") + name;
    return head + QStringLiteral("正在播出节目[") + QString::number(row) + QStringLiteral("]:") +
           name;
}

}  // namespace kavro
