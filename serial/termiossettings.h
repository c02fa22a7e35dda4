#pragma once
// The line settings of a serial port and the termios image they give. A pure function over a
// base termios, so that parity and data bits, which a pseudo-terminal cannot show, are still
// checked. No state; any thread.

#include <QString>

#include <optional>

#include <termios.h>

namespace kavro {

enum class TComPortDataBits { db5BITS, db6BITS, db7BITS, db8BITS };
enum class TComPortStopBits { sb1BITS, sb1HALFBITS, sb2BITS };
enum class TComPortParity { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
enum class TComPortHwHandshaking { hhNONE, hhRTSCTS };
enum class TComPortSwHandshaking { shNONE, shXONXOFF };

struct SerialLineSettings {
    int baudRate = 9600;
    TComPortDataBits dataBits = TComPortDataBits::db8BITS;
    TComPortStopBits stopBits = TComPortStopBits::sb1BITS;
    TComPortParity parity = TComPortParity::ptNONE;
    TComPortHwHandshaking hwHandshaking = TComPortHwHandshaking::hhNONE;
    TComPortSwHandshaking swHandshaking = TComPortSwHandshaking::shNONE;
};

inline constexpr unsigned char kXonChar = 17;
inline constexpr unsigned char kXoffChar = 19;

// The termios speed constant of a baud rate; nullopt for a rate termios cannot express.
std::optional<speed_t> BaudToSpeed(int baudRate);

// `base` turned into a raw binary line with the given settings: no echo, no line editing, no
// signal characters, no CR/LF translation, receiver on, modem lines honoured only with RTS/CTS.
// Reads never block in the kernel (VMIN 0, VTIME 0): the reader polls and times the gaps itself.
// 1.5 stop bits are programmed as CSTOPB, which a UART takes as 1.5 with 5 data bits and 2 with
// more (termios has no separate code). Mark and space parity use CMSPAR.
// An unsupported baud rate gives nullopt and the reason in *error.
std::optional<termios> BuildTermios(const termios& base, const SerialLineSettings& s,
                                    QString* error = nullptr);

}  // namespace kavro
