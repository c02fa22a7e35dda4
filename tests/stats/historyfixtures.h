#pragma once
// A station folder with play-history day files written byte for byte, for the statistics tests.

#include "common/textcodec.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

namespace kavro::test {

// One stored record line: the cells each followed by "^^", GBK, without the line end.
inline QByteArray recordLine(const QStringList& cells) {
    QByteArray line;
    for (const QString& c : cells)
        line += toGbk(c) + "^^";
    return line;
}

class HistoryStation {
public:
    HistoryStation() { QDir(m_dir.path()).mkpath(QStringLiteral("Played")); }
    QString path() const { return m_dir.path(); }

    // Writes Played/<name> from the raw bytes.
    void writeRaw(const QString& name, const QByteArray& bytes) const {
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("Played/") + name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the history fixture");
    }
    // Records (channel, item, time, action) of one day, numbered, with the day's date.
    void writeDay(const QString& date, const QList<QStringList>& records,
                  const QString& ext = QStringLiteral(".His")) const {
        QByteArray bytes;
        int n = 0;
        for (const QStringList& r : records) {
            bytes += recordLine({QStringLiteral("%1").arg(++n, 4), r[0], r[1], date, r[2], r[3]});
            bytes += "\r\n";
        }
        writeRaw(date + ext, bytes);
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace kavro::test
