// INI files as bytes: parsing never fails, writing back is stable, and edits of one key or section
// leave a file that parses again with the edit in place.
#include "common/gridfiles.h"
#include "common/inifile.h"

#include <cstdlib>

using namespace kavro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    IniFile ini = IniFile::parse(bytes);
    const QByteArray once = ini.toBytes();
    if (IniFile::parse(once).toBytes() != once)
        std::abort();
    for (const QString& section : ini.sections())
        for (const QString& key : ini.keys(section))
            (void)ini.value(section, key);
    GridTable g(1, 2);
    LoadGridFromIni(ini, QStringLiteral("S"), g);
    for (int r = 0; r < g.rowCount(); ++r)
        (void)g.row(r);
    ini.setValue(QStringLiteral("S"), QStringLiteral("Key"), QStringLiteral("值 "));
    const IniFile edited = IniFile::parse(ini.toBytes());
    if (edited.value(QStringLiteral("s"), QStringLiteral("KEY")) != QStringLiteral("值 "))
        std::abort();
    ini.removeSection(QStringLiteral("S"));
    if (IniFile::parse(ini.toBytes()).hasSection(QStringLiteral("S")))
        std::abort();
    return 0;
}
