#pragma once
// The texts of device control: hex command cells, port setting texts ("9600,N,8,1,COM1"), the
// [COMM] settings of the page "RS232设置" and after-play texts ("3,关闭"). Pure functions and plain
// data; any thread.

#include "common/texthelpers.h"  // BytesToHex for the reports
#include "serial/termiossettings.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavro {

class IniFile;

// The answer to a command cell that is not hex or too long.
inline const QString kBadCommandText = QStringLiteral("指令格式错误");
// A command holds at most this many hex digits (256 bytes).
inline constexpr int kMaxCommandDigits = 512;

// The bytes of a command cell: trimmed, two hex digits (either case) per byte, no separators; a
// last unpaired digit is ignored. An empty cell is an empty command. A character that is not a
// hex digit, or more than kMaxCommandDigits digits, gives nullopt: such a cell is refused whole
// rather than sent as bytes nobody wrote.
std::optional<QByteArray> ParseHexCommand(const QString& cell);

// The page's settings, section COMM of Kavro.INI, as the texts the controls hold.
struct CommPageSettings {
    QString baud;                               // edBound
    QString timeOut;                            // edTimeOut, read time-out in ms
    QString cmdDelay;                           // edCmdDelay, pause between commands in ms
    QString port = QStringLiteral("COM1");      // COMM1
    QString byteSize = QStringLiteral("8");     // "5".."8"
    QString stopBits = QStringLiteral("1");     // "1", "1.5", "2"
    QString parity = QStringLiteral("无校验");  // 无校验 偶校验 奇校验 掩码 空格

    static CommPageSettings load(const IniFile& ini);
    void save(IniFile& ini) const;
};

// Baud rate of an empty or non-numeric setting. The page once used 57600 for its own open and
// 9600 everywhere else; 9600 is the rate of the stored default, the example setting and the
// component, so an unset page and an unset device row open the line alike.
inline constexpr int kDefaultBaud = 9600;
inline constexpr int kDefaultReadTimeoutMs = 20;
inline constexpr int kDefaultCmdDelayMs = 40;
inline constexpr int kMinCmdDelayMs = 5;

// The parity list texts, in the order of TComPortParity.
QString ParityListText(TComPortParity p);

// What a port is opened with.
struct PortSetup {
    QString port;
    SerialLineSettings line;
    int readTimeoutMs = kDefaultReadTimeoutMs;

    // "初始化=" followed by port, baud, parity list text, data bits and stop bits.
    QString hint() const;
};

// The page's own values (btnInitCOMM).
PortSetup PageSetup(const CommPageSettings& page);
// A device row's setting text: baud, parity letter, data bits, stop bits, port, separated by
// ","; missing or empty fields take the page's values, an empty text is the page's setup. A
// baud that is not a number is kDefaultBaud, an unknown parity letter mark parity, unknown data
// bits 5 and unknown stop bits 1.
PortSetup ParsePortSetting(const QString& text, const CommPageSettings& page);
// The pause between commands: edCmdDelay, 40 when not a number, at least 5.
int CommandPauseMs(const CommPageSettings& page);

// An after-play text: a device number, "," and "开启" (open) or anything else (close).
struct AfterPlayCommand {
    int device = 0;
    bool open = false;
};
// nullopt for an empty text; a non-numeric device gives device 0.
std::optional<AfterPlayCommand> ParseAfterPlay(const QString& text);

}  // namespace kavro
