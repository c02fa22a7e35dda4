#pragma once
// INI files read and written by the rules of Windows private-profile files: section and key names
// match without regard to case; CR LF (LF accepted); GBK; comments, blank lines, other sections
// and key order are kept when one key or section changes. Values are read whole.
// Every write replaces the file atomically; a failed write throws FileError and the old file
// stays whole. Reading a missing file or section gives empty values.

#include <QString>
#include <QStringList>

namespace kavro {

void WriteIniString(const QString& iniPath, const QString& section, const QString& key,
                    const QString& value);
QString ReadIniString(const QString& iniPath, const QString& section, const QString& key);
QString ReadIniStringDef(const QString& iniPath, const QString& section, const QString& key,
                         const QString& def);
void EraseIniSection(const QString& iniPath, const QString& section);
bool IniSectionExists(const QString& iniPath, const QString& section);

}  // namespace kavro
