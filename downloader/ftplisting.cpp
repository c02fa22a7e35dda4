/*
 * Turns the raw bytes of a LIST reply into entries. The text is decoded from GBK and split into
 * lines; a line that starts with a digit is read as DOS style and any other line as Unix style.
 * SplitFields takes the fixed fields, ParseSize reads the size, and the rest of the line is the
 * name. Failed lines and unsafe names only raise the rejected count.
 */
#include "downloader/ftplisting.h"

#include "common/textcodec.h"
#include "downloader/safename.h"

namespace kavro {

namespace {

// Splits off `count` blank-separated fields; the rest of the line (leading blanks removed) goes
// to *rest. False when the line has fewer fields or nothing after them.
bool SplitFields(const QString& line, int count, QStringList* fields, QString* rest) {
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (int f = 0; f < count; ++f) {
        while (i < n && line[i] == u' ')
            ++i;
        const qsizetype start = i;
        while (i < n && line[i] != u' ')
            ++i;
        // Running out of text before the field count is reached gives an empty field, which ends
        // the split with false.
        if (start == i)
            return false;
        fields->append(line.mid(start, i - start));
    }
    // Exactly one separating blank run is dropped; a name may itself begin with a blank only on
    // servers that pad columns, which nobody relies on.
    while (i < n && line[i] == u' ')
        ++i;
    *rest = line.mid(i);
    return !rest->isEmpty();
}

bool ParseSize(const QString& text, qint64* size) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    // Negative or non-numeric text is refused, so every file entry has a size of 0 or more.
    if (!ok || v < 0)
        return false;
    *size = v;
    return true;
}

}  // namespace

FtpListing ParseFtpListing(const QByteArray& gbkText) {
    FtpListing out;
    const QString text = fromGbk(gbkText);
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Tabs become blanks because the field splitter knows only blanks.
        line.replace(u'\t', u' ');
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1String("total ")))
            continue;
        QStringList fields;
        QString name;
        FtpEntry entry;
        bool ok = false;
        if (line.at(0).isDigit()) {
            ok = SplitFields(line, 3, &fields, &name);
            if (ok && fields[2].compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0)
                entry.isFolder = true;
            else if (ok)
                ok = ParseSize(fields[2], &entry.size);
        } else {
            ok = SplitFields(line, 8, &fields, &name);
            // A link line reads "name -> target", and only the part before the arrow is kept. The
            // Unix fields are permissions, links, owner, group, size and three date fields, so the
            // size is fields[4].
            if (ok && fields[0].startsWith(u'l')) {
                const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
                if (arrow >= 0)
                    name.truncate(arrow);
            }
            if (ok) {
                entry.isFolder = fields[0].startsWith(u'd');
                ok = entry.isFolder || ParseSize(fields[4], &entry.size);
            }
        }
        if (!ok || !IsSafeName(name)) {
            ++out.rejectedLines;
            continue;
        }
        entry.name = name;
        out.entries.append(entry);
    }
    return out;
}

bool FtpListing::hasFolder(const QString& name) const {
    for (const FtpEntry& e : entries)
        if (e.isFolder && e.name == name)
            return true;
    return false;
}

bool FtpListing::hasFile(const QString& name) const {
    return fileSize(name) >= 0;
}

qint64 FtpListing::fileSize(const QString& name) const {
    // The first file entry with the name wins, and folders are skipped, so a folder and a file of
    // the same name stay apart.
    for (const FtpEntry& e : entries)
        if (!e.isFolder && e.name == name)
            return e.size;
    return -1;
}

}  // namespace kavro
