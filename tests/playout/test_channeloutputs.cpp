#include "playout/channeloutputs.h"
#include "playout/devicetable.h"
#include "playout/placeholderoutputs.h"

#include <QTest>

using namespace kavro;

namespace {
QStringList names(int n) {
    return PlaceholderOutputEngine::VirtualDeviceNames(n);
}
}  // namespace

class TestChannelOutputs : public QObject {
    Q_OBJECT
private slots:
    void findsTheChannelDevice_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("expected");
        QTest::newRow("exact name") << "(02)虚拟声卡2" << 9 << 2;
        QTest::newRow("renamed card binds by its number") << "(03)旧声卡" << 4 << 3;
        QTest::newRow("number beyond the devices is missing") << "(05)旧声卡" << 4 << -1;
        QTest::newRow("(09) can never be bound") << "(09)虚拟声卡9" << 12 << -1;
        QTest::newRow("exact name beyond index 7 is not bound") << "(08)虚拟声卡9" << 9 << -1;
        QTest::newRow("(07) is the last bindable device") << "(07)虚拟声卡7" << 9 << 7;
        QTest::newRow("default device") << "(00)虚拟声卡0" << 3 << 0;
        QTest::newRow("empty cell") << "" << 9 << -1;
        QTest::newRow("no number in the parentheses") << "(ab)x" << 9 << -1;
        QTest::newRow("one-digit number is not read") << "(3)x" << 9 << -1;
    }

    void findsTheChannelDevice() {
        QFETCH(QString, cell);
        QFETCH(int, devices);
        QFETCH(int, expected);
        QCOMPARE(FindChannelDevice(cell, DeviceListTexts(names(devices))), expected);
    }

    void setUpMarksMissingAndDisabledChannels() {
        PlaceholderOutputEngine engine(names(4));
        DeviceTable table;
        std::array<TChannel, kChannelCount> channels;
        table.grid().setCell(kDevColDevice, 1, "(01)虚拟声卡1");
        table.grid().setCell(kDevColDevice, 2, "(03)改名的声卡");
        table.grid().setCell(kDevColDevice, 3, "(06)不存在");
        table.grid().setCell(kDevColDevice, 4, "(02)虚拟声卡2");
        table.setState(4, kStateDisabled);
        ChannelOutputs outputs(engine, table, channels);
        QVERIFY(outputs.FillDeviceList());
        for (int n = 1; n <= 4; ++n)
            outputs.SetUpChannel(n, false);

        QVERIFY(channels[0].usable);
        QCOMPARE(channels[0].mixer->deviceIndex(), 1);
        QVERIFY(channels[1].usable);
        QCOMPARE(channels[1].deviceIndex, 3);
        QVERIFY(!channels[2].usable);
        QCOMPARE(table.state(3), kStateNoDevice);
        QVERIFY(!channels[3].usable);
        QCOMPARE(table.state(4), kStateDisabled);
        for (int p = 0; p < kPlayerCount; ++p) {
            QVERIFY(channels[1].players[p]);
            QCOMPARE(channels[1].players[p]->tag(), 1);
        }
        // A later set-up rebinds the same mixer and players instead of creating new ones.
        OutputPlayer* first = channels[1].players[0];
        outputs.SetUpChannel(2, true);
        QCOMPARE(channels[1].players[0], first);
    }

    void fewerThanTwoDevicesCannotPlay_data() {
        QTest::addColumn<int>("devices");
        QTest::addColumn<bool>("enough");
        QTest::newRow("no device") << 0 << false;
        QTest::newRow("only the default device") << 1 << false;
        QTest::newRow("default and one card") << 2 << true;
    }

    void fewerThanTwoDevicesCannotPlay() {
        QFETCH(int, devices);
        QFETCH(bool, enough);
        PlaceholderOutputEngine engine(names(devices));
        DeviceTable table;
        std::array<TChannel, kChannelCount> channels;
        ChannelOutputs outputs(engine, table, channels);
        QCOMPARE(outputs.FillDeviceList(), enough);
    }
};

QTEST_GUILESS_MAIN(TestChannelOutputs)
#include "test_channeloutputs.moc"
