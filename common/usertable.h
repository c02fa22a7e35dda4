#pragma once
// The shared user table Data/User.dat: its columns, the four role texts, the rights string rules,
// the login session every window of a program shares, and the two values fixed for the whole
// suite (the factory access code and the user-table key).
// Plain functions and data, no widgets. Called from the main thread only.

#include "common/gridtable.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kavro {

// Both values must be the same in every program of the suite: a User.dat can only be read with
// the key that wrote it, and the factory code has to open every program alike.
inline constexpr quint8 kUserTableKey = 0x3B;
inline const QString kFactoryAccessCode = QStringLiteral("62870415");

// The name and role a factory-code login runs under.
inline const QString kFactoryUserName = QStringLiteral("厂家");

// Role texts, stored and compared literally.
inline const QString kRoleOperator = QStringLiteral("播出操作人员");
inline const QString kRoleEditor = QStringLiteral("节目编辑人员");
inline const QString kRoleAuditor = QStringLiteral("节目审核人员");
inline const QString kRoleAdmin = QStringLiteral("系统管理人员");

// The four roles in the order of the management window's role list.
QStringList UserRoles();
// Index of a role text in UserRoles(), -1 when it is none of them.
int UserRoleIndex(const QString& role);

// Columns of the user table. A file may carry more cells per line; they are kept on save.
enum UserColumn : int {
    kUserColName = 0,      // plain text
    kUserColPassword = 1,  // scrambled
    kUserColRole = 2,      // scrambled
    kUserColRights = 3,    // plain text, one '1'/'0' per channel from channel 1
};
inline constexpr int kUserColumnCount = 4;
QStringList UserTableCaptions();

inline constexpr int kRightsChannels = 8;
inline constexpr int kUserNameMaxLength = 10;
inline constexpr int kPasswordMaxLength = 8;
inline constexpr int kTallyraPasswordMaxLength = 20;

// The rights string every role but the editor's is stored with, and the factory login gets.
QString NoEditRights();

// The session of one program: empty at start, replaced whole by each successful login. Owned by
// the program's main window and passed by reference to the windows that read or fill it.
struct LoginSession {
    QString CurrentUser;  // empty: nobody has logged in yet
    QString CurrentRole;  // unscrambled role text
    bool IsSystemAdmin = false;
    QString EditRights;  // at least 8 characters after a login; empty in Tallyra

    bool isLoggedIn() const { return !CurrentUser.isEmpty(); }
    // True when the rights string allows editing channel 1..8.
    bool mayEditChannel(int channel) const;
};

// Scrambling of the password and role cells.
QString ScrambleUserCell(const QString& text);
QString UnscrambleUserCell(const QString& stored);

// A stored rights string as the session holds it: padded on the right with '0' to 8 characters,
// a longer string kept whole.
QString EditRightsFromStored(const QString& stored);
// The channel check states a rights string gives: channel i checked when character i is '1',
// as far as both reach.
QList<bool> ChannelChecksFromRights(const QString& rights, int channelCount = kRightsChannels);
// The rights string to store for a role: the check states for the editor, "00000000" otherwise.
QString StoredRightsFor(const QString& role, const QList<bool>& channelChecks);

// Digits only, at most kPasswordMaxLength: what the management window lets a password be.
bool IsStorablePassword(const QString& password);

// Data/User.dat in a station folder. When that exact path is missing, a folder or file of the
// same name in another letter case is used (stations moved from systems that ignore case).
QString UserTablePath(const QString& stationDir);

// What a load of the user table met. A damaged table never stops a load: rows with fewer cells
// read as empty cells, bytes that are not GBK become U+FFFD (and are counted here).
struct UserTableLoad {
    int invalidBytes = 0;
    QString error;  // the file exists but could not be read; the table is then the empty table
};

// Loads the table with its captions and at least 4 columns; a missing file gives the empty table
// (header plus one empty row). Never throws.
UserTableLoad LoadUserTable(GridTable& grid, const QString& path);
// Writes the table whole (atomically), creating its folder when needed. Throws FileError.
void SaveUserTable(const GridTable& grid, const QString& path);

}  // namespace kavro
