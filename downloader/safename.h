#pragma once
// The one rule for every file or folder name that comes from a table cell or a server listing
// before it is joined to a local folder or sent to the server: a name is a single path component.
// "..\..\x.mp3", "/etc/passwd", "C:\x" or a name carrying CR/LF (which would add FTP commands to
// the dialogue) never leave their target folder and never reach the wire.

#include <QString>

namespace kavro {

// True when name can stand as one component: not empty, not "." or "..", no "/" or "\", no
// control character (CR, LF, NUL, ...), no drive colon.
bool IsSafeName(const QString& name);

// The bare file name of a path stored in a table (both "\" and "/" separate), or empty when that
// name is not safe. "D:\节目\a.mp3" gives "a.mp3"; "..\.." gives "".
QString SafeBareName(const QString& storedPath);

}  // namespace kavro
