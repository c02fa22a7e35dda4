/*
 * Shows a non-modal, read-only dialog. It holds a table of the real schedule's grid, seen through
 * AdGridModel, above a text box with the check's report lines; a vertical splitter divides them
 * roughly 4:1. The dialog owns m_real, and the model keeps a pointer into m_real.grid, so both
 * live exactly as long as the dialog. Open builds the real schedule and shows a dialog that
 * deletes itself.
 */
#include "editor/panels/realscheduleview.h"

#include "adedit/windows/adgridmodel.h"
#include "common/windows/schedulegriddelegate.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace kavro {

namespace {
const QString kTitle = QStringLiteral("检查带广告的实际播出节目表");
}

RealScheduleView::RealScheduleView(RealSchedule real, const ScheduleGridPalette& palette,
                                   QWidget* parent)
    : QDialog(parent), m_real(std::move(real)) {
    setObjectName(QStringLiteral("RealScheduleView"));
    setAccessibleName(kTitle);
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    sgReal = new QTableView(split);
    sgReal->setObjectName(QStringLiteral("sgReal"));
    sgReal->setAccessibleName(QStringLiteral("sgReal"));
    // m_real was moved in by the initializer list before this point, so the pointer refers to the
    // dialog's own copy.
    m_model = new AdGridModel(&m_real.grid, this);
    sgReal->setModel(m_model);
    sgReal->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Edits are disabled, so the model's grid is only ever read.
    sgReal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgReal->verticalHeader()->hide();
    sgReal->setWordWrap(false);
    sgReal->horizontalHeader()->setStretchLastSection(true);
    ApplyScheduleGridLook(sgReal, palette, true)->setRowSelectMode(true);
    mmerror = new QPlainTextEdit(split);
    mmerror->setObjectName(QStringLiteral("mmerror"));
    mmerror->setAccessibleName(QStringLiteral("mmerror"));
    mmerror->setReadOnly(true);
    // Each report entry becomes one line of the text box.
    mmerror->setPlainText(m_real.report.join(QLatin1Char('\n')));
    split->addWidget(sgReal);
    split->addWidget(mmerror);
    // The table gets four parts of any extra height for the report's one.
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    layout->addWidget(split);
    resize(1000, 640);
}

RealScheduleView* RealScheduleView::Open(QWidget* parent, const GridTable& schedule,
                                         const QString& stationDir, int channel,
                                         const ScheduleGridPalette& palette) {
    auto* view = new RealScheduleView(BuildChannelRealSchedule(schedule, stationDir, channel),
                                      palette, parent);
    // show() returns at once. After the user closes the dialog, the returned pointer refers to a
    // deleted object.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->show();
    return view;
}

}  // namespace kavro
