/*
 * Defines the user table's roles, captions, channel rights and password rule, and loads and saves
 * the table through the grid file functions. Cells are scrambled with the XOR-and-hex pair from
 * the text helpers, using kUserTableKey. Rights are a string with one '0' or '1' per channel; they
 * are read into check boxes and written back from them.
 */
#include "common/usertable.h"

#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/stationpaths.h"
#include "common/texthelpers.h"

#include <QDir>
#include <QFileInfo>

namespace kavro {

QStringList UserRoles() {
    return {kRoleOperator, kRoleEditor, kRoleAuditor, kRoleAdmin};
}

int UserRoleIndex(const QString& role) {
    // Returns the position in UserRoles(), or -1 for a role not in the list.
    return static_cast<int>(UserRoles().indexOf(role));
}

QStringList UserTableCaptions() {
    return {QStringLiteral("姓名"), QStringLiteral("密码"), QStringLiteral("权限"),
            QStringLiteral("允许编辑节目频道")};
}

QString NoEditRights() {
    return QString(kRightsChannels, QLatin1Char('0'));
}

bool LoginSession::mayEditChannel(int channel) const {
    // Channels count from 1, and any character other than '1' means no right.
    return channel >= 1 && channel <= EditRights.size() &&
           EditRights.at(channel - 1) == QLatin1Char('1');
}

QString ScrambleUserCell(const QString& text) {
    return XorHexEncode(text, kUserTableKey);
}

QString UnscrambleUserCell(const QString& stored) {
    return XorHexDecode(stored, kUserTableKey);
}

QString EditRightsFromStored(const QString& stored) {
    // Short stored rights are padded with '0', and longer ones are kept whole.
    return stored.leftJustified(kRightsChannels, QLatin1Char('0'));
}

QList<bool> ChannelChecksFromRights(const QString& rights, int channelCount) {
    QList<bool> checks(channelCount, false);
    const int n = qMin(channelCount, static_cast<int>(rights.size()));
    for (int i = 0; i < n; ++i)
        checks[i] = rights.at(i) == QLatin1Char('1');
    return checks;
}

QString StoredRightsFor(const QString& role, const QList<bool>& channelChecks) {
    if (role != kRoleEditor)
        return NoEditRights();
    QString rights;
    for (bool on : channelChecks)
        rights += on ? QLatin1Char('1') : QLatin1Char('0');
    return rights;
}

bool IsStorablePassword(const QString& password) {
    if (password.size() > kPasswordMaxLength)
        return false;
    for (QChar c : password) {
        // Compares per UTF-16 unit, so only ASCII digits pass. An empty password passes too.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString UserTablePath(const QString& stationDir) {
    return ResolveStationPath(QStringLiteral("Data/User.dat"), stationDir);
}

UserTableLoad LoadUserTable(GridTable& grid, const QString& path) {
    UserTableLoad result;
    grid.setFixedRows(1);
    if (grid.colCount() < kUserColumnCount)
        grid.setColCount(kUserColumnCount);
    const QStringList captions = UserTableCaptions();
    for (int c = 0; c < kUserColumnCount; ++c)
        grid.setCell(c, 0, captions[c]);
    try {
        result.invalidBytes = LoadGridFromText(grid, path);
    } catch (const FileError& e) {
        result.error = e.message();
        // On a read failure the grid is cut to the caption row and one empty data row, so callers
        // still have row 1.
        grid.setRowCount(2);
        grid.clearRow(1);
    }
    return result;
}

void SaveUserTable(const GridTable& grid, const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(path, QStringLiteral("cannot create the folder"));
    SaveGridToText(grid, path);
}

}  // namespace kavro
