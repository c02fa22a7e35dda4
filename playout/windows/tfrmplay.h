#pragma once
// The playout program's main window: the channel status group with the device table, the eight
// channel tabs with their schedule grids and labels, the season table, the graphic schedule view,
// the operation list, the status bar and the tray icon. It shows the engine's state and forwards
// the operator's actions; what plays is decided by PlayoutEngine.
//
// Main thread only.

#include "playout/playoutengine.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QTableView;

namespace kavro {

class ChannelControls;
class GridTableModel;
class HistoryView;
class ScheduleGraphView;
class TimeSignalPage;
class TFrmPB;

class TFrmPlay : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmPlay(PlayoutEngine& engine, QWidget* parent = nullptr);
    ~TFrmPlay() override;

    // Runs start-up with the progress window and the window's own steps.
    StartupResult FormCreate();
    // The operator's exit: the orderly shutdown (layout saved first).
    void FormClose();

    void SaveWindowLayout();
    void LoadWindowLayout();

    // The channel selected in the device table (1..8).
    int selectedChannel() const;
    void selectChannel(int channel);

    // Controls named as the station's staff know them.
    QGroupBox* gpTop;
    QTableView* sgDeviceID;
    QPushButton* btnEnable;
    QPushButton* btnDisable;
    QPushButton* btnEditJM;
    QPushButton* btnShowHis;
    QLabel* plBootTime;
    QLabel* lbMaxRunTime;
    QLabel* plStartDate;
    QLabel* plStartTime;
    QTabWidget* PageControl1;
    QTabWidget* PageControl2;
    std::array<QLabel*, kChannelCount> channelLabels{};
    std::array<QTableView*, kChannelCount> channelGrids{};
    QTableView* sgSeason;
    QCheckBox* chkUseSeason;
    QPushButton* btnSaveSeson;
    ScheduleGraphView* graphView;
    QPlainTextEdit* mmHis;
    ChannelControls* channelControls;
    TimeSignalPage* timeSignalPage;
    HistoryView* sgHis;
    QLabel* lbHis;
    QLabel* lbWeek;
    QLabel* stRunTime;  // status panel 1: the run time

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildWindow();
    void onStartupStep(StartupStep step);
    void refreshChannel(int channel);
    void refreshDeviceTable();
    void setRoleCaptions();
    void addOperationLine(const QString& line);
    void connectHousekeeping();
    bool eventFilter(QObject* watched, QEvent* event) override;

    PlayoutEngine& m_engine;
    std::unique_ptr<TFrmPB> m_progress;
    GridTableModel* m_deviceModel;
    GridTableModel* m_seasonModel;
    std::array<GridTableModel*, kChannelCount> m_scheduleModels{};
    QSystemTrayIcon* m_tray = nullptr;
    QSize m_designedSize{1280, 720};
    bool m_closed = false;
};

}  // namespace kavro
