// The editor window driven offscreen through its controls' names: row buttons, opening and
// saving under the channel's names, the question before unsaved changes are left, texts that
// cannot be stored, failed writes and unreadable files, the buttons still to come.

#include "audio/loudnessrecords.h"
#include "common/atomicfile.h"
#include "common/filesizelimit.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/textcodec.h"
#include "downloader/windows/tfrmupload.h"
#include "editor/schedulefixtures.h"
#include "editor/windows/tfrmedit.h"
#include "playout/kavroruntime.h"

#include <QApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace kavro;
using namespace kavro::test;

namespace {

// A mono 16-bit PCM wave file of the given length, silent.
void writeWave(const QString& path, int ms) {
    // 8000 samples a second, mono, 2 bytes each, so 2600 ms gives 8000*2*2600/1000 = 41600 data
    // bytes. The product rate*2*ms stays within 32 bits only up to about 268000 ms.
    const quint32 rate = 8000, bytes = rate * 2 * ms / 1000;
    QByteArray h;
    // These write the raw in-memory bytes of the value, so the header fields come out in the
    // host's byte order.
    auto u32 = [&](quint32 v) { h.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { h.append(reinterpret_cast<const char*>(&v), 2); };
    h += "RIFF";
    // The RIFF size counts everything after this field except the data. That is 4 bytes for
    // "WAVE", 8 for the fmt chunk header, 16 for its body and 8 for the data chunk header, which
    // adds up to 36.
    u32(36 + bytes);
    h += "WAVEfmt ";
    u32(16);
    // Format tag 1 (PCM), then one channel.
    u16(1);
    u16(1);
    u32(rate);
    // The byte rate is the sample rate times the 2-byte block, and the block align is 2 bytes for
    // one 16-bit channel.
    u32(rate * 2);
    u16(2);
    u16(16);
    h += "data";
    u32(bytes);
    QFile f(path);
    // If the open fails, no file is written, and a test that decodes it then sees the file as
    // missing or unusable.
    if (f.open(QIODevice::WriteOnly)) {
        f.write(h);
        f.write(QByteArray(bytes, 0));
    }
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    // Returns an empty array when the file can't be read, so a before-and-after comparison on a
    // missing file fails instead of passing silently.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows told apart by their remark; "" is a row without a type.
QList<QStringList> named(const QStringList& remarks) {
    QList<QStringList> rows;
    for (const QString& r : remarks)
        rows << (r.isEmpty() ? QStringList(kScheduleColumns)
                             : entry(kTypeSeqFile, "a.mp3", QString(), "00:01:00", r));
    return rows;
}

void writeSchedule(const QString& path, const QList<QStringList>& rows,
                   const QString& editor = "李四 2026-05-01 10:00:00") {
    SaveGridToIni(path, "节目内容", scheduleOf(rows));
    // The editor string splits at its first space. The first word is stored as the editor's name,
    // and the rest, date and time, is stored as the edit time. The window later shows both joined
    // in edEditor.
    WriteIniString(path, "编辑", "编辑人员", editor.section(' ', 0, 0));
    WriteIniString(path, "编辑", "编辑时间", editor.section(' ', 1));
    // Every schedule written here carries an auditor and an audit time, so tests can check whether
    // a save keeps or clears the approval.
    WriteIniString(path, "编辑", "审核人员", "王五");
    WriteIniString(path, "编辑", "审核时间", "2026-05-01 11:00:00");
}

}  // namespace

class TestTFrmEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<Station> m_st;
    std::unique_ptr<TFrmEdit> m_w;
    QStringList m_messages;
    QList<UnsavedChoice> m_answers;  // answers to "save the changes?", in order
    // Counts every askUnsaved call since init(). Tests compare it to see which actions asked and
    // which did not.
    int m_asked = 0;
    QString m_nextFile;       // what the file dialogs return
    QStringList m_questions;  // yes/no questions asked, answered no
    QStringList m_nextFiles;  // what the multi-select file dialog returns

    QString path(const QString& rel) const { return m_st->path(rel); }
    template <typename T = QWidget>
    T* child(const char* name) const {
        T* c = m_w->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // The remark column in grid order. Each test names its rows by remark, so this is how tests
    // see inserts, deletes and moves.
    QStringList remarks() const { return columnOf(m_w->document().grid(), kColRemark); }

    // Handed to the window only when open() logs in. runLogin copies m_login into it, standing in
    // for the login dialog.
    LoginSession m_session;
    LoginSession m_login;  // who logs in when open() is asked to log in

    // prepare: fills the station folder before the window opens it.
    void open(const QList<QStringList>& channel1, bool login = false,
              const std::function<void()>& prepare = {}) {
        // Each test gets a fresh station folder. Nine virtual devices are configured because a
        // station with too few devices ends FormCreate, as the last test shows.
        m_st = std::make_unique<Station>();
        WriteIniString(path("Kavro.INI"), "Audio", "VirtualDevices", "9");
        writeSchedule(path("Data/节目表.W01"), channel1);
        if (prepare)
            prepare();
        EditorServices s;
        s.stationDir = m_st->folder();
        s.binDir = m_st->folder();  // holds no Spotwell
        s.settingsPath = path("Corvane.INI");
        s.devices = VirtualStationDevices(9, QString());
        // Every prompt is replaced by a recorder or a fixed answer, so no modal dialog stops the
        // offscreen run. Yes/no questions are always answered no, and an empty m_answers makes
        // askUnsaved answer Cancel.
        s.prompts.showMessage = [this](const QString& t) { m_messages << t; };
        s.prompts.askYesNo = [this](const QString& q) {
            m_questions << q;
            return false;
        };
        s.prompts.askUnsaved = [this](const QString&) {
            ++m_asked;
            return m_answers.isEmpty() ? UnsavedChoice::Cancel : m_answers.takeFirst();
        };
        s.prompts.openFileName = [this](const QString&, const QString&, const QString&) {
            return m_nextFile;
        };
        s.prompts.saveFileName = [this](const QString&, const QString&, const QString&) {
            return m_nextFile;
        };
        s.prompts.openFileNames = [this](const QString&, const QString&, const QString&) {
            return m_nextFiles;
        };
        // Without login no session is given, and the window runs with whatever it does in that
        // case; only the rights tests log in.
        if (login) {
            s.session = &m_session;
            s.prompts.runLogin = [this](TFrmReg&) {
                m_session = m_login;
                return true;
            };
        }
        m_w = std::make_unique<TFrmEdit>(std::move(s));
        // FormCreate must succeed before the window is shown. FormShow, which runs the login, is
        // called only once the window is exposed.
        QVERIFY(m_w->FormCreate());
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
        if (login)
            QVERIFY(m_w->FormShow());
    }
    void logInAs(const QString& role, const QString& rights) {
        // The rights string has one character per channel, starting with channel 1. For example,
        // "01000000" gives the editor channel 2 and not channel 1.
        m_login = LoginSession();
        m_login.CurrentUser = QStringLiteral("某人");
        m_login.CurrentRole = role;
        m_login.EditRights = rights;
    }

private slots:
    void init() {
        // Clears the recorders and prepared answers so that counts and messages belong to the
        // current test only.
        m_messages.clear();
        m_answers.clear();
        m_asked = 0;
        m_nextFile.clear();
        m_questions.clear();
        m_nextFiles.clear();
    }
    void cleanup() {
        // Marks the document clean before the window is destroyed, so tearing it down never
        // reaches the askUnsaved prompt.
        if (m_w)
            m_w->document().setDirty(false);
        m_w.reset();
        m_st.reset();
    }

    void everyControlIsNamedForAccessibility() {
        open(named({"r1"}));
        for (const char* name :
             {"sgDeviceID",     "cbDevID",      "btnSaveID",     "btnSaveDev",    "btnLoadDevID",
              "btnUse",         "edFunction",   "btnSetZBPara",  "sgTab",         "plTool",
              "btnOpenThis",    "btnAddRow",    "Insertrcd",     "btnCopyInsert", "btnDelRow",
              "btnCopy",        "btnPast",      "btnSaveTab",    "btnSaveTabAs",  "btnShowError",
              "btnPrint",       "btnGGEdit",    "btnCancelCtrl", "btnShowplMain", "btnUpLoadJM",
              "btnShowRealJMB", "btnShowGGJMB", "btnLink",       "btnAuditor",    "sg",
              "mmerror",        "plError",      "edTabFile",     "edEditor",      "edAuditor",
              "lbHelp",         "lbJMLength",   "sbV",           "gbTest",        "gbColor",
              "mmTxt",          "edServer",     "spDefaultVol",  "plBottom"}) {
            // Each listed control must exist, since a missing one ends the run through qFatal, and
            // it must carry its object name as its accessible name.
            QWidget* w = child(name);
            QCOMPARE(w->accessibleName(), QString::fromLatin1(name));
        }
        QCOMPARE(child<QPushButton>("btnSaveTab")->text(), QStringLiteral("保存"));
        QCOMPARE(child<QLineEdit>("edTabFile")->text(), QStringLiteral("节目表.W01"));
        QCOMPARE(child<QLineEdit>("edEditor")->text(), QStringLiteral("李四 2026-05-01 10:00:00"));
    }

    // Steps: a button's name, or "sel:2,3" to select grid rows.
    void rowButtons_data() {
        // Each row gives the remarks before the steps, the steps, and the remarks expected after
        // them.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("after");
        // Adding with an empty type in row 1 appends an empty row at the end and keeps the empty
        // first row.
        QTest::newRow("增加 with an empty row-1 type keeps the rows")
            << QStringList{"", "r2", "r3"} << QStringList{"btnAddRow"}
            << QStringList{"", "r2", "r3", ""};
        // "sel:2" selects grid row 2, which is 1-based, so the empty row is inserted between r1
        // and r2.
        QTest::newRow("插入 above the current row")
            << QStringList{"r1", "r2"} << QStringList{"sel:2", "Insertrcd"}
            << QStringList{"r1", "", "r2"};
        QTest::newRow("复制插入") << QStringList{"r1", "r2"}
                                  << QStringList{"sel:1", "btnCopyInsert"}
                                  << QStringList{"r1", "r1", "r2"};
        QTest::newRow("删除 the selected rows")
            << QStringList{"r1", "r2", "r3"} << QStringList{"sel:1,3", "btnDelRow"}
            << QStringList{"r2"};
        // Pasting with row 3 selected inserts the two copied rows above row 3. Five rows result:
        // r1, r2, r1, r2, r3.
        QTest::newRow("复制 and 粘贴") << QStringList{"r1", "r2", "r3"}
                                       << QStringList{"sel:1,2", "btnCopy", "sel:3", "btnPast"}
                                       << QStringList{"r1", "r2", "r1", "r2", "r3"};
    }

    void rowButtons() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, after);
        open(named(before));
        QVERIFY(!m_w->document().dirty());
        for (const QString& s : steps) {
            if (s.startsWith("sel:")) {
                QList<int> rows;
                for (const QString& n : s.mid(4).split(','))
                    rows << n.toInt();
                // The numbers after "sel:" are grid rows, 1-based, handed straight to SelectRows.
                m_w->SelectRows(rows);
            } else {
                // qPrintable's temporary buffer stays alive for the whole call, so click() gets a
                // valid name.
                click(qPrintable(s));
            }
        }
        QCOMPARE(remarks(), after);
        QVERIFY(m_w->document().dirty());
        auto* grid = child<QTableView>("sgTab");
        QCOMPARE(grid->model()->rowCount(), after.size());
        // The serial column is renumbered after every change and right-justified to four
        // characters. Five rows end with "   5".
        QCOMPARE(grid->model()->index(after.size() - 1, 0).data().toString(),
                 QString::number(after.size()).rightJustified(4, ' '));
    }

    void openTakesOnlyThisChannelsExtension() {
        open(named({"r1"}));
        // Two files that differ only in the case of their extension. Only the upper-case extension
        // of this channel is accepted.
        writeSchedule(path("Data/x.w01"), named({"lower"}));
        writeSchedule(path("Data/x.W01"), named({"upper"}));
        m_nextFile = path("Data/x.w01");
        click("btnOpenThis");
        // The lower-case file is refused with a message and the grid stays as it was.
        QCOMPARE(m_messages, QStringList{"请打开本频道播出节目表!"});
        QCOMPARE(remarks(), QStringList{"r1"});
        m_nextFile = path("Data/x.W01");
        click("btnOpenThis");
        QCOMPARE(remarks(), QStringList{"upper"});
        QCOMPARE(child<QLineEdit>("edTabFile")->text(), QStringLiteral("x.W01"));
    }

    void saveAsStoresTheExtensionUpperCase() {
        open(named({"r1"}));
        // Save As writes the name with an upper-case extension. The open document keeps its own
        // path, so Save As leaves a copy and does not switch files.
        m_nextFile = path("Data/2026-05-07.w01");
        click("btnSaveTabAs");
        QVERIFY(QFile::exists(path("Data/2026-05-07.W01")));
        QVERIFY(!QDir(path("Data")).entryList().contains("2026-05-07.w01"));
        QCOMPARE(m_w->document().path(), path("Data/节目表.W01"));
        m_nextFile = path("Data/2026-05-07.W02");
        click("btnSaveTabAs");
        // A name with another channel's extension is refused with a message and no file is
        // written.
        QCOMPARE(m_messages, QStringList{"只能保存为本频道的其它节目！不能跨频道保存！"});
        QVERIFY(!QFile::exists(path("Data/2026-05-07.W02")));
    }

    void refusedSaveAsReportsFirstThatNothingWasSaved() {
        // The schedule names an audio file that does not exist, so the check refuses it.
        open({entry(kTypeSeqFile, "missing.mp3", "", "00:01:00")});
        m_nextFile = path("Data/2026-05-07.W01");
        click("btnSaveTabAs");
        QVERIFY(!QFile::exists(path("Data/2026-05-07.W01")));
        const QStringList lines = m_w->reportText().split('\n');
        // The report's first line says the file was not saved. The check's findings follow from
        // the second line on.
        QCOMPARE(lines.first(),
                 QStringLiteral("节目表有严重问题，请更正。节目表[节目表.W01]没有被保存！"));
        QVERIFY(lines.size() >= 2 && lines[1].contains("音频播放文件不存在"));
        QVERIFY(child("plError")->isVisible());
    }

    void unsavedChangesAreAskedAbout() {
        open(named({"r1"}));
        writeSchedule(path("Data/other.W01"), named({"other"}));
        click("btnCopyInsert");
        // The file's bytes before any answer. Cancel must leave them untouched.
        const QByteArray before = readBytes(path("Data/节目表.W01"));

        // Cancel: the edit stays, nothing is loaded or written.
        QVERIFY(!m_w->OpenSchedule(path("Data/other.W01")));
        // OpenSchedule, SelectChannel and close each ask once and each give up on Cancel, so
        // m_asked reaches 3 and the file's bytes are unchanged.
        QCOMPARE(m_asked, 1);
        QCOMPARE(remarks(), (QStringList{"r1", "r1"}));
        QVERIFY(!m_w->SelectChannel(2));
        QCOMPARE(m_w->channel(), 1);
        QVERIFY(!m_w->close());
        QCOMPARE(m_asked, 3);
        QCOMPARE(readBytes(path("Data/节目表.W01")), before);

        // Save: written first, then the other file opens.
        m_answers = {UnsavedChoice::Save};
        // Save writes the edited schedule before the other file loads. Reading the first file back
        // then shows both rows of the earlier copy-insert.
        QVERIFY(m_w->OpenSchedule(path("Data/other.W01")));
        QCOMPARE(remarks(), QStringList{"other"});
        ScheduleDocument check(m_st->folder());
        QString error;
        QVERIFY(check.load(path("Data/节目表.W01"), &error));
        QCOMPARE(columnOf(check.grid(), kColRemark), (QStringList{"r1", "r1"}));

        // A save the check refuses keeps the editor on its schedule.
        click("btnAddRow");  // a file entry without its file
        m_answers = {UnsavedChoice::Save};
        QVERIFY(!m_w->SelectChannel(1));
        QCOMPARE(remarks(), (QStringList{"other", ""}));

        // Discard: opens without writing; a clean document is not asked about.
        m_answers = {UnsavedChoice::Discard};
        // Discard reloads the channel's file without writing it, which brings back the "r1, r1"
        // saved earlier. That makes six questions in all: three, then one each for Save, the
        // refused save and Discard. Closing a clean document asks nothing.
        QVERIFY(m_w->SelectChannel(1));
        QCOMPARE(remarks(), (QStringList{"r1", "r1"}));
        QCOMPARE(m_asked, 6);
        QVERIFY(m_w->close());
        QCOMPARE(m_asked, 6);
    }

    void textsThatCannotBeStoredAreRefusedWhereTyped_data() {
        QTest::addColumn<QString>("text");
        // The first case holds the separator "^^" and the second holds text that GBK cannot
        // encode; both are refused when typed.
        QTest::newRow("separator") << "a^^b.mp3";
        QTest::newRow("outside GBK") << QString::fromUtf8("노래.mp3");
    }

    void textsThatCannotBeStoredAreRefusedWhereTyped() {
        QFETCH(QString, text);
        open(named({"r1"}));
        QAbstractItemModel* model = child<QTableView>("sgTab")->model();
        // Model row 0 is grid row 1. The refused edit returns false, leaves the cell at a.mp3,
        // shows exactly one message and does not mark the document dirty.
        QVERIFY(!model->setData(model->index(0, kColFile), text, Qt::EditRole));
        QCOMPARE(m_w->document().grid().cell(kColFile, 1), QStringLiteral("a.mp3"));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(!m_w->document().dirty());
        // A plain name is accepted and marks the document dirty, so the refusal above came from
        // the text and not from the cell.
        QVERIFY(model->setData(model->index(0, kColFile), "b.mp3", Qt::EditRole));
        QVERIFY(m_w->document().dirty());
    }

    void droppedFilesThatCannotBeUsedAreReported() {
        open(named({"r1"}));
        QFile junk(path("junk.wav"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 2048 bytes that are not a wave file. The second file is empty and has a name outside
        // GBK. Neither can be used.
        junk.write(QByteArray(2048, 'x'));
        junk.close();
        QFile korean(path(QString::fromUtf8("노래.wav")));
        QVERIFY(korean.open(QIODevice::WriteOnly));
        korean.close();
        const DropResult r =
            m_w->DropFiles({path("junk.wav"), path(QString::fromUtf8("노래.wav"))}, 1);
        QCOMPARE(r.inserted, 0);
        QCOMPARE(remarks(), QStringList{"r1"});
        QVERIFY(m_w->reportText().contains("junk.wav"));
        QVERIFY(m_w->reportText().contains(QString::fromUtf8("노래.wav")));
        QVERIFY(!m_w->document().dirty());
    }

    void filesDroppedOnTheGridAreDecodedAndInserted() {
        open(named({"r1", "r2"}));
        QDir(m_st->folder()).mkpath("新歌/子目录");
        // 2600 ms and 1000 ms waves, one of them in a subfolder. The folder drop below reaches
        // both. The 100-byte "坏.wav" cannot be decoded.
        writeWave(path("新歌/一.wav"), 2600);
        writeWave(path("新歌/子目录/二.wav"), 1000);
        QFile junk(path("新歌/坏.wav"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(100, 'x'));
        junk.close();

        auto* grid = child<QTableView>("sgTab");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path("新歌"))});
        // The centre of the cell at model row 1, which is grid row 2 (r2). The files are inserted
        // there, before r2.
        const QPoint at = grid->visualRect(grid->model()->index(1, 2)).center();
        // As a file manager's drag: enter, then drop.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &enter);
        // The enter event must be accepted, or a real drag would never deliver the drop.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &drop);

        // The folder's files are inserted in the order shown, with paths relative to the station
        // folder. Lengths come from the decoder: 2.6 s shows as 00:00:03 and 1 s as 00:00:01. The
        // bad file only adds a line to the report.
        QCOMPARE(columnOf(m_w->document().grid(), kColFile),
                 (QStringList{"a.mp3", "新歌/一.wav", "新歌/子目录/二.wav", "a.mp3"}));
        QCOMPARE(m_w->document().grid().cell(kColLength, 2), QStringLiteral("00:00:03"));
        QCOMPARE(m_w->document().grid().cell(kColLength, 3), QStringLiteral("00:00:01"));
        QVERIFY(m_w->reportText().contains("坏.wav"));
        QVERIFY(m_w->document().dirty());
    }

    void aRowDraggedByItsNumberMoves() {
        open(named({"r1", "r2", "r3"}));
        // Dragging the first row's header to the third place moves r1 to the end. The document
        // takes that order and renumbers the serial column, so row 3 reads "   3".
        child<QTableView>("sgTab")->verticalHeader()->moveSection(0, 2);
        QCOMPARE(remarks(), (QStringList{"r2", "r3", "r1"}));
        QCOMPARE(m_w->document().grid().cell(kColSerial, 3), QStringLiteral("   3"));
        QVERIFY(m_w->document().dirty());
    }

    void textEntriesOpenInTheTextPanel() {
        open({entry(kTypeSeqFile, "新闻.TXT", "", "00:01:00")});
        QFile f(path("新闻.TXT"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The text file is written in GBK, so the panel's plain text must come from a GBK decode.
        f.write(toGbk("今天的新闻"));
        f.close();
        m_w->SelectRows({1});
        auto* grid = child<QTableView>("sgTab");
        // The current cell is the remark column of the .TXT row. The help line then shows the
        // remark hint, and btnEdit is enabled for the text entry.
        grid->setCurrentIndex(grid->model()->index(0, kColRemark));
        QVERIFY(child<QPushButton>("btnEdit")->isEnabled());
        QCOMPARE(child<QLabel>("lbHelp")->text(),
                 QStringLiteral(" 输入任何备注说明，提示工作人员"));
        click("btnEdit");
        QVERIFY(child("mmTxt")->isVisible());
        QCOMPARE(child<QPlainTextEdit>("mmTxt")->toPlainText(), QStringLiteral("今天的新闻"));
        child<QPlainTextEdit>("mmTxt")->setPlainText("明天的新闻");
        // The panel's text is written back to the entry's file in GBK, and the help line reports
        // the file saved.
        click("btnSaveTxt");
        QCOMPARE(fromGbk(readBytes(path("新闻.TXT"))), QStringLiteral("明天的新闻"));
        QCOMPARE(child<QLabel>("lbHelp")->text(), QStringLiteral(" 保存文件成功 新闻.TXT"));
    }

    void uploadOpensTheWindowWithTheOpenSchedule() {
        open(named({"r1"}));
        // StoreDir set after the window opened is still what the upload window shows, so the value
        // is read from Kavro.INI when the upload opens.
        WriteIniString(path("Kavro.INI"), "Start", "StoreDir", "/电台");
        click("btnUpLoadJM");
        TFrmUpload* upload = nullptr;
        // The upload window is a top-level of its own, found by its object name among the visible
        // ones.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "FrmUpload" && w->isVisible())
                upload = qobject_cast<TFrmUpload*>(w);
        QVERIFY(upload);
        QCOMPARE(upload->windowTitle(), QStringLiteral("Kavro - 节目上传程序"));
        QCOMPARE(upload->btnUpload->text(), QStringLiteral("上传节目"));
        QCOMPARE(upload->edStoreDir->text(), QStringLiteral("/电台"));
        QCOMPARE(upload->sgTables.size(), 1);
        // The single table in the upload window is named after the path of the open schedule.
        QCOMPARE(upload->sgTables[0]->accessibleName(),
                 QStringLiteral("上传节目：") + m_w->document().path());
        upload->close();
    }

    void channelAdsShowInTheAdViewer() {
        open(named({"r1"}));
        // The ad viewer opens as a visible top-level named "FrmGGJM".
        click("btnShowGGJMB");
        QWidget* viewer = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "FrmGGJM" && w->isVisible())
                viewer = w;
        QVERIFY(viewer);
    }

    void failedWriteKeepsFileAndFields() {
        QList<QStringList> rows = named({"r1"});
        open(rows);
        const QByteArray before = readBytes(path("Data/节目表.W01"));
        // A hundred copied rows make the file larger than its old size plus 64 bytes, so a write
        // under this limit must fail.
        for (int i = 0; i < 100; ++i)
            click("btnCopyInsert");
        {
            // The size limit holds only inside this block. Once it ends, the same save is expected
            // to succeed.
            FileSizeLimit limit(before.size() + 64);
            click("btnSaveTab");
        }
        // The failed write leaves the old bytes on disk. The editor and auditor fields keep their
        // old values, one message is shown, and the document stays dirty.
        QCOMPARE(readBytes(path("Data/节目表.W01")), before);
        QCOMPARE(child<QLineEdit>("edEditor")->text(), QStringLiteral("李四 2026-05-01 10:00:00"));
        QCOMPARE(child<QLineEdit>("edAuditor")->text(), QStringLiteral("王五 2026-05-01 11:00:00"));
        QVERIFY(m_w->statusText().contains("保存文件失败"));
        QVERIFY(!child<QLabel>("lbHelp")->text().contains("保存文件成功"));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_w->document().dirty());

        click("btnSaveTab");
        QVERIFY(child<QLabel>("lbHelp")->text().contains("保存文件成功"));
        // A successful save of an edited schedule empties the auditor field.
        QCOMPARE(child<QLineEdit>("edAuditor")->text(), QString());
        QVERIFY(!m_w->document().dirty());
    }

    // The column after the schedule's own shows what the playout measured, for the file as it is
    // now, and is never stored in the schedule.
    void loudnessColumnShowsTheMeasuredFilesOnly() {
        // The loudness records are written before the window opens, through open()'s prepare step.
        // Records are kept for a.wav and b.wav with their size and time, and none for c.wav.
        const auto measured = [this] {
            TLoudnessRecords records;
            for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
                writeWave(path(name), 1000);
                const QFileInfo fi(path(name));
                if (QLatin1String(name) != QLatin1String("c.wav"))
                    records.insert(
                        fi.filePath(),
                        {fi.size(), fi.lastModified().toMSecsSinceEpoch(), {-14.26, -3.0, false}});
            }
            // b.wav is rewritten at 2000 ms. Its size no longer matches its record, so that record
            // is out of date.
            writeWave(path("b.wav"), 2000);
            QString error;
            QVERIFY(WriteLoudnessRecords(LoudnessRecordsFile(m_st->folder()), records, &error));
        };
        open({entry(kTypeSeqFile, "a.wav", QString(), "00:00:01", "measured"),
              entry(kTypeSeqFile, "b.wav", QString(), "00:00:01", "changed since"),
              entry(kTypeSeqFile, "c.wav", QString(), "00:00:01", "never measured")},
             false, measured);
        auto* model = child<QTableView>("sgTab")->model();
        // The extra column sits just past the schedule's own columns. It is read-only, and setData
        // on it is refused.
        const int col = kScheduleColumns;
        QCOMPARE(model->columnCount(), col + 1);
        QCOMPARE(model->headerData(col, Qt::Horizontal).toString(), QStringLiteral("响度"));
        // Only a.wav still matches its record. -14.26 is shown to one decimal as "-14.3 LUFS",
        // while the changed and the never-measured files show nothing.
        QCOMPARE(model->index(0, col).data().toString(), QStringLiteral("-14.3 LUFS"));
        QCOMPARE(model->index(1, col).data().toString(), QString());
        QCOMPARE(model->index(2, col).data().toString(), QString());
        QVERIFY(!(model->flags(model->index(0, col)) & Qt::ItemIsEditable));
        QVERIFY(!model->setData(model->index(0, col), "0 LUFS"));

        click("btnSaveTab");
        QVERIFY(child<QLabel>("lbHelp")->text().contains("保存文件成功"));
        // The saved grid has only the schedule's columns, and the file holds no loudness text.
        QCOMPARE(m_w->document().grid().colCount(), kScheduleColumns);
        QVERIFY(!readBytes(path("Data/节目表.W01")).contains("LUFS"));
    }

    void unreadableScheduleIsNeverAnEmptyGrid() {
        open(named({"r1"}));
        // A folder where channel 2's schedule file belongs cannot be read as a schedule.
        QVERIFY(QDir().mkpath(path("Data/节目表.W02")));
        // The switch fails with one message and leaves channel 1, its rows and its path in place,
        // rather than showing an empty grid.
        QVERIFY(!m_w->SelectChannel(2));
        QCOMPARE(m_w->channel(), 1);
        QCOMPARE(remarks(), QStringList{"r1"});
        QCOMPARE(m_w->document().path(), path("Data/节目表.W01"));
        QCOMPARE(m_messages.size(), 1);
        // Saving channel 1 afterwards does not touch the folder under the channel 2 name.
        click("btnSaveTab");
        QVERIFY(QFileInfo(path("Data/节目表.W02")).isDir());
    }

    void saveRunsTheCheckAndShowsItsReport() {
        open({entry(kTypeTimedFile, "a.mp3", "12:00:00", "00:01:00", "noon"),
              entry(kTypeTimedFile, "b.mp3", "8:0", "00:01:00", "eight")});
        click("btnSaveTab");
        // The save sorts timed entries by start time and writes "8:0" out as 08:00:00. The editor
        // field no longer starts with the editor name taken from the file.
        QCOMPARE(remarks(), (QStringList{"eight", "noon"}));
        QCOMPARE(m_w->document().grid().cell(kColStartTime, 1), QStringLiteral("08:00:00"));
        QVERIFY(child<QLabel>("lbHelp")->text().contains("保存文件成功"));
        QVERIFY(!child<QLineEdit>("edEditor")->text().startsWith("李四"));

        // The new row's missing file makes the check refuse the save. The report names the
        // problem, the error panel shows, and the document stays dirty.
        click("btnAddRow");  // a file entry without a file: refused
        click("btnSaveTab");
        QVERIFY(m_w->reportText().contains("音频播放文件没有填写"));
        QVERIFY(child("plError")->isVisible());
        QVERIFY(m_w->document().dirty());
    }

    // The template goes to the channel being edited; the station's time-signal texts change only
    // when it is saved, and a text of the station's own wording stays.
    void templateIsSavedUnderTheEditedChannelWithItsTexts() {
        open(named({"r1"}));
        // The template is generated while channel 3 is open, so it must be saved under channel 3's
        // extension.
        QVERIFY(m_w->SelectChannel(3));
        QVERIFY(QDir().mkpath(path("MP3")));
        writeWave(path("MP3/金属铃声.mp3"), 100);
        QVERIFY(m_w->GenerateTemplate(2));
        // Grid row 0 is not an entry, so the template holds 96 entries. The text folder does not
        // exist yet, because nothing is written before the save.
        QCOMPARE(m_w->document().grid().rowCount() - 1, 96);
        QVERIFY(!QFileInfo::exists(path("报时文件")));  // nothing written before the save

        QVERIFY(QDir().mkpath(path("报时文件")));
        // A text of the station's own wording already exists for 08:00.
        writeFileAtomically(path("报时文件/08点00报时.txt"), "own");
        click("btnSaveTab");
        // The generated number prefixes the file name, and the edited channel gives the extension:
        // "2开口节目模版" with .W03, never .W01.
        QVERIFY2(QFileInfo::exists(path("Data/2开口节目模版.W03")), qPrintable(m_w->statusText()));
        QVERIFY(!QFileInfo::exists(path("Data/2开口节目模版.W01")));
        QCOMPARE(readWholeFile(path("报时文件/08点00报时.txt")), QByteArray("own"));
        // One question is asked and answered no. The existing 08:00 text keeps its own bytes,
        // while the missing 08:30 text is written in GBK.
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(readWholeFile(path("报时文件/08点30报时.txt")),
                 toGbk(QStringLiteral("现在是北京时间8点30分")));
        QVERIFY(!m_w->document().dirty());
    }

    // A missing text folder is created; one that cannot be made refuses the save with a message.
    void templateSaveWithoutTextFolderIsRefused() {
        open(named({"r1"}));
        QVERIFY(m_w->GenerateTemplate(1));
        // A plain file by the folder's name keeps the folder from being created. The save is
        // refused with one message naming it, and the document stays dirty.
        QFile blocker(path("报时文件"));  // a plain file where the folder belongs
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        click("btnSaveTab");
        QVERIFY(!QFileInfo::exists(path("Data/1开口节目模版.W01")));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages.first().contains("报时文件"));
        QVERIFY(m_w->document().dirty());
    }

    // Several files chosen on a row: each measured by the decoder; a file that cannot be used
    // leaves no row behind, and the row keeps its type and start time.
    void chosenFilesFillOnlyRowsOfUsableFiles() {
        open({entry(kTypeSeqFile, "a.mp3", "", "00:01:00", "r1"),
              entry(kTypeTimedFile, "b.mp3", "08:00:00", "00:01:00", "r2")});
        QVERIFY(QDir().mkpath(path("新歌")));
        writeWave(path("新歌/一.wav"), 2600);
        writeWave(path("新歌/二.wav"), 1000);
        m_nextFiles = {path("新歌/一.wav"), path("新歌/二.wav"), path("新歌/没有.wav")};
        // Three files chosen on row 2's file cell; "没有.wav" does not exist.
        m_w->EditCell(kColFile, 2);
        const GridTable& g = m_w->document().grid();
        // Row 2 takes "二.wav" and keeps its timed type and 08:00:00 start. "一.wav" gets a new
        // sequential row after it with no start time. The missing file adds no row and is named in
        // the one message.
        QCOMPARE(columnOf(g, kColFile), (QStringList{"a.mp3", "新歌/二.wav", "新歌/一.wav"}));
        QCOMPARE(columnOf(g, kColType), (QStringList{kTypeSeqFile, kTypeTimedFile, kTypeSeqFile}));
        QCOMPARE(columnOf(g, kColStartTime), (QStringList{"", "08:00:00", ""}));
        // Lengths come from the decoder: 1000 ms shows as 00:00:01 and 2600 ms as 00:00:03. Row 1
        // keeps its own length.
        QCOMPARE(columnOf(g, kColLength), (QStringList{"00:01:00", "00:00:01", "00:00:03"}));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages.first().contains("没有.wav"));
        QVERIFY(m_w->document().dirty());
    }

    // A file missing while it is measured again (being copied in) keeps its row.
    void remeasuringAMissingFileKeepsTheRow() {
        open({entry(kTypeSeqFile, "gone.wav", "", "00:03:00", "r1"),
              entry(kTypeSeqFile, "a.mp3", "", "00:01:00", "r2")});
        // Measuring again while the file is absent keeps the row and its old length of 00:03:00,
        // and the status line reports the entry kept.
        m_w->EditCell(kColLength, 1);
        QCOMPARE(remarks(), (QStringList{"r1", "r2"}));
        QCOMPARE(m_w->document().grid().cell(kColLength, 1), QString("00:03:00"));
        QVERIFY(m_w->statusText().contains("节目保留"));
        writeWave(path("gone.wav"), 2000);
        // Once the file exists, the same edit measures it: 2000 ms shows as 00:00:02.
        m_w->EditCell(kColLength, 1);
        QCOMPARE(m_w->document().grid().cell(kColLength, 1), QString("00:00:02"));
    }

    void doubleClickCyclesAValue() {
        open(named({"r1"}));
        // Each edit on the filler column steps to the next value. Two steps from the fixture's
        // value land on "开启", and the change marks the document dirty.
        m_w->EditCell(kColFiller, 1);
        m_w->EditCell(kColFiller, 1);
        QCOMPARE(m_w->document().grid().cell(kColFiller, 1), QString("开启"));
        QVERIFY(m_w->document().dirty());
    }

    // The login decides the controls; the channel rights of an editor follow the selection.
    void rightsFollowTheLoginAndTheChannel_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("audit");
        QTest::addColumn<bool>("devices");
        QTest::addColumn<bool>("editable");
        // An editor's rights depend on the channel selected: "01000000" allows channel 2 only.
        // Auditing and device saving come with the auditor and administrator roles.
        QTest::newRow("editor with the channel's right")
            << kRoleEditor << 2 << true << false << false << true;
        QTest::newRow("editor without it") << kRoleEditor << 1 << false << false << false << false;
        QTest::newRow("auditor") << kRoleAuditor << 2 << false << true << false << false;
        QTest::newRow("administrator") << kRoleAdmin << 2 << false << false << true << false;
        QTest::newRow("operator") << kRoleOperator << 2 << false << false << false << false;
    }
    void rightsFollowTheLoginAndTheChannel() {
        QFETCH(QString, role);
        QFETCH(int, channel);
        QFETCH(bool, save);
        QFETCH(bool, audit);
        QFETCH(bool, devices);
        QFETCH(bool, editable);
        logInAs(role, "01000000");
        open(named({"r1"}), true);
        QVERIFY(m_w->SelectChannel(channel));
        QCOMPARE(child("btnSaveTab")->isEnabled(), save);
        QCOMPARE(child("btnAddRow")->isEnabled(), save);
        QCOMPARE(child("btnAuditor")->isEnabled(), audit);
        QCOMPARE(child("btnSaveID")->isEnabled(), devices);
        // An editable grid has edit triggers and no tooltip. A read-only grid has no edit triggers
        // and carries a tooltip.
        QCOMPARE(child<QTableView>("sgTab")->editTriggers() != QAbstractItemView::NoEditTriggers,
                 editable);
        QCOMPARE(child("sgTab")->toolTip().isEmpty(), editable);
    }

    void auditorApprovesWithTheButton() {
        logInAs(kRoleAuditor, NoEditRights());
        open(named({"r1"}), true);
        // A zero-delay timer fires inside the modal loop that btnAuditor starts, and clicks that
        // dialog's OK from there.
        QTimer::singleShot(0, [] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            dialog->findChild<QPushButton*>("btnOK")->click();
        });
        click("btnAuditor");
        // The approval shows the logged-in user in the auditor field and writes the same name into
        // the schedule file.
        QVERIFY(child<QLineEdit>("edAuditor")->text().startsWith("某人 "));
        QCOMPARE(ReadIniString(path("Data/节目表.W01"), "编辑", "审核人员"),
                 QStringLiteral("某人"));
    }

    // A viewer looks at the real schedule: the view opens on a copy and nothing is written.
    void realScheduleViewWritesNothing() {
        logInAs(kRoleOperator, NoEditRights());
        open(named({"r1", "r2"}), true);
        // The file's bytes and its auditor are compared after the view closes. Opening the
        // real-schedule view must not write or re-approve the file.
        const QByteArray before = readBytes(path("Data/节目表.W01"));
        click("btnShowRealJMB");
        QWidget* view = m_w->findChild<QWidget*>("RealScheduleView");
        QVERIFY(view);
        QVERIFY(view->isVisible());
        view->close();
        QCOMPARE(readBytes(path("Data/节目表.W01")), before);
        QCOMPARE(ReadIniString(path("Data/节目表.W01"), "编辑", "审核人员"),
                 QStringLiteral("王五"));
    }

    void missingAdEditorIsAClearMessage() {
        open(named({"r1"}));
        // binDir is the station folder, which holds no Spotwell. Starting the ad editor fails,
        // with a help text and one message naming Spotwell.
        click("btnGGEdit");
        QCOMPARE(child<QLabel>("lbHelp")->text(), QStringLiteral(" 启动广告编辑程序失败"));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].contains("Spotwell"));
    }

    void deviceTableEditsGoToKavroIni() {
        open(named({"r1"}));
        child<QLineEdit>("edFunction")->setText("一号演播室");
        // Puts the cursor at the end of the text so that the keys typed later are appended.
        child<QLineEdit>("edFunction")->end(false);
        m_w->SelectRows({1});
        // With row 1 selected, btnUse sets that device to "禁用". btnSaveID then writes the table to
        // the DeviceID section of Kavro.INI, with serials padded to five characters.
        click("btnUse");
        click("btnSaveID");
        GridTable g(5, 9);
        LoadGridFromIni(path("Kavro.INI"), "DeviceID", g);
        QCOMPARE(g.cell(3, 1), QStringLiteral("禁用"));
        QCOMPARE(g.cell(0, 8), QStringLiteral("    8"));
        auto* place = child<QLineEdit>("edFunction");
        // Of the two typed carets, only the first stays, so the place reads "一号演播室^". The status
        // line shows a message.
        QTest::keyClicks(place, "^^");
        QCOMPARE(m_w->deviceTable().place(1), QStringLiteral("一号演播室^"));
        QCOMPARE(place->text(), QStringLiteral("一号演播室^"));
        QVERIFY(!m_w->statusText().isEmpty());
        click("btnSaveDev");
        // btnSaveDev writes the names of all 9 devices to DevName.TAB and enables loading them
        // back.
        QCOMPARE(LoadDeviceNames(path("Data/DevName.TAB")).size(), 9);
        QVERIFY(child<QPushButton>("btnLoadDevID")->isEnabled());
    }

    void windowPlaceAndColumnWidthsAreKept() {
        open(named({"r1"}));
        child<QTableView>("sgTab")->setColumnWidth(kColRemark, 123);
        m_w->move(30, 40);
        // Closing stores the remark column's width and the window's place and width in
        // Corvane.INI.
        QVERIFY(m_w->close());
        QCOMPARE(ReadIniString(path("Corvane.INI"), "每列宽度", "ColWidth-9"),
                 QStringLiteral("123"));
        QCOMPARE(ReadIniString(path("Corvane.INI"), "START", "WindowsL2"), QStringLiteral("30"));
        QCOMPARE(ReadIniString(path("Corvane.INI"), "START", "WindowsW2"),
                 QString::number(m_w->width()));
        // A second window on the same settings file reads the width and place back in FormCreate,
        // before it is shown.
        EditorServices s;
        s.stationDir = m_st->folder();
        s.settingsPath = path("Corvane.INI");
        s.devices = VirtualStationDevices(9, QString());
        s.prompts.showMessage = [this](const QString& t) { m_messages << t; };
        TFrmEdit again(std::move(s));
        QVERIFY(again.FormCreate());
        QCOMPARE(again.findChild<QTableView*>("sgTab")->columnWidth(kColRemark), 123);
        QCOMPARE(again.pos(), QPoint(30, 40));
    }

    void tooFewDevicesEndsTheStart() {
        Station st;
        EditorServices s;
        s.stationDir = st.folder();
        s.settingsPath = st.path("Corvane.INI");
        // With only one virtual device, FormCreate fails and shows exactly one message.
        s.devices = VirtualStationDevices(1, QString());
        QStringList messages;
        s.prompts.showMessage = [&](const QString& t) { messages << t; };
        TFrmEdit w(std::move(s));
        QVERIFY(!w.FormCreate());
        QCOMPARE(messages, QStringList{"没有检查到播出设备！"});
    }
};

QTEST_MAIN(TestTFrmEdit)
#include "test_tfrmedit.moc"
