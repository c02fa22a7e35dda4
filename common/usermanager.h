#pragma once
// The behaviour behind the user management window: the user table, the selected row, the
// browse and edit states, the values of the edit fields, and adding, changing and deleting users
// with the table saved whole after each change. Errors go to the password display line, never to
// message boxes. No widgets. Main thread only.

#include "common/gridtable.h"
#include "common/usertable.h"

#include <QList>
#include <QString>

namespace kavro {

inline const QString kNameMissingText = QStringLiteral("必须输入操作人员姓名");
inline const QString kNameTakenText = QStringLiteral("必须输入不同的操作人员姓名");
inline const QString kPasswordRuleText =
    QStringLiteral("口令必须是数字，不能为英文字母或汉字！密码最多8位数字。");

class UserManager {
public:
    // The values shown in (and typed into) the edit fields.
    struct Fields {
        QString name;
        QString password;
        int roleIndex = -1;  // into UserRoles(); -1: no role selected
        QList<bool> channels = QList<bool>(kRightsChannels, false);
    };

    // Loads the table and shows its first row. Passwords are shown only to an administrator.
    UserManager(const LoginSession& session, QString userTablePath);

    const GridTable& table() const { return m_table; }
    int dataRowCount() const { return m_table.rowCount() - 1; }
    int currentRow() const { return m_row; }  // grid row, from 1
    bool editing() const { return m_editing; }
    const Fields& fields() const { return m_fields; }
    // The text of the password display line: the password in clear, or a message.
    QString passwordDisplay() const { return m_display; }
    // The whole window works only for an administrator.
    bool enabled() const { return m_session.IsSystemAdmin; }
    // The channel list is editable only in the edit state and only for the editor role.
    bool channelsEnabled() const;

    // Browse state: show a row's values (ignored while editing or outside the table).
    void selectRow(int row);
    // Change the selected user.
    void mend();
    // Start a new user: an empty row at the end (or the empty table's only row), role editor.
    void add();
    // Edit-state field changes.
    void setName(const QString& name);
    void setPassword(const QString& password);
    void setRoleIndex(int index);
    void setChannel(int index, bool checked);
    // Save the edited row into the table and the file. Returns false when the edit was refused
    // or could not be saved; passwordDisplay() then says why.
    bool save();
    // Discard the edit: reload the file, back to browse state.
    void cancel();
    // Leaving the window: reload the file so the table in memory matches it.
    void exit() { cancel(); }
    // Delete the selected user (a single user's row is emptied instead) and save.
    bool deleteSelected();

private:
    void reload();
    void showRow(int row);
    bool write(const GridTable& table);

    const LoginSession& m_session;
    QString m_path;
    GridTable m_table;
    int m_row = 1;
    bool m_editing = false;
    bool m_adding = false;
    Fields m_fields;
    QString m_display;
};

}  // namespace kavro
