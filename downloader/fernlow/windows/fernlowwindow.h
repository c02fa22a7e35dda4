#pragma once
// The remote station downloader's window "Kavro - 节目及广告下载程序": the server, account and
// folders (written to the program's settings file as they change), the date, channels and notice
// of a manual run, the task queue, the schedule names tried in order, a bar for the current file
// and one for the whole task, and the log. "开始节目下载" queues a task; while a run is in
// progress the button reads "停止节目下载" and stops the run at once.
//
// Everything it shows comes from FernlowService, which also runs without it. Main thread only.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kavro {

class FernlowService;
class RemoteBrowser;
class FernlowSettings;
struct DownloadTask;

class FernlowWindow : public QWidget {
    Q_OBJECT
public:
    FernlowWindow(FernlowService& service, FernlowSettings& settings, const QString& suiteName,
                  QWidget* parent = nullptr);

    // The start button: queues a task from the inputs, or stops the run in progress.
    void btnStartClick();
    // "登录连接FTP网站": logs in and lists the login folder, or disconnects.
    void btnConnectClick();
    // "选择节目存放总目录": the remote folder shown becomes the station root.
    void btnChooseStoreClick();
    RemoteBrowser& browser() { return *m_browser; }
    // Saves the window's place (also done when it closes).
    void savePlace();

    QLineEdit* FtpServerEdit;
    QLineEdit* UserIDEdit;
    QLineEdit* PasswordEdit;
    QCheckBox* chkMima;
    QLineEdit* edStation;
    QLineEdit* StoreDir;
    QLineEdit* edJMDir;
    QPushButton* btnJMDir;
    QLineEdit* edGGDir;
    QPushButton* btnGGDir;
    QLineEdit* edJMDate;
    QLineEdit* edChl;
    QCheckBox* chkNotify;
    QListWidget* lstTask;
    QListWidget* lstJM;
    QPushButton* btnStart;
    QPushButton* btnConnect;
    QPushButton* btnUp;
    QPushButton* btnChooseStore;
    QPushButton* btnStoreDir;
    QListWidget* lstRemote;
    QProgressBar* pbFile;
    QProgressBar* pbTask;
    QPlainTextEdit* mmLog;
    QLabel* lbTime;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* settingEdit(const QString& key, const QString& caption, const QString& def = {});
    void writeSetting(const std::function<void()>& write);
    void showChoice();
    void runStarted(const DownloadTask& task);
    void runFinished();
    void setInputsEnabled(bool on);
    void log(const QString& line);

    FernlowService& m_service;
    FernlowSettings& m_settings;
    QList<QWidget*> m_inputs;
    RemoteBrowser* m_browser;
};

}  // namespace kavro
