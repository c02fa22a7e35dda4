#pragma once
// The daily pre-air check: when the clock passes [Check] DailyAt of Kavro.INI (default
// 20:00:00) the next programme day is checked on a worker thread, so the playout never waits on
// the files being opened, and its result goes to the operation log: a summary line and one line
// per problem. The latest result is kept for the window's page.
//
// Main thread only (the worker only runs the check and hands its report back).

#include "common/clock.h"
#include "playout/preaircheck.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <thread>

namespace kavro {

class DailyCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultDailyAt = 20 * 3600;

    DailyCheck(Clock& clock, const QString& stationDir, std::function<void(const QString&)> log,
               PreAirCheckOptions options = {}, QObject* parent = nullptr);
    // Waits for a check still running: its report has nowhere to go after this.
    ~DailyCheck() override;

    // Watches the clock from now on; a DailyAt already past today waits for tomorrow.
    void start();
    // Checks `day` now (the page's button; the tests). False while a check is running.
    bool checkNow(const QDate& day);

    bool running() const { return m_worker.joinable(); }
    // The latest finished check (stationRead false and no day before the first).
    const PreAirReport& latest() const { return m_latest; }
    // The second of the day the check runs at.
    int dailyAtSeconds() const;

signals:
    void checkFinished();

private:
    void tick();
    void finished(const PreAirReport& report);

    Clock& m_clock;
    QString m_dir;
    std::function<void(const QString&)> m_log;
    PreAirCheckOptions m_options;
    ClockTimer* m_timer;
    QDateTime m_lastTick;
    std::thread m_worker;
    PreAirReport m_latest;
};

}  // namespace kavro
