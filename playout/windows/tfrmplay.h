#pragma once
// The playout program's main window: the channel status group with the device table, the eight
// channel tabs with their schedule grids and labels, the season table, the graphic schedule view,
// the operation list, the status bar and the tray icon. It shows the engine's state and forwards
// the operator's actions; what plays is decided by PlayoutEngine. The operator's login is
// KavroLogin's; the ad viewer is created at start-up and reused.
//
// Main thread only.

#include "common/usertable.h"
#include "playout/playoutengine.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QBoxLayout;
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
class NowPlayingPanel;
class GridTableModel;
class HistoryView;
class KavroLogin;
class Relays;
class ScheduleGraphView;
class TFrmGGJM;
class TFrmPara;
class Rs232Page;
class TimeSignalPage;
class LiveAssistPage;
class TFrmPB;

class TFrmPlay : public QMainWindow {
    Q_OBJECT
public:
    // session: the program's login session, shared with every window that reads it.
    TFrmPlay(PlayoutEngine& engine, LoginSession& session, QWidget* parent = nullptr);
    // A window with a session of its own (tools and tests that need no shared login).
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
    // Adds the relay page (manual and emergency relay) working on relays.
    void attachRelays(Relays& relays);

    KavroLogin& login() { return *m_login; }
    // "查看广告信息": the ad viewer for the channel selected in the device table.
    void btnShowGGClick();
    TFrmGGJM* adViewer() const { return m_adViewer; }
    // "系统参数设置": the settings window, created once at start-up and kept.
    void btnShowParaClick();
    TFrmPara* settingsWindow() const { return m_para; }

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
    NowPlayingPanel* nowPlaying;  // levels, waves, lyrics and spoken text
    TimeSignalPage* timeSignalPage;
    LiveAssistPage* liveAssistPage;  // the presenter's page
    HistoryView* sgHis;
    QLabel* lbHis;
    QLabel* lbWeek;
    QLabel* stRunTime;  // status panel 1: the run time
    QLabel* lbName;     // the logged-in operator
    QCheckBox* chkNeedPassWord;
    QPushButton* btnReg;
    QPushButton* btnWorker;
    QPushButton* btnShowGG;
    QPushButton* btnShowPara;

signals:
    // The program must end (the login window asked for it); the shutdown has already run.
    void endRequested();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void init();
    void buildWindow();
    void buildLoginControls(QBoxLayout* panel);
    void connectLoginAndAdViewer();
    void createAdViewer();
    void createSettingsWindow();
    void onStartupStep(StartupStep step);
    void refreshChannel(int channel);
    void refreshDeviceTable();
    // Scrolls channel n's schedule grid to the row it started playing.
    void followPlayingRow(int n);
    void setRoleCaptions();
    void addOperationLine(const QString& line);
    void connectHousekeeping();
    bool eventFilter(QObject* watched, QEvent* event) override;

    PlayoutEngine& m_engine;
    std::unique_ptr<LoginSession> m_ownSession;  // only when no session was given
    LoginSession& m_session;
    KavroLogin* m_login = nullptr;
    TFrmGGJM* m_adViewer = nullptr;
    TFrmPara* m_para = nullptr;
    std::shared_ptr<Rs232Page> m_rs232;  // the settings window's serial page
    std::unique_ptr<TFrmPB> m_progress;
    GridTableModel* m_deviceModel;
    GridTableModel* m_seasonModel;
    std::array<GridTableModel*, kChannelCount> m_scheduleModels{};
    std::array<int, kChannelCount> m_followedRows{};  // the playing row each grid last scrolled to
    QSystemTrayIcon* m_tray = nullptr;
    QSize m_designedSize{1280, 720};
    bool m_closed = false;
};

}  // namespace kavro
