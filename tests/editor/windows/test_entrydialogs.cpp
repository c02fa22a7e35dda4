// The entry dialogs on their own: their presets, what a confirm answers and that a cancel answers
// nothing, the serial device table's ports and the web radio list.

#include "common/atomicfile.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "editor/windows/tfrmselcomchl.h"
#include "editor/windows/tfrmseljmtype.h"
#include "editor/windows/tfrmselmixer.h"
#include "serial/serialdevicetable.h"

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// Looks up a control by its object name under the given widget. A name that matches nothing calls
// qFatal, which ends the whole run at once, so a renamed control shows up as a named failure and
// never as a null pointer used later.
template <typename T = QWidget>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// A station whose device table has devices rows, device d's purpose "用途d".
void writeDeviceTable(const QString& dir, int devices) {
    // Both the row count and the loop are capped at kMaxSerialDevices, so asking for more devices
    // than that writes only the capped number of rows. Each written row gets its own purpose text,
    // and the port presets below check it.
    SerialDeviceTable t;
    t.setDeviceCount(std::min(devices, kMaxSerialDevices));
    for (int d = 1; d <= std::min(devices, kMaxSerialDevices); ++d)
        t.setCell(kSwtColPurpose, d, QStringLiteral("用途%1").arg(d));
    t.save(QDir(dir).filePath("devices.SWT"));
    // The dialog finds its device table through ComDevFn in Kavro.INI, so the table and this key
    // must both be written before the dialog is built.
    WriteIniString(QDir(dir).filePath("Kavro.INI"), "START", "ComDevFn", "devices.SWT");
}

}  // namespace

class TestEntryDialogs : public QObject {
    Q_OBJECT
private slots:
    void typeDialogPresetsAndAnswers() {
        // Built for a sequential file with "关闭" as the on/off value. The test shows that this type
        // sits on list row 1 and leaves the on/off box disabled, while row 4 enables it and
        // confirms as kTypeTimedRelay.
        TFrmSelJmType d(kTypeSeqFile, "关闭");
        auto* types = child<QListWidget>(&d, "cbType");
        auto* onOff = child<QComboBox>(&d, "cbONOFF");
        QCOMPARE(types->currentRow(), 1);
        QCOMPARE(onOff->currentText(), QString("关闭"));
        QVERIFY(!onOff->isEnabled());
        QVERIFY(child<QPlainTextEdit>(&d, "mmInfo")->toPlainText().startsWith("顺序文件播出："));
        types->setCurrentRow(4);
        QVERIFY(onOff->isEnabled());
        QTest::mouseClick(child<QPushButton>(&d, "btnOk"), Qt::LeftButton);
        QCOMPARE(d.choice(), (std::optional<QStringList>({kTypeTimedRelay, "关闭"})));

        // A preset value that is not among the box's items selects nothing, so its index is -1.
        // Cancel then gives an empty optional rather than any answer.
        TFrmSelJmType cancelled(kTypeSeqFile, "x");
        QCOMPARE(child<QComboBox>(&cancelled, "cbONOFF")->currentIndex(), -1);
        QTest::mouseClick(child<QPushButton>(&cancelled, "btnCancel"), Qt::LeftButton);
        QVERIFY(!cancelled.choice());
    }

    // Cells that are no port of the table select no port, rather than an item out of range.
    void devicePortPresets_data() {
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("item");
        // The item is a combo index, so port n is index n-1. For example, "3" selects item 2. A
        // cell that is not a port of the table selects -1. With 120 devices the list stops at 99
        // ports, so "99" is item 98 and "150" is none.
        QTest::newRow("port 3") << 5 << "3" << 2;
        QTest::newRow("zero") << 5 << "0" << -1;
        QTest::newRow("letters") << 5 << "abc" << -1;
        QTest::newRow("past the table") << 5 << "6" << -1;
        QTest::newRow("150 of a full table") << 120 << "150" << -1;
        QTest::newRow("99 of a full table") << 120 << "99" << 98;
    }
    void devicePortPresets() {
        QFETCH(int, devices);
        QFETCH(QString, cell);
        QFETCH(int, item);
        QTemporaryDir dir;
        writeDeviceTable(dir.path(), devices);
        TFrmSelComChl d(dir.path(), dir.filePath("Kavro.INI"));
        // The port count follows the table up to 99. A 5-row table gives 5 ports and a 120-row
        // table gives 99.
        QCOMPARE(d.portCount(), std::min(devices, 99));
        d.presetPort(cell, "关闭");
        auto* line = child<QComboBox>(&d, "cbLine");
        QCOMPARE(line->currentIndex(), item);
        QTest::mouseClick(child<QPushButton>(&d, "btnOk"), Qt::LeftButton);
        // OK with no port selected confirms nothing, so there is nothing more to compare.
        if (item < 0) {
            QVERIFY(!d.choice());  // no port selected: nothing to confirm
            return;
        }
        QVERIFY(d.choice());
        // The answer's port is 1-based while the combo is 0-based. The purpose comes from that
        // port's row of the table.
        QCOMPARE(d.choice()->port, item + 1);
        QCOMPARE(d.choice()->action, QString("关闭"));
        QCOMPARE(d.choice()->purpose, QString("用途%1").arg(item + 1));
        // Item labels put a two-digit port before its purpose, so port 1 with purpose "用途1" reads
        // "端口01:用途1".
        QCOMPARE(line->itemText(0), QString("端口01:用途1"));
    }

    void webRadioList() {
        QTemporaryDir dir;
        // The list's entries sit in grid rows 1 to 3. Row 2's address is padded with spaces, and
        // rows 1 and 3 use schemes other than http.
        GridTable list(3, 4);
        list.setRow(1, {"1", "ftp://radio.example/a", "乙台"});
        list.setRow(2, {"2", " http://radio.example/b ", "甲台"});
        list.setRow(3, {"3", "file:///etc/passwd", "丙台"});
        SaveGridToIni(dir.filePath(kWebRadioListFile), "名称表", list);

        // With the flag false, the web radio panel stays hidden.
        TFrmSelMixer hidden(dir.path(), false, QString());
        QVERIFY(child(&hidden, "plRadio")->isHidden());

        TFrmSelMixer d(dir.path(), true, "网络电台,http://x.example/");
        QVERIFY(child<QWidget>(&d, "gbRadio")
                    ->property("title")
                    .toString()
                    .contains("目前选择：http://x.example/"));
        QStringList played;
        // playStation records each address the dialog would play, so the test can see which rows
        // open without any network.
        d.playStation = [&](const QString& url) { played << url; };
        auto* view = child<QAbstractItemView>(&d, "sgRadio");
        for (int row = 0; row < 3; ++row) {
            // View row r shows grid row r+1, so rows 0 to 2 visit the three entries in turn.
            view->setCurrentIndex(view->model()->index(row, 1));
            d.listOperation("btnVisit");
        }
        // Only the http entry is played, and its address is passed with the surrounding spaces
        // trimmed.
        QCOMPARE(played, QStringList{"http://radio.example/b"});  // ftp and file never opened

        d.listOperation("btnSortName");
        // Sorting by name puts the list in GBK order and renumbers the serial column. After the
        // sort row 1 holds 丙台, and row 3's padded serial is "3" even though that row first had
        // "1".
        QCOMPARE(d.list().cell(2, 1), QString("丙台"));  // GBK order: 丙 < 甲 < 乙
        QCOMPARE(d.list().cell(0, 3).trimmed(), QString("3"));
        // View row 1 is grid row 2, which holds 甲台 after the sort. The choice pairs "网络电台," with
        // its trimmed address and "转播" with its name.
        view->setCurrentIndex(view->model()->index(1, 1));
        d.listOperation("btnRadioOk");
        QVERIFY(d.choice());
        QCOMPARE(d.choice()->first, QString("网络电台,http://radio.example/b"));
        QCOMPARE(d.choice()->second, QString("转播甲台"));
    }
};

QTEST_MAIN(TestEntryDialogs)
#include "test_entrydialogs.moc"
