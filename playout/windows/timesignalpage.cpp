/*
 * Builds the time-signal page: a read-only table view over TimeSignals' grid through a
 * GridTableModel, with three buttons below it. Each handler, whether a click in column 1 or a
 * button, calls into TimeSignals first and then refresh(), so the table is redrawn from the grid
 * after every change the page makes.
 */
#include "playout/windows/timesignalpage.h"

#include "common/fileerror.h"
#include "playout/timesignals.h"
#include "playout/windows/gridtablemodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kavro {

TimeSignalPage::TimeSignalPage(TimeSignals& signals_, QWidget* parent)
    : QWidget(parent), m_signals(signals_) {
    sgBS = new QTableView(this);
    sgBS->setObjectName(QStringLiteral("sgBS"));
    sgBS->verticalHeader()->hide();
    // Cells are never edited in place; the only change the table takes is the toggle click handled
    // below.
    sgBS->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model is given the address of TimeSignals' grid, so that grid must stay alive as long as
    // this page.
    m_model = new GridTableModel(&m_signals.sgBS(), this);
    sgBS->setModel(m_model);
    btnSaveBS = new QPushButton(QStringLiteral("保存"), this);
    btnSaveBS->setObjectName(QStringLiteral("btnSaveBS"));
    btnClockAll = new QPushButton(QStringLiteral("报时全部开启"), this);
    btnClockAll->setObjectName(QStringLiteral("btnClockAll"));
    btnClockNone = new QPushButton(QStringLiteral("报时全部关闭"), this);
    btnClockNone->setObjectName(QStringLiteral("btnClockNone"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnSaveBS, btnClockAll, btnClockNone})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* l = new QVBoxLayout(this);
    l->addWidget(sgBS);
    l->addLayout(buttons);

    connect(sgBS, &QTableView::clicked, this, [this](const QModelIndex& i) {
        // Only column 1 reacts; a click in any other column does nothing.
        if (i.column() == 1) {
            // The view counts rows from 0 and ToggleRow counts them from 1: a click on the first
            // row toggles row 1.
            m_signals.ToggleRow(i.row() + 1);
            refresh();
        }
    });
    connect(btnSaveBS, &QPushButton::clicked, this, [this] {
        try {
            // A failed save is shown in a warning box titled with this page's window title; the
            // refresh after the catch still runs, so the table shows what TimeSignals holds either
            // way.
            m_signals.btnSaveBSClick();
        } catch (const FileError& e) {
            QMessageBox::warning(this, windowTitle(), e.message());
        }
        refresh();
    });
    connect(btnClockAll, &QPushButton::clicked, this, [this] {
        m_signals.btnClockAllClick();
        refresh();
    });
    connect(btnClockNone, &QPushButton::clicked, this, [this] {
        m_signals.btnClockNoneClick();
        refresh();
    });
}

void TimeSignalPage::refresh() {
    // Re-reads the grid through the model; call it after anything outside this page changes
    // TimeSignals.
    m_model->refresh();
}

}  // namespace kavro
