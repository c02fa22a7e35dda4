#pragma once
// Device control: sends a device's open or close command (and its follow-up commands) on the
// serial port, runs after-play texts and timed device entries, and writes what it did to the
// operation log and the play history.
//
// Nothing here waits on the main thread. The pauses between commands are a chain of timers on
// the engine's clock; the port is closed only after the writer has written everything (or gave
// up), so no queued command is dropped. Commands asked for while one is being sent wait their
// turn and go out in order.
//
// Main thread only: every function, callback and sink call runs on it.

#include "common/clock.h"
#include "serial/devicecommands.h"
#include "serial/serialdevicetable.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

namespace kavro {

class TMyComport;

// Where device control reports.
class DeviceControlSink {
public:
    virtual ~DeviceControlSink();
    // One operation log line.
    virtual void AddOperationLog(const QString& text) = 0;
    // One play history record of the channel (0..7).
    virtual void AddPlayHistory(int channelIndex, const QString& item, const QString& action) = 0;
};

// Added to the log line and the history record of a command that did not reach the port.
inline const QString kNotSentText = QStringLiteral("(未发送)");
inline const QString kInitFailedText = QStringLiteral("初始化失败!");
inline const QString kSendLogPrefix = QStringLiteral("开启/关闭设备:发送指令：");
inline const QString kOpenText = QStringLiteral("开启");

struct DeviceCommandReport {
    int device = 0;
    bool open = false;
    // "初始化失败!" when the port did not open, then the commands in hex separated by two
    // spaces, or "指令格式错误" for a row with a command that is not hex.
    QString text;
    // Whether every command reached the port.
    bool sent = false;
};

class DeviceControl : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const DeviceCommandReport&)>;

    // Real milliseconds the port may take to write out the last command before it is closed
    // anyway (flow control may hold it for ever).
    static constexpr int kIdleTimeoutMs = 2000;

    DeviceControl(Clock& clock, TMyComport& port, DeviceControlSink& sink,
                  QObject* parent = nullptr);

    void setTable(const SerialDeviceTable& table) { m_table = table; }
    const SerialDeviceTable& table() const { return m_table; }
    void setPage(const CommPageSettings& page) { m_page = page; }
    const CommPageSettings& page() const { return m_page; }

    // Sends device d's open or close command and its follow-ups; `done` gets the report when
    // the port is closed again. A device outside the table gives no report and sends nothing.
    // Returns whether the command was accepted.
    bool SendDeviceCommand(int device, bool open, Done done = {});
    // An after-play text ("3,开启", "3,关闭", "3"): sends and logs "开启/关闭设备:发送指令："
    // with the report. An empty text or a device outside the table does nothing (false).
    bool ExecuteAfterPlay(const QString& text);
    // A timed device entry of channel channelIndex (0..7): deviceCell is its "播出或操作" cell,
    // openCloseCell its "开/闭" cell ("开启" opens, anything else closes), remarks its "备注说明".
    // Logs the report, then adds the history record "定时启动设备[cell] 【remarks】" with the
    // 开/闭 cell as its action and logs that text followed by the cell. False when the device is
    // outside the table (nothing logged).
    bool StartDeviceEntry(int channelIndex, const QString& deviceCell, const QString& openCloseCell,
                          const QString& remarks);

    // Opens the port with a setting text (empty: the page's values); the hint and status texts
    // of the page follow. Refused while commands are being sent.
    bool OpenPortWithSetting(const QString& setting);
    QString hintText() const { return m_hint; }
    QString statusText() const { return m_status; }

    // True while a command is being sent or waits its turn.
    bool busy() const { return m_current.has_value() || !m_jobs.empty(); }

signals:
    // The page's hint label: "收到数据:" with the bytes the device answered, in hex.
    void receivedText(const QString& text);
    // Every report, as it is finished.
    void commandFinished(const DeviceCommandReport& report);

private:
    struct Job {
        int device;
        bool open;
        Done done;
    };
    void startNext();
    void sendNextCommand();
    void onWriteIdle();
    void finish(bool drained);
    bool openPort(const PortSetup& setup);

    TMyComport& m_port;
    DeviceControlSink& m_sink;
    SerialDeviceTable m_table;
    CommPageSettings m_page;
    QString m_hint;
    QString m_status;

    std::deque<Job> m_jobs;
    std::optional<Job> m_current;
    DeviceCommandReport m_report;
    std::deque<QByteArray> m_pending;
    bool m_waitingIdle = false;
    ClockTimer m_pause;
    QTimer m_idleTimeout;
};

}  // namespace kavro

Q_DECLARE_METATYPE(kavro::DeviceCommandReport)
