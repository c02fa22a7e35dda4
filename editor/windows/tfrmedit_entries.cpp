// The schedule grid's double-click: the entry dialogs of TFrmEdit and what their answers change.

#include "common/scheduletypes.h"
#include "common/windows/schedulegriddelegate.h"
#include "editor/entryedits.h"
#include "editor/panels/audition.h"
#include "editor/panels/auditionpanel.h"
#include "editor/windows/editorgridmodel.h"
#include "editor/windows/schedulegridview.h"
#include "editor/windows/tfrmedit.h"
#include "editor/windows/tfrmselcomchl.h"
#include "editor/windows/tfrmseljmtype.h"
#include "editor/windows/tfrmselmixer.h"

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSpinBox>

namespace kavro {

// Asks DoubleClickAction what a double-click on this cell means and carries it out. Only SetValue
// writes to the grid here, then calls entryEdited itself. Each dialog action calls entryEdited on
// its own. ChooseDevicePort and ChooseAfterPlay share one dialog, which tells them apart by col.
void TFrmEdit::EditCell(int col, int row) {
    // Without a login the window keeps its own rules only, as applyRights does.
    const bool rowSelect = m_services.session && m_rights.rowSelectMode;
    const CellDoubleClick action = DoubleClickAction(m_doc.grid(), col, row, rowSelect);
    switch (action.action) {
        case CellAction::None:
            return;
        case CellAction::SetValue:
            m_doc.grid().setCell(col, row, action.value);
            entryEdited(col, row);
            return;
        case CellAction::ChooseType:
            chooseType(row);
            return;
        case CellAction::ChooseFiles:
            chooseFiles(row);
            return;
        case CellAction::ChooseRelay:
            chooseRelay(row);
            return;
        case CellAction::ChooseDevicePort:
        case CellAction::ChooseAfterPlay:
            chooseDevicePort(col, row);
            return;
        case CellAction::Remeasure:
            remeasure(row);
            return;
    }
}

// The mask is computed for each cell as its editor opens, not stored. i.row() + 1 turns the view's
// 0-based row into the grid's 1-based row, so view row 0 asks for grid row 1.
void TFrmEdit::applyEditMasks() {
    m_tabDelegate->editMask = [this](const QModelIndex& i) {
        return QtInputMask(CellEditMask(m_doc.grid(), i.column(), i.row() + 1));
    };
}

// Maps the cell's viewport rectangle to screen coordinates and hands it to EntryDialogPlace with
// the work area. Without a window screen it uses the primary screen. Without any screen it uses a
// 65536-pixel square, so a rectangle is always passed. Only chooseDevicePort asks to keep the
// dialog inside the width.
QPoint TFrmEdit::dialogPlace(int col, int row, const QSize& size, bool keepInsideWidth) const {
    const QRect cell = sgTab->visualRect(m_tabModel->index(row - 1, col));
    const QRect global(sgTab->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    return EntryDialogPlace(global, size, work, keepInsideWidth);
}

// Run after a change: it makes row current in the grid, flags the schedule as changed and moves
// the view's cursor to the same cell. The view's row is row - 1, as in dialogPlace.
void TFrmEdit::entryEdited(int col, int row) {
    m_doc.grid().setCurrentRow(row);
    scheduleChanged(true);
    const QModelIndex i = m_tabModel->index(row - 1, col);
    sgTab->setCurrentIndex(i);
}

// The dialog opens preset from the row's type and on/off cells. The grid changes and is marked
// dirty only when the dialog is accepted with a choice. entryEdited still runs after a cancel, so
// the cursor always returns to the start-time cell.
void TFrmEdit::chooseType(int row) {
    GridTable& g = m_doc.grid();
    TFrmSelJmType dialog(g.cell(kColType, row), g.cell(kColOnOff, row), this);
    dialog.adjustSize();
    dialog.move(dialogPlace(kColType, row, dialog.size(), false));
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    if (confirmed && dialog.choice()) {
        ApplyTypeChoice(g, row, dialog.choice());
        m_doc.setDirty(true);
    }
    entryEdited(kColStartTime, row);
}

// An empty list (a cancelled file dialog) leaves everything unchanged. Otherwise files go in from
// this row on, at the default volume. A length source that was passed in wins over
// MeasureEntryLengthMs. Skipped files are reported even when others went in: with 3 chosen and 1
// skipped, accepted is 2, the row is marked edited, and the status shows 1.
void TFrmEdit::chooseFiles(int row) {
    const QStringList files = m_services.prompts.openFileNames(
        QStringLiteral("选择音频文件"), m_services.stationDir,
        QStringLiteral("音频文件[*.wav;*.mp3;*.wma] (*.wav *.mp3 *.wma);;文本文件[*.txt] (*.txt)"));
    if (files.isEmpty())
        return;
    if (m_auditionPanel && m_auditionPanel->chkMainDevice)
        m_auditionPanel->chkMainDevice->setChecked(true);
    const FileLengthSource length =
        m_services.fileLength ? m_services.fileLength : FileLengthSource(MeasureEntryLengthMs);
    const ChosenFilesResult r =
        PlaceChosenFiles(m_doc.grid(), row, files, m_doc.channel(), m_services.stationDir,
                         QString(), spDefaultVol->value(), length);
    if (r.accepted > 0)
        entryEdited(kColFile, row);
    if (!r.skipped.isEmpty()) {
        setStatus(QStringLiteral("%1个文件没有加入").arg(r.skipped.size()));
        showMessage(QStringLiteral("以下文件没有加入节目表:\n") +
                    r.skipped.join(QLatin1Char('\n')));
    }
}

void TFrmEdit::remeasure(int row) {
    const FileLengthSource length =
        m_services.fileLength ? m_services.fileLength : FileLengthSource(MeasureEntryLengthMs);
    // An empty reason means the measurement succeeded. Any other text is shown in the status line,
    // and no edit is recorded.
    const QString why = RemeasureRow(m_doc.grid(), row, m_services.stationDir, QString(), length);
    if (why.isEmpty()) {
        entryEdited(kColLength, row);
        return;
    }
    setStatus(QStringLiteral("无法测量节目长度，节目保留: ") + why);
}

// The second argument is true only on channel 1. A station preview hook is installed only when an
// audition player exists, and a failed preview goes to the status line. The exec result is not
// checked: choice() alone decides. The player is stopped once the dialog closes, so a preview does
// not keep playing.
void TFrmEdit::chooseRelay(int row) {
    GridTable& g = m_doc.grid();
    TFrmSelMixer dialog(m_services.stationDir, m_doc.channel() == 1, g.cell(kColFile, row), this);
    if (m_audition)
        dialog.playStation = [this](const QString& url) {
            const AuditionPlayer::Result r = m_audition->auditionStream(url);
            if (r.outcome == AuditionPlayer::Outcome::Failed)
                setStatus(QStringLiteral("电台无法播放: ") + r.text);
        };
    dialog.adjustSize();
    dialog.move(dialogPlace(kColFile, row, dialog.size(), false));
    dialog.exec();
    if (m_audition)
        m_audition->stop();
    if (const auto c = dialog.choice()) {
        ApplyRelaySource(g, row, c->first, c->second);
        m_doc.setDirty(true);
    }
    entryEdited(kColStartTime, row);
}

// An after-play cell holds "port,action". parts.value gives an empty string for a missing part, so
// "3" presets port 3 with no action. Other columns preset from the file cell and the on/off cell.
// A cancel returns before entryEdited, unlike chooseType and chooseRelay.
void TFrmEdit::chooseDevicePort(int col, int row) {
    GridTable& g = m_doc.grid();
    TFrmSelComChl dialog(m_services.stationDir, kavroIni(), this);
    if (col == kColAfterPlay) {
        const QStringList parts = g.cell(kColAfterPlay, row).split(QLatin1Char(','));
        dialog.presetPort(parts.value(0), parts.value(1));
    } else {
        dialog.presetPort(g.cell(kColFile, row), g.cell(kColOnOff, row));
    }
    dialog.adjustSize();
    dialog.move(dialogPlace(col, row, dialog.size(), true));
    if (dialog.exec() != QDialog::Accepted || !dialog.choice())
        return;
    const DevicePortChoice c = *dialog.choice();
    ApplyDevicePort(g, row, col, c.port, c.action, c.purpose);
    entryEdited(col, row);
}

}  // namespace kavro
