/*
 * Drives the user management window, without widgets, from a copy of the user table, the selected
 * grid row and the browse/edit state. The constructor and reload() read the file, and selectRow
 * shows rows while browsing. mend() or add() enter editing, the set* calls change m_fields only
 * while editing, and save(), cancel() or exit() leave it. Every change is applied to a copy of the
 * table and written whole; m_table takes the copy only after the write succeeds. The session is
 * held by reference and must outlive the manager.
 */
#include "common/usermanager.h"

#include "common/fileerror.h"

#include <utility>

namespace kavro {

UserManager::UserManager(const LoginSession& session, QString userTablePath)
    : m_session(session), m_path(std::move(userTablePath)) {
    m_table.setColCount(kUserColumnCount);
    reload();
}

bool UserManager::channelsEnabled() const {
    return m_editing && m_fields.roleIndex >= 0 &&
           UserRoles().at(m_fields.roleIndex) == kRoleEditor;
}

void UserManager::reload() {
    const UserTableLoad load = LoadUserTable(m_table, m_path);
    // Row 0 holds the captions, so the selection is kept within the data rows of the reloaded
    // table. The messages below are set after showRow, which would otherwise overwrite m_display.
    showRow(qBound(1, m_row, m_table.rowCount() - 1));
    if (!load.error.isEmpty()) {
        m_display = QStringLiteral("用户表无法读取：") + load.error;
    } else if (load.invalidBytes > 0) {
        // Saving writes such characters back as '?', so say so before anyone saves.
        m_display =
            QStringLiteral("用户表中有 %1 处无法识别的字符，保存后改为“?”").arg(load.invalidBytes);
    }
}

void UserManager::showRow(int row) {
    m_row = row;
    m_fields = Fields();
    m_fields.name = m_table.cell(kUserColName, row);
    m_fields.roleIndex = UserRoleIndex(UnscrambleUserCell(m_table.cell(kUserColRole, row)));
    m_fields.channels = ChannelChecksFromRights(m_table.cell(kUserColRights, row));
    // Passwords are for administrators' eyes only.
    if (m_session.IsSystemAdmin) {
        m_fields.password = UnscrambleUserCell(m_table.cell(kUserColPassword, row));
    }
    m_display = m_fields.password;
}

void UserManager::selectRow(int row) {
    if (m_editing || row < 1 || row >= m_table.rowCount())
        return;
    showRow(row);
}

void UserManager::mend() {
    m_editing = true;
    m_adding = false;
}

void UserManager::add() {
    // Only a wholly empty single row counts as the empty table: a row whose password is empty
    // (a user without password) must never be overwritten by the new user.
    if (m_table.rowCount() == 2 && m_table.rowIsEmpty(1)) {
        m_row = 1;
    } else {
        m_table.setRowCount(m_table.rowCount() + 1);
        m_row = m_table.rowCount() - 1;
        m_table.clearRow(m_row);
    }
    m_editing = true;
    m_adding = true;
    m_fields = Fields();
    m_fields.roleIndex = UserRoleIndex(kRoleEditor);
    m_display.clear();
}

void UserManager::setName(const QString& name) {
    if (m_editing)
        m_fields.name = name;
}

void UserManager::setPassword(const QString& password) {
    if (!m_editing)
        return;
    m_fields.password = password;
    if (m_session.IsSystemAdmin)
        m_display = password;
}

void UserManager::setRoleIndex(int index) {
    // An out-of-range index becomes -1, which save() treats as keeping the stored role.
    if (m_editing)
        m_fields.roleIndex = index >= 0 && index < UserRoles().size() ? index : -1;
}

void UserManager::setChannel(int index, bool checked) {
    if (m_editing && index >= 0 && index < m_fields.channels.size()) {
        m_fields.channels[index] = checked;
    }
}

bool UserManager::save() {
    if (!m_editing)
        return false;
    // Editing ends before the checks, so every refusal leaves the browse state. refuse() reloads
    // the file, which drops the edit and any row add() appended, then sets its message after
    // reload's own.
    m_editing = false;
    const QString name = m_fields.name.trimmed().left(kUserNameMaxLength);
    const QString password = m_fields.password.trimmed();
    const bool adding = m_adding;
    m_adding = false;

    auto refuse = [this](const QString& why) {
        reload();
        m_display = why;
        return false;
    };
    if (name.isEmpty())
        return refuse(kNameMissingText);
    if (adding) {
        // Names are compared only when adding, and r != m_row skips the new row itself.
        for (int r = 1; r < m_table.rowCount(); ++r) {
            if (r != m_row && m_table.cell(kUserColName, r) == name)
                return refuse(kNameTakenText);
        }
    }
    if (!IsStorablePassword(password))
        return refuse(kPasswordRuleText);

    GridTable edited = m_table;
    edited.setCell(kUserColName, m_row, name);
    edited.setCell(kUserColPassword, m_row, ScrambleUserCell(password));
    // A role the list does not know stays as stored: nothing is lost by changing a password.
    QString role = UnscrambleUserCell(m_table.cell(kUserColRole, m_row));
    if (m_fields.roleIndex >= 0) {
        role = UserRoles().at(m_fields.roleIndex);
        edited.setCell(kUserColRole, m_row, ScrambleUserCell(role));
    }
    // Rights follow the role that will be stored. Any role other than editor stores no channel
    // rights, whatever boxes are checked.
    edited.setCell(kUserColRights, m_row, StoredRightsFor(role, m_fields.channels));

    if (!write(edited)) {
        // Keep the edit on screen so it can be saved again or cancelled.
        m_editing = true;
        m_adding = adding;
        return false;
    }
    m_table = edited;
    showRow(m_row);
    return true;
}

void UserManager::cancel() {
    m_editing = false;
    m_adding = false;
    reload();
}

bool UserManager::deleteSelected() {
    if (m_editing)
        return false;
    GridTable edited = m_table;
    int row = m_row;
    if (edited.rowCount() <= 2) {
        // The last data row is emptied instead of removed, so the table keeps one data row.
        edited.clearRow(1);
        row = 1;
    } else {
        for (int r = m_row; r + 1 < edited.rowCount(); ++r)
            edited.setRow(r, edited.row(r + 1));
        edited.setRowCount(edited.rowCount() - 1);
        // Rows below the deleted one move up. For example, deleting row 3 of three data rows
        // leaves two, and the selection moves to row 2.
        row = qMin(m_row, edited.rowCount() - 1);
    }
    if (!write(edited))
        return false;
    m_table = edited;
    showRow(row);
    return true;
}

bool UserManager::write(const GridTable& table) {
    try {
        SaveUserTable(table, m_path);
        return true;
    } catch (const FileError& e) {
        m_display = QStringLiteral("保存失败：") + e.message();
        return false;
    }
}

}  // namespace kavro
