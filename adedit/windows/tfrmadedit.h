#pragma once
// Spotwell's window, the advertisement editor: a channel's ad list and 192 ad slots with the
// controls that arrange them (level, weekdays, slots), files chosen and measured, the preview,
// saving, copying to other channels and purging. Every command is AdEditor's; the window
// forwards the clicks and shows the result. Questions and messages go through the prompts it is
// given, so tests answer them without modal dialogs.
//
// The window place is kept in Spotwell's settings file, [START] WindowsL .. WindowsH.
// Main thread only.

#include "adedit/adeditor.h"
#include "adedit/adpreview.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class QAction;

namespace kavro {

class AdGridModel;

struct AdEditorPrompts {
    std::function<void(const QString& text)> showMessage;
    // OK/Cancel question; true for OK.
    std::function<bool(const QString& title, const QString& text)> confirm;
    // The multi-select file dialog; empty when cancelled.
    std::function<QStringList(const QString& folder, const QString& filter)> chooseFiles;
};

struct AdEditorServices {
    QString stationDir;    // the ad tables and the ad files' relative paths
    QString settingsPath;  // Spotwell's own settings file (window place)
    AdDurationSource durations;
    AdPreview* preview = nullptr;  // outlives the window; none: no preview
    AdEditorPrompts prompts;       // unset members get the modal dialogs
    std::function<QDate()> today;  // unset: the computer's date
};

class TFrmAdEdit : public QWidget {
    Q_OBJECT
public:
    explicit TFrmAdEdit(AdEditorServices services, QWidget* parent = nullptr);
    ~TFrmAdEdit() override;

    AdEditor& editor() { return m_editor; }
    // Loads channel 1..8 (the channel combo does the same).
    void LoadChannel(int channel);

    // The clicks, as the views and buttons deliver them (rows and slots from 1).
    void SelectAd(int row);
    void ClickSlot(int slot, int column);
    void ChooseFilesInto(int row);
    void PositionBarClick(int x);

    // Writes the window place now (also done on close). False when it cannot be written.
    bool SaveWindowPlace();

    // The controls, named as their objectName.
    QComboBox* cbChannel;
    QTableView* sgAdList;
    QTableView* sgSlots;
    QTableView* sgLineUp;
    QLabel* lbTotal;
    QCheckBox* cbWeekday[7];
    QComboBox* cbLevel;
    QComboBox* cbTarget;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QPushButton* btnSave;
    QPushButton* btnRestore;
    QPushButton* btnCopyAll;
    QPushButton* btnCopyTo;
    QPushButton* btnRecalc;
    QPushButton* btnSaveSlots;
    QPushButton* btnUpload;
    QPushButton* btnPlay;
    QPushButton* btnStop;
    QProgressBar* pbPosition;
    QLabel* lbPosition;
    QAction* acPurgeMissing;
    QAction* acPurgeExpired;
    QLabel* lbStatus;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void ShowSelection();
    void ShowLineUp();
    void Message(const QString& text);
    void ReportCopy(const AdCopyReport& report);
    QDate Today() const;
    void cbLevelChange();
    void cbWeekdayClick();
    void btnSaveClick();
    void btnSaveSlotsClick();
    void btnCopyAllClick();
    void btnCopyToClick();
    void btnRecalcClick();
    void btnUploadClick();
    void btnPlayClick();
    void btnStopClick();
    void PlayTimer();
    void RestoreWindowPlace();

    AdEditorServices m_services;
    AdEditor m_editor;
    GridTable m_lineUp;
    AdGridModel* m_adListModel;
    AdGridModel* m_slotModel;
    AdGridModel* m_lineUpModel;
    QTimer* m_playTimer;
    qint64 m_lengthMs = 0;
};

}  // namespace kavro
