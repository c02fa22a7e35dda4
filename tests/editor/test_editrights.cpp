// Who may do what in the schedule editor: the mode from the role, the channel rights of an
// editor, and the controls each combination enables.
#include "editor/editrights.h"

#include <QtTest>

using namespace kavro;

// Lets a LoginSession travel through QTest's data columns.
Q_DECLARE_METATYPE(kavro::LoginSession)

namespace {

// rights holds one character per channel, "1" granting that channel's edit right.
LoginSession sessionOf(const QString& user, const QString& role, const QString& rights,
                       bool admin = false) {
    LoginSession s;
    s.CurrentUser = user;
    s.CurrentRole = role;
    s.EditRights = rights;
    s.IsSystemAdmin = admin;
    return s;
}

// The controls as one string, so a table row shows the whole state at a glance: a letter per
// control, upper case when enabled.
QString controlsOf(const EditorRights& r) {
    // The order fixes each letter's place, so a table row reads as one string. Example:
    // "WDUalrpsxmtcveon" enables only worker, device configuration and update all.
    const std::pair<char, bool> flags[] = {
        {'w', r.btnWorker},
        {'d', r.deviceConfiguration},
        {'u', r.updateAllProgrammes},
        {'a', r.btnAuditor},
        {'l', r.btnLink},
        {'r', r.rowEditing},
        {'p', r.paste},
        {'s', r.save},
        {'x', r.upload},
        {'m', r.removeMissingFiles},
        {'t', r.templates},
        {'c', r.cellEditing},
        {'v', r.playbackVolume},
        {'e', r.textEditing},
        {'o', r.speechVoice},
        {'n', r.updateProgramme},
    };
    QString out;
    for (const auto& [letter, on] : flags)
        out += on ? QChar(letter).toUpper() : QChar(letter);
    return out;
}

}  // namespace

class TestEditRights : public QObject {
    Q_OBJECT

private slots:
    // An empty user is a viewer whatever the role. An unknown role is a viewer, and the factory
    // login counts as administrator.
    void modeFollowsTheRole_data() {
        QTest::addColumn<LoginSession>("session");
        QTest::addColumn<int>("mode");
        QTest::newRow("administrator")
            << sessionOf("管理", kRoleAdmin, "00000000") << int(EditorMode::Administrator);
        QTest::newRow("factory login is administrator")
            << sessionOf(kFactoryUserName, kRoleAdmin, "00000000", true)
            << int(EditorMode::Administrator);
        QTest::newRow("editor") << sessionOf("编", kRoleEditor, "11111111")
                                << int(EditorMode::Editor);
        QTest::newRow("auditor") << sessionOf("审", kRoleAuditor, "00000000")
                                 << int(EditorMode::Auditor);
        QTest::newRow("operator is a viewer")
            << sessionOf("播", kRoleOperator, "11111111") << int(EditorMode::Viewer);
        QTest::newRow("unknown role is a viewer")
            << sessionOf("某", "临时工", "11111111") << int(EditorMode::Viewer);
        QTest::newRow("nobody logged in is a viewer")
            << sessionOf(QString(), kRoleEditor, "11111111") << int(EditorMode::Viewer);
    }
    void modeFollowsTheRole() {
        QFETCH(LoginSession, session);
        QFETCH(int, mode);
        QCOMPARE(int(EditorModeFor(session)), mode);
    }

    // Role × channel right: the controls enabled, the grid's mode and its hint.
    void controlsByRoleAndChannelRight_data() {
        QTest::addColumn<LoginSession>("session");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("clipboard");
        QTest::addColumn<bool>("realView");
        QTest::addColumn<QString>("controls");
        QTest::addColumn<bool>("rowSelect");
        QTest::addColumn<QString>("hint");
        const QString editorsOnly = kGridHintEditorsOnly;
        const QString noRight = kGridHintNoChannelRight;
        const LoginSession admin = sessionOf("管理", kRoleAdmin, "11111111");
        const LoginSession auditor = sessionOf("审", kRoleAuditor, "11111111");
        const LoginSession viewer = sessionOf("播", kRoleOperator, "11111111");
        // Rights 0 then 1: channel 1 read-only, channel 2 editable.
        const LoginSession editor = sessionOf("编", kRoleEditor, "01000000");
        const LoginSession editor1 = sessionOf("编", kRoleEditor, "10000000");
        QTest::newRow("administrator manages, never edits")
            << admin << 1 << true << false << "WDUalrpsxmtcveon" << true << editorsOnly;
        QTest::newRow("auditor approves, never edits")
            << auditor << 1 << true << false << "wduAlrpsxmtcveon" << true << editorsOnly;
        QTest::newRow("viewer does nothing but look")
            << viewer << 1 << true << false << "wdualrpsxmtcveon" << true << editorsOnly;
        QTest::newRow("editor without the channel's right")
            << editor << 1 << true << false << "wdualrpsxmtcVEon" << true << noRight;
        QTest::newRow("editor with the channel's right")
            << editor << 2 << true << false << "wduaLRPSXMTCVEoN" << false << QString();
        QTest::newRow("paste needs rows on the clipboard")
            << editor << 2 << false << false << "wduaLRpSXMTCVEoN" << false << QString();
        QTest::newRow("voice only on channel 1 with its right")
            << editor1 << 1 << true << false << "wduaLRPSXMTCVEON" << false << QString();
        QTest::newRow("real schedule view is never edited")
            << editor << 2 << true << true << "wduaLrpsXmtcVEoN" << true << QString();
        QTest::newRow("rights string shorter than the channel")
            << sessionOf("编", kRoleEditor, "11") << 3 << true << false << "wdualrpsxmtcVEon"
            << true << noRight;
    }
    void controlsByRoleAndChannelRight() {
        QFETCH(LoginSession, session);
        QFETCH(int, channel);
        QFETCH(bool, clipboard);
        QFETCH(bool, realView);
        QFETCH(QString, controls);
        QFETCH(bool, rowSelect);
        QFETCH(QString, hint);
        const EditorRights r = EditorRightsFor(session, channel, clipboard, realView);
        QCOMPARE(controlsOf(r), controls);
        QCOMPARE(r.rowSelectMode, rowSelect);
        QCOMPARE(r.gridHint, hint);
        // Cross-checks the flags against MaySaveSchedule and MayApproveSchedule, so the two
        // queries and the control state cannot drift apart.
        QCOMPARE(r.cellEditing, MaySaveSchedule(session, channel) && !realView);
        QCOMPARE(r.btnAuditor, MayApproveSchedule(session));
    }
};

QTEST_GUILESS_MAIN(TestEditRights)
#include "test_editrights.moc"
