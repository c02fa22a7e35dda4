#pragma once
// Plays schedule entries on a channel's programme player: starts an entry of any type, opens and
// fades in its file, stops what played before, notices the end of the file and goes on to the
// next sequential entry, the segment head ("循环"), filler music or silence; saves the programme
// an insert interrupts and restores it at the end of the insert chain; and carries out the
// operator's play, stop, pause and resume on a channel. Every step is reported to the device
// table's status column, the play history and the operation log.
//
// Main thread only: the players' end events arrive here queued on it, so an end never overlaps
// a scheduler tick or an operator action.

#include "common/clock.h"
#include "playout/asrunlog.h"
#include "playout/deviceswitching.h"
#include "playout/devicetable.h"
#include "playout/fillermusic.h"
#include "playout/playouthooks.h"
#include "playout/schedulersettings.h"
#include "playout/tchannel.h"

#include <QObject>

#include <array>
#include <functional>
#include <optional>

namespace kavro {

// The position display of a playing channel.
struct PositionDisplay {
    QString inverseTime;  // "mm:ss / mm:ss " remaining, then total
    QString playTime;     // "mm:ss.zzz" position
    int positionMs = 0;
    int lengthMs = 0;
};

class EntryPlayer : public QObject {
    Q_OBJECT
public:
    EntryPlayer(Clock& clock, SchedulerSettings& settings,
                std::array<TChannel, kChannelCount>& channels, DeviceTable& devices,
                FillerMusic& filler, DeviceSwitching& deviceSwitching, const PlayoutHooks& hooks,
                const QString& stationDir, QObject* parent = nullptr);

    // Where operation log lines go.
    std::function<void(const QString&)> log;
    // Where each entry's start, end or skip is reported (none: not reported).
    AsRunLog* asRun = nullptr;

    // Starts the entry of row r (position in ms into the file, characters for a spoken text).
    // True when a file started playing.
    bool StartEntry(int channel, int row, int position);
    bool PrepareEntryFile(int channel, int row);
    bool StartFilePlay(int channel, int position);
    void StopBeforeNewEntry(int channel);
    // Opens the audio file of a timed file entry on the channel's standby player, so that its
    // start at its second only has to press play. Anything that cannot be prepared is simply
    // opened at the start as usual. With startAtMs (the clock time of the entry's second), the
    // standby is also set to start by itself at that moment, to the sample, quietly as a start
    // fades in; the entry's start then takes it over as it plays.
    void PrepareAhead(int channel, int row, std::optional<qint64> startAtMs = std::nullopt);
    // A standby set to start by startAtMs that no start took over is stopped again.
    void StopUnusedStandby(int channel, qint64 secondMs);
    void StartFillerMusic(int channel);
    bool PlayFillerFile(int channel, const QString& path);
    // The programme player's end of play.
    void OnProgrammeEnd(int channel);
    // The end of the spoken text of the row (ignored when the channel has moved on meanwhile).
    void OnSpeechEnd(int channel, int row);
    void AfterEntryEnds(int channel, int row);

    // Row finders; 0 means none.
    int NextProgrammeEntry(int channel, int firstRow) const;
    int NextInsertEntry(int channel, int firstRow) const;
    int SegmentHead(int channel, int row) const;

    // The interrupted programme of an insert.
    void SaveProgramme(int channel);
    void RestoreProgramme(int channel);

    // Operator controls for one channel (the window passes the channel selected in the device
    // table); nothing happens on a channel that is not usable.
    void buttonPlayClick(int channel, int row);
    void buttonStopClick(int channel);
    void buttonPauseClick(int channel);
    void btnRePlayClick(int channel);
    void trackVolumeChange(int channel, int volume);  // -5000..100, applied clamped to 0
    void trackPanChange(int channel, int pan);
    // A click at x pixels of the position bar's width w (only with [START] chkAllowChangePB).
    void pbPositionClick(int channel, int x, int width);

    PositionDisplay PositionText(int channel);
    // "频道n " + what the channel does, for the panel caption and the status line.
    QString ChannelStateText(int channel);

    // Column 2 of the row resolved in the station folder ("\" as "/", relative to the folder).
    QString EntryFilePath(int channel, int row) const;
    // Player volume for a column 6 text: value − 5000, at most 0; empty or bad text plays full.
    static int EntryVolume(const QString& cell);
    // Pan for a column 5 text.
    static int EntryPan(const QString& cell);

    TChannel& channel(int n) { return m_channels[n - 1]; }

signals:
    // The channel's status text, state or current row changed (the window repaints it).
    void channelStateChanged(int channel);
    // Text for the status line (panel 3).
    void statusText(const QString& text);

private:
    // The as-run line of row r as the schedule names it, without what playing adds.
    AsRunLine asRunEntry(int channel, int row) const;
    void asRunEnded(int channel, const QString& outcome) {
        if (asRun)
            asRun->ended(channel, outcome);
    }
    void logLine(const QString& m) {
        if (log)
            log(m);
    }
    void setStatus(int channel, const QString& text);
    void history(int channel, const QString& item, const QString& action);
    // The operator controls act only on an existing channel that may play.
    bool isUsableChannel(int channel) const;
    TcbDSMixerChannel* programmePlayer(int channel) const;
    bool fileEntryNotStarted(int channel, int row, bool insert);
    void startNext(int channel, int row);
    void skipHookedEntry(int channel, int row, const QString& what);
    bool speaking(int channel) const;
    void stopSpeech(int channel);
    // Runs a player operation; a failure (a busy player, a broken file) is logged with what was
    // being done, and false returned, so that the caller goes on.
    bool tryPlayer(int channel, const QString& what, const std::function<void()>& operation);
    // The standby set to start by itself no longer starts (something else plays first).
    void cancelStandbyStart(int channel);
    // Fades a just-opened player in from -5000 to volume as a start does.
    void fadeInFrom(TcbDSMixerChannel* player, int positionMs, int volume);

    Clock& m_clock;
    SchedulerSettings& m_settings;
    std::array<TChannel, kChannelCount>& m_channels;
    DeviceTable& m_devices;
    FillerMusic& m_filler;
    DeviceSwitching& m_deviceSwitching;
    const PlayoutHooks& m_hooks;
    QString m_dir;
    int m_secondTicks = 0;
    // Why the last StartFilePlay did not start, as an as-run outcome.
    QString m_startFailure;
    // The clock time each channel's standby is set to start by itself at.
    std::array<std::optional<qint64>, kChannelCount> m_standbyStartMs;
};

}  // namespace kavro
