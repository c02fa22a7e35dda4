#pragma once
// Which device file a port name opens. Stations name ports as they did on Windows ("COM3");
// the [COMM] section of Kavro.INI may map such a name to a device (COM3=/dev/ttyUSB0), otherwise
// COMn is the n-th built-in UART, /dev/ttyS(n-1). A name starting with "/" is a path already.
// Pure functions; any thread.

#include <QString>

namespace kavro {

class IniFile;

// The device path of `portName` given the station's settings (section COMM); an empty text when
// the name is neither "COMn" (n >= 1, any letter case) nor an absolute path.
QString ResolvePortName(const QString& portName, const IniFile& settings);

}  // namespace kavro
