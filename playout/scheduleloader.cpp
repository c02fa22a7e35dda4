/*
 * Loads one channel's schedule into its TChannel record. LoadChannelSchedule does this in order:
 * it takes the programme day and the season from the clock and settings, picks the path through
 * ChooseScheduleFile and the probe, then reads the grid and the four audit values from the INI
 * file. Next it shapes the grid, builds the label, applies the audit gate and lets mergeAds change
 * the grid. It finishes by rebuilding the timed-entry list. The loader holds references to the
 * clock, settings, device table and season table, so those objects must outlive it.
 */
#include "playout/scheduleloader.h"

#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/timetext.h"

#include <QDir>
#include <QFileInfo>

namespace kavro {

QString ChannelText(int channel) {
    // For example, channel 5 gives "05频道".
    return QString::asprintf("%2.2d", channel) + QStringLiteral("频道");
}

QString EmptyChannelLabelText(int channel) {
    return QStringLiteral(" 第") + QString::asprintf("%2.2d", channel) + QStringLiteral("频道：");
}

QString ChannelLabelText(const TChannel& c) {
    const QString audit = QStringLiteral("编辑:") + c.editor + QLatin1Char(' ') + c.editTime +
                          QStringLiteral("   审核:") + c.auditor + QLatin1Char(' ') + c.auditTime;
    return QStringLiteral(" 频道") + QString::number(c.number) + QLatin1Char(' ') +
           QFileInfo(c.scheduleFile).fileName() + QStringLiteral("【") + audit +
           QStringLiteral("】");
}

void ShapeScheduleGrid(GridTable& grid) {
    // The captions are indexed by column number and written into row 0.
    static const char* const kCaptions[kScheduleColumns] = {
        "序号",  "节目类型", "播出或操作", "定时开播", "节目长度", "声道", "音量",
        "开/闭", "预播时间", "备注说明",   "结束时间", "播后控制", "广告", "垫乐"};
    if (grid.colCount() != kScheduleColumns)
        grid.setColCount(kScheduleColumns);
    for (int c = 0; c < kScheduleColumns; ++c)
        grid.setCell(c, 0, QString::fromUtf8(kCaptions[c]));
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setCell(kColSerial, r, QStringLiteral("%1").arg(r, 4));
}

void BuildTimedEntryList(TChannel& c) {
    c.timedSeconds.clear();
    c.timedRows.clear();
    // Row 0 holds the captions and is skipped.
    for (int r = 1; r < c.schedule.rowCount(); ++r) {
        const QString start = c.schedule.cell(kColStartTime, r).trimmed();
        if (start.isEmpty())
            continue;
        // TimeToSeconds returns a 64-bit value that is narrowed to int here. timedSeconds and
        // timedRows stay parallel: the same index refers to the same entry.
        c.timedSeconds.append(static_cast<int>(TimeToSeconds(start)));
        c.timedRows.append(r);
    }
}

ScheduleLoader::ScheduleLoader(const Clock& clock, const KavroSettings& settings,
                               DeviceTable& devices, const GridTable& seasons,
                               const QString& stationDir)
    : m_clock(clock),
      m_settings(settings),
      m_devices(devices),
      m_seasons(seasons),
      m_dataDir(QDir(stationDir).filePath(QStringLiteral("Data"))) {}

QDate ScheduleLoader::programmeDay() const {
    return ProgrammeDay(m_clock.now(), m_settings.LoadTime());
}

void ScheduleLoader::LoadChannelSchedule(TChannel& c) {
    // Starts from a blank 14-column, 2-row grid. A missing or unreadable file therefore ends as
    // the header plus one empty row, which gives an entryCount of 1.
    c.schedule = GridTable(kScheduleColumns, 2);
    c.programmeDay = programmeDay();
    // The season uses today's calendar date while the file choice uses the programme day. At 03:00
    // with a 06:00 load time the two differ by a day.
    const QString season =
        CurrentSeason(m_seasons, m_settings.chkUseSeason(), m_clock.now().date());
    const ScheduleChoice choice =
        ChooseScheduleFile(m_dataDir, c.number, c.programmeDay, season, probe);
    c.scheduleFile = choice.path;
    c.scheduleFileFound = choice.found;
    // The audit values are cleared so a missing or failed file cannot carry the previous
    // schedule's values into the label or the audit gate.
    c.editor.clear();
    c.editTime.clear();
    c.auditor.clear();
    c.auditTime.clear();
    if (choice.found) {
        try {
            LoadGridFromIni(choice.path, QStringLiteral("节目内容"), c.schedule);
            const QString section = QStringLiteral("编辑");
            c.editor = ReadIniString(choice.path, section, QStringLiteral("编辑人员"));
            c.editTime = ReadIniString(choice.path, section, QStringLiteral("编辑时间"));
            c.auditor = ReadIniString(choice.path, section, QStringLiteral("审核人员"));
            c.auditTime = ReadIniString(choice.path, section, QStringLiteral("审核时间"));
        } catch (const FileError& e) {
            // An unreadable file plays as an empty schedule; the station hears why.
            c.schedule = GridTable(kScheduleColumns, 2);
            // onError is optional; without it the failure is silent.
            if (onError)
                onError(e.message());
        }
    }
    // Rows with more than 14 cells keep 14; shorter rows are padded.
    ShapeScheduleGrid(c.schedule);
    // The label is built after the audit values are read, so it shows them, or blanks when none
    // were read.
    c.label = ChannelLabelText(c);

    // The audit gate: an unaudited schedule shows but never plays unless the station allows it.
    // The word is written only over a channel that could otherwise play: "禁用" and "不能使用"
    // are the stronger reasons and must stay visible (and keep btnEnable from acting on them).
    if (!m_settings.chkPlayNoAuditor() && c.auditor.trimmed().isEmpty()) {
        if (c.usable)
            m_devices.setState(c.number, kStateNotAudited);
        // Clearing usable here also stops the ad merge below from running for this channel.
        c.usable = false;
    }

    // chkGG holds one character per channel, indexed by channel minus one; '1' selects the merge.
    // The merge's return value is not checked here.
    if (c.usable && m_settings.chkGG().at(c.number - 1) == QLatin1Char('1') && mergeAds)
        mergeAds(c);
    // The grid is shaped again because the merge may have added rows that need captions kept and
    // serials renumbered.
    ShapeScheduleGrid(c.schedule);

    // Subtracts the caption row from the row count.
    c.entryCount = c.schedule.rowCount() - 1;
    c.preFaded = false;
    // This runs last so the timed list sees any merged rows.
    BuildTimedEntryList(c);
}

}  // namespace kavro
