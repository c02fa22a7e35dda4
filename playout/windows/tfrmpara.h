#pragma once
// Kavro's settings window "系统参数设置": every control writes its key of Kavro.INI the moment
// it changes (through SettingsBinder, so a failed write puts the control back and is shown on
// the window's error line and in the operation log). Pages in tab order: start-up, filler music,
// power on and off, RS232, operation records, colours, download.
//
// Created once at start-up and kept, hidden, until the program ends. What it edits lives
// elsewhere: the keys in KavroSettings, the power-off time table in the housekeeping, the
// autostart entry in Autostart; the window only shows and changes them.
//
// Main thread only.

#include "common/gridtable.h"
#include "playout/autostart.h"
#include "playout/kavrosettings.h"
#include "playout/windows/colorscheme.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimeEdit;

namespace kavro {

class DownloadScheduler;
class Rs232Page;
class SettingsBinder;

// What the window edits, given at construction.
struct FrmParaServices {
    KavroSettings* settings = nullptr;
    QString stationDir;
    // The autostart entry's program (this Kavro) and place.
    QString program;
    QString autostartPath = DefaultAutostartPath();
    // The housekeeping's power-off time table and its run/edit switch.
    GridTable* shutdownTable = nullptr;
    std::function<void(bool)> setRunTimeTable;
    // The operation log (a failed write, the table saved).
    std::function<void(const QString&)> log;
    // "播放新节目时，关闭转播信号和文件播放": live value, checked at every start.
    std::function<void(bool)> setForceStopCB;
    // The filler music list was saved (the players reload it).
    std::function<void()> fillerListSaved;
    // The serial page's model, when the serial devices are set up.
    Rs232Page* rs232 = nullptr;
    // The download page's buttons and state log; none: the buttons are disabled.
    DownloadScheduler* downloads = nullptr;
    // Seconds of the day, for ShutDownTime; the wall clock when unset.
    std::function<int()> secondsOfDay;
};

class TFrmPara : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPara(const FrmParaServices& services, QWidget* parent = nullptr);
    ~TFrmPara() override;

    SettingsBinder& binder() { return *m_binder; }
    // The window's opacity by "透明窗口" and TransDegree (1.0 when not translucent).
    double opacity() const;
    const ColorScheme& colorScheme() const { return m_scheme; }

    // Operations of the pages, as their buttons and lists do them (dialogs already answered).
    void setSchemeColor(const QString& key, const QColor& color);
    void setSchemeFont(const QFont& font, const QColor& color);
    bool btnSaveSchemeClick();  // "配色方案另存为" under edSchemeName's text
    void selectScheme(const QString& fileName);
    void btnRefreshLogClick();
    void btnDelLogClick();
    void runShutdownTable(bool run);  // "运行关机时间表" / "编辑关机时间表"
    void addFillerFiles(const QStringList& paths, int beforeRow);
    void btnSaveSongClick();
    void btnCancelSongClick();
    void btnSaveMusicClick();
    // Shows the settings object's values again.
    void refresh();
    // "打开紧急控制": the window on its serial page, with the port's hint as it is now, so the
    // operator can switch equipment by hand.
    void showSerialControlPage();

    // Controls, named as the station's staff know them.
    QTabWidget* PageControl1;
    QLabel* lbWriteError;
    // RS232设置 (nullptr when the serial devices are not set up)
    QWidget* tsRS232 = nullptr;
    QLabel* lbHint = nullptr;
    // 开关机设置
    QCheckBox* chkAutoRun;
    QRadioButton* rbRunShutTab;
    QRadioButton* rbEditShutTab;
    QTableWidget* sgShutTime;
    QLabel* lbShutTabState;
    QLabel* lbMaxRunTime;
    // 垫片音乐
    QTableWidget* sgSong;
    QPlainTextEdit* mmMusic;
    // 查看操作
    QComboBox* cbLogFiles;
    QPlainTextEdit* mmOperLog;
    // 颜色设置
    QLineEdit* edSchemeName;
    QComboBox* cbScheme;
    QTableWidget* sgDemo;
    QCheckBox* chkTransparent;
    QSlider* tbTransDegree;

signals:
    void opacityChanged(double opacity);
    void trayIconHidden(bool hidden);
    void colorSchemeApplied(const kavro::ColorScheme& scheme);
    // A write failed; the text is on lbWriteError and in the operation log.
    void writeFailed(const QString& message);

protected:
    void hideEvent(QHideEvent* e) override;

private:
    QWidget* buildStartPage();
    QWidget* buildFillerPage();
    QWidget* buildPowerPage();
    QWidget* buildRs232Page();
    QWidget* buildRecordsPage();
    QWidget* buildColorPage();
    QWidget* buildDownloadPage();
    QCheckBox* check(QWidget* page, const BoolKey& key, const QString& caption);
    QSpinBox* spin(QWidget* page, const IntKey& key, const char* name);
    void report(const QString& message);
    void showShutdownTable();
    void shutdownCellEdited(int row, int col);
    void markInvalidRows();
    void showSerialHint();
    void showFillerList(const QStringList& paths);
    QStringList fillerListShown() const;
    void showScheme();
    void fillSchemeList();
    void loadDemo();
    QString schemePath() const;

    FrmParaServices m_s;
    KavroSettings& m_settings;
    SettingsBinder* m_binder;
    Autostart m_autostart;
    ColorScheme m_scheme = ColorScheme::Defaults();
    GridTable m_demo;
    bool m_showingTable = false;
};

}  // namespace kavro
