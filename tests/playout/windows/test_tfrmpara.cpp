// The settings window "系统参数设置" on an offscreen display: each control writes its key of
// Kavro.INI at once, a failed write puts the control back and says so, the power-off table
// editor marks rows that can never fire, the autostart entry, the operation records and the
// colour schemes. Also two programs writing the settings file at once.

#include "common/atomicfile.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/textcodec.h"
#include "playout/autostart.h"
#include "playout/historystation.h"
#include "playout/poweroff.h"
#include "playout/settingsfiles.h"
#include "playout/windows/tfrmpara.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <unistd.h>

using namespace kavro;

namespace {

// Gives each test a fresh station: a temporary folder unless one is passed in, and the settings
// file Kavro.INI inside it; dir is built from tmp, which is why tmp is declared first.
struct ParaStation {
    explicit ParaStation(const QString& stationDir = QString())
        : dir(stationDir.isEmpty() ? tmp.path() : stationDir),
          settings(QDir(dir).filePath(QStringLiteral("Kavro.INI"))) {
        LoadShutdownTimeTable(table, QString());
    }

    // Builds the window on services that all point back at this fixture: switching the run mode
    // sets runTable, log lines are collected, and the time of day is fixed at 3600 seconds,
    // 01:00:00.
    std::unique_ptr<TFrmPara> open() {
        FrmParaServices s;
        s.settings = &settings;
        s.stationDir = dir;
        s.program = QStringLiteral("/opt/kavro/Kavro");
        s.autostartPath = autostartDir.filePath(QStringLiteral("autostart/kavro.desktop"));
        s.shutdownTable = &table;
        s.setRunTimeTable = [this](bool on) { runTable = on; };
        s.log = [this](const QString& line) { log << line; };
        s.secondsOfDay = [] { return 3600; };
        return std::make_unique<TFrmPara>(s, nullptr);
    }
    QString ini() const { return settings.path(); }

    QTemporaryDir tmp;
    QTemporaryDir autostartDir;
    QString dir;
    KavroSettings settings;
    GridTable table;
    // Starts true so the editor test can see the window switch it off.
    bool runTable = true;
    // Collects each line the window logs, so a failed save can be checked for its message.
    QStringList log;
};

// Changes a control the way the operator would: a check box is clicked, a number or time set.
void change(QWidget* w, const QString& value) {
    // For a check box the value is ignored: one click toggles it, so each data row's value is the
    // state after one click from the default.
    if (auto* box = qobject_cast<QCheckBox*>(w))
        box->click();
    else if (auto* spin = qobject_cast<QSpinBox*>(w))
        spin->setValue(value.toInt());
    else if (auto* slider = qobject_cast<QSlider*>(w))
        slider->setValue(value.toInt());
    else if (auto* time = qobject_cast<QTimeEdit*>(w))
        time->setTime(QTime::fromString(value, QStringLiteral("HH:mm:ss")));
    else
        QFAIL(qPrintable(QStringLiteral("no way to change ") + w->objectName()));
}

// The read-only station folder: a folder without write permission, or, for a user the
// permissions do not stop (root), a folder of sysfs, which nobody may create files in.
QString ReadOnlyFolder(QTemporaryDir& tmp) {
    // Sets the folder to read and search only, then asks the system whether this user can still
    // write there; a user who ignores permissions gets /sys instead.
    const QString d = tmp.filePath(QStringLiteral("只读电台"));
    QDir().mkpath(d);
    QFile::setPermissions(d, QFile::ReadOwner | QFile::ExeOwner);
    if (::access(QFile::encodeName(d).constData(), W_OK) != 0)
        return d;
    return QStringLiteral("/sys");
}

// Writes `count` keys "<prefix>NNN" to [Race] of the file, one write each (the child process of
// the two-writers test).
int WriteKeys(const QString& ini, const QString& prefix, int count) {
    // Each key is its own writeString call, so every key is a separate read-change-write of the
    // file, which gives the other process many chances to interleave.
    KavroSettings s(ini);
    for (int i = 0; i < count; ++i)
        s.writeString(QStringLiteral("Race"), prefix + QString::number(i), QString::number(i));
    return 0;
}

}  // namespace

class TestTFrmPara : public QObject {
    Q_OBJECT
private slots:
    // Each row names a control, the section and key it must write, and the file's value after one
    // change; most keys match the control's name, but spInterval writes Interval, tbTransDegree
    // writes TransDegree and tpAutoClose goes to [LoadSet].
    void controlWritesItsKeyAtOnce_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        auto row = [](const char* control, const char* section, const char* key,
                      const char* value) {
            QTest::newRow(control) << control << section << key << value;
        };
        row("ShowWave", "SHUTDOWN", "ShowWave", "NO");
        row("ShowVol", "SHUTDOWN", "ShowVol", "NO");
        row("AutoLoadJM", "SHUTDOWN", "AutoLoadJM", "NO");
        row("ForcePlay", "SHUTDOWN", "ForcePlay", "NO");
        row("CanChgChlState", "SHUTDOWN", "CanChgChlState", "NO");
        row("CanAddPlay", "SHUTDOWN", "CanAddPlay", "NO");
        row("StrictTime", "SHUTDOWN", "StrictTime", "NO");
        row("NoStop", "SHUTDOWN", "NoStop", "NO");
        row("chkSameTime", "SHUTDOWN", "chkSameTime", "NO");
        row("chkRcdOper", "SHUTDOWN", "chkRcdOper", "NO");
        row("chkRcdToFile", "SHUTDOWN", "chkRcdToFile", "YES");
        row("chkShowNetStattion", "SHUTDOWN", "chkShowNetStattion", "YES");
        row("chkNeedPassWord", "SHUTDOWN", "chkNeedPassWord", "YES");
        row("chkShowMainWin", "START", "chkShowMainWin", "NO");
        row("chkShowOperInfo", "START", "chkShowOperInfo", "NO");
        row("chkOperJMB", "START", "chkOperJMB", "YES");
        row("chkSetMicMute", "START", "chkSetMicMute", "NO");
        row("chkPlayNoAuditor", "START", "chkPlayNoAuditor", "NO");
        row("chkAllowChangePB", "START", "chkAllowChangePB", "NO");
        row("chkForceStopCB", "START", "chkForceStopCB", "NO");
        row("chkLastPosPlay", "START", "chkLastPosPlay", "NO");
        row("chkDDSB", "START", "chkDDSB", "NO");
        row("chkManu", "START", "chkManu", "NO");
        row("chkShowMP3Pic", "START", "chkShowMP3Pic", "NO");
        row("chkEanbleFTP", "START", "chkEanbleFTP", "YES");
        row("chkAutoDownToday", "START", "chkAutoDownToday", "YES");
        row("edTodayTime", "START", "edTodayTime", "08:30:00");
        row("chkAutoDownTomorrow", "START", "chkAutoDownTomorrow", "YES");
        row("edTomorrowTime1", "START", "edTomorrowTime1", "17:00:05");
        row("edTomorrowTime2", "START", "edTomorrowTime2", "23:59:59");
        row("chkOverExit", "START", "chkOverExit", "YES");
        row("chkRestartDownloader", "START", "chkRestartDownloader", "YES");
        row("spDelay", "SHUTDOWN", "spDelay", "45");
        row("spFadeIn", "SHUTDOWN", "spFadeIn", "4");
        row("spFadeOut", "SHUTDOWN", "spFadeOut", "0");
        row("spInResume", "SHUTDOWN", "spInResume", "1500");
        row("chkUseFree", "START", "chkUseFree", "NO");
        row("chkRandomPlay", "START", "chkRandomPlay", "YES");
        row("chkPlayFree", "START", "chkPlayFree", "NO");
        row("tbFreeVol", "START", "tbFreeVol", "-3500");
        row("chkHideDeskIcon", "SHUTDOWN", "chkHideDeskIcon", "YES");
        row("chkHideStart", "SHUTDOWN", "chkHideStart", "YES");
        row("chkHideTrayIcon", "SHUTDOWN", "chkHideTrayIcon", "YES");
        row("chkHideTraybar", "SHUTDOWN", "chkHideTraybar", "YES");
        row("chkHideIcon", "SHUTDOWN", "chkHideIcon", "YES");
        row("chkSrvShutDown", "SHUTDOWN", "chkSrvShutDown", "YES");
        row("ShutDown", "SHUTDOWN", "ShutDown", "YES");
        row("AutoShutDown", "SHUTDOWN", "AutoShutDown", "YES");
        row("chkShutAfterATime", "SHUTDOWN", "chkShutAfterATime", "YES");
        row("spInterval", "SHUTDOWN", "Interval", "90");
        row("btnAutoClose", "SHUTDOWN", "btnAutoClose", "YES");
        row("tpAutoClose", "LoadSet", "tpAutoClose", "03:15:30");
        row("chkTransparent", "START", "chkTransparent", "YES");
        row("tbTransDegree", "START", "TransDegree", "200");
    }

    // Every row gets a new station, so it starts from defaults and the single change is the only
    // write.
    void controlWritesItsKeyAtOnce() {
        QFETCH(QString, control);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        ParaStation st;
        auto w = st.open();
        auto* c = w->findChild<QWidget*>(control);
        QVERIFY2(c, qPrintable(control));
        QVERIFY(!c->accessibleName().isEmpty());
        change(c, value);
        // The value is read straight from the file, not from the window, so a value that was only
        // cached fails here.
        QCOMPARE(ReadIniString(st.ini(), section, key), value);
        QVERIFY(w->lbWriteError->text().isEmpty());
        // A window opened afterwards shows what was written.
        KavroSettings again(st.ini());
        QCOMPARE(again.readString(section, key), value);
    }

    // Checks how existing file contents are read: section and key names match whatever their case,
    // "True" and "yes" count as checked, and "1" does not.
    void readingRules() {
        ParaStation st;
        QFile f(st.ini());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is written with CRLF line endings.
        f.write(
            "[shutdown]\r\nchkHideTrayBar=True\r\nSHOWVOL=1\r\nspFadeIn=9\r\n"
            "[Start]\r\nTransDegree=300\r\nchkRandomPlay=yes\r\n");
        f.close();
        auto w = st.open();
        QVERIFY(w->findChild<QCheckBox*>("chkHideTraybar")->isChecked());
        QVERIFY(!w->findChild<QCheckBox*>("ShowVol")->isChecked());
        QVERIFY(w->findChild<QCheckBox*>("chkRandomPlay")->isChecked());
        // 9 lies outside the spin box's range and is clamped to its top, 5.
        QCOMPARE(w->findChild<QSpinBox*>("spFadeIn")->value(), 5);  // its range ends at 5
        // 300 is read as one byte (44), and below 128 becomes 128.
        QCOMPARE(w->tbTransDegree->value(), 128);
        // With no scheme named in the file, the default scheme file name is used.
        QCOMPARE(st.settings.get(keys::ColorConfigFn), QStringLiteral("黑色配置.CCF"));
    }

    // A slot that let the write's error escape would end the program; the control must show
    // what the file still holds, and the operator must see why.
    void failedWriteRevertsTheControlAndIsShown() {
        // The folder lies inside tmp, which removes it when the test ends.
        QTemporaryDir tmp;
        ParaStation st(ReadOnlyFolder(tmp));
        auto w = st.open();
        QSignalSpy failed(w.get(), &TFrmPara::writeFailed);
        auto* wave = w->findChild<QCheckBox*>("ShowWave");
        // ShowWave starts checked, and after the failed write it must still be checked, matching
        // the file.
        QVERIFY(wave->isChecked());
        wave->click();
        QVERIFY(wave->isChecked());
        QCOMPARE(failed.size(), 1);
        QVERIFY(w->lbWriteError->text().startsWith(QStringLiteral("参数保存失败:")));
        QVERIFY(st.log.last().startsWith(QStringLiteral("参数保存失败:")));
        // The in-memory setting must still hold the old true value, so the settings object does
        // not keep a value the file lacks.
        QVERIFY(st.settings.get(keys::ShowWave));

        auto* delay = w->findChild<QSpinBox*>("spDelay");
        // Both controls fall back to what the file still yields, 20 and 02:00, and the spy now
        // counts three failures, one for each control changed.
        delay->setValue(77);
        QCOMPARE(delay->value(), 20);
        auto* end = w->findChild<QTimeEdit*>("tpAutoClose");
        end->setTime(QTime(4, 0));
        QCOMPARE(end->time(), QTime(2, 0));
        QCOMPARE(failed.size(), 3);
        // No Kavro.INI is ever created in the folder.
        QVERIFY(!QFile::exists(QDir(st.dir).filePath("Kavro.INI")));
        // Restores the write permission so QTemporaryDir can delete the folder; /sys is left
        // untouched.
        if (st.dir != QStringLiteral("/sys"))
            QFile::setPermissions(st.dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Both writers hold the file's lock across their read-change-write, so neither loses the
    // other's keys.
    void twoProcessesWritingAtOnceLoseNothing() {
        // Starts this same test program twice with --write-keys, so main hands each child to
        // WriteKeys, one writing A0 to A149 and the other B0 to B149 into the same file.
        QTemporaryDir dir;
        const QString ini = dir.filePath("Kavro.INI");
        constexpr int kKeys = 150;
        QProcess a, b;
        for (auto [p, prefix] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
            // Forwarded channels let the children's output appear in this test's output.
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--write-keys", ini, prefix, QString::number(kKeys)});
        }
        QVERIFY(a.waitForFinished(60000));
        QVERIFY(b.waitForFinished(60000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        const IniFile file = IniFile::load(ini);
        // 300 keys means no write replaced the file with a copy that lacked the other process's
        // keys; the last A key and the first B key are checked as well.
        QCOMPARE(file.keys("Race").size(), 2 * kKeys);
        QCOMPARE(file.value("Race", "A149"), QStringLiteral("149"));
        QCOMPARE(file.value("Race", "B0"), QStringLiteral("0"));
    }

    // Each row holds a character that has to be quoted or escaped in a desktop entry's Exec value.
    void execRoundTrip_data() {
        QTest::addColumn<QString>("arg");
        QTest::newRow("blank and Chinese") << QStringLiteral("/tmp/电台 A");
        QTest::newRow("double quote") << QStringLiteral("/srv/say \"hi\"");
        QTest::newRow("dollar and backquote") << QStringLiteral("/srv/$HOME/`x`");
        QTest::newRow("backslash") << QStringLiteral("/srv/a\\b");
        QTest::newRow("percent") << QStringLiteral("/srv/100%");
        QTest::newRow("single quote") << QStringLiteral("/srv/it's");
        QTest::newRow("plain") << QStringLiteral("/srv/station");
    }

    void execRoundTrip() {
        QFETCH(QString, arg);
        const QStringList args{QStringLiteral("/opt/kavro/Kavro"), QStringLiteral("--home"), arg};
        QStringList back;
        // Joining the arguments into an Exec value and splitting it again must give back exactly
        // the same list.
        QVERIFY(SplitDesktopExec(DesktopExecValue(args), &back));
        QCOMPARE(back, args);
    }

    // Skipped when the validator is not installed.
    void autostartEntryIsValidAndMatchesItsStation() {
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QTemporaryDir config;
        const QString station = QStringLiteral("/tmp/电台 A");
        const QString entry = config.filePath(QStringLiteral("autostart/kavro.desktop"));
        Autostart a(QStringLiteral("/opt/kavro/Kavro"), station, entry);
        QVERIFY(!a.isEnabled());
        a.enable();
        QVERIFY(a.isEnabled());
        QProcess v;
        // Merged channels make warnings count as output, so any text at all fails the check, not
        // only a non-zero exit.
        v.setProcessChannelMode(QProcess::MergedChannels);
        v.start(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY(v.waitForFinished(30000));
        const QByteArray out = v.readAll();
        QVERIFY2(v.exitCode() == 0 && out.trimmed().isEmpty(), out.constData());

        const QString text = QString::fromUtf8(readWholeFile(entry));
        // Takes the text after "\nExec=" up to the next newline; this relies on Exec not being the
        // file's first line.
        const QString exec = text.section(QStringLiteral("\nExec="), 1).section('\n', 0, 0);
        QStringList args;
        QVERIFY(SplitDesktopExec(exec, &args));
        QCOMPARE(args, QStringList({"/opt/kavro/Kavro", "--home", station}));

        // Another station's entry is not this one's.
        Autostart other(QStringLiteral("/opt/kavro/Kavro"), QStringLiteral("/tmp/电台 B"), entry);
        QVERIFY(!other.isEnabled());
        a.disable();
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!a.isEnabled());
    }

    // A set XDG_CONFIG_HOME is used as given; an empty one falls back to ~/.config, as the XDG
    // base directory rules say.
    void autostartDefaultsToTheXdgConfigFolder() {
        QTemporaryDir config;
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QCOMPARE(DefaultAutostartPath(), config.filePath("autostart/kavro.desktop"));
        qputenv("XDG_CONFIG_HOME", "");
        QCOMPARE(DefaultAutostartPath(), QDir::homePath() + "/.config/autostart/kavro.desktop");
        qputenv("XDG_CONFIG_HOME", old);
    }

    // The box writes the entry when checked and deletes it when unchecked, at the path given in
    // the services.
    void autostartBoxWritesAndRemovesTheEntry() {
        ParaStation st;
        auto w = st.open();
        const QString entry = st.autostartDir.filePath("autostart/kavro.desktop");
        QVERIFY(!w->chkAutoRun->isChecked());
        w->chkAutoRun->click();
        QVERIFY(QFile::exists(entry));
        QVERIFY(w->chkAutoRun->isChecked());
        w->chkAutoRun->click();
        QVERIFY(!QFile::exists(entry));
    }

    // A row whose end is not after its start can never switch the computer off: the editor says
    // so instead of keeping it silently.
    void shutdownTableMarksRowsThatNeverFire() {
        // Starts in run mode; clicking edit must tell the services to stop running the table.
        ParaStation st;
        auto w = st.open();
        QVERIFY(w->rbRunShutTab->isChecked());
        w->rbEditShutTab->click();
        QVERIFY(!st.runTable);
        // Row 001 ends before it starts, so the state label must name it at once and its start
        // cell must get an explanatory tooltip.
        w->sgShutTime->item(0, 1)->setText("23:30:00");
        w->sgShutTime->item(0, 2)->setText("23:00:00");
        // The short form "8:5" is accepted and only tidied to 08:05:00 when the table is run.
        w->sgShutTime->item(1, 1)->setText("8:5");
        w->sgShutTime->item(1, 2)->setText("08:30:00");
        w->sgShutTime->item(2, 1)->setText("12:00:00");  // one time only: cleared on run
        QVERIFY(w->lbShutTabState->text().contains("001"));
        QVERIFY(!w->lbShutTabState->text().contains("002"));
        QVERIFY(!w->sgShutTime->item(0, 1)->toolTip().isEmpty());

        // Running the table sorts it, tidies it, and hands it back through the services.
        w->rbRunShutTab->click();
        QVERIFY(st.runTable);
        // Sorted by start, tidied, and the inverted row still shown as invalid.
        QCOMPARE(st.table.cell(1, 1), QStringLiteral("08:05:00"));
        QCOMPARE(st.table.cell(1, 2), QStringLiteral("23:30:00"));
        QCOMPARE(st.table.cell(1, 3), QString());
        QVERIFY(w->lbShutTabState->text().contains("002"));
        GridTable saved;
        // The saved SHUTTIME.TAB holds the same order, with 08:30:00 as row 1's end and
        // three-digit row numbers in column 0, such as "048" for row 48.
        LoadShutdownTimeTable(saved, QDir(st.dir).filePath("SHUTTIME.TAB"));
        QCOMPARE(saved.cell(2, 1), QStringLiteral("08:30:00"));
        QCOMPARE(saved.cell(0, 48), QStringLiteral("048"));
    }

    // The table edited in the window is the one the housekeeping runs: the power-off command (a
    // script that notes its run) fires in the row's time.
    void editedTableSwitchesTheComputerOff() {
        // The power-off command is a shell script that appends "ran" to a marker file, so the test
        // can count how many times it ran.
        test::EngineStation s;
        const QString marker = s.st.file("poweroff-ran.txt");
        QFile script(s.st.file("poweroff.sh"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho ran >> \"$1\"\n");
        script.close();
        s.st.set("SHUTDOWN", "PowerOffCommand", "/bin/sh " + script.fileName() + " " + marker);
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(12, 0))));
        PlayoutEngine& e = *s.engine;
        FrmParaServices sv;
        sv.settings = &e.settings();
        sv.stationDir = s.st.path();
        sv.program = "/opt/kavro/Kavro";
        QTemporaryDir config;
        sv.autostartPath = config.filePath("kavro.desktop");
        // The window edits the same table object the engine's housekeeping runs, not a copy.
        sv.shutdownTable = &e.housekeeping().timeTable();
        sv.setRunTimeTable = [&e](bool on) { e.housekeeping().setRunTimeTable(on); };
        TFrmPara w(sv);
        // Clicking switches automatic power-off on.
        w.findChild<QCheckBox*>("AutoShutDown")->click();
        w.rbEditShutTab->click();
        w.sgShutTime->item(0, 1)->setText("12:05:00");
        w.sgShutTime->item(0, 2)->setText("12:06:00");
        w.rbRunShutTab->click();
        // Starting at 12:00:00, 299 seconds reaches 12:04:59, one second before the row starts, so
        // nothing has run yet.
        s.advanceSeconds(299);
        QVERIFY(!QFile::exists(marker));
        s.advanceSeconds(1);
        // At 12:05:00 the command runs exactly once and the engine stops.
        QCOMPARE(test::ReadGbk(marker).count("ran"), 1);
        QVERIFY(!e.isRunning());
    }

    void operationRecordsAreListedShownAndDeleted() {
        ParaStation st;
        QDir(st.dir).mkpath("操作记录");
        const QString day = QDir(st.dir).filePath("操作记录/2026-05-06.TXT");
        writeFileAtomically(day, toGbk("12:00:00.000:正常启动\r\n"));
        // The lower-case .txt is listed too, while notes.log is not, which gives the count of two;
        // the day's record is GBK text with CRLF endings.
        writeFileAtomically(QDir(st.dir).filePath("操作记录/2026-05-05.txt"), "x");
        writeFileAtomically(QDir(st.dir).filePath("操作记录/notes.log"), "x");
        auto w = st.open();
        QCOMPARE(w->cbLogFiles->count(), 2);
        w->cbLogFiles->setCurrentText("2026-05-06.TXT");
        QVERIFY(w->mmOperLog->toPlainText().contains(QStringLiteral("正常启动")));
        // Deleting removes the file, drops it from the list and clears the text shown.
        w->btnDelLogClick();
        QVERIFY(!QFile::exists(day));
        QCOMPARE(w->cbLogFiles->count(), 1);
        QVERIFY(w->mmOperLog->toPlainText().isEmpty());
    }

    void colourSchemesAreSavedAndLoaded() {
        ParaStation st;
        auto w = st.open();
        w->setSchemeColor("plHead", QColor(10, 20, 30));
        // Saving writes the scheme file, names it in [SHUTDOWN] ColorConfigFn and selects it in
        // the list.
        QVERIFY(w->btnSaveSchemeClick());  // under the edit's initial text "蓝色情调"
        const QString blue = QDir(st.dir).filePath("蓝色情调.CCF");
        QVERIFY(QFile::exists(blue));
        QCOMPARE(st.settings.get(keys::ColorConfigFn), QStringLiteral("蓝色情调.CCF"));
        QCOMPARE(ReadIniString(st.ini(), "SHUTDOWN", "ColorConfigFn"),
                 QStringLiteral("蓝色情调.CCF"));
        QCOMPARE(w->cbScheme->currentText(), QStringLiteral("蓝色情调.CCF"));
        // Colours are stored as one key per component, so plHead's blue is plHeadB = 30.
        QCOMPARE(ReadIniString(blue, "STARTSET", "plHeadB"), QStringLiteral("30"));

        // A swatch click stores its colour in the current scheme at once.
        w->setSchemeColor("plRow", QColor(1, 2, 3));
        QCOMPARE(ReadIniString(blue, "STARTSET", "plRowG"), QStringLiteral("2"));

        // A scheme lacking a component keeps the current one.
        const QString red = QDir(st.dir).filePath("红色.CCF");
        // The red scheme sets only plHead's red part and the title font, so the loaded colour
        // keeps green 20 and blue 30 from the current scheme, giving 200,20,30.
        WriteIniString(red, "STARTSET", "plHeadR", "200");
        // The font entry holds the point size 20, the colour 0,0,255 and the bold and italic
        // styles, as the checks below read them.
        WriteIniString(red, "STARTSET", "plTitleFont", "宋体;20;0;0;255;fsBold,fsItalic;");
        w->selectScheme("红色.CCF");
        QCOMPARE(w->colorScheme().colors.value("plHead"), QColor(200, 20, 30));
        QCOMPARE(w->colorScheme().font.pointSize(), 20);
        QVERIFY(w->colorScheme().font.bold() && w->colorScheme().font.italic());
        QCOMPARE(w->colorScheme().fontColor, QColor(0, 0, 255));
        QCOMPARE(st.settings.get(keys::ColorConfigFn), QStringLiteral("红色.CCF"));
    }

    void opacityFollowsTheTranslucentBox() {
        ParaStation st;
        auto w = st.open();
        QSignalSpy changed(w.get(), &TFrmPara::opacityChanged);
        QCOMPARE(w->opacity(), 1.0);
        // The degree alone changes nothing; opacity is 204/255, that is 0.8, only while the box is
        // checked.
        w->tbTransDegree->setValue(204);
        QCOMPARE(w->opacity(), 1.0);  // not translucent yet
        w->chkTransparent->click();
        QCOMPARE(w->opacity(), 204 / 255.0);
        QCOMPARE(changed.last().at(0).toDouble(), 204 / 255.0);
    }

    void fillerListIsSavedNumbered() {
        ParaStation st;
        auto w = st.open();
        // The second argument is the insert position: a and b go in at 0, then c at 1, giving a,
        // c, b.
        w->addFillerFiles({"a.mp3", "b.mp3"}, 0);
        w->addFillerFiles({"c.wav"}, 1);
        w->btnSaveSongClick();
        QCOMPARE(LoadFillerList(QDir(st.dir).filePath("空闲音乐.dat")),
                 QStringList({"a.mp3", "c.wav", "b.mp3"}));
        // The number column is right-aligned to three characters, so the third row shows "  3".
        QCOMPARE(w->sgSong->item(2, 0)->text(), QStringLiteral("  3"));
    }
};

int main(int argc, char** argv) {
    // The child mode is checked before QApplication is created, so the writer processes make no
    // GUI application and exit with WriteKeys' result.
    if (argc == 5 && qstrcmp(argv[1], "--write-keys") == 0)
        return WriteKeys(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         atoi(argv[4]));
    QApplication app(argc, argv);
    TestTFrmPara t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_tfrmpara.moc"
