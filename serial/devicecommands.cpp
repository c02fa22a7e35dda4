/*
 * Turns the texts of device control into values: command cells into bytes, the page's [COMM] texts
 * and a device row's setting text into a PortSetup, and after-play texts into an AfterPlayCommand.
 * The helpers map list texts onto TComPortDataBits, TComPortStopBits and TComPortParity by
 * position, so each list must keep its enum's order. Unknown list texts fall back to index 0,
 * unknown parity letters to mark parity and non-numeric numbers to a default constant; only
 * ParseHexCommand refuses its input.
 */
#include "serial/devicecommands.h"

#include "common/inifile.h"

#include <QStringList>

namespace kavro {

namespace {

const QString kSection = QStringLiteral("COMM");

// Upper-case letters only; ParseHexCommand upper-cases the text before calling, which is how
// lower-case digits are accepted.
int hexValue(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Trims, then reads a decimal: " 57600 " gives 57600, while "fast" or an empty text gives
// fallback.
int numberOr(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

TComPortDataBits dataBitsOf(const QString& text) {
    // The position in the list is the enum value: "7" gives 2, and an unlisted text such as "9"
    // gives 0, the first value.
    const int i = QStringList{"5", "6", "7", "8"}.indexOf(text.trimmed());
    return TComPortDataBits(i < 0 ? 0 : i);
}

TComPortStopBits stopBitsOf(const QString& text) {
    const int i = QStringList{"1", "1.5", "2"}.indexOf(text.trimmed());
    return TComPortStopBits(i < 0 ? 0 : i);
}

const QStringList& parityTexts() {
    static const QStringList texts{QStringLiteral("无校验"), QStringLiteral("奇校验"),
                                   QStringLiteral("偶校验"), QStringLiteral("掩码"),
                                   QStringLiteral("空格")};
    return texts;
}

TComPortParity parityOfListText(const QString& text) {
    const int i = parityTexts().indexOf(text.trimmed());
    return TComPortParity(i < 0 ? 0 : i);
}

// Case-insensitive after toUpper; any other letter, such as "M" or "S", gives mark parity.
TComPortParity parityOfLetter(const QString& field) {
    const QString f = field.trimmed().toUpper();
    if (f == QLatin1String("N"))
        return TComPortParity::ptNONE;
    if (f == QLatin1String("O"))
        return TComPortParity::ptODD;
    if (f == QLatin1String("E"))
        return TComPortParity::ptEVEN;
    return TComPortParity::ptMARK;
}

// d must be one of the four positions produced by dataBitsOf; the array is indexed directly.
const char* dataBitsText(TComPortDataBits d) {
    static const char* texts[] = {"5", "6", "7", "8"};
    return texts[int(d)];
}

const char* stopBitsText(TComPortStopBits s) {
    static const char* texts[] = {"1", "1.5", "2"};
    return texts[int(s)];
}

}  // namespace

std::optional<QByteArray> ParseHexCommand(const QString& cell) {
    const QString text = cell.trimmed().toUpper();
    // The length is checked on the trimmed text before its content, so 513 digits fail even when
    // all are hex.
    if (text.size() > kMaxCommandDigits)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // The whole text is checked before any byte is built, so a bad character anywhere gives
    // nullopt and never a partial command.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (hexValue(text.at(i)) < 0)
            return std::nullopt;
    }
    // Pairs are read while two digits remain: "0A1" gives the single byte 0x0A and drops the lone
    // "1"; an empty text gives an empty array.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        bytes.append(char(hexValue(text.at(i)) * 16 + hexValue(text.at(i + 1))));
    return bytes;
}

CommPageSettings CommPageSettings::load(const IniFile& ini) {
    CommPageSettings s;
    // These three keys get no fallback here, so a missing key yields IniFile's own default; the
    // last four keys keep the struct's defaults.
    s.baud = ini.value(kSection, QStringLiteral("edBound"));
    s.timeOut = ini.value(kSection, QStringLiteral("edTimeOut"));
    s.cmdDelay = ini.value(kSection, QStringLiteral("edCmdDelay"));
    s.port = ini.value(kSection, QStringLiteral("COMM1"), s.port);
    s.byteSize = ini.value(kSection, QStringLiteral("ByteSize"), s.byteSize);
    s.stopBits = ini.value(kSection, QStringLiteral("StopBits"), s.stopBits);
    s.parity = ini.value(kSection, QStringLiteral("Parity"), s.parity);
    return s;
}

void CommPageSettings::save(IniFile& ini) const {
    ini.setValue(kSection, QStringLiteral("edBound"), baud);
    ini.setValue(kSection, QStringLiteral("edTimeOut"), timeOut);
    ini.setValue(kSection, QStringLiteral("edCmdDelay"), cmdDelay);
    ini.setValue(kSection, QStringLiteral("COMM1"), port);
    ini.setValue(kSection, QStringLiteral("ByteSize"), byteSize);
    ini.setValue(kSection, QStringLiteral("StopBits"), stopBits);
    ini.setValue(kSection, QStringLiteral("Parity"), parity);
}

QString ParityListText(TComPortParity p) {
    return parityTexts().value(int(p));
}

QString PortSetup::hint() const {
    // The three-argument arg fills %3, %4 and %5 in one pass: COM1, 9600, 无校验, data bits 8 and
    // stop bits 1 give "初始化=COM1,9600,无校验,8,1".
    return QStringLiteral("初始化=%1,%2,%3,%4,%5")
        .arg(port)
        .arg(line.baudRate)
        .arg(ParityListText(line.parity), QLatin1String(dataBitsText(line.dataBits)),
             QLatin1String(stopBitsText(line.stopBits)));
}

PortSetup PageSetup(const CommPageSettings& page) {
    PortSetup s;
    s.port = page.port.trimmed();
    s.readTimeoutMs = numberOr(page.timeOut, kDefaultReadTimeoutMs);
    s.line.baudRate = numberOr(page.baud, kDefaultBaud);
    s.line.dataBits = dataBitsOf(page.byteSize);
    s.line.stopBits = stopBitsOf(page.stopBits);
    s.line.parity = parityOfListText(page.parity);
    return s;
}

PortSetup ParsePortSetting(const QString& text, const CommPageSettings& page) {
    PortSetup s = PageSetup(page);
    if (text.trimmed().isEmpty())
        return s;
    // Example: with the page's port COM3, the text "19200,,7" sets baud 19200 and data bits 7 and
    // keeps the page's parity, stop bits and port.
    const QStringList f = text.split(QLatin1Char(','));
    // An empty field ("9600,,8") is a missing one: it keeps the page's value.
    auto given = [&](int i) { return f.size() > i && !f.at(i).trimmed().isEmpty(); };
    if (given(0))
        s.line.baudRate = numberOr(f.at(0), kDefaultBaud);
    if (given(1))
        s.line.parity = parityOfLetter(f.at(1));
    if (given(2))
        s.line.dataBits = dataBitsOf(f.at(2));
    if (given(3))
        s.line.stopBits = stopBitsOf(f.at(3));
    if (given(4))
        s.port = f.at(4).trimmed();
    return s;
}

int CommandPauseMs(const CommPageSettings& page) {
    // "abc" gives 40, "2" is raised to 5, and "100" stays 100.
    return std::max(kMinCmdDelayMs, numberOr(page.cmdDelay, kDefaultCmdDelayMs));
}

std::optional<AfterPlayCommand> ParseAfterPlay(const QString& text) {
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QStringList f = text.split(QLatin1Char(','));
    AfterPlayCommand c;
    // "3,开启" gives device 3 opened; "3" gives device 3 closed; "x,开启" gives device 0.
    c.device = numberOr(f.at(0), 0);
    c.open = f.size() >= 2 && f.at(1).trimmed() == QStringLiteral("开启");
    return c;
}

}  // namespace kavro
