/*
 * Checks how playout channels find and open their sound devices. FindChannelDevice maps a
 * device-table cell of the form (NN)name onto the current device list and returns a device index,
 * or -1 when nothing fits. ChannelOutputs works on a device list, a clock, a DeviceTable and the
 * channel array together: FillDeviceList runs first and fails with fewer than two devices, then
 * SetUpChannel binds one channel, marks it usable or sets its table state, and opens its mixer. A
 * scenario run on a stepped clock covers a card failing while it plays and the table and log
 * showing it until it recovers.
 */
#include "playout/channeloutputs.h"
#include "playout/devicetable.h"
#include "playout/kavroruntime.h"
#include "scenariofixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {
// Device names of a virtual station with n devices, from index 0 up to n - 1.
QStringList names(int n) {
    return VirtualStationDevices(n, QString()).Names();
}
}  // namespace

class TestChannelOutputs : public QObject {
    Q_OBJECT
private slots:
    // In these rows a name found in the list wins at any position, whatever number the cell holds;
    // only without a name match is the number used, and only if it is inside the list.
    void findsTheChannelDevice_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<int>("expected");
        const QStringList cards{"Default output", "ALSA: pulse", "ALSA: HDA Intel PCH (hw:0,0)",
                                "ALSA: USB Audio (hw:1,0)", "ALSA: HDMI 0 (hw:0,3)"};
        QStringList many = names(12);
        many[10] = "ALSA: USB Audio (hw:1,0)";
        QTest::newRow("exact text") << "(02)虚拟声卡2" << names(9) << 2;
        QTest::newRow("default device") << "(00)虚拟声卡0" << names(3) << 0;
        QTest::newRow("renamed card binds by its number") << "(03)旧声卡" << names(4) << 3;
        // No name match, and number 5 lies past the four devices 0 to 3, so the result is -1.
        QTest::newRow("number beyond the devices is missing") << "(05)旧声卡" << names(4) << -1;
        QTest::newRow("a cell without a name binds by its number") << "(05)" << names(9) << 5;
        QTest::newRow("exact text beyond position 7 was never bound")
            << "(08)虚拟声卡8" << names(9) << 8;
        QTest::newRow("number beyond position 7 was never bound") << "(09)旧声卡" << names(12) << 9;
        QTest::newRow("three-digit position") << "(100)旧声卡" << names(101) << 100;
        // The expected 3 is where the card's name now stands in cards, not the 2 written in the
        // cell.
        QTest::newRow("card moved down the list kept the number, not the card")
            << "(02)ALSA: USB Audio (hw:1,0)" << cards << 3;
        QTest::newRow("card moved up the list kept the number, not the card")
            << "(04)ALSA: HDA Intel PCH (hw:0,0)" << cards << 2;
        // many has the card at position 10, and that position is returned rather than the 3 in the
        // cell.
        QTest::newRow("card moved beyond position 7 was lost")
            << "(03)ALSA: USB Audio (hw:1,0)" << many << 10;
        QTest::newRow("empty cell") << "" << names(9) << -1;
        QTest::newRow("no number in the parentheses") << "(ab)x" << names(9) << -1;
        // The number needs at least two digits: (3) is not read, while (05) and (100) are.
        QTest::newRow("one-digit number is not read") << "(3)x" << names(9) << -1;
    }

    void findsTheChannelDevice() {
        QFETCH(QString, cell);
        QFETCH(QStringList, devices);
        QFETCH(int, expected);
        // The cell is looked up in the list built by DeviceListTexts from the raw names.
        QCOMPARE(FindChannelDevice(cell, DeviceListTexts(devices)), expected);
    }

    // A station without a device table plays channel n on virtual device n; the eighth channel
    // falls back to device 0 only when there is no device 8.
    void virtualStationBindsChannelToDeviceOfItsNumber_data() {
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("expected");
        QTest::newRow("channel 1") << 9 << 1 << 1;
        // Nine devices run 0 to 8, so channel 8 gets device 8; with eight devices (0 to 7) there
        // is no 8 and it falls to 0.
        QTest::newRow("channel 8 on a ninth device was put on device 0") << 9 << 8 << 8;
        QTest::newRow("channel 8 of eight devices on device 0") << 8 << 8 << 0;
    }
    void virtualStationBindsChannelToDeviceOfItsNumber() {
        QFETCH(int, devices);
        QFETCH(int, channel);
        QFETCH(int, expected);
        SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(6, 0)));
        const TAudioDeviceList list = VirtualStationDevices(devices, QString());
        DeviceTable table;
        std::array<TChannel, kChannelCount> channels;
        ChannelOutputs outputs(list, clock, table, channels);
        // The list is filled first, then the channels are bound by number, then the channel under
        // test is set up.
        QVERIFY(outputs.FillDeviceList());
        outputs.BindVirtualDefaults();
        outputs.SetUpChannel(channel, false);
        // channels is indexed from 0 while channel numbers start at 1.
        QVERIFY(channels[channel - 1].usable);
        QCOMPARE(channels[channel - 1].mixer->DeviceIndex(), expected);
    }

    // A channel's card unplugged while it plays: the operator sees it in the operation log and
    // the channel's state, and both come back to normal with the card.
    void lostDeviceIsShownUntilItComesBack() {
        // The clock starts one second before the 07:00:00 entry so channel 2 is playing when its
        // device fails.
        Scenario s(at("2026-05-06 06:59:59.000"));
        s.bind(2);
        const QString a = s.tone("a.wav", 440, 8.0);
        s.schedule(2, {{kTypeTimedFile, a, "07:00:00", "00:00:08"}});
        QVERIFY(s.start());
        // The spy is attached after start, and cleared below, so it counts only changes caused by
        // the failure.
        QSignalSpy changed(s.engine.get(), &PlayoutEngine::deviceTableChanged);
        s.runUntil(QTime(7, 0, 1));
        DeviceTable& table = s.engine->deviceTable();
        // The status cell while playing is kept; after recovery it must read exactly this text
        // again.
        const QString playing = table.grid().cell(kDevColStatus, 2);
        QVERIFY2(playing.contains("开始播出"), qPrintable(playing));
        changed.clear();
        // 200 ms after the injected failure the fault shows in the table and the log, and channel
        // 1, which is not bound, keeps an empty status.
        s.engine->channel(2).mixer->InjectDeviceFailure();
        s.run(200);
        QCOMPARE(table.grid().cell(kDevColStatus, 2), kStatusDeviceFault);
        QVERIFY(s.logged("02频道声卡设备故障"));
        QVERIFY(!s.logged("02频道声卡设备恢复"));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(table.grid().cell(kDevColStatus, 1), QString());
        // Two more seconds bring the device back; the programme player must still be in the
        // playing state afterwards.
        s.run(2000);
        QVERIFY(s.logged("02频道声卡设备恢复"));
        QCOMPARE(table.grid().cell(kDevColStatus, 2), playing);
        QCOMPARE(s.engine->channel(2).players[kProgrammePlayer]->State(), csPlaying);
    }

    // Four cells cover four cases: a matching name (row 1), a renamed card with a valid number
    // (row 2), a number past the four devices (row 3) and a disabled row naming an existing device
    // (row 4).
    void setUpMarksMissingAndDisabledChannels() {
        SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(6, 0)));
        const TAudioDeviceList list = VirtualStationDevices(4, QString());
        DeviceTable table;
        std::array<TChannel, kChannelCount> channels;
        table.grid().setCell(kDevColDevice, 1, "(01)虚拟声卡1");
        table.grid().setCell(kDevColDevice, 2, "(03)改名的声卡");
        table.grid().setCell(kDevColDevice, 3, "(06)不存在");
        table.grid().setCell(kDevColDevice, 4, "(02)虚拟声卡2");
        table.setState(4, kStateDisabled);
        ChannelOutputs outputs(list, clock, table, channels);
        QVERIFY(outputs.FillDeviceList());
        for (int n = 1; n <= 4; ++n)
            outputs.SetUpChannel(n, false);

        QVERIFY(channels[0].usable);
        QCOMPARE(channels[0].mixer->DeviceIndex(), 1);
        // A usable channel's device runs from the set-up on; an unusable one stays closed.
        QVERIFY(channels[0].mixer->IsOpen());
        QVERIFY(!channels[2].mixer->IsOpen());
        QVERIFY(channels[1].usable);
        // Row 2 binds to device 3 by its number, since its name is not in the list.
        QCOMPARE(channels[1].deviceIndex, 3);
        QVERIFY(!channels[2].usable);
        // There is no device 6 among 0 to 3, so row 3 becomes kStateNoDevice and its mixer stays
        // closed.
        QCOMPARE(table.state(3), kStateNoDevice);
        QVERIFY(!channels[3].usable);
        // A disabled row stays disabled and unusable even though its cell names a device that
        // exists.
        QCOMPARE(table.state(4), kStateDisabled);
        for (int p = 0; p < kPlayerCount; ++p) {
            QVERIFY(channels[1].players[p]);
            // Every player of the second channel exists and carries tag 1, the same as its index
            // in channels.
            QCOMPARE(channels[1].players[p]->Tag(), 1);
        }
        // A later set-up rebinds the same mixer and players instead of creating new ones.
        TcbDSMixerChannel* first = channels[1].players[0];
        // A second set-up of channel 2 must keep the same player object, compared by pointer.
        outputs.SetUpChannel(2, true);
        QCOMPARE(channels[1].players[0], first);
    }

    void fewerThanTwoDevicesCannotPlay_data() {
        QTest::addColumn<int>("devices");
        QTest::addColumn<bool>("enough");
        QTest::newRow("no device") << 0 << false;
        // Device 0 is the default device, so at least one more device is needed for FillDeviceList
        // to succeed.
        QTest::newRow("only the default device") << 1 << false;
        QTest::newRow("default and one card") << 2 << true;
    }

    void fewerThanTwoDevicesCannotPlay() {
        QFETCH(int, devices);
        QFETCH(bool, enough);
        SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(6, 0)));
        const TAudioDeviceList list = VirtualStationDevices(devices, QString());
        DeviceTable table;
        std::array<TChannel, kChannelCount> channels;
        ChannelOutputs outputs(list, clock, table, channels);
        QCOMPARE(outputs.FillDeviceList(), enough);
    }
};

QTEST_GUILESS_MAIN(TestChannelOutputs)
#include "test_channeloutputs.moc"
