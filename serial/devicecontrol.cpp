/*
 * Runs a queue of device jobs on one serial port. SendDeviceCommand appends a Job; startNext takes
 * the front one, opens the port with that row's setting, parses all of its command cells into
 * m_pending, and sendNextCommand writes one command per m_pause tick. When m_pending is empty and
 * the port's write queue is empty, or when writeIdle or m_idleTimeout arrives later, finish closes
 * the port, hands m_report to the job's callback and to commandFinished, and schedules the next
 * job. m_report and m_pending are reset at each startNext; m_current is cleared in finish.
 */
#include "serial/devicecontrol.h"

#include "serial/tmycomport.h"

#include <QMetaObject>

namespace kavro {

DeviceControlSink::~DeviceControlSink() = default;

namespace {

// A trimmed decimal; anything else gives 0, which SendDeviceCommand refuses.
int deviceNumber(const QString& cell) {
    bool ok = false;
    const int d = cell.trimmed().toInt(&ok);
    return ok ? d : 0;
}

}  // namespace

DeviceControl::DeviceControl(Clock& clock, TMyComport& port, DeviceControlSink& sink,
                             QObject* parent)
    : QObject(parent), m_port(port), m_sink(sink), m_pause(clock, this) {
    // m_pause runs on the engine's Clock and m_idleTimeout on real time; both are single-shot, so
    // each step arms them again itself.
    m_pause.setSingleShot(true);
    connect(&m_pause, &ClockTimer::timeout, this, &DeviceControl::sendNextCommand);
    m_idleTimeout.setSingleShot(true);
    // The writer never drained in time: finish(false) marks the report as not sent.
    connect(&m_idleTimeout, &QTimer::timeout, this, [this] { finish(false); });
    connect(&m_port, &TMyComport::writeIdle, this, &DeviceControl::onWriteIdle);
    // A lost or full port is the operator's business even when no command is being sent.
    connect(&m_port, &TMyComport::OnPortError, this,
            [this](const QString& text) { m_sink.AddOperationLog(text); });
    connect(&m_port, &TMyComport::OnReceiveData, this, [this](const QByteArray& data) {
        emit receivedText(QStringLiteral("收到数据:") + BytesToHex(data));
    });
}

bool DeviceControl::openPort(const PortSetup& setup) {
    // Closed first so the port is always reopened with this setup; after a failed open it is
    // closed again.
    m_port.ClosePort();
    m_port.CommPort = setup.port;
    m_port.ComPortBaudRate = setup.line.baudRate;
    m_port.ReadTimeout = setup.readTimeoutMs;
    m_port.setComPortDataBits(setup.line.dataBits);
    m_port.setComPortStopBits(setup.line.stopBits);
    m_port.setComPortParity(setup.line.parity);
    // The hint is set even when the open fails, so the page shows the setup that was tried.
    m_hint = setup.hint();
    const bool opened = m_port.OpenPort();
    m_status = opened ? QStringLiteral("串口状态：可用") : QStringLiteral("串口状态：不可用");
    if (!opened)
        m_port.ClosePort();
    return opened;
}

bool DeviceControl::OpenPortWithSetting(const QString& setting) {
    // Reopening while a job runs would change the line under that job's commands.
    if (busy())
        return false;
    return openPort(ParsePortSetting(setting, m_page));
}

bool DeviceControl::SendDeviceCommand(int device, bool open, Done done) {
    // A refused device gets no report and no callback, e.g. device 0 from a non-numeric cell.
    if (device < 1 || device > m_table.deviceCount())
        return false;
    m_jobs.push_back(Job{device, open, std::move(done)});
    // Only an idle controller starts at once; otherwise the job waits until finish schedules it.
    if (!m_current)
        startNext();
    return true;
}

void DeviceControl::startNext() {
    if (m_current || m_jobs.empty())
        return;
    m_current = std::move(m_jobs.front());
    m_jobs.pop_front();
    const int d = m_current->device;
    m_report = DeviceCommandReport{};
    m_report.device = d;
    m_report.open = m_current->open;
    m_pending.clear();

    // A failed open does not stop the parse: the report still lists the commands, after
    // kInitFailedText.
    const bool opened = openPort(ParsePortSetting(m_table.cell(kSwtColSetting, d), m_page));
    if (!opened)
        m_report.text = kInitFailedText;

    // The open or close cell is always taken, even when empty (an empty command costs a pause but
    // writes nothing); the follow-up cells only when they are not blank.
    QStringList cells{m_table.cell(m_current->open ? kSwtColOpen : kSwtColClose, d)};
    for (int col : {kSwtColCommand2, kSwtColCommand3}) {
        if (!m_table.cell(col, d).trimmed().isEmpty())
            cells << m_table.cell(col, d);
    }
    QStringList hex;
    for (const QString& cell : cells) {
        const std::optional<QByteArray> bytes = ParseHexCommand(cell);
        if (!bytes) {
            // A row with one bad command sends none of them: the equipment must not get half of
            // a switching sequence.
            m_pending.clear();
            // If the port also failed to open, the text reads kInitFailedText followed by
            // kBadCommandText.
            m_report.text += kBadCommandText;
            m_report.sent = false;
            finish(true);
            return;
        }
        m_pending.push_back(*bytes);
        hex << BytesToHex(*bytes);
    }
    m_report.text += hex.join(QStringLiteral("  "));
    if (!opened) {
        m_pending.clear();
        m_report.sent = false;
        finish(true);
        return;
    }
    m_report.sent = true;
    sendNextCommand();
}

void DeviceControl::sendNextCommand() {
    if (!m_current)
        return;
    if (m_pending.empty()) {
        // Every command is queued and its pause has passed; close once the writer is done.
        if (m_port.queuedBytes() == 0) {
            finish(true);
            return;
        }
        // The queue still holds bytes: wait for writeIdle, but no longer than kIdleTimeoutMs.
        m_waitingIdle = true;
        m_idleTimeout.start(kIdleTimeoutMs);
        return;
    }
    const QByteArray bytes = m_pending.front();
    m_pending.pop_front();
    // A failed write marks the report not sent, but the chain goes on with the remaining commands.
    if (!bytes.isEmpty() && !m_port.WriteData(bytes))
        m_report.sent = false;
    // With edCmdDelay 40 and three commands, the writes go out at 0, 40 and 80 ms of engine time,
    // and the drain check comes at 120.
    m_pause.start(CommandPauseMs(m_page));
}

void DeviceControl::onWriteIdle() {
    // writeIdle may also arrive between commands, when no drain is awaited; it is ignored then.
    if (m_waitingIdle && m_port.queuedBytes() == 0)
        finish(true);
}

void DeviceControl::finish(bool drained) {
    m_waitingIdle = false;
    m_idleTimeout.stop();
    m_pause.stop();
    if (!drained) {
        // The line is held (flow control, a stuck adapter): what is left is not sent.
        m_report.sent = false;
    }
    // Drained: the close has nothing left to wait for. Not drained: drop what is left rather
    // than hold the main thread.
    m_port.ClosePort(0);
    // The job is moved out and m_current cleared before the callback, so the finished job no
    // longer counts in busy().
    std::optional<Job> job = std::move(m_current);
    m_current.reset();
    if (job && job->done)
        job->done(m_report);
    emit commandFinished(m_report);
    if (!m_jobs.empty())
        QMetaObject::invokeMethod(this, &DeviceControl::startNext, Qt::QueuedConnection);
}

bool DeviceControl::ExecuteAfterPlay(const QString& text) {
    const std::optional<AfterPlayCommand> c = ParseAfterPlay(text);
    if (!c)
        return false;
    return SendDeviceCommand(c->device, c->open, [this](const DeviceCommandReport& r) {
        // The log line is the prefix and the report text, plus kNotSentText when some command did
        // not reach the port.
        m_sink.AddOperationLog(kSendLogPrefix + r.text + (r.sent ? QString() : kNotSentText));
    });
}

bool DeviceControl::StartDeviceEntry(int channelIndex, const QString& deviceCell,
                                     const QString& openCloseCell, const QString& remarks) {
    // An exact match only: "开启" with a surrounding space closes the device.
    const bool open = openCloseCell == kOpenText;
    const int device = deviceNumber(deviceCell);
    return SendDeviceCommand(
        device, open,
        [this, channelIndex, deviceCell, openCloseCell, remarks](const DeviceCommandReport& r) {
            const QString notSent = r.sent ? QString() : kNotSentText;
            m_sink.AddOperationLog(kSendLogPrefix + r.text + notSent);
            const QString item = QStringLiteral("定时启动设备[") + deviceCell +
                                 QStringLiteral("] 【") + remarks + QStringLiteral("】") + notSent;
            // After the send log line come the history record and then a second log line with the
            // 开/闭 cell appended.
            m_sink.AddPlayHistory(channelIndex, item, openCloseCell);
            m_sink.AddOperationLog(item + openCloseCell);
        });
}

}  // namespace kavro
