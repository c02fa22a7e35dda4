/*
 * Builds and drives the upload dialog: login fields, station folder controls, a remote folder
 * browser, read-only copies of the tables to publish, two progress bars and a log. Button clicks
 * become requests on a TUpLoadJM session. Its signals fill the browser, the log and the bars, and
 * re-enable the controls when an upload ends. Each edit of a login or station field is written to
 * the settings store at once through saveSetting(), which logs write failures instead of letting
 * them escape. Message and confirm prompts can come from the caller; missing ones fall back to
 * message boxes.
 */
#include "downloader/windows/tfrmupload.h"

#include "adedit/adtables.h"
#include "common/fileerror.h"
#include "common/inifile.h"
#include "common/windows/namedcontrol.h"
#include "common/windows/windowplace.h"
#include "downloader/stationdownload.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

namespace kavro {

namespace {

const QString kSuiteName = QStringLiteral("Kavro");

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text,
                        const QString& hint = QString()) {
    return Named(new QPushButton(text, parent), name, text, hint);
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& caption,
                    const QString& sample = QString()) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(caption);
    edit->setPlaceholderText(sample);
    return edit;
}

QProgressBar* MakeBar(QWidget* parent, const QString& name, const QString& caption) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setAccessibleName(caption);
    // A range of 0..1 at value 0 with an empty format shows an empty bar with no text until
    // progress sets a real range and format.
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->setFormat(QString());
    bar->setTextVisible(true);
    return bar;
}

QString Join(const QString& folder, const QString& name) {
    return (folder.endsWith(u'/') ? folder : folder + u'/') + name;
}

QTableWidget* GridCopy(QWidget* parent, int index, const UploadGrid& source) {
    const GridTable& g = source.grid;
    // Row 0 of the grid supplies the column captions, so the view gets rowCount - 1 rows (never
    // fewer than 0) and grid row r lands in view row r - 1; cell() takes the column first.
    auto* view = new QTableWidget(qMax(0, g.rowCount() - 1), g.colCount(), parent);
    // Names run from sgTable1 upward, one per grid in order.
    view->setObjectName(QStringLiteral("sgTable%1").arg(index + 1));
    view->setAccessibleName(source.hint);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    QStringList captions;
    for (int c = 0; c < g.colCount(); ++c)
        captions << g.cell(c, 0);
    view->setHorizontalHeaderLabels(captions);
    for (int r = 1; r < g.rowCount(); ++r)
        for (int c = 0; c < g.colCount(); ++c)
            view->setItem(r - 1, c, new QTableWidgetItem(g.cell(c, r)));
    return view;
}

}  // namespace

TFrmUpload::TFrmUpload(UploadWindowInputs inputs, UploadPrompts prompts, QWidget* parent)
    : QDialog(parent),
      m_in(std::move(inputs)),
      m_prompts(std::move(prompts)),
      m_store(m_in.settings),
      m_session(new TUpLoadJM(this)) {
    const bool ads = m_in.kind == UploadJob::Kind::Ads;
    setObjectName(QStringLiteral("FrmUpload"));
    setWindowTitle(kSuiteName +
                   (ads ? QStringLiteral(" - 广告上传程序") : QStringLiteral(" - 节目上传程序")));
    setModal(true);
    // Only prompts the caller left empty are filled in, so supplied ones stay in use.
    if (!m_prompts.showMessage)
        m_prompts.showMessage = [this](const QString& text) {
            QMessageBox::information(this, windowTitle(), text);
        };
    if (!m_prompts.confirm)
        m_prompts.confirm = [this](const QString& title, const QString& text) {
            return QMessageBox::question(this, title, text,
                                         QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
        };

    UserIDEdit = MakeEdit(this, QStringLiteral("UserIDEdit"), QStringLiteral("FTP账号"),
                          QStringLiteral("kavro"));
    PasswordEdit = MakeEdit(this, QStringLiteral("PasswordEdit"), QStringLiteral("登录密码"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    chkMima = new QCheckBox(QStringLiteral("记住密码"), this);
    chkMima->setObjectName(QStringLiteral("chkMima"));
    chkMima->setAccessibleName(chkMima->text());
    FtpServerEdit = MakeEdit(this, QStringLiteral("FtpServerEdit"),
                             QStringLiteral("ftp网站名称或IP地址"), QStringLiteral("192.168.0.1"));
    edStation = MakeEdit(this, QStringLiteral("edStation"), QStringLiteral("电台总文件夹"),
                         kDefaultStationFolder);
    edStation->setToolTip(QStringLiteral("FTP存放节目目录"));
    edStoreDir =
        MakeEdit(this, QStringLiteral("edStoreDir"), QStringLiteral("存储节目表的FTP文件夹："));
    // The store folder comes only from the saved settings and the session's storeDirChanged
    // signal, never from typing.
    edStoreDir->setReadOnly(true);
    btnConnect = MakeButton(this, QStringLiteral("btnConnect"), QStringLiteral("登录连接FTP网站"),
                            QStringLiteral("断开或连接FTP网站"));
    lbCurrentDir = new QLabel(this);
    lbCurrentDir->setObjectName(QStringLiteral("lbCurrentDir"));
    lbCurrentDir->setAccessibleName(QStringLiteral("当前目录"));
    lvFiles = new QListWidget(this);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setAccessibleName(QStringLiteral("当前目录和文件列表"));
    btnParent = MakeButton(this, QStringLiteral("btnParent"), QStringLiteral("上级目录"));
    btnRelist =
        MakeButton(this, QStringLiteral("btnRelist"), QStringLiteral("重新获取当前目录和文件列表"));
    btnMakeDir =
        MakeButton(this, QStringLiteral("btnMakeDir"), QStringLiteral("建立电台节目上传存放总目录"),
                   QStringLiteral("当前目录下建立频道子文件夹存：用于放上传资料,一旦建立后不要随意"
                                  "改变！"));
    btnGoStore = MakeButton(this, QStringLiteral("btnGoStore"), QStringLiteral("转到存储目录"));
    btnUpload = MakeButton(this, QStringLiteral("btnUpload"), uploadCaption(),
                           ads ? QStringLiteral("上传广告前，请先建立电台节目上传存放总目录")
                               : QStringLiteral("上传节目前，请先建立电台节目上传存放总目录"));
    btnHelp = MakeButton(this, QStringLiteral("btnHelp"), QStringLiteral("说明"));
    mmLog = new QPlainTextEdit(this);
    mmLog->setObjectName(QStringLiteral("mmLog"));
    mmLog->setAccessibleName(QStringLiteral("上传记录"));
    mmLog->setReadOnly(true);
    pbFile = MakeBar(this, QStringLiteral("pbFile"), QStringLiteral("当前文件"));
    pbTask = MakeBar(this, QStringLiteral("pbTask"), QStringLiteral("上传进度"));

    auto* login = new QGroupBox(QStringLiteral("登录"), this);
    auto* loginForm = new QFormLayout(login);
    loginForm->addRow(QStringLiteral("ftp网站名称或IP地址"), FtpServerEdit);
    loginForm->addRow(QStringLiteral("FTP账号"), UserIDEdit);
    loginForm->addRow(QStringLiteral("登录密码"), PasswordEdit);
    loginForm->addRow(chkMima, btnConnect);
    login->setObjectName(QStringLiteral("gbLogin"));
    auto* maintenance = new QGroupBox(QStringLiteral("电台总目录"), this);
    maintenance->setObjectName(QStringLiteral("gbMaintenance"));
    auto* mForm = new QFormLayout(maintenance);
    mForm->addRow(QStringLiteral("电台总文件夹"), edStation);
    mForm->addRow(btnMakeDir);
    mForm->addRow(QStringLiteral("存储节目表的FTP文件夹："), edStoreDir);
    mForm->addRow(btnGoStore);
    auto* folders = new QGroupBox(QStringLiteral("FTP目录"), this);
    folders->setObjectName(QStringLiteral("gbFolders"));
    auto* fBox = new QVBoxLayout(folders);
    fBox->addWidget(lbCurrentDir);
    fBox->addWidget(lvFiles);
    auto* fButtons = new QHBoxLayout;
    fButtons->addWidget(btnParent);
    fButtons->addWidget(btnRelist);
    fBox->addLayout(fButtons);
    auto* left = new QVBoxLayout;
    left->addWidget(login);
    left->addWidget(maintenance);
    left->addWidget(folders, 1);

    auto* right = new QVBoxLayout;
    // Each grid gets a caption label and a table view, and each table gets twice the stretch of
    // the log below.
    for (int i = 0; i < m_in.grids.size(); ++i) {
        auto* hint = new QLabel(m_in.grids[i].hint, this);
        hint->setObjectName(QStringLiteral("lbTable%1").arg(i + 1));
        right->addWidget(hint);
        sgTables << GridCopy(this, int(i), m_in.grids[i]);
        right->addWidget(sgTables.last(), 2);
    }
    right->addWidget(pbFile);
    right->addWidget(pbTask);
    auto* actions = new QHBoxLayout;
    actions->addWidget(btnUpload);
    actions->addWidget(btnHelp);
    right->addLayout(actions);
    right->addWidget(mmLog, 1);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right, 2);

    // Saved values are loaded before the change handlers are connected, so filling the fields does
    // not write them straight back.
    const UploadSettings s = m_store.load();
    UserIDEdit->setText(s.user);
    FtpServerEdit->setText(s.server);
    PasswordEdit->setText(s.password);
    chkMima->setChecked(s.rememberPassword);
    edStation->setText(s.station);
    edStoreDir->setText(s.storeDir);

    // textEdited fires only on user edits, not on setText, so programmatic changes never trigger a
    // write.
    connect(UserIDEdit, &QLineEdit::textEdited, this,
            [this](const QString& t) { saveSetting([&] { m_store.setUser(t); }); });
    connect(FtpServerEdit, &QLineEdit::textEdited, this,
            [this](const QString& t) { saveSetting([&] { m_store.setServer(t); }); });
    connect(edStation, &QLineEdit::textEdited, this,
            [this](const QString& t) { saveSetting([&] { m_store.setStation(t); }); });
    connect(PasswordEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        // The password is stored only while the remember box is ticked; otherwise an empty value
        // is written.
        saveSetting([&] { m_store.setPassword(t, chkMima->isChecked()); });
    });
    connect(chkMima, &QCheckBox::toggled, this, [this](bool on) {
        // Ticking the box stores the password now in the field; unticking it blanks the stored
        // one.
        saveSetting([&] { m_store.setRememberPassword(on, PasswordEdit->text()); });
    });
    connect(btnConnect, &QPushButton::clicked, this, &TFrmUpload::btnConnectClick);
    // These two go straight to the session with no check here; the session logs when there is no
    // login.
    connect(btnParent, &QPushButton::clicked, m_session, &TUpLoadJM::parentFolder);
    connect(btnRelist, &QPushButton::clicked, m_session, &TUpLoadJM::relist);
    connect(btnMakeDir, &QPushButton::clicked, this, &TFrmUpload::btnMakeDirClick);
    connect(btnGoStore, &QPushButton::clicked, this, &TFrmUpload::btnGoStoreClick);
    connect(btnUpload, &QPushButton::clicked, this, &TFrmUpload::btnUploadClick);
    connect(btnHelp, &QPushButton::clicked, this, [this, ads] {
        m_prompts.showMessage(
            ads ? QStringLiteral("广告上传程序：负责把指定的广告表及其中包含的文件上传到 "
                                 "FTP服务器上，便于连接到服务器的远程播出机下载播出！")
                : QStringLiteral("节目上传程序：负责把指定的节目表及其中包含的文件上传到 "
                                 "FTP服务器上，便于连接到服务器的远程播出机下载播出！"));
    });
    connect(lvFiles, &QListWidget::itemClicked, this, &TFrmUpload::lvFilesClick);

    connect(m_session, &TUpLoadJM::logLine, this, &TFrmUpload::AppendLog);
    connect(m_session, &TUpLoadJM::listed, this, &TFrmUpload::showListing);
    connect(m_session, &TUpLoadJM::connectedChanged, this, [this](bool on) {
        // Only a disconnect changes the browser here; after a login it is filled through the
        // listed signal.
        if (!on) {
            lvFiles->clear();
            lbCurrentDir->setText(QStringLiteral("未连接"));
        }
    });
    connect(m_session, &TUpLoadJM::storeDirChanged, this, [this](const QString& dir) {
        edStoreDir->setText(dir);
        // The new store folder is shown and saved at once.
        saveSetting([&] { m_store.setStoreDir(dir); });
    });
    connect(m_session, &TUpLoadJM::fileProgress, this,
            [this](qint64 done, qint64 total, const QString& name) {
                // Per mille, so files past 2 GiB fit the bar's int range.
                pbFile->setRange(0, 1000);
                // For a 6 GiB file with 3 GiB sent this gives 3 GiB × 1000 / 6 GiB = 500. A total
                // of 0 or -1 shows 0, and qMin caps the value at 1000.
                pbFile->setValue(total > 0 ? int(qMin<qint64>(1000, done * 1000 / total)) : 0);
                pbFile->setFormat(QStringLiteral("%p% / ") + name);
            });
    connect(m_session, &TUpLoadJM::taskProgress, this, [this](int row, int rows) {
        // qMax keeps the range non-empty when rows is 0; the format shows row of rows followed by
        // the table name set when the upload started.
        pbTask->setRange(0, qMax(1, rows));
        pbTask->setValue(row);
        pbTask->setFormat(QStringLiteral("%v / %1").arg(rows) + m_taskSuffix);
    });
    connect(m_session, &TUpLoadJM::uploadFinished, this, &TFrmUpload::uploadEnded);
    lbCurrentDir->setText(QStringLiteral("未连接"));
    resize(1000, 680);
}

TFrmUpload::~TFrmUpload() = default;

QString TFrmUpload::uploadCaption() const {
    return m_in.kind == UploadJob::Kind::Ads ? QStringLiteral("上传广告")
                                             : QStringLiteral("上传节目");
}

void TFrmUpload::AppendLog(const QString& line) {
    // When the log reaches kUploadLogLines blocks it is cleared completely before the new line is
    // added, not trimmed line by line.
    if (mmLog->document()->blockCount() >= kUploadLogLines)
        mmLog->clear();
    mmLog->appendPlainText(line);
}

void TFrmUpload::saveSetting(const std::function<void()>& write) {
    try {
        write();
    } catch (const FileError& e) {
        AppendLog(e.message());
    }
}

void TFrmUpload::btnConnectClick() {
    if (m_session->isConnected()) {
        // When connected, the same button disconnects: stop() first aborts any transfer in
        // progress, then the disconnect is queued behind it.
        m_session->stop();
        m_session->disconnectFrom();
        return;
    }
    // Loading the store supplies the TLS settings, which have no field in the dialog; the three
    // login fields then override the saved values.
    UploadSettings s = m_store.load();
    s.user = UserIDEdit->text();
    s.password = PasswordEdit->text();
    s.server = FtpServerEdit->text();
    // An empty server is refused here, without any request to the session.
    if (s.server.trimmed().isEmpty()) {
        AppendLog(QStringLiteral("登录失败,检查网站名称和账号/密码是否正确"));
        return;
    }
    m_session->connectTo(s.ftp());
}

void TFrmUpload::btnMakeDirClick() {
    const QString station = edStation->text().trimmed();
    // Checked against the main-thread mirror of the connection state.
    if (!m_session->isConnected()) {
        AppendLog(QStringLiteral("还没有登录FTP网站"));
        return;
    }
    // A blank station name returns without a message.
    if (station.isEmpty())
        return;
    const QString cur = m_session->currentFolder();
    const QString root = Join(cur, station);
    // The confirm text shows the current folder, the station folder to be made and the channel
    // folder that will be made inside it.
    const QString text =
        QStringLiteral("确认在当前目录【") + cur + QStringLiteral("】下建立电台总文件夹：") +
        station + QStringLiteral("\n\n  提示：电台总文件夹 = ") + root +
        QStringLiteral("\n\n  频道子文件夹 = ") + root + u'/' + ChannelFolderName(m_in.channel) +
        QStringLiteral("\n\n在总目录下会建立各频道的子文件夹用于存放上传文件！");
    if (!m_prompts.confirm(QStringLiteral("确认选择或建立电台总目录"), text))
        return;
    m_session->makeStationTree(station, m_in.channel);
}

void TFrmUpload::btnGoStoreClick() {
    if (edStoreDir->text().isEmpty()) {
        AppendLog(QStringLiteral("还没有指定节目存储目录！"));
        return;
    }
    m_session->changeFolder(edStoreDir->text());
}

void TFrmUpload::btnUploadClick() {
    // While an upload runs the button acts as stop; uploadEnded later restores its caption and
    // colour.
    if (m_session->isUploading()) {
        m_session->stop();
        return;
    }
    const QString table = m_in.kind == UploadJob::Kind::Ads
                              ? AdListFileName(m_in.channel)
                              : QFileInfo(m_in.schedulePath).fileName();
    // The table name is added to the task bar's format for the whole run.
    m_taskSuffix = QStringLiteral("【") + table + QStringLiteral("】");
    UploadJob job;
    job.kind = m_in.kind;
    job.channel = m_in.channel;
    job.stationDir = m_in.stationDir;
    job.schedulePath = m_in.schedulePath;
    // The store folder is taken from the read-only field, so it is whatever the saved settings or
    // the last station tree set.
    job.storeDir = edStoreDir->text();
    btnUpload->setText(QStringLiteral("停止上传"));
    btnUpload->setStyleSheet(QStringLiteral("color: red"));
    // The upload button itself stays enabled so it can stop the run.
    setAreasEnabled(false);
    pbTask->setValue(0);
    pbFile->setValue(0);
    m_session->startUpload(job);
}

void TFrmUpload::uploadEnded() {
    btnUpload->setText(uploadCaption());
    btnUpload->setStyleSheet(QString());
    setAreasEnabled(true);
}

void TFrmUpload::setAreasEnabled(bool on) {
    // edStoreDir, btnUpload, btnHelp and the log are not in this list and stay usable during an
    // upload.
    for (QWidget* w : {static_cast<QWidget*>(UserIDEdit), static_cast<QWidget*>(PasswordEdit),
                       static_cast<QWidget*>(chkMima), static_cast<QWidget*>(FtpServerEdit),
                       static_cast<QWidget*>(btnConnect), static_cast<QWidget*>(edStation),
                       static_cast<QWidget*>(btnMakeDir), static_cast<QWidget*>(btnGoStore),
                       static_cast<QWidget*>(lvFiles), static_cast<QWidget*>(btnParent),
                       static_cast<QWidget*>(btnRelist)})
        w->setEnabled(on);
    for (QTableWidget* t : sgTables)
        t->setEnabled(on);
}

void TFrmUpload::lvFilesClick(QListWidgetItem* item) {
    // Only folder entries navigate; the bare name kept in UserRole + 1 is joined to the session's
    // current folder.
    if (item && item->data(Qt::UserRole).toBool())
        m_session->changeFolder(
            Join(m_session->currentFolder(), item->data(Qt::UserRole + 1).toString()));
}

void TFrmUpload::showListing(const QString& folder, const FtpListing& listing) {
    lbCurrentDir->setText(folder);
    lvFiles->clear();
    for (const FtpEntry& e : listing.entries) {
        // Folders are shown as "[name]" and files as "name,size"; the display text is never parsed
        // back, because the roles carry the data.
        auto* item = new QListWidgetItem(e.isFolder ? QStringLiteral("[") + e.name + u']'
                                                    : e.name + u',' + QString::number(e.size),
                                         lvFiles);
        item->setData(Qt::UserRole, e.isFolder);
        item->setData(Qt::UserRole + 1, e.name);
    }
}

void TFrmUpload::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The saved place is restored on the first show only, and only when a place file was given.
    if (m_placeRestored || m_in.placeFile.isEmpty())
        return;
    m_placeRestored = true;
    RestoreWindowPlace(*this, m_in.placeFile, QStringLiteral("3"));
}

void TFrmUpload::done(int result) {
    // Runs for every way the dialog closes: the transfer is stopped, the window place is saved and
    // the session is disconnected before the dialog finishes.
    m_session->stop();
    if (!m_in.placeFile.isEmpty()) {
        saveSetting([&] { SaveWindowPlace(*this, m_in.placeFile, QStringLiteral("3")); });
    }
    m_session->disconnectFrom();
    QDialog::done(result);
}

}  // namespace kavro
