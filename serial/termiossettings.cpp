/*
 * Translates line settings into termios. BaudToSpeed accepts only exact rates that have a speed
 * constant. BuildTermios starts from the port's current attributes, clears every translation and
 * flow flag, then sets data bits, parity, stop bits, handshake and speed. The result is applied by
 * the caller; nothing here touches a device.
 */
#include "serial/termiossettings.h"

namespace kavro {

std::optional<speed_t> BaudToSpeed(int baudRate) {
    switch (baudRate) {
        case 50:
            return B50;
        case 75:
            return B75;
        case 110:
            return B110;
        case 134:
            return B134;
        case 150:
            return B150;
        case 200:
            return B200;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 1800:
            return B1800;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 500000:
            return B500000;
        case 576000:
            return B576000;
        case 921600:
            return B921600;
        case 1000000:
            return B1000000;
        case 1152000:
            return B1152000;
        case 1500000:
            return B1500000;
        case 2000000:
            return B2000000;
        // Any rate not listed, such as 14400, is refused rather than rounded to a neighbour.
        default:
            return std::nullopt;
    }
}

std::optional<termios> BuildTermios(const termios& base, const SerialLineSettings& s,
                                    QString* error) {
    const std::optional<speed_t> speed = BaudToSpeed(s.baudRate);
    if (!speed) {
        if (error)
            *error = QStringLiteral("unsupported baud rate %1").arg(s.baudRate);
        return std::nullopt;
    }
    // Copying base keeps fields not touched here, such as the line discipline, as the driver
    // reported them.
    termios t = base;
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                           IXOFF | IXANY | INPCK | IGNPAR | IUCLC | IMAXBEL);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | TOSTOP);
    // All framing and flow bits are cleared first, so the switches below start from a known state
    // whatever base had.
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD;

    switch (s.dataBits) {
        case TComPortDataBits::db5BITS:
            t.c_cflag |= CS5;
            break;
        case TComPortDataBits::db6BITS:
            t.c_cflag |= CS6;
            break;
        case TComPortDataBits::db7BITS:
            t.c_cflag |= CS7;
            break;
        case TComPortDataBits::db8BITS:
            t.c_cflag |= CS8;
            break;
    }
    switch (s.parity) {
        case TComPortParity::ptNONE:
            break;
        case TComPortParity::ptODD:
            t.c_cflag |= PARENB | PARODD;
            break;
        case TComPortParity::ptEVEN:
            t.c_cflag |= PARENB;
            break;
        // Mark and space are sticky parity: CMSPAR fixes the bit, and PARODD selects mark (1) over
        // space (0).
        case TComPortParity::ptMARK:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case TComPortParity::ptSPACE:
            t.c_cflag |= PARENB | CMSPAR;
            break;
    }
    // Received parity errors are passed on as data: line errors are not the sender's concern.
    if (s.parity != TComPortParity::ptNONE)
        t.c_iflag |= IGNPAR;
    if (s.stopBits != TComPortStopBits::sb1BITS)
        t.c_cflag |= CSTOPB;

    if (s.hwHandshaking == TComPortHwHandshaking::hhRTSCTS) {
        t.c_cflag |= CRTSCTS;
        t.c_cflag &= ~tcflag_t(CLOCAL);
    } else {
        // Without hardware handshake a missing carrier must not block the open or the writes.
        t.c_cflag |= CLOCAL;
    }
    if (s.swHandshaking == TComPortSwHandshaking::shXONXOFF)
        t.c_iflag |= IXON | IXOFF;
    // The start and stop characters are set even without XON/XOFF; they only take effect when IXON
    // or IXOFF is on.
    t.c_cc[VSTART] = kXonChar;
    t.c_cc[VSTOP] = kXoffChar;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    // Input and output get the same speed. Example: 9600 with even parity and 7 data bits gives
    // B9600, CS7 and PARENB, with CLOCAL set and no CSTOPB.
    cfsetispeed(&t, *speed);
    cfsetospeed(&t, *speed);
    return t;
}

}  // namespace kavro
