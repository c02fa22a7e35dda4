/*
 * Checks the INI reader and writer against byte-exact expectations. Edits through setValue,
 * removeSection, removeKey and replaceSection must leave every other line, comment and line end of
 * a parsed file as it was. Lookups must match section and key names regardless of case and
 * tolerate damaged lines. The free functions must read and write real files. Each *_data table
 * feeds the slot of the same name once per row, and the file-based slots share one temporary
 * folder that lives as long as the test object.
 */
#include "common/fileerror.h"
#include "common/inifile.h"
#include "common/textcodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// A settings file with CRLF line ends, a comment before the first section, a comment between keys,
// a blank line and a section stored as non-ASCII bytes. Each edit row expects this text changed in
// one spot, so any other change fails the byte comparison.
const QByteArray kStation =
    "; Kavro settings\r\n"
    "[LoadSet]\r\n"
    "LoadTime=05:00:00\r\n"
    "; keep the order below\r\n"
    "chkForcePlay=YES\r\n"
    "spFadeIn=3\r\n"
    "\r\n"
    "[\xB1\xA8\xCA\xB1]\r\n"  // [报时]
    "edTodayTime=08:00:00\r\n";

}  // namespace

class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // The edit column picks a branch of the switch in editsKeepEverythingElse. The expected column
    // is the whole file after that edit, mostly kStation with one replace applied, so only the
    // touched line may differ.
    void editsKeepEverythingElse_data() {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("change a key in place")
            << 0 << QByteArray(kStation).replace("chkForcePlay=YES", "chkForcePlay=NO");
        // The new key goes right after spFadeIn=3, the last key of LoadSet. It therefore lands
        // before the blank line that separates the sections, not at the end of the file.
        QTest::newRow("new key after the section's last key")
            << 1 << QByteArray(kStation).replace("spFadeIn=3\r\n", "spFadeIn=3\r\nspFadeOut=5\r\n");
        QTest::newRow("new section at the end") << 2 << kStation + "[New]\r\nk=v\r\n";
        // Removing LoadSet drops its header, its keys, its inner comment and the blank line after
        // it. The comment above the header belongs to no section and stays.
        QTest::newRow("remove a section with its lines")
            << 3
            << QByteArray("; Kavro settings\r\n[\xB1\xA8\xCA\xB1]\r\nedTodayTime=08:00:00\r\n");
        QTest::newRow("remove a key") << 4 << QByteArray(kStation).replace("spFadeIn=3\r\n", "");
        // The header stays where it was and all of its lines are swapped for the new rows. The
        // trailing replace removes the blank line, so the old blank line counts among the
        // section's lines and goes with them.
        QTest::newRow("replace a section where it stands")
            << 5
            << QByteArray(
                   "; Kavro settings\r\n[LoadSet]\r\nRow0=a\r\n\r\n[\xB1\xA8\xCA\xB1]\r\n"
                   "edTodayTime=08:00:00\r\n")
                   .replace("\r\n\r\n[", "\r\n[");
    }
    void editsKeepEverythingElse() {
        QFETCH(int, edit);
        QFETCH(QByteArray, expected);
        IniFile ini = IniFile::parse(kStation);
        // Sections and keys are named here in other letter cases than in the file. Each case
        // therefore also checks that edits find them regardless of case, and case 0 expects the
        // stored spelling chkForcePlay to be kept.
        switch (edit) {
            case 0:
                ini.setValue("loadset", "CHKFORCEPLAY", "NO");
                break;
            case 1:
                ini.setValue("LoadSet", "spFadeOut", "5");
                break;
            case 2:
                ini.setValue("New", "k", "v");
                break;
            case 3:
                ini.removeSection("LOADSET");
                break;
            case 4:
                ini.removeKey("LoadSet", "spfadein");
                break;
            default:
                ini.replaceSection("LoadSet", {{"Row0", "a"}});
        }
        // toBytes must give back the whole file, so a stray change to line ends or comments fails
        // here.
        QCOMPARE(ini.toBytes(), expected);
    }

    // Each row gives raw file bytes and one lookup. The text (none) is the default passed to
    // value, so it marks a key that must not be found.
    void lookups_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("names without regard to case") << kStation << "LOADSET"
                                                      << "loadtime"
                                                      << "05:00:00";
        QTest::newRow("chinese section") << kStation << QStringLiteral("报时") << "EDTODAYTIME"
                                         << "08:00:00";
        // Bare LF line ends are accepted. Blanks around the key and the value are trimmed, while
        // the blank inside the value stays.
        QTest::newRow("lf only and blanks around") << QByteArray("[A]\n  k  =  v w  \n") << "A"
                                                   << "k"
                                                   << "v w";
        // The surrounding quotes are removed and the blanks inside them survive, so quoting keeps
        // outer blanks of a value.
        QTest::newRow("quotes are stripped") << QByteArray("[A]\r\nk=\" v \"\r\n") << "A"
                                             << "k"
                                             << " v ";
        // Section names match regardless of case, so [a] duplicates [A], and only the first of
        // them answers for k.
        QTest::newRow("first duplicate section wins")
            << QByteArray("[A]\r\nk=1\r\n[B]\r\n[a]\r\nk=2\r\nj=3\r\n") << "A"
            << "k"
            << "1";
        // Keys of a later duplicate section are not merged in. j exists only under [a], so the
        // lookup falls back to the default.
        QTest::newRow("later duplicate section is not searched")
            << QByteArray("[A]\r\nk=1\r\n[a]\r\nj=3\r\n") << "A"
            << "j"
            << "(none)";
        QTest::newRow("first duplicate key wins") << QByteArray("[A]\r\nk=1\r\nK=2\r\n") << "A"
                                                  << "k"
                                                  << "1";
        // Lines before the first header belong to no section, so k is not found under A.
        QTest::newRow("keys before any section belong to none")
            << QByteArray("k=1\r\n[A]\r\n") << "A"
            << "k"
            << "(none)";
        QTest::newRow("comment is no key") << QByteArray("[A]\r\n;k=1\r\n") << "A"
                                           << ";k"
                                           << "(none)";
        // The expected v shows that k=v is still found under A. The header missing its closing
        // bracket thus still opens A, and the line without '=', the empty key and the control-byte
        // line are skipped without ending it.
        QTest::newRow("garbage lines are skipped")
            << QByteArray("[A\r\nnonsense\r\n=x\r\n\x01\xFF\r\nk=v\r\n") << "A"
            << "k"
            << "v";
        // Only the first '=' splits the line; everything after it is the value.
        QTest::newRow("value with equals") << QByteArray("[A]\r\nk=a=b\r\n") << "A"
                                           << "k"
                                           << "a=b";
        // 0x5D (']') is the trail byte of the GBK character 0xB05D.
        QTest::newRow("bracket as gbk trail byte")
            << QByteArray("[x\xB0\x5Dy]\r\nk=v\r\n") << fromGbk("x\xB0\x5Dy") << "k"
            << "v";
        // A file without any header has no sections, and the lookup returns the default instead of
        // failing.
        QTest::newRow("no sections at all") << QByteArray("hello\r\n") << "A"
                                            << "k"
                                            << "(none)";
    }
    void lookups() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const IniFile ini = IniFile::parse(file);
        // The default (none) comes back whenever the section or key is missing.
        QCOMPARE(ini.value(section, key, "(none)"), value);
        // Parsing and writing back changes nothing but line ends.
        QCOMPARE(IniFile::parse(ini.toBytes()).toBytes(), ini.toBytes());
    }

    // Values go through the on-disk free functions. Outer blanks, surrounding quotes and empty
    // text are the cases that trimming and quote stripping touch on reading. The 5000-character
    // row covers long values.
    void valuesRoundTripThroughSetValue_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "abc";
        QTest::newRow("chinese") << QStringLiteral("宋体;12;255;0;0;fsBold,;");
        QTest::newRow("surrounding blanks") << "  x  ";
        QTest::newRow("quoted") << "\"x\"";
        QTest::newRow("empty") << "";
        QTest::newRow("long") << QString(5000, QChar(u'长'));
    }
    void valuesRoundTripThroughSetValue() {
        QFETCH(QString, value);
        const QString file = m_dir.filePath("values.ini");
        WriteIniString(file, "S", "k", value);
        // The read names section and key in other letter cases than the write.
        QCOMPARE(ReadIniStringDef(file, "s", "K", "(none)"), value);
    }

    // Written raw, CR LF would start new lines in the file. The expected text shows each line-end
    // character turned into a blank, so the injected header never becomes a section.
    void lineEndsInValueCannotBreakTheFile() {
        IniFile ini;
        ini.setValue("S", "k", "a\r\n[Evil]\r\nx=1");
        QCOMPARE(ini.value("S", "k"), QStringLiteral("a  [Evil]  x=1"));
        QVERIFY(!ini.hasSection("Evil"));
    }

    // Starts from a missing file: reads give empty text or the default, and erasing a section
    // creates no file. After two writes and an erase by a lower-case name, only [B] must be left,
    // checked byte for byte with CRLF ends.
    void freeFunctionsOnFiles() {
        const QString file = m_dir.filePath("Kavro.INI");
        QFile::remove(file);
        QCOMPARE(ReadIniString(file, "A", "k"), QString());
        QCOMPARE(ReadIniStringDef(file, "A", "k", "d"), QStringLiteral("d"));
        QVERIFY(!IniSectionExists(file, "A"));
        EraseIniSection(file, "A");
        QVERIFY(!QFile::exists(file));
        WriteIniString(file, "A", "k", "1");
        WriteIniString(file, "B", "k", "2");
        QVERIFY(IniSectionExists(file, "a"));
        EraseIniSection(file, "a");
        QVERIFY(!IniSectionExists(file, "A"));
        QCOMPARE(ReadIniString(file, "B", "K"), QStringLiteral("2"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[B]\r\nk=2\r\n"));
    }

    // Loading a folder path as a file must throw FileError rather than give an empty file.
    void unreadableFileThrows() {
        QVERIFY_THROWS_EXCEPTION(FileError, IniFile::load(m_dir.path()));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
