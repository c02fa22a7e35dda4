#pragma once
// The pre-air check: loads every usable channel's schedule for a programme day as the playout
// would (file choice, audit gate, ad merge), opens every file, web radio address, time-signal
// file and serial port the day needs, and lists what would go wrong on the air, without playing
// anything.
//
// RunPreAirCheck reads the station's files itself and keeps nothing shared, so it may run on
// any thread (the daily check runs it on a worker while the playout goes on).

#include "audio/audioinput.h"
#include "common/gridtable.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace kavro {

// The kinds of problem, as stable words for scripts (the JSON carries them too).
namespace checkkind {
inline const QString kNoSchedule = QStringLiteral("no-schedule");
inline const QString kUnreadableSchedule = QStringLiteral("unreadable-schedule");
inline const QString kNotAudited = QStringLiteral("not-audited");
inline const QString kMissingFile = QStringLiteral("missing-file");
inline const QString kUnreadableFile = QStringLiteral("unreadable-file");
inline const QString kCannotDecode = QStringLiteral("cannot-decode");
inline const QString kLength = QStringLiteral("length");
inline const QString kOverlap = QStringLiteral("overlap");
inline const QString kDeadAir = QStringLiteral("dead-air");
inline const QString kMissingTimeSignal = QStringLiteral("missing-time-signal");
inline const QString kRelay = QStringLiteral("relay");
inline const QString kSerialPort = QStringLiteral("serial-port");
}  // namespace checkkind

struct CheckProblem {
    int channel = 0;  // 1..8; 0 for what belongs to the whole station (time signals)
    int row = 0;      // the row of the channel's real schedule; 0 for the schedule as a whole
    QString time;     // "HH:MM:SS": the entry's planned start, empty when it has none
    QString kind;     // one of checkkind
    QString item;     // the file, address or port concerned
    QString detail;   // what is wrong, for the operator
};

struct PreAirReport {
    QDate day;
    // False when the station folder or its Kavro.INI cannot be read: nothing was checked.
    bool stationRead = false;
    QString error;
    int channels = 0;  // usable channels checked
    int entries = 0;   // schedule rows checked
    int media = 0;     // distinct files and addresses opened
    QList<CheckProblem> problems;
};

struct PreAirCheckOptions {
    // The ad merge of the playout (channel's real schedule); false with `error` when the ad
    // tables cannot be read. Empty: schedules are checked without ads.
    std::function<bool(GridTable& schedule, const QString& stationDir, int channel,
                       const QDate& day, QString* error)>
        mergeAds;
    // Line-in relays: why the capture input of that index cannot be opened, empty when it can
    // (RelayInputProblem over the playout's input list). Unset: not checked.
    std::function<QString(int captureIndex)> relayInputProblem;
    // Web radio addresses get this long to answer.
    int networkTimeoutMs = 3000;
    int workers = 0;  // 0: as many as the machine has cores
    // A gap longer than this between planned programmes, with no filler music, is dead air;
    // and a file whose length differs from its entry's by more is reported.
    int toleranceSeconds = 2;
};

// A capture input that is not in the list, or a virtual "wavin:" input whose file is missing.
QString RelayInputProblem(const TAudioInputList& inputs, int captureIndex);

PreAirReport RunPreAirCheck(const QString& stationDir, const QDate& day,
                            const PreAirCheckOptions& options = {});

}  // namespace kavro
