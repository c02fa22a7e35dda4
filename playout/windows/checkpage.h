#pragma once
// The page "播前检查与播出日志": the latest pre-air check's problems (with a button that checks
// the next programme day now) and the day's as-run log with each start's lateness, read again
// every few seconds as the file grows. Refreshes keep the operator's selection and place.
//
// Main thread only.

#include "common/clock.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableView;

namespace kavro {

class AsRunModel;
class CheckProblemsModel;
class DailyCheck;

class CheckPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 3000;

    // programmeDay gives the programme day on air (the as-run file shown is its).
    CheckPage(DailyCheck& check, Clock& clock, const QString& stationDir,
              std::function<QDate()> programmeDay, QWidget* parent = nullptr);

    // Reads what the as-run file gained (the poll does this every kPollMs).
    void refreshAsRun();
    // Shows the daily check's latest report.
    void showReport();

    QLabel* lbCheck;
    QPushButton* btnCheckNow;
    QTableView* sgProblems;
    QLabel* lbAsRun;
    QTableView* sgAsRun;

    CheckProblemsModel& problemsModel() { return *m_problems; }
    AsRunModel& asRunModel() { return *m_asRun; }

private:
    DailyCheck& m_check;
    QString m_dir;
    std::function<QDate()> m_programmeDay;
    CheckProblemsModel* m_problems;
    AsRunModel* m_asRun;
    ClockTimer* m_poll;
};

}  // namespace kavro
