#pragma once
// Reads the as-run log of a programme day (<station>/Played/YYYY-MM-DD.asrun.csv: UTF-8, a
// header line, then one RFC 4180 line per entry that started or should have) as it grows: each
// poll returns only the lines appended since the last one, never a last line still being
// written, and starts over when the file was replaced by a shorter one. A missing file is an
// empty log.
//
// Plain data and file reads on the calling thread.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavro {

struct AsRunEntry {
    int channel = 0;
    int row = 0;
    QString type;
    QString item;
    QString scheduled;  // "YYYY-MM-DDTHH:MM:SS", empty for sequential entries
    QString started;    // "YYYY-MM-DDTHH:MM:SS.mmm", empty when it never started
    std::optional<qint64> latenessMs;
    qint64 playedMs = 0;
    QString outcome;
};

// The file of a programme day.
QString AsRunPath(const QString& stationDir, const QDate& programmeDay);

// Splits the complete records at the start of `bytes` into fields (quoted fields may hold
// commas, doubled quotes and line breaks); returns how many bytes they took. What follows the
// last line end outside quotes is an unfinished line and is left.
qsizetype ParseCsvRecords(const QByteArray& bytes, QList<QStringList>* records);

class AsRunReader {
public:
    explicit AsRunReader(const QString& path = {}) : m_path(path) {}

    // Another file (the next programme day): the next poll reads it from its start.
    void setPath(const QString& path);
    const QString& path() const { return m_path; }

    struct Update {
        bool reset = false;  // the entries read before are gone: `added` is the whole log
        QList<AsRunEntry> added;
        QString error;  // the file exists but cannot be read
    };
    Update poll();

private:
    QString m_path;
    qint64 m_offset = 0;  // bytes of complete lines already handed out
    bool m_started = false;
};

}  // namespace kavro
