// One editor per computer, with real processes of the built Corvane: a second editor is refused
// while the first runs, and an editor ended by kill -9 does not block the next start.

#include "playout/sharedblock.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace kavro;

namespace {

QString corvane() {
    return QString::fromLocal8Bit(qgetenv("KAVRO_BIN_DIR")) + QStringLiteral("/Corvane");
}

// A station with virtual devices and a shared program block of its own.
class EditorStation {
public:
    EditorStation() : m_block("corvane-test-" + QUuid::createUuid().toString(QUuid::Id128)) {
        QDir(m_dir.path()).mkpath("Data");
        QFile ini(m_dir.filePath("Kavro.INI"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Audio]\r\nVirtualDevices=9\r\n");
        qputenv("KAVRO_BLOCK", m_block.toUtf8());
    }
    ~EditorStation() { SharedProgramBlock::Unlink(m_block); }
    void start(QProcess& p) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setProgram(corvane());
        p.setArguments({"--home", m_dir.path()});
        p.start();
    }
    const QString& block() const { return m_block; }

private:
    QTemporaryDir m_dir;
    QString m_block;
};

}  // namespace

class TestCorvaneInstance : public QObject {
    Q_OBJECT
private slots:
    void secondEditorIsRefusedAndAKilledOneBlocksNothing() {
        EditorStation st;
        SharedProgramBlock probe;
        QVERIFY(probe.open(st.block()));

        // The first editor holds its flag while it waits at the login.
        QProcess first;
        st.start(first);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(probe.isFlagLive(SharedProgramBlock::kCorvaneRunning) ||
                                     first.state() == QProcess::NotRunning,
                                 60000);
        QVERIFY2(first.state() == QProcess::Running, first.readAllStandardError().constData());

        QProcess second;
        st.start(second);
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 2);
        QVERIFY(second.readAllStandardError().contains("Corvane"));
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();  // SIGKILL: no shutdown runs, the byte stays set
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(probe.byte(SharedProgramBlock::kCorvaneRunning), 1);
        QVERIFY(!probe.isFlagLive(SharedProgramBlock::kCorvaneRunning));

        QProcess next;
        st.start(next);
        QVERIFY(next.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(probe.isFlagLive(SharedProgramBlock::kCorvaneRunning) ||
                                     next.state() == QProcess::NotRunning,
                                 60000);
        QVERIFY2(next.state() == QProcess::Running, next.readAllStandardError().constData());
        next.kill();
        QVERIFY(next.waitForFinished(60000));
    }
};

QTEST_GUILESS_MAIN(TestCorvaneInstance)
#include "test_corvaneinstance.moc"
