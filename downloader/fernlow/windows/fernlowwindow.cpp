/*
 * Builds the downloader window. Each setting field is bound to a key in FernlowSettings and is
 * written when editing finishes. The buttons drive RemoteBrowser, to choose the remote station
 * root, and FernlowService, to queue and stop downloads. A settings write that throws FileError is
 * logged instead of being passed on. The service feeds the rest of the display through signals:
 * log lines, the time, the queue, run start and finish, and progress per file and per task. During
 * a run the widgets in m_inputs are disabled, and they are enabled again once the service has no
 * further run.
 */
#include "downloader/fernlow/windows/fernlowwindow.h"

#include "common/fileerror.h"
#include "common/windows/namedcontrol.h"
#include "common/windows/windowplace.h"
#include "downloader/fernlow/fernlowservice.h"
#include "downloader/fernlow/fernlowsettings.h"
#include "downloader/fernlow/remotebrowser.h"
#include "downloader/fernlowcommand.h"
#include "downloader/stationdownload.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>

namespace kavro {

namespace {

// runStarted and runFinished switch the start button between these two captions.
const QString kStartCaption = QStringLiteral("开始节目下载");
const QString kStopCaption = QStringLiteral("停止节目下载");

}  // namespace

FernlowWindow::FernlowWindow(FernlowService& service, FernlowSettings& settings,
                             const QString& suiteName, QWidget* parent)
    : QWidget(parent),
      m_service(service),
      m_settings(settings),
      m_browser(new RemoteBrowser(this)) {
    setObjectName(QStringLiteral("FrmFernlow"));
    setWindowTitle(suiteName + QStringLiteral(" - 节目及广告下载程序"));
    setAccessibleName(windowTitle());

    auto* form = new QFormLayout;
    // settingEdit uses the object name as the "Start" key. The last argument is the value used
    // when that key is missing.
    FtpServerEdit = settingEdit(QStringLiteral("FtpServerEdit"), QStringLiteral("FTP网站"),
                                QStringLiteral("ftp.example.com"));
    UserIDEdit = settingEdit(QStringLiteral("UserIDEdit"), QStringLiteral("账号"));
    PasswordEdit =
        Named(new QLineEdit(this), QStringLiteral("PasswordEdit"), QStringLiteral("密码"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    // The stored password goes to the service at once, so a run can use it even if nobody types in
    // the field.
    PasswordEdit->setText(settings.value(QStringLiteral("PasswordEdit")));
    service.setPassword(PasswordEdit->text());
    chkMima = Named(new QCheckBox(QStringLiteral("记住密码"), this), QStringLiteral("chkMima"),
                    QStringLiteral("记住密码"));
    chkMima->setChecked(settings.rememberPassword());
    edStation = settingEdit(QStringLiteral("edStation"), QStringLiteral("电台名称"),
                            QStringLiteral("示例电台"));
    StoreDir = settingEdit(QStringLiteral("StoreDir"), QStringLiteral("存储目录"));
    edJMDir = settingEdit(QStringLiteral("edJMDir"), QStringLiteral("下载节目文件存放目录"));
    edGGDir = settingEdit(QStringLiteral("edGGDir"), QStringLiteral("下载广告文件存放目录"));
    const QString bigDisk = QStringLiteral("非常重要！请选择磁盘空间够大的存储器");
    btnJMDir = Named(new QPushButton(QStringLiteral("下载节目文件存放目录"), this),
                     QStringLiteral("btnJMDir"), QStringLiteral("下载节目文件存放目录"), bigDisk);
    btnGGDir = Named(new QPushButton(QStringLiteral("下载广告文件存放目录"), this),
                     QStringLiteral("btnGGDir"), QStringLiteral("下载广告文件存放目录"), bigDisk);

    auto* password = new QHBoxLayout;
    password->addWidget(PasswordEdit);
    password->addWidget(chkMima);
    auto* jm = new QHBoxLayout;
    jm->addWidget(edJMDir);
    jm->addWidget(btnJMDir);
    auto* gg = new QHBoxLayout;
    gg->addWidget(edGGDir);
    gg->addWidget(btnGGDir);
    form->addRow(QStringLiteral("FTP网站"), FtpServerEdit);
    form->addRow(QStringLiteral("账号"), UserIDEdit);
    form->addRow(QStringLiteral("密码"), password);
    form->addRow(QStringLiteral("电台名称"), edStation);
    form->addRow(QStringLiteral("存储目录"), StoreDir);
    form->addRow(QStringLiteral("节目文件"), jm);
    form->addRow(QStringLiteral("广告文件"), gg);

    // The date starts as today, in the same yyyy-MM-dd form that showChoice and btnStartClick
    // parse.
    edJMDate =
        Named(new QLineEdit(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), this),
              QStringLiteral("edJMDate"), QStringLiteral("下载日期"));
    edChl = Named(new QLineEdit(QStringLiteral("1,2,3"), this), QStringLiteral("edChl"),
                  QStringLiteral("下载频道"));
    chkNotify = Named(new QCheckBox(QStringLiteral("通知"), this), QStringLiteral("chkNotify"),
                      QStringLiteral("通知"), QStringLiteral("下载完毕，通知播出机更新节目"));
    btnStart =
        Named(new QPushButton(kStartCaption, this), QStringLiteral("btnStart"), kStartCaption);
    auto* task = new QHBoxLayout;
    task->addWidget(edJMDate);
    task->addWidget(edChl);
    task->addWidget(chkNotify);
    task->addWidget(btnStart);

    lstTask = Named(new QListWidget(this), QStringLiteral("lstTask"), QStringLiteral("下载任务"),
                    QStringLiteral("下载任务"));
    lstJM = Named(new QListWidget(this), QStringLiteral("lstJM"),
                  QStringLiteral("优先下载节目表的秩序"), QStringLiteral("优先下载节目表的秩序"));
    auto* lists = new QHBoxLayout;
    lists->addWidget(lstTask);
    lists->addWidget(lstJM);

    btnConnect = Named(new QPushButton(QStringLiteral("登录连接FTP网站"), this),
                       QStringLiteral("btnConnect"), QStringLiteral("登录连接FTP网站"));
    btnUp = Named(new QPushButton(QStringLiteral("上级目录"), this), QStringLiteral("btnUp"),
                  QStringLiteral("上级目录"));
    btnChooseStore = Named(new QPushButton(QStringLiteral("选择节目存放总目录"), this),
                           QStringLiteral("btnChooseStore"), QStringLiteral("选择节目存放总目录"),
                           QStringLiteral("选择节目下载总目录(应该包含多个“XX频道”子目录)！"));
    btnStoreDir = Named(new QPushButton(QStringLiteral("存储目录"), this),
                        QStringLiteral("btnStoreDir"), QStringLiteral("存储目录"));
    lstRemote =
        Named(new QListWidget(this), QStringLiteral("lstRemote"), QStringLiteral("FTP网站目录"));
    auto* remoteButtons = new QHBoxLayout;
    remoteButtons->addWidget(btnConnect);
    remoteButtons->addWidget(btnUp);
    remoteButtons->addWidget(btnChooseStore);
    remoteButtons->addWidget(btnStoreDir);

    pbFile =
        Named(new QProgressBar(this), QStringLiteral("pbFile"), QStringLiteral("文件下载进度"));
    pbTask =
        Named(new QProgressBar(this), QStringLiteral("pbTask"), QStringLiteral("任务下载进度"));
    // %v and %m are QProgressBar's placeholders for the value and the maximum.
    pbFile->setFormat(QStringLiteral("%v / %m KB"));
    pbTask->setFormat(QStringLiteral("%v / %m"));
    mmLog = Named(new QPlainTextEdit(this), QStringLiteral("mmLog"), QStringLiteral("下载记录"));
    mmLog->setReadOnly(true);
    lbTime = Named(new QLabel(this), QStringLiteral("lbTime"), QStringLiteral("当前时间"));
    task->addWidget(lbTime);

    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(task);
    v->addLayout(remoteButtons);
    v->addWidget(lstRemote);
    v->addLayout(lists);
    v->addWidget(pbFile);
    v->addWidget(pbTask);
    v->addWidget(mmLog, 1);

    // Only these widgets are locked during a run. btnStart stays live because it becomes the stop
    // button, and the browsing buttons stay usable.
    m_inputs = {FtpServerEdit, UserIDEdit, PasswordEdit, chkMima,        edStation,
                StoreDir,      edJMDir,    btnJMDir,     edGGDir,        btnGGDir,
                edJMDate,      edChl,      chkNotify,    btnChooseStore, btnStoreDir};

    // Saving on both editingFinished and toggled means that unticking the box clears the stored
    // password at once.
    const auto storePassword = [this] {
        writeSetting(
            [this] { m_settings.setPassword(PasswordEdit->text(), chkMima->isChecked()); });
    };
    // The service gets every keystroke, but the file is written only when editing finishes or the
    // box is toggled.
    connect(PasswordEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_service.setPassword(text); });
    connect(PasswordEdit, &QLineEdit::editingFinished, this, storePassword);
    connect(chkMima, &QCheckBox::toggled, this, storePassword);
    const auto pickFolder = [this](QLineEdit* edit, const QString& title) {
        const QString dir = QFileDialog::getExistingDirectory(this, title, edit->text());
        // getExistingDirectory returns an empty string on cancel, and then nothing changes.
        if (dir.isEmpty())
            return;
        edit->setText(dir);
        // Emitting editingFinished runs the settingEdit handler, so a picked folder is saved in
        // the same way as a typed one.
        emit edit->editingFinished();
    };
    connect(btnJMDir, &QPushButton::clicked, this,
            [=, this] { pickFolder(edJMDir, QStringLiteral("选择下载节目文件存放目录")); });
    connect(btnGGDir, &QPushButton::clicked, this,
            [=, this] { pickFolder(edGGDir, QStringLiteral("选择下载广告文件存放目录")); });
    // The list of schedule names is rebuilt on each change of date or channels.
    connect(edJMDate, &QLineEdit::textChanged, this, &FernlowWindow::showChoice);
    connect(edChl, &QLineEdit::textChanged, this, &FernlowWindow::showChoice);
    connect(btnStart, &QPushButton::clicked, this, &FernlowWindow::btnStartClick);
    connect(btnConnect, &QPushButton::clicked, this, &FernlowWindow::btnConnectClick);
    connect(btnUp, &QPushButton::clicked, m_browser, &RemoteBrowser::up);
    connect(btnStoreDir, &QPushButton::clicked, this,
            [this] { m_browser->enter(StoreDir->text()); });
    connect(btnChooseStore, &QPushButton::clicked, this, &FernlowWindow::btnChooseStoreClick);
    // Only folder items carry true in UserRole, so double-clicking a file does nothing.
    connect(lstRemote, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item->data(Qt::UserRole).toBool())
            m_browser->enter(item->text());
    });
    const auto stamp = [] { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss ")); };
    connect(m_browser, &RemoteBrowser::failed, this,
            [this, stamp](const QString& m) { log(stamp() + m); });
    connect(m_browser, &RemoteBrowser::connectedChanged, this, [this](bool on) {
        btnConnect->setText(on ? QStringLiteral("断开FTP网站连接")
                               : QStringLiteral("登录连接FTP网站"));
        btnConnect->setAccessibleName(btnConnect->text());
        if (!on)
            lstRemote->clear();
    });
    // Folders come first, with a folder icon and the marker that allows entering them. Files
    // follow without the marker.
    connect(
        m_browser, &RemoteBrowser::listed, this,
        [this, stamp](const QString& folder, const QStringList& folders, const QStringList& files) {
            log(stamp() + folder);
            lstRemote->clear();
            for (const QString& f : folders) {
                auto* item = new QListWidgetItem(f, lstRemote);
                item->setData(Qt::UserRole, true);
                item->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
            }
            lstRemote->addItems(files);
        });

    connect(&service, &FernlowService::logLine, this, &FernlowWindow::log);
    connect(&service, &FernlowService::timeShown, lbTime, &QLabel::setText);
    connect(&service, &FernlowService::queueChanged, this, [this] {
        lstTask->clear();
        lstTask->addItems(m_service.queue());
    });
    connect(&service, &FernlowService::runStarted, this, &FernlowWindow::runStarted);
    connect(&service, &FernlowService::runFinished, this, &FernlowWindow::runFinished);
    connect(&service, &FernlowService::fileProgress, this, [this](qint64 done, qint64 total) {
        // The bar counts kilobytes, so files past 2 GB fit its int range.
        pbFile->setMaximum(total > 0 ? int(total / 1024) : 0);
        pbFile->setValue(int(done / 1024));
    });
    connect(&service, &FernlowService::fileStarted, this, [this](const QString& name, qint64 size) {
        pbFile->setFormat(QStringLiteral("%v / %m KB / ") + name);
        // A new file resets the bar and puts its name after the KB count.
        pbFile->setMaximum(int(size / 1024));
        pbFile->setValue(0);
    });
    connect(&service, &FernlowService::taskProgress, this, [this](int done, int total) {
        pbTask->setMaximum(total);
        pbTask->setValue(done);
    });
    showChoice();

    // Reading WindowsL3 a second time with default -1 shows whether a place was saved: a missing
    // key gives -1 and so false. A saved negative x also gives false.
    PlaceWindowOnScreen(*this, settings.windowValue(QStringLiteral("WindowsL3"), 0),
                        settings.windowValue(QStringLiteral("WindowsT3"), 0),
                        settings.windowValue(QStringLiteral("WindowsW3"), 640),
                        settings.windowValue(QStringLiteral("WindowsH3"), 600),
                        settings.windowValue(QStringLiteral("WindowsL3"), -1) >= 0);
}

QLineEdit* FernlowWindow::settingEdit(const QString& key, const QString& caption,
                                      const QString& def) {
    // The key also becomes the widget's object name, so they cannot differ.
    auto* edit = Named(new QLineEdit(m_settings.value(key, def), this), key, caption);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, key] {
        // The edit is compared with the stored value, so focus that leaves an unchanged field
        // causes no file write.
        if (edit->text() != m_settings.value(key))
            writeSetting([&] { m_settings.setValue(key, edit->text()); });
    });
    return edit;
}

void FernlowWindow::writeSetting(const std::function<void()>& write) {
    try {
        write();
    } catch (const FileError& e) {
        // A write failure is only logged with a time stamp, and the window keeps working.
        log(QTime::currentTime().toString(QStringLiteral("hh:mm:ss ")) + e.message());
    }
}

void FernlowWindow::showChoice() {
    lstJM->clear();
    // With an invalid date or no channels the list stays empty. Only the first channel's
    // candidates are shown.
    const QDate date = QDate::fromString(edJMDate->text().trimmed(), QStringLiteral("yyyy-MM-dd"));
    const QList<int> channels = ParseChannelList(edChl->text(), nullptr);
    if (date.isValid() && !channels.isEmpty())
        lstJM->addItems(RemoteScheduleCandidates(date, channels.first()));
}

void FernlowWindow::btnConnectClick() {
    if (m_browser->isConnected()) {
        m_browser->disconnectFromServer();
        return;
    }
    FtpSettings ftp;
    StationDownloadFolders folders;
    QString ignored;
    // The file supplies the other FTP options, such as TLS. Its error (no host set) is ignored
    // because the typed host, user and password then replace the file's values, so unsaved edits
    // apply too.
    ReadFernlowSettings(m_settings.path(), &ftp, &folders, &ignored);
    ftp.host = FtpServerEdit->text().trimmed();
    ftp.user = UserIDEdit->text();
    ftp.password = PasswordEdit->text();
    m_browser->connectTo(ftp);
}

void FernlowWindow::btnChooseStoreClick() {
    if (!m_browser->isConnected()) {
        log(QTime::currentTime().toString(QStringLiteral("hh:mm:ss ")) +
            QStringLiteral("还没有登录FTP网站"));
        return;
    }
    const QString folder = m_browser->currentFolder();
    StoreDir->setText(folder);
    // The station name is the folder's last component, for example "/radio/abc" gives "abc". "/"
    // or a single-level folder gives "/".
    edStation->setText(StationNameOfFolder(folder));
    // Both keys are written in one writeSetting. If the first write throws, the second is not
    // tried.
    writeSetting([&] {
        m_settings.setValue(QStringLiteral("StoreDir"), folder);
        m_settings.setValue(QStringLiteral("edStation"), edStation->text());
    });
}

void FernlowWindow::btnStartClick() {
    // While a run is active, the same button stops it instead of queuing.
    if (m_service.isRunning()) {
        m_service.stopRun();
        return;
    }
    DownloadTask task;
    task.date = edJMDate->text().trimmed();
    QStringList refused;
    // Any entry in refused rejects the whole input, even when other channels are valid.
    const QList<int> channels = ParseChannelList(edChl->text(), &refused);
    if (!QDate::fromString(task.date, QStringLiteral("yyyy-MM-dd")).isValid()) {
        log(QStringLiteral("日期无效 ") + task.date);
        return;
    }
    if (channels.isEmpty() || !refused.isEmpty()) {
        log(QStringLiteral("频道无效 ") + edChl->text());
        return;
    }
    for (int n : channels)
        task.channels += QString::number(n) + QLatin1Char(',');
    task.notify = chkNotify->isChecked();
    m_service.enqueue(task);
}

void FernlowWindow::runStarted(const DownloadTask& task) {
    // The fields are set to the task that is actually running, which may be an earlier queued one
    // rather than the current input.
    edJMDate->setText(task.date);
    edChl->setText(task.channels);
    chkNotify->setChecked(task.notify);
    setInputsEnabled(false);
    btnStart->setText(kStopCaption);
    btnStart->setAccessibleName(kStopCaption);
    btnStart->setStyleSheet(QStringLiteral("color: red"));
    pbFile->setValue(0);
    pbTask->setValue(0);
}

void FernlowWindow::runFinished() {
    // runFinished can come between queued tasks. If the next task is already running, the inputs
    // stay locked.
    if (m_service.isRunning())
        return;  // the next queued task is already on its way
    setInputsEnabled(true);
    btnStart->setText(kStartCaption);
    btnStart->setAccessibleName(kStartCaption);
    btnStart->setStyleSheet(QString());
}

void FernlowWindow::setInputsEnabled(bool on) {
    for (QWidget* w : m_inputs)
        w->setEnabled(on);
}

void FernlowWindow::log(const QString& line) {
    mmLog->appendPlainText(line);
}

void FernlowWindow::savePlace() {
    writeSetting([this] {
        m_settings.setWindowValue(QStringLiteral("WindowsL3"), x());
        m_settings.setWindowValue(QStringLiteral("WindowsT3"), y());
        m_settings.setWindowValue(QStringLiteral("WindowsW3"), width());
        m_settings.setWindowValue(QStringLiteral("WindowsH3"), height());
    });
}

void FernlowWindow::closeEvent(QCloseEvent* event) {
    // The place is saved before the base class handles the close.
    savePlace();
    QWidget::closeEvent(event);
}

}  // namespace kavro
