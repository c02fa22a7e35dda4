/*
 * Pins the behaviour of the string helpers for delimited text: one-based field access, field
 * counting, splitting and joining, padding, number and yes/no parsing, hex conversion, and the
 * XOR-over-GBK hex form. Most tests are data-driven, so each *_data column must match a QFETCH in
 * its test method by name and type. The rows spell out the edge cases callers rely on.
 * Out-of-range indices give empty text, a trailing separator adds no field, and damaged hex still
 * decodes to something instead of failing.
 */
#include "common/texthelpers.h"

#include <QTest>

using namespace kavro;

class TestTextHelpers : public QObject {
    Q_OBJECT
private slots:
    void getField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // Fields are numbered from 1. "a;;c" has three fields and the second is empty, which looks
        // the same as asking for field 4, 0 or -1: all give empty text.
        QTest::newRow("first of a;;c") << "a;;c" << 1 << "a";
        QTest::newRow("empty middle field is kept") << "a;;c" << 2 << "";
        QTest::newRow("last field runs to the end") << "a;;c" << 3 << "c";
        QTest::newRow("beyond the count is empty") << "a;;c" << 4 << "";
        QTest::newRow("n = 0 is empty") << "a;;c" << 0 << "";
        QTest::newRow("negative n is empty") << "a;;c" << -1 << "";
        QTest::newRow("text without separator") << "abc" << 1 << "abc";
    }
    void getField() {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(GetField(text, ";", n), expected);
    }

    // Empty text still counts as one field, unlike SplitText, which returns none for it. For
    // "a^^^b" the separator matches at the first two carets, the search resumes at the third,
    // which has no partner, and the count is 2.
    void countFields() {
        QCOMPARE(CountFields("", ";"), 1);
        QCOMPARE(CountFields("a;;c", ";"), 3);
        // Two-character separators count without overlap, as the row separator "^^" does.
        QCOMPARE(CountFields("a^^^b", "^^"), 2);
    }

    void split_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QStringList>("skipEmpty");
        // SplitText treats the separator as ending each field. So ";" alone yields one empty field
        // and "a;b;" yields two fields, while SplitTextSkipEmpty then drops every empty field.
        QTest::newRow("empty text gives no fields") << "" << QStringList() << QStringList();
        QTest::newRow("trailing separator adds no field")
            << "a;b;" << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("inner empty fields are kept")
            << "a;;b" << QStringList{"a", "", "b"} << QStringList{"a", "b"};
        QTest::newRow("leading empty field is kept")
            << ";a" << QStringList{"", "a"} << QStringList{"a"};
        QTest::newRow("separator alone") << ";" << QStringList{""} << QStringList();
    }
    void split() {
        QFETCH(QString, text);
        QFETCH(QStringList, all);
        QFETCH(QStringList, skipEmpty);
        QCOMPARE(SplitText(text, ";"), all);
        QCOMPARE(SplitTextSkipEmpty(text, ";"), skipEmpty);
    }

    // JoinTexts writes the separator after every item, the last included, which is the form
    // SplitText reads back without an extra empty field. Empty inner items therefore survive the
    // round trip.
    void joinTextsEndsEveryItemWithTheSeparator() {
        QCOMPARE(JoinTexts(";", {"a", "b"}), QString("a;b;"));
        QCOMPARE(SplitText(JoinTexts(";", {"a", "", "b"}), ";"), QStringList({"a", "", "b"}));
    }

    void padding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        // Width counts QChar units, so each Chinese character counts as one. Text wider than the
        // width is returned whole and never cut, and a negative width gives empty text rather than
        // the text.
        QTest::newRow("short text is padded") << "1" << 4 << "0001"
                                              << "1000";
        QTest::newRow("wider text is kept whole") << "123456789" << 8 << "123456789"
                                                  << "123456789";
        QTest::newRow("negative width gives empty") << "12" << -1 << ""
                                                    << "";
        QTest::newRow("chinese counts characters") << "频道" << 3 << "0频道"
                                                   << "频道0";
    }
    void padding() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QCOMPARE(PadLeft(text, u'0', width), left);
        QCOMPARE(PadRight(text, u'0', width), right);
    }

    // LeftChars clamps the count, giving empty text for a negative count and the whole text when
    // the count is too long. ReplaceFirst with an empty pattern leaves the text unchanged instead
    // of inserting at the start.
    void leftAndReplaceFirst() {
        QCOMPARE(LeftChars("abc", -1), QString());
        QCOMPARE(LeftChars("abc", 5), QString("abc"));
        QCOMPARE(ReplaceFirst("a-b-c", "-", "+"), QString("a+b-c"));
        QCOMPARE(ReplaceFirst("abc", "", "x"), QString("abc"));
    }

    void zeroPadMonthDay_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Each side of the "-" is trimmed and then padded to two digits, so " 1- 2" becomes
        // "01-02".
        QTest::newRow("blanks are trimmed before padding") << " 1- 2"
                                                           << "01-02";
        QTest::newRow("5-3") << "5-3"
                             << "05-03";
        QTest::newRow("already padded") << "12-31"
                                        << "12-31";
    }
    void zeroPadMonthDay() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ZeroPadMonthDay(text), expected);
    }

    void strToFloatDef_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("decimal fraction") << "12.5" << 12.5;
        QTest::newRow("blanks around") << " 3 " << 3.0;
        // Empty text returns 0, not the supplied default. Text that does not parse wholly as a
        // finite number, such as "12a" or "inf", returns the default -1.
        QTest::newRow("empty text is 0, not the default") << "" << 0.0;
        QTest::newRow("not a number gives the default") << "12a" << -1.0;
        QTest::newRow("infinity is not a number") << "inf" << -1.0;
    }
    void strToFloatDef() {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(StrToFloatDef(text, -1.0), expected);
    }

    void isYes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        // Only "yes" and "true" in any case count as yes, so "1" and "Y" do not. The test also
        // checks that IsYes reads the output of YesNo back as the same value.
        QTest::newRow("yes lower case") << "yes" << true;
        QTest::newRow("True mixed case") << "True" << true;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("1 is not yes") << "1" << false;
        QTest::newRow("Y is not yes") << "Y" << false;
        QTest::newRow("empty is no") << "" << false;
    }
    void isYes() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(IsYes(text), expected);
        QCOMPARE(IsYes(YesNo(expected)), expected);
    }

    void hexBytes() {
        // The explicit length 4 keeps the leading zero byte, which the char-pointer constructor
        // alone would take as the end of the string.
        const QByteArray bytes("\x00\x7F\xA0\xFF", 4);
        QCOMPARE(BytesToHex(bytes), QString("007FA0FF"));
        bool ok = false;
        QCOMPARE(HexToBytes("007fa0FF", &ok), bytes);
        QVERIFY(ok);
        // "0G4" holds one pair, "0G", that is not hex, plus a lone "4". The result still has one
        // zero byte while ok is false, so callers must check ok rather than the size.
        QCOMPARE(HexToBytes("0G4", &ok), QByteArray(1, '\0'));  // odd tail dropped
        QVERIFY(!ok);
    }

    // The stored form must be what the stations' user tables already hold: GBK bytes XOR key.
    void xorHexEncodesGbkBytes() {
        // Worked: the GBK bytes CB CE CC E5 each XOR 0x5A give 91 94 96 BF, and "12" is 31 32,
        // giving 6B 68.
        QCOMPARE(XorHexEncode("宋体", 0x5A), QString("919496BF"));  // CB CE CC E5 ^ 5A
        QCOMPARE(XorHexEncode("12", 0x5A), QString("6B68"));
    }

    void xorHexRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("digits password") << "12345678";
        QTest::newRow("chinese role text") << "系统管理人员";
        QTest::newRow("mixed") << "节目编辑人员a1";
        QTest::newRow("empty") << "";
    }
    void xorHexRoundTrip() {
        QFETCH(QString, text);
        // Key 0x00 leaves the plain GBK bytes as hex and 0xFF flips every bit, so the three keys
        // cover no change, a mixed pattern and full inversion.
        for (int key : {0x00, 0x5A, 0xFF}) {
            const QString hex = XorHexEncode(text, static_cast<quint8>(key));
            QCOMPARE(XorHexDecode(hex, static_cast<quint8>(key)), text);
        }
    }

    // With key 0x41, the bad pair gives byte 0, and 0 XOR 0x41 is 0x41, the letter A.
    void xorHexDecodeOfDamagedText() {
        // A pair that is not hex counts as 0, so it decodes to the key byte itself.
        QCOMPARE(XorHexDecode("ZZ", 0x41), QString("A"));
        // A trailing odd character is ignored.
        QCOMPARE(XorHexDecode(XorHexEncode("ab", 7) + "F", 7), QString("ab"));
    }
};

QTEST_GUILESS_MAIN(TestTextHelpers)
#include "test_texthelpers.moc"
