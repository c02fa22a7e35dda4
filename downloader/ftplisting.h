#pragma once
// The server's detailed folder listing (LIST) read into entries. Unix-style lines
// ("drwxr-xr-x 1 owner group 4096 Oct 01 10:00 name with blanks") and DOS-style lines
// ("10-01-13 10:00AM <DIR> name") are understood; the name is the rest of the line after the
// fixed fields, so names with blanks stay whole. Short or malformed lines, "total n" lines and
// names that fail the safe-name rule are left out and counted.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kavro {

struct FtpEntry {
    QString name;
    bool isFolder = false;
    qint64 size = -1;
};

struct FtpListing {
    QList<FtpEntry> entries;
    int rejectedLines = 0;  // lines that were neither an entry nor a "total" line

    bool hasFolder(const QString& name) const;
    bool hasFile(const QString& name) const;
    // The listed size of a file, -1 when not listed.
    qint64 fileSize(const QString& name) const;
};

// Parses a whole listing as received (GBK text, CR LF or LF line ends).
FtpListing ParseFtpListing(const QByteArray& gbkText);

}  // namespace kavro
