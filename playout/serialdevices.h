#pragma once
// The playout's serial equipment: the port, the device table named by [START] ComDevFn and the
// [COMM] settings of the page "RS232设置", loaded at start-up, and the two things the entries ask
// of them: a timed device entry (its device, 开/闭 cell and remarks) and an after-play text.
// What is sent goes to the engine's operation log and the play history.
//
// Main thread only; the port's own threads never call in here.

#include "playout/deviceswitching.h"
#include "playout/playouthooks.h"
#include "serial/devicecontrol.h"
#include "serial/tmycomport.h"

#include <QObject>

namespace kavro {

class PlayoutEngine;

class SerialDevices : public QObject, public DeviceSwitching, private DeviceControlSink {
    Q_OBJECT
public:
    // History records go through hooks.recordHistory, as every other record of the entries.
    SerialDevices(PlayoutEngine& engine, const PlayoutHooks& hooks, QObject* parent = nullptr);

    // Reads [COMM] and the device table, then opens the port with the page's values. A table
    // that cannot be read is logged; the devices are then the empty table's.
    void Load();

    // A "定时启动设备" row of channel n (1..8).
    void StartDeviceEntry(int n, int row) override;
    // The after-play text of an entry of channel n.
    void ExecuteAfterPlay(int n, const QString& text) override;

    // A rehearsal leaves the port closed: every command is logged as not sent.
    void setDryRun(bool on) { m_dryRun = on; }

    TMyComport& port() { return m_port; }
    DeviceControl& control() { return m_control; }

private:
    void AddOperationLog(const QString& text) override;
    void AddPlayHistory(int channelIndex, const QString& item, const QString& action) override;

    PlayoutEngine& m_engine;
    const PlayoutHooks& m_hooks;
    TMyComport m_port;
    DeviceControl m_control;
    bool m_dryRun = false;
};

}  // namespace kavro
