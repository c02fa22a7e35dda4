// The upload window driven through its controls against a real FTP server: login, the station
// tree after the question, the upload with its stop caption, the log's length rule and the
// remembered password.

#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "downloader/ftpserverfixture.h"
#include "downloader/windows/tfrmupload.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// A throwaway station folder that holds the two INI files and the schedule, plus the text of every
// question the window asks. Each test declares it before the window, so the `this` captured by
// prompts() stays valid for the window's whole life.
struct Station {
    QTemporaryDir dir;
    QStringList questions;
    QString kavroIni() const { return dir.filePath(QStringLiteral("Kavro.INI")); }
    QString ownIni() const { return dir.filePath(QStringLiteral("Corvane.INI")); }
    QString schedule() const { return dir.filePath(QStringLiteral("Data/节目表.W01")); }

    // A schedule upload for channel 1. placeFile is the window's own INI, the same file the tests
    // later read PasswordEdit, chkMima and WindowsW3 back from.
    UploadWindowInputs inputs() const {
        UploadWindowInputs in;
        in.kind = UploadJob::Kind::Schedule;
        in.channel = 1;
        in.stationDir = dir.path();
        in.schedulePath = schedule();
        in.settings = {kavroIni(), ownIni()};
        in.placeFile = ownIni();
        return in;
    }
    // The first callback drops its message. The second records the question's text and returns
    // true, so the window gets a yes to every question.
    UploadPrompts prompts() {
        return {[](const QString&) {},
                [this](const QString&, const QString& text) {
                    questions << text;
                    return true;
                }};
    }
};

}  // namespace

class TestTFrmUpload : public QObject {
    Q_OBJECT

private slots:
    void publishesThroughItsControls();
    void logStartsAfreshPastItsLimit();
    void passwordTypedWhileNotRememberedIsStoredEmpty();
};

// Connect, make the store folder, then upload. Each step waits on a session signal, because each
// runs only when the event loop turns.
void TestTFrmUpload::publishesThroughItsControls() {
    FtpServerFixture server(QFINDTESTDATA("../ftpserver.py"));
    QVERIFY(server.ok());
    Station st;
    WriteFile(st.dir.filePath(QStringLiteral("早间.mp3")), "morning");
    // Two rows: row 0 is the header and row 1 is the single sequential entry naming 早间.mp3.
    GridTable grid(14, 2);
    grid.setCell(kColType, 1, kTypeSeqFile);
    grid.setCell(kColFile, 1, QStringLiteral("早间.mp3"));
    IniFile ini;
    SaveGridToIni(ini, QStringLiteral("节目内容"), grid);
    WriteFile(st.schedule(), ini.toBytes());
    // The server address goes in as host:port, alongside the user and station name in Kavro.INI.
    // The password lives only in the window's own INI.
    WriteIniString(st.kavroIni(), "Start", "FtpServerEdit",
                   QStringLiteral("127.0.0.1:%1").arg(server.port()));
    WriteIniString(st.kavroIni(), "Start", "UserIDEdit", FtpServerFixture::kUser);
    WriteIniString(st.kavroIni(), "Start", "edStation", QStringLiteral("电台"));
    WriteIniString(st.ownIni(), "Start", "PasswordEdit", FtpServerFixture::kPassword);

    TFrmUpload w(st.inputs(), st.prompts());
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Kavro - 节目上传程序"));
    // The spies exist before the clicks so no emission is missed. Each wait() runs the event loop
    // for up to 20 s.
    QSignalSpy connected(&w.session(), &TUpLoadJM::connectedChanged);
    QSignalSpy store(&w.session(), &TUpLoadJM::storeDirChanged);
    QSignalSpy finished(&w.session(), &TUpLoadJM::uploadFinished);
    w.btnConnect->click();
    QVERIFY(connected.wait(20000));
    QVERIFY(connected.at(0).at(0).toBool());

    // One question is expected, naming the channel folder built from the station name and channel
    // 1 as 01频道. The chosen store folder /电台 is also written back to Kavro.INI.
    w.btnMakeDir->click();
    QVERIFY(store.wait(20000));
    QCOMPARE(st.questions.size(), 1);
    QVERIFY(st.questions[0].contains(QStringLiteral("频道子文件夹 = /电台/01频道")));
    QCOMPARE(w.edStoreDir->text(), QStringLiteral("/电台"));
    QCOMPARE(ReadIniString(st.kavroIni(), "Start", "StoreDir"), QStringLiteral("/电台"));

    // The stop caption and the disabled connect button are checked straight after the click,
    // before any event runs, so the upload has to start synchronously and finish later.
    w.btnUpload->click();
    QCOMPARE(w.btnUpload->text(), QStringLiteral("停止上传"));
    QVERIFY(!w.btnConnect->isEnabled());
    QVERIFY(finished.wait(20000));
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(w.btnUpload->text(), QStringLiteral("上传节目"));
    QVERIFY(w.btnConnect->isEnabled());
    // One file uploaded gives a progress value of 1.
    QCOMPARE(w.pbTask->value(), 1);
    QVERIFY(w.mmLog->toPlainText().contains(QStringLiteral(" 上传节目完成,请检查")));
    QCOMPARE(ReadFile(server.root() + QStringLiteral("/电台/01频道/播出文件/早间.mp3")),
             QByteArray("morning"));
    w.close();
    // Closing the window writes a WindowsW3 entry to its own INI.
    QVERIFY(!ReadIniString(st.ownIni(), "START", "WindowsW3").isEmpty());
}

// Exactly kUploadLogLines lines are all kept. One line more clears the log, leaving only that
// line.
void TestTFrmUpload::logStartsAfreshPastItsLimit() {
    Station st;
    TFrmUpload w(st.inputs(), st.prompts());
    for (int i = 0; i < kUploadLogLines; ++i)
        w.AppendLog(QString::number(i));
    QCOMPARE(w.mmLog->document()->blockCount(), kUploadLogLines);
    w.AppendLog(QStringLiteral("next"));
    QCOMPARE(w.mmLog->toPlainText(), QStringLiteral("next"));
}

// While chkMima is checked, every keystroke is saved. Unchecking it blanks the saved password,
// later keystrokes save nothing, and the box itself is stored as "FALSE".
void TestTFrmUpload::passwordTypedWhileNotRememberedIsStoredEmpty() {
    Station st;
    TFrmUpload w(st.inputs(), st.prompts());
    w.chkMima->setChecked(true);
    QTest::keyClicks(w.PasswordEdit, "abc");
    QCOMPARE(ReadIniString(st.ownIni(), "Start", "PasswordEdit"), QStringLiteral("abc"));
    w.chkMima->setChecked(false);
    QCOMPARE(ReadIniString(st.ownIni(), "Start", "PasswordEdit"), QString());
    QTest::keyClicks(w.PasswordEdit, "d");
    QCOMPARE(ReadIniString(st.ownIni(), "Start", "PasswordEdit"), QString());
    QCOMPARE(ReadIniString(st.ownIni(), "Start", "chkMima"), QStringLiteral("FALSE"));
}

QTEST_MAIN(TestTFrmUpload)
#include "test_tfrmupload.moc"
