/*
 * Re-checks the administrator right when deleting, then removes matching day files.
 * MayDeleteHistory lets the factory login through on the session alone; any other admin session
 * must still hold the admin role in a loaded user table. DeleteHistoryDays lists the folder once
 * and compares every day with every entry.
 */
#include "stats/historydelete.h"

#include "common/filehelpers.h"
#include "common/gridtable.h"
#include "stats/historyquery.h"

#include <QDir>

namespace kavro {

bool MayDeleteHistory(const LoginSession& session, const QString& stationDir) {
    if (!session.isLoggedIn() || !session.IsSystemAdmin || session.CurrentRole != kRoleAdmin)
        return false;
    if (session.CurrentUser == kFactoryUserName)
        return true;
    GridTable users;
    const UserTableLoad load = LoadUserTable(users, UserTablePath(stationDir));
    // A user table that fails to load refuses the right rather than trusting the session.
    if (!load.error.isEmpty())
        return false;
    // Scanning starts at row 1; the first row with the user's name decides, and a name found in no
    // row refuses.
    for (int r = 1; r < users.rowCount(); ++r)
        if (users.cell(kUserColName, r) == session.CurrentUser)
            return UnscrambleUserCell(users.cell(kUserColRole, r)) == kRoleAdmin;
    return false;
}

DeleteDaysOutcome DeleteHistoryDays(const QString& stationDir, const QList<QDate>& days,
                                    const LoginSession& session) {
    DeleteDaysOutcome out;
    if (!MayDeleteHistory(session, stationDir)) {
        out.refused = true;
        return out;
    }
    const QDir folder(HistoryFolder(stationDir));
    const QStringList entries =
        folder.entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QDate& day : days) {
        if (!day.isValid())
            continue;
        // Every copy of the day in any letter case, so the day leaves the list.
        const QString name = day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".His");
        for (const QString& entry : entries) {
            if (entry.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const QString path = folder.filePath(entry);
            // A failed deletion is recorded and the loop goes on, so one locked copy does not stop
            // the other days.
            if (DeleteFileForce(path))
                out.deleted.append(path);
            else
                out.failures.append(path + QStringLiteral(": cannot delete"));
        }
    }
    return out;
}

}  // namespace kavro
