/*
 * Builds and edits the presenter's lists on a GridTable. Row 0 holds the captions, the rows from 1
 * hold songs, and column 0 holds each row's number. The constructor, clear and removeRow keep a
 * caption row plus at least one data row, and every change to rows ends with renumber. Song rows
 * are filled from ReadSongInfo, which joins the MPEG duration with the ID3v2 texts and falls back
 * to ID3v1 field by field. Removal and replacement are reported through rowRemoved and cleared,
 * which a LivePlayer sets to keep its playing row in step.
 */
#include "playout/livelist.h"

#include "audio/meta/id3v1tag.h"
#include "audio/meta/id3v2tag.h"
#include "audio/meta/mpeginfo.h"
#include "common/gridfiles.h"
#include "common/stationpaths.h"

#include <QFileInfo>

namespace kavro {

SongInfo ReadSongInfo(const QString& path) {
    SongInfo info;
    TMpegInfo mpeg;
    mpeg.readFile(path);
    info.durationMs = mpeg.duration();
    TID3v2Tag v2;
    v2.readFile(path);
    TID3v1Tag v1;
    v1.readFile(path);
    // A field is taken from ID3v2 when its trimmed text is non-empty, and otherwise from ID3v1,
    // also trimmed; a TIT2 of only spaces with an ID3v1 Title of "Song" gives "Song".
    const auto pick = [&](const char* v2Id, const char* v1Name) {
        const QString text = v2.getFrame(QString::fromLatin1(v2Id)).trimmed();
        return text.isEmpty() ? v1.value(QString::fromLatin1(v1Name)).trimmed() : text;
    };
    info.title = pick("TIT2", "Title");
    info.artist = pick("TPE1", "Artist");
    info.album = pick("TALB", "Album");
    info.year = pick("TYER", "Year");
    info.comment = pick("COMM", "Comment");
    return info;
}

QString DurationText(qint64 ms) {
    // Negative durations show as zero and milliseconds are dropped: 3725999 ms is 3725 s, shown as
    // "01:02:05". Hours do not wrap, so 100 hours reads "100:00:00".
    const qint64 s = qMax<qint64>(ms, 0) / 1000;
    return QString::asprintf("%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
}

LiveList::LiveList(LiveListKind kind, const QString& stationDir)
    : m_kind(kind), m_stationDir(stationDir), m_grid(kind == LiveListKind::Live ? 7 : 4, 2) {
    setCaptions();
    renumber();
}

QString LiveList::extension() const {
    return m_kind == LiveListKind::Live ? QStringLiteral(".ZBT") : QStringLiteral(".YXT");
}

void LiveList::setCaptions() {
    const QStringList live{QStringLiteral("序号"), QStringLiteral("文件名"), QStringLiteral("时长"),
                           QStringLiteral("标题"), QStringLiteral("歌手"),   QStringLiteral("专辑"),
                           QStringLiteral("年代")};
    const QStringList effects{QStringLiteral("序号"), QStringLiteral("文件名"),
                              QStringLiteral("时长"), QStringLiteral("备注")};
    m_grid.setRow(0, m_kind == LiveListKind::Live ? live : effects);
}

void LiveList::renumber() {
    // Starts at 1 so the caption row keeps its text.
    for (int r = 1; r < m_grid.rowCount(); ++r)
        m_grid.setCell(0, r, QString::number(r));
}

bool LiveList::rowHasFile(int row) const {
    // A file cell holding only spaces counts as no file.
    return row >= 1 && row <= lastRow() && !m_grid.cell(kColFile, row).trimmed().isEmpty();
}

QString LiveList::filePath(int row) const {
    if (!rowHasFile(row))
        return QString();
    return ResolveStationPath(m_grid.cell(kColFile, row), m_stationDir);
}

bool LiveList::open(const QString& path) {
    if (!path.endsWith(extension(), Qt::CaseInsensitive))
        return false;
    // Loading goes into a separate grid, so m_grid is replaced only after loading returns.
    // setColCount then forces this kind's width, whatever the file held.
    GridTable loaded(colCount(), 2);
    LoadGridFromText(loaded, path);
    loaded.setColCount(colCount());
    m_grid = loaded;
    m_grid.setCurrentRow(1);
    // Captions and numbers are rewritten over whatever the file had in row 0 and column 0.
    setCaptions();
    renumber();
    m_path = path;
    // Tells the player that its row number no longer refers to a song of this list.
    if (cleared)
        cleared();
    return true;
}

bool LiveList::save() {
    if (m_path.isEmpty())
        return false;
    SaveGridToText(m_grid, m_path);
    return true;
}

QString LiveList::saveAs(const QString& path) {
    QFileInfo fi(path);
    // Only the folder and complete base name are kept: "a/b.list.txt" becomes "a/b.list.ZBT" on
    // the live list.
    const QString target = fi.path() + u'/' + fi.completeBaseName() + extension();
    SaveGridToText(m_grid, target);
    const int current = m_grid.currentRow();
    // Reopening what was just written changes no row, so whoever plays from the list keeps its
    // place.
    const auto told = std::exchange(cleared, nullptr);
    open(target);
    cleared = told;
    // open made row 1 current; the row that was current before saving is put back.
    m_grid.setCurrentRow(current);
    return target;
}

void LiveList::fillRow(int row, const QString& path, const SongInfo& info, bool keepTitle) {
    m_grid.setCell(kColDuration, row, DurationText(info.durationMs));
    QString title = info.title;
    // keepTitle serves rereadInfo, where an untagged file keeps the title already in the row. On
    // adding, the file's base name is used instead, so "C:/m/Intro.mp3" gives "Intro". On the
    // effects list, this column is the remark.
    if (title.isEmpty())
        title = keepTitle ? m_grid.cell(kColTitle, row) : QFileInfo(path).completeBaseName();
    m_grid.setCell(kColTitle, row, title);
    if (m_kind == LiveListKind::Live) {
        m_grid.setCell(kColArtist, row, info.artist);
        m_grid.setCell(kColAlbum, row, info.album);
        m_grid.setCell(kColYear, row, info.year);
    }
}

int LiveList::addFiles(const QStringList& files, QString* comment) {
    int added = 0;
    for (const QString& file : files) {
        // Only the suffix is compared, without regard to case; whether the file exists is not
        // checked here.
        if (QFileInfo(file).suffix().compare(QStringLiteral("mp3"), Qt::CaseInsensitive) != 0)
            continue;
        int row = lastRow();
        // An empty last row, as in a new or cleared list, is filled first; after that each file
        // gets a new row at the end.
        if (!m_grid.cell(kColFile, row).isEmpty()) {
            m_grid.insertRow(m_grid.rowCount());
            row = lastRow();
        }
        // The name is stored as given, which may be relative; only the tag reading resolves it
        // against the station folder.
        m_grid.setCell(kColFile, row, file);
        const SongInfo info = ReadSongInfo(ResolveStationPath(file, m_stationDir));
        fillRow(row, file, info, false);
        if (comment)
            *comment = info.comment;
        m_grid.setCurrentRow(row);
        ++added;
    }
    renumber();
    return added;
}

bool LiveList::rereadInfo(int row, QString* comment) {
    if (!rowHasFile(row))
        return false;
    const SongInfo info = ReadSongInfo(filePath(row));
    fillRow(row, m_grid.cell(kColFile, row), info, true);
    if (comment)
        *comment = info.comment;
    return true;
}

void LiveList::removeRow(int row) {
    if (row < 1 || row > lastRow())
        return;
    // The only data row is blanked rather than removed, so lastRow never drops below 1.
    if (m_grid.rowCount() > 2)
        m_grid.removeRow(row);
    else
        m_grid.clearRow(row);
    // For example, with rows 1..3 and row 3 current, removing row 3 makes row 2 current.
    if (m_grid.currentRow() > lastRow())
        m_grid.setCurrentRow(lastRow());
    renumber();
    // Called after renumbering, with the removed row's old number, so a follower can move a higher
    // row number down by one.
    if (rowRemoved)
        rowRemoved(row);
}

void LiveList::clear() {
    // Cutting to two rows keeps the captions and one data row, which clearRow then blanks.
    m_grid.setRowCount(2);
    m_grid.clearRow(1);
    m_grid.setCurrentRow(1);
    renumber();
    if (cleared)
        cleared();
}

}  // namespace kavro
