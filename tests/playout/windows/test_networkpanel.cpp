// The window's network controls: what each role may use, the link buttons acting on the
// network, the peers' drop-down and the status panel.
#include "common/inifile.h"
#include "common/textcodec.h"
#include "playout/playoutnetwork.h"
#include "playout/scenariofixture.h"
#include "playout/windows/networkpanel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <memory>

using namespace kavro;
using namespace kavro::test;

namespace {
// Gives each run its own 127.x.y. prefix, with x and y each from 1 to 254, so concurrent runs
// binding the same ports on loopback do not collide.
QString randomBase() {
    return QStringLiteral("127.%1.%2.")
        .arg(QRandomGenerator::global()->bounded(1, 255))
        .arg(QRandomGenerator::global()->bounded(1, 255));
}

// Starts a scenario at 07:59:58 and creates the network and its panel in the beforeStartup hook,
// so both are attached before the engine starts.
struct PanelStation {
    explicit PanelStation(NetConfig config)
        : s(QDateTime::fromString("2026-05-06 07:59:58", "yyyy-MM-dd HH:mm:ss")) {
        s.bind(1);
        // The hook captures this, so a PanelStation must stay where it was built until the
        // scenario has started.
        s.beforeStartup = [this, config](PlayoutEngine& engine) {
            net = std::make_unique<PlayoutNetwork>(engine, config);
            panel = std::make_unique<NetworkPanel>(*net);
        };
    }
    // Shutdown runs before any member is destroyed, so the engine stops while the network and
    // panel still exist; the members then go in reverse order, the panel before the network it
    // refers to.
    ~PanelStation() {
        if (s.engine)
            s.engine->Shutdown();
    }
    Scenario s;
    std::unique_ptr<PlayoutNetwork> net;
    std::unique_ptr<NetworkPanel> panel;
};
}  // namespace

class TestNetworkPanel : public QObject {
    Q_OBJECT
private slots:
    void backupLinksAndUnlinksFromItsButtons() {
        const QString base = randomBase();
        NetConfig config;
        config.backup = true;
        // The backup listens on .2 and is pointed at .1, so the two roles never share an address.
        config.listen = QHostAddress(base + "2");
        config.server = base + "1";
        PanelStation st(config);
        QVERIFY(st.s.start());
        NetworkPanel& p = *st.panel;
        QVERIFY(p.edServer->isEnabled());
        QVERIFY(p.btnConnect->isEnabled());
        QCOMPARE(p.edServer->text(), base + "1");
        // Linked at start by its Server setting.
        QVERIFY(p.btnDisconnect->isEnabled());

        // Disconnecting must both grey the button and put the watch into Unlinked.
        p.btnDisconnect->click();
        QVERIFY(!p.btnDisconnect->isEnabled());
        QCOMPARE(st.net->udp().watch().state(), BackupWatch::State::Unlinked);

        // A new server typed in and linked must be used at once, leave the watch in Standby, and
        // be saved under [Start] Server.
        p.edServer->setText(base + "9");
        p.btnConnect->click();
        QCOMPARE(st.net->udp().watch().state(), BackupWatch::State::Standby);
        QCOMPARE(st.net->udp().server(), base + "9");
        QCOMPARE(ReadIniString(st.s.st.ini(), "Start", "Server"), base + "9");
        QVERIFY(p.btnDisconnect->isEnabled());
    }

    void mainShowsItsPeersAndTheirExit() {
        const QString base = randomBase();
        NetConfig config;
        config.listen = QHostAddress(base + "1");
        PanelStation st(config);
        QVERIFY(st.s.start());
        NetworkPanel& p = *st.panel;
        // A main station has no server to link to, so the server edit and both link buttons stay
        // disabled.
        QVERIFY(!p.edServer->isEnabled());
        QVERIFY(!p.btnConnect->isEnabled());
        QVERIFY(!p.btnDisconnect->isEnabled());

        QUdpSocket editor;
        // The fake editor sends from .3, and that address is what the peers' list must show.
        QVERIFY(editor.bind(QHostAddress(base + "3"), 0));
        QSignalSpy peers(&st.net->udp(), &KavroNetwork::peersChanged);
        // Sends a GBK-encoded announcement to port 1055 on the listening address; the spy waits
        // for the resulting peersChanged.
        editor.writeDatagram(toGbk(QStringLiteral("N2编辑机")), config.listen, 1055);
        QVERIFY(peers.wait(5000));
        QCOMPARE(p.cbPeers->count(), 1);
        QCOMPARE(p.cbPeers->itemText(0), base + "3");
        QVERIFY(p.btnDisconnect->isEnabled());

        // A second datagram starting "N3" from the same sender must remove it from the drop-down.
        editor.writeDatagram(toGbk(QStringLiteral("N3编辑机")), config.listen, 1055);
        // Removal happens asynchronously, so the count is polled for up to five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(p.cbPeers->count(), 0, 5000);
        // The status line names the leaving peer as its address followed by its name.
        QVERIFY2(p.stNet->text().startsWith(QStringLiteral(" 收到机器退出通知，来自[") + base +
                                            QStringLiteral("3编辑机]，")),
                 qPrintable(p.stNet->text()));
    }
};

QTEST_MAIN(TestNetworkPanel)
#include "test_networkpanel.moc"
