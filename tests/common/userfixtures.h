#pragma once
// Hand-built user tables for the login and management tests: raw bytes, so a test can also
// build damaged files byte by byte.

#include "common/textcodec.h"
#include "common/usertable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace kavro::test {

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// One stored User.dat line with the scrambled columns scrambled.
inline QByteArray userLine(const QString& name, const QString& password, const QString& role,
                           const QString& rights) {
    return toGbk(name + "^^" + ScrambleUserCell(password) + "^^" + ScrambleUserCell(role) + "^^" +
                 rights + "^^\r\n");
}

}  // namespace kavro::test
