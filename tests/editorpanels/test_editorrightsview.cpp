// The rights put on a window's controls: found by name or text, enabled as the rights say, the
// grid read-only with its hint where the user may not edit.
#include "editor/panels/editorrightsview.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace kavro;

class TestEditorRightsView : public QObject {
    Q_OBJECT
private slots:
    // enabled lists button object names and menu action texts, separated by spaces. Every row uses
    // the same rights string "01000000". For an editor, the rows expect the editing controls on
    // channel 2 and nothing on channel 1.
    void rightsReachTheControls_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("enabled");  // the controls enabled, in the order below
        QTest::addColumn<bool>("gridEditable");
        QTest::newRow("editor on a channel of his")
            << kRoleEditor << 2 << "btnSaveTab 更新节目 产生<单开口>节目表模版" << true;
        QTest::newRow("editor on another channel") << kRoleEditor << 1 << "" << false;
        QTest::newRow("auditor") << kRoleAuditor << 2 << "btnAuditor" << false;
        QTest::newRow("administrator") << kRoleAdmin << 2 << "btnSaveID btnWorker" << false;
    }
    void rightsReachTheControls() {
        QFETCH(QString, role);
        QFETCH(int, channel);
        QFETCH(QString, enabled);
        QFETCH(bool, gridEditable);
        QWidget window;
        QStringList names = {"btnSaveTab", "btnAuditor", "btnSaveID", "btnWorker"};
        for (const QString& n : names)
            (new QPushButton(n, &window))->setObjectName(n);
        auto* menu = new QMenu(&window);
        QStringList actions = {"更新节目", "产生<单开口>节目表模版"};
        // Menu actions get no object name, so the rights must reach them by their text alone.
        for (const QString& t : actions)
            menu->addAction(t);
        auto* grid = new QTableView(&window);
        grid->setObjectName("sgTab");

        LoginSession s;
        s.CurrentUser = "某";
        s.CurrentRole = role;
        s.EditRights = "01000000";
        ApplyEditorRights(&window, EditorRightsFor(s, channel, false, false));

        QStringList on;
        for (const QString& n : names)
            if (window.findChild<QPushButton*>(n)->isEnabled())
                on << n;
        for (QAction* a : menu->actions())
            if (a->isEnabled())
                on << a->text();
        // Both lists are sorted so the comparison does not depend on the order in which controls
        // were found.
        std::sort(on.begin(), on.end());
        QStringList want = enabled.split(' ', Qt::SkipEmptyParts);
        std::sort(want.begin(), want.end());
        QCOMPARE(on, want);
        // The grid counts as editable exactly when it has any edit trigger.
        QCOMPARE(grid->editTriggers() != QAbstractItemView::NoEditTriggers, gridEditable);
        // The hint is computed again from the same inputs, so the tooltip must equal the gridHint
        // the rights carry.
        QCOMPARE(grid->toolTip(), EditorRightsFor(s, channel, false, false).gridHint);
    }
};

QTEST_MAIN(TestEditorRightsView)
#include "test_editorrightsview.moc"
