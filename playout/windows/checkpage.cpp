/*
 * Builds the check page: a splitter with a problems table over CheckProblemsModel above an as-run
 * table over AsRunModel. The daily check drives the upper half. A button asks it to check the next
 * programme day, and its checkFinished signal brings the report in through showReport. A
 * ClockTimer drives the lower half by calling refreshAsRun every kPollMs. Each call points the
 * as-run model at the current day's file and takes what the file gained.
 */
#include "playout/windows/checkpage.h"

#include "playout/checkreport.h"
#include "playout/dailycheck.h"
#include "playout/windows/checkmodels.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace kavro {

namespace {
// Each table is read-only and selects one whole row at a time. Its object name and accessible name
// are both set to name.
QTableView* makeTable(QAbstractItemModel* model, const QString& name, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setObjectName(name);
    view->setAccessibleName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

QLabel* makeLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAccessibleName(name);
    return label;
}
}  // namespace

CheckPage::CheckPage(DailyCheck& check, Clock& clock, const QString& stationDir,
                     std::function<QDate()> programmeDay, QWidget* parent)
    : QWidget(parent),
      m_check(check),
      m_dir(stationDir),
      m_programmeDay(std::move(programmeDay)),
      m_problems(new CheckProblemsModel(this)),
      m_asRun(new AsRunModel(this)),
      m_poll(new ClockTimer(clock, this)) {
    lbCheck = makeLabel(QStringLiteral("播前检查: 尚未检查"), QStringLiteral("播前检查"), this);
    btnCheckNow = new QPushButton(QStringLiteral("检查下一播出日"), this);
    btnCheckNow->setObjectName(QStringLiteral("btnCheckNow"));
    btnCheckNow->setAccessibleName(btnCheckNow->text());
    sgProblems = makeTable(m_problems, QStringLiteral("检查出的问题"), this);
    lbAsRun = makeLabel(QStringLiteral("今日播出日志"), QStringLiteral("今日播出日志"), this);
    sgAsRun = makeTable(m_asRun, QStringLiteral("播出日志"), this);

    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    auto* head = new QHBoxLayout;
    head->addWidget(lbCheck, 1);
    head->addWidget(btnCheckNow);
    topLayout->addLayout(head);
    topLayout->addWidget(sgProblems);
    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->addWidget(lbAsRun);
    bottomLayout->addWidget(sgAsRun);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(top);
    split->addWidget(bottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);

    // The button is disabled and the caption changes only when checkNow accepts the request. The
    // day checked is the one after the day on air. showReport enables the button again when
    // checkFinished arrives.
    connect(btnCheckNow, &QPushButton::clicked, this, [this] {
        if (m_check.checkNow(m_programmeDay().addDays(1))) {
            btnCheckNow->setEnabled(false);
            lbCheck->setText(QStringLiteral("播前检查: 正在检查..."));
        }
    });
    connect(&m_check, &DailyCheck::checkFinished, this, &CheckPage::showReport);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &ClockTimer::timeout, this, &CheckPage::refreshAsRun);
    m_poll->start();
    // The first read runs at once instead of after the first kPollMs wait, so the log is filled as
    // soon as the page is built.
    refreshAsRun();
}

void CheckPage::showReport() {
    btnCheckNow->setEnabled(true);
    const PreAirReport& report = m_check.latest();
    lbCheck->setText(QStringLiteral("播前检查: ") + CheckSummaryLine(report));
    // A new report replaces the rows: the problem the operator had selected stays selected
    // when it is still there, and the list stays where it was scrolled to.
    const QModelIndex current = sgProblems->currentIndex();
    const std::optional<CheckProblem> selected =
        current.isValid() ? std::optional(m_problems->problems().value(current.row()))
                          : std::nullopt;
    const int scroll = sgProblems->verticalScrollBar()->value();
    m_problems->setReport(report);
    // The old selection is looked up by its fields in the new list, keeping the old column. If it
    // is gone, nothing is selected.
    if (selected) {
        const int row = m_problems->find(*selected);
        if (row >= 0)
            sgProblems->selectionModel()->setCurrentIndex(
                m_problems->index(row, current.column()),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The scroll bar is set back to the value it had before the reset.
    sgProblems->verticalScrollBar()->setValue(scroll);
}

void CheckPage::refreshAsRun() {
    const QDate day = m_programmeDay();
    // This runs on every poll. When the programme day moves on, the path changes and the model
    // drops the old day's rows; with the same path, setPath does nothing.
    m_asRun->setPath(AsRunPath(m_dir, day));
    const QString error = m_asRun->refresh();
    // The caption counts rows after the refresh and adds the read error only when refresh returned
    // one.
    lbAsRun->setText(QStringLiteral("今日播出日志 %1: %2 条")
                         .arg(day.toString(Qt::ISODate))
                         .arg(m_asRun->rowCount()) +
                     (error.isEmpty() ? QString() : QStringLiteral("  读取失败: ") + error));
}

}  // namespace kavro
