#pragma once
// The settings window's download page "节目下载": when the remote station downloader fetches
// today's and tomorrow's material, for which channels, what it does afterwards, the manual fetch
// buttons and the state log. The boxes and times write Kavro.INI at once through the settings
// binder; the buttons and the log belong to the DownloadScheduler, which also runs without this
// page.
//
// Main thread only.

#include <QWidget>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace kavro {

class DownloadScheduler;
class SettingsBinder;

class DownloadPage : public QWidget {
    Q_OBJECT
public:
    // The state log is emptied when it would grow past this many lines.
    static constexpr int kMaxStateLines = 200;

    // scheduler may be null (a window without downloads): the buttons are then disabled.
    DownloadPage(SettingsBinder& binder, DownloadScheduler* scheduler, QWidget* parent = nullptr);

    void appendState(const QString& line);
    // The channel list shows the stored choice again.
    void refresh();

    QCheckBox* chkEanbleFTP;
    QCheckBox* chkAutoDownToday;
    QTimeEdit* edTodayTime;
    QCheckBox* chkAutoDownTomorrow;
    QTimeEdit* edTomorrowTime1;
    QTimeEdit* edTomorrowTime2;
    QCheckBox* chkOverExit;
    QCheckBox* chkRestartDownloader;
    QListWidget* chkDownChl;
    QPushButton* btnDownToday;
    QPushButton* btnDownTomorrow;
    QPushButton* btnEndDownloader;
    QLabel* lbTime;
    QPlainTextEdit* mmState;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void channelChanged(int row);

    SettingsBinder& m_binder;
    DownloadScheduler* m_scheduler;
};

}  // namespace kavro
