/*
 * Runs a pre-air check once a day on a worker thread. A one-second clock timer compares each tick
 * with the previous one, and when the configured moment falls between them, the next programme day
 * is checked. At most one worker runs at a time. Its report returns to this object's thread
 * through a queued call, where the thread is joined, the report kept and its lines logged. The
 * destructor joins any worker still running.
 */
#include "playout/dailycheck.h"

#include "playout/checkreport.h"
#include "playout/kavrosettings.h"
#include "playout/schedulechoice.h"

namespace kavro {

namespace {
const QString kLogPrefix = QStringLiteral("播前检查: ");
}

DailyCheck::DailyCheck(Clock& clock, const QString& stationDir,
                       std::function<void(const QString&)> log, PreAirCheckOptions options,
                       QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_dir(stationDir),
      m_log(std::move(log)),
      m_options(std::move(options)),
      m_timer(new ClockTimer(clock, this)) {
    m_timer->setInterval(1000);
    connect(m_timer, &ClockTimer::timeout, this, &DailyCheck::tick);
}

DailyCheck::~DailyCheck() {
    if (m_worker.joinable())
        m_worker.join();
}

int DailyCheck::dailyAtSeconds() const {
    // Read each time: the operator may change it while the playout runs.
    const KavroSettings settings(StationFile(m_dir, QStringLiteral("Kavro.INI")));
    return settings.readTimeSeconds(QStringLiteral("Check"), QStringLiteral("DailyAt"),
                                    kDefaultDailyAt);
}

void DailyCheck::start() {
    m_lastTick = m_clock.now();
    m_timer->start();
}

// The moment fires once, on the first tick at or after it, even if that tick is late. For example,
// with DailyAt 00:00:00, a last tick at 23:59:59.6 and now at 00:00:00.6, midnight on now's date
// lies between them, so the check is due.
void DailyCheck::tick() {
    const QDateTime now = m_clock.now();
    const QTime at = QTime(0, 0).addSecs(dailyAtSeconds());
    // The moment may lie on the date of the last tick (a tick late over midnight) or today's.
    bool due = false;
    for (const QDate& d : {m_lastTick.date(), now.date()}) {
        const QDateTime moment(d, at);
        due = due || (m_lastTick < moment && moment <= now);
    }
    m_lastTick = now;
    if (!due)
        return;
    const KavroSettings settings(StationFile(m_dir, QStringLiteral("Kavro.INI")));
    // The next programme day is reckoned by the station's load time, not by the calendar date.
    const QDate next = ProgrammeDay(now, settings.LoadTime()).addDays(1);
    if (!checkNow(next) && m_log)
        m_log(kLogPrefix + QStringLiteral("上次检查尚未结束,跳过 (the last check still runs)"));
}

bool DailyCheck::checkNow(const QDate& day) {
    // joinable stays true until finished joins the worker, so a check counts as running until its
    // report has been handled.
    if (m_worker.joinable())
        return false;
    m_worker = std::thread([this, day] {
        const PreAirReport report = RunPreAirCheck(m_dir, day, m_options);
        // The report is copied into the lambda and handled on this object's thread.
        QMetaObject::invokeMethod(
            this, [this, report] { finished(report); }, Qt::QueuedConnection);
    });
    return true;
}

void DailyCheck::finished(const PreAirReport& report) {
    if (m_worker.joinable())
        m_worker.join();
    m_latest = report;
    if (m_log) {
        m_log(kLogPrefix + CheckSummaryLine(report));
        for (const CheckProblem& p : report.problems)
            m_log(kLogPrefix + CheckProblemLine(p));
    }
    emit checkFinished();
}

}  // namespace kavro
