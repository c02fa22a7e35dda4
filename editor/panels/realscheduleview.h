#pragma once
// The read-only view "检查带广告的实际播出节目表": the schedule on the editor's grid with the
// channel's ads merged in and checked, beside the check's report lines. It is built from a copy
// of the grid and writes nothing, so any role may look without touching the file or its
// approval.
//
// Main thread only.

#include "adedit/realschedule.h"
#include "common/schedulegridpalette.h"

#include <QDialog>

class QPlainTextEdit;
class QTableView;

namespace kavro {

class AdGridModel;

class RealScheduleView : public QDialog {
    Q_OBJECT
public:
    RealScheduleView(RealSchedule real, const ScheduleGridPalette& palette,
                     QWidget* parent = nullptr);

    // Builds the real schedule of channel n from the grid (copied) and the station's ad tables
    // and shows it; the dialog deletes itself when closed.
    static RealScheduleView* Open(QWidget* parent, const GridTable& schedule,
                                  const QString& stationDir, int channel,
                                  const ScheduleGridPalette& palette);

    const RealSchedule& realSchedule() const { return m_real; }

    QTableView* sgReal = nullptr;
    QPlainTextEdit* mmerror = nullptr;

private:
    RealSchedule m_real;
    AdGridModel* m_model = nullptr;
};

}  // namespace kavro
