/*
 * Builds day templates and writes their time-signal texts. GenerateTemplate fills a grid with a
 * timed text entry followed by a sequential filler entry for each hour and opening, and collects
 * the sentence each text entry reads; it writes nothing. WriteTimeSignalTexts later compares each
 * sentence's GBK bytes with the file on disk and asks once before replacing those that differ. It
 * then hands the chosen files to writeFilesAtomically, which stages temporary files, flushes the
 * file system once and only then renames them. The temporary files are created beside their
 * targets, so the target folder must already exist.
 */
#include "editor/scheduletemplate.h"

#include "common/atomicfile.h"
#include "common/fileerror.h"
#include "common/scheduletypes.h"
#include "common/textcodec.h"
#include "editor/editorrows.h"
#include "editor/scheduledocument.h"
#include "editor/schedulefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kavro {

namespace {

QString twoDigits(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// 3725 seconds gives "01:02:05"; hours are not wrapped, so 90000 gives "25:00:00".
QString clockText(int seconds) {
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) +
           QLatin1Char(':') + twoDigits(seconds % 60);
}

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Loops over short writes and retries when interrupted; a write returning 0 counts as failure so
// the loop cannot spin forever.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Replaces each file atomically as writeFileAtomically does, but with one flush of the file
// system for the whole set rather than two per file: a template brings 96 small texts, and
// flushing each on its own takes the better part of a second. Every new file is complete on
// the disk before the first rename; a failure leaves that file as it was and is reported.
void writeFilesAtomically(const QList<std::pair<QString, QByteArray>>& files,
                          TimeSignalWriteResult& out) {
    QList<std::pair<QString, QString>> staged;  // temporary, target
    int folderFd = -1;
    for (const auto& [path, bytes] : files) {
        // The process id keeps two running copies from sharing a temporary name; the file sits in
        // the target's folder, so the later rename stays within one file system.
        const QString temp = path + QStringLiteral(".kavro-new-%1").arg(::getpid());
        const QByteArray tempName = QFile::encodeName(temp);
        const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            out.errors << path + QStringLiteral(": ") + errnoText();
            continue;
        }
        const bool ok = writeAll(fd, bytes);
        const QString why = ok ? QString() : errnoText();
        // Closes even after a failed write; the write's reason is captured first because close may
        // change errno.
        if (::close(fd) != 0 || !ok) {
            out.errors << path + QStringLiteral(": ") + (why.isEmpty() ? errnoText() : why);
            ::unlink(tempName.constData());
            continue;
        }
        // One folder descriptor, opened from the first staged file's folder, serves the single
        // flush; syncfs flushes the whole file system that holds that folder.
        if (folderFd < 0)
            folderFd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        staged.append({temp, path});
    }
    // If the folder cannot be opened or the flush fails, nothing is renamed: each staged temporary
    // is removed and its target reported with the same reason, so every old file stays as it was.
    if (!staged.isEmpty() && (folderFd < 0 || ::syncfs(folderFd) != 0)) {
        const QString why = errnoText();
        for (const auto& [temp, path] : staged) {
            ::unlink(QFile::encodeName(temp).constData());
            out.errors << path + QStringLiteral(": ") + why;
        }
        staged.clear();
    }
    // Renames happen only after the flush, so each target is either its old file or a complete new
    // one.
    for (const auto& [temp, path] : staged) {
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) !=
            0) {
            out.errors << path + QStringLiteral(": ") + errnoText();
            ::unlink(QFile::encodeName(temp).constData());
            continue;
        }
        ++out.written;
    }
    if (folderFd >= 0) {
        // The folder's fsync makes the renames themselves durable; it is skipped when nothing was
        // staged.
        if (!staged.isEmpty())
            ::fsync(folderFd);
        ::close(folderFd);
    }
}

}  // namespace

// Openings 2 and channel 3 give "<station>/Data/2开口节目模版.W03".
QString TemplatePath(const QString& stationDir, int openings, int channel) {
    return QDir(stationDir)
        .filePath(QStringLiteral("Data/%1开口节目模版").arg(openings) + ChannelExtension(channel));
}

QString TimeSignalSentence(int hour, int minute) {
    // The hour is not padded: (8, 0) takes the whole-hour form and (8, 15) the hour-and-minute
    // form.
    const QString when = minute == 0 ? QStringLiteral("%1点整").arg(hour)
                                     : QStringLiteral("%1点%2分").arg(hour).arg(minute);
    return QStringLiteral("现在是北京时间") + when;
}

QString TimeSignalPath(const QString& stationDir, int hour, int minute) {
    // Both numbers are padded to two digits, so (8, 5) names "08点05报时.txt".
    return QDir(stationDir)
        .filePath(kTimeSignalFolder + QLatin1Char('/') + twoDigits(hour) + QStringLiteral("点") +
                  twoDigits(minute) + QStringLiteral("报时.txt"));
}

ScheduleTemplate GenerateTemplate(int openings, const QString& stationDir, int channel,
                                  const QString& readingParams, int volume) {
    ScheduleTemplate out;
    // Out of range gives an empty template: empty path, default grid and no texts.
    if (openings < 1 || openings > 4)
        return out;
    out.path = TemplatePath(stationDir, openings, channel);
    GridTable& grid = out.grid;
    ShapeEditorGrid(grid);
    // Two rows per opening over 24 hours plus the caption row: 4 openings give 1 + 192 rows.
    grid.setRowCount(1 + 48 * openings);
    const QString filler = QDir(stationDir).filePath(kTemplateFiller);
    const QString vol = QString::number(volume);
    int row = 1;
    for (int h = 0; h < 24; ++h) {
        for (int k = 0; k < openings; ++k) {
            // Openings are spread evenly through the hour; 3600 divides exactly for 1 to 4. With 3
            // openings, k = 1 in hour 8 gives 1200 + 28800 = 30000 s, which is 08:20:00.
            const int t = k * 3600 / openings + h * 3600;
            const int m = t / 60 % 60;
            const QString text = TimeSignalPath(stationDir, h, m);
            grid.setCell(kColType, row, kTypeTimedFile);
            // The same absolute path is the entry's file cell and the file the sentence is written
            // to, which ties the entry to its text.
            grid.setCell(kColFile, row, text);
            grid.setCell(kColStartTime, row, clockText(t));
            grid.setCell(kColLength, row, QStringLiteral("00:00:05"));
            grid.setCell(kColRemark, row, readingParams);
            out.texts.append({text, TimeSignalSentence(h, m)});
            ++row;
            grid.setCell(kColType, row, kTypeSeqFile);
            grid.setCell(kColFile, row, filler);
            grid.setCell(kColLength, row, QStringLiteral("00:00:09"));
            grid.setCell(kColMode, row, QStringLiteral("立体声"));
            grid.setCell(kColVolume, row, vol);
            grid.setCell(kColRemark, row, kTemplateFillerRemark);
            ++row;
        }
    }
    // Numbers the rows added after ShapeEditorGrid ran, which numbered only the rows present then.
    RenumberSchedule(grid);
    grid.setCurrentRow(1);
    return out;
}

bool EnsureTimeSignalFolder(const QString& stationDir, QString* error) {
    const QString folder = QDir(stationDir).filePath(kTimeSignalFolder);
    if (QFileInfo(folder).isDir())
        return true;
    // mkpath's result and a fresh directory check must both succeed before the folder counts as
    // made.
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return true;
    if (error)
        *error = QStringLiteral("无法建立报时文件目录 %1").arg(folder);
    return false;
}

TimeSignalWriteResult WriteTimeSignalTexts(
    const QList<TimeSignalText>& texts, const std::function<bool(int differing)>& replaceExisting) {
    TimeSignalWriteResult out;
    QList<int> missing, differing;
    QList<QByteArray> bytes;
    bytes.reserve(texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        bytes.append(toGbk(texts[i].text));
        bool exists = false;
        QByteArray old;
        try {
            // A missing file is reported through exists = false, not by a throw.
            old = readWholeFile(texts[i].path, &exists);
        } catch (const FileError&) {
            exists = true;  // unreadable: treat as another content, never overwrite unasked
        }
        if (!exists)
            missing.append(i);
        else if (old != bytes[i])
            differing.append(i);
        else
            ++out.kept;
    }
    QList<int> toWrite = missing;
    if (!differing.isEmpty()) {
        // Asked once with the count; with no callback, or a false answer, every differing file
        // counts as kept.
        if (replaceExisting && replaceExisting(int(differing.size())))
            toWrite += differing;
        else
            out.kept += int(differing.size());
    }
    // Missing and differing indices are merged in index order, so files are written in the texts'
    // time order.
    std::sort(toWrite.begin(), toWrite.end());
    QList<std::pair<QString, QByteArray>> files;
    for (int i : toWrite)
        files.append({texts[i].path, bytes[i]});
    // written grows only on a successful rename; each failure adds one line to errors.
    writeFilesAtomically(files, out);
    return out;
}

}  // namespace kavro
