/*
 * Reads the as-run CSV as it grows. poll opens the file, seeks to the byte offset of the lines
 * already handed out, and lets ParseCsvRecords split only the complete records. It then advances
 * the offset by exactly the bytes those records took and turns each record into an AsRunEntry. The
 * reset flag is raised on the first successful read, when the file has shrunk below the offset, or
 * when a file read before has vanished. The header is skipped only when a read starts at offset
 * zero.
 */
#include "playout/asrunreader.h"

#include <QDir>
#include <QFile>

namespace kavro {

namespace {
const QString kHeaderFirst = QStringLiteral("channel");

AsRunEntry entryOf(const QStringList& f) {
    AsRunEntry e;
    e.channel = f.value(0).toInt();
    e.row = f.value(1).toInt();
    e.type = f.value(2);
    e.item = f.value(3);
    e.scheduled = f.value(4);
    e.started = f.value(5);
    bool ok = false;
    // An empty or non-numeric lateness field leaves latenessMs unset, so "" becomes no value while
    // "-120" becomes -120.
    const qint64 lateness = f.value(6).toLongLong(&ok);
    if (ok)
        e.latenessMs = lateness;
    e.playedMs = f.value(7).toLongLong();
    e.outcome = f.value(8);
    return e;
}
}  // namespace

QString AsRunPath(const QString& stationDir, const QDate& day) {
    return QDir(stationDir)
        .filePath(QStringLiteral("Played/") + day.toString(Qt::ISODate) +
                  QStringLiteral(".asrun.csv"));
}

// Works on raw bytes and decodes a field as UTF-8 only once it is complete, so a multibyte
// character split across two polls is never decoded in halves.
qsizetype ParseCsvRecords(const QByteArray& bytes, QList<QStringList>* records) {
    qsizetype consumed = 0;
    QStringList fields;
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c != '"') {
                field.append(c);
            } else if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field.append('"');
                ++i;
            } else if (i + 1 < bytes.size()) {
                quoted = false;
            } else {
                // The bytes after the last newline outside quotes stay unconsumed, so the next
                // poll parses them again from their start.
                break;  // a closing quote or the first of a doubled one: wait for more
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields << QString::fromUtf8(field);
            field.clear();
        } else if (c == '\n') {
            // For CRLF line ends, the carriage return is dropped from the last field of the line
            // only.
            if (field.endsWith('\r'))
                field.chop(1);
            fields << QString::fromUtf8(field);
            field.clear();
            records->append(fields);
            fields.clear();
            consumed = i + 1;
        } else {
            field.append(c);
        }
    }
    // If no newline is found outside quotes, this returns 0 and the caller's offset does not move.
    return consumed;
}

void AsRunReader::setPath(const QString& path) {
    m_path = path;
    m_offset = 0;
    m_started = false;
}

AsRunReader::Update AsRunReader::poll() {
    Update u;
    QFile f(m_path);
    if (!f.exists()) {
        // A day with nothing started yet, or a file removed: whatever was shown is gone.
        u.reset = m_started && m_offset > 0;
        m_offset = 0;
        m_started = true;
        return u;
    }
    // An open or seek failure returns before the offset changes, so the next poll retries the same
    // bytes.
    if (!f.open(QIODevice::ReadOnly)) {
        u.error = f.errorString();
        return u;
    }
    // A file shorter than the bytes already read has been replaced, so it is read again from its
    // start.
    if (f.size() < m_offset) {
        u.reset = true;
        m_offset = 0;
    }
    // The first read after construction or setPath always reports reset, so the caller swaps out
    // whatever list it showed.
    if (!m_started) {
        u.reset = true;
        m_started = true;
    }
    if (!f.seek(m_offset)) {
        u.error = f.errorString();
        return u;
    }
    const QByteArray bytes = f.readAll();
    QList<QStringList> records;
    const qsizetype used = ParseCsvRecords(bytes, &records);
    // This is captured before the offset advances. A record beginning "channel" is skipped only as
    // the first record of a read from byte zero.
    const bool fromStart = m_offset == 0;
    m_offset += used;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (fromStart && i == 0 && records[i].value(0) == kHeaderFirst)
            continue;
        // An empty line parses as one record holding a single empty field.
        if (records[i].size() == 1 && records[i][0].isEmpty())
            continue;  // an empty line
        u.added.append(entryOf(records[i]));
    }
    return u;
}

}  // namespace kavro
