/*
 * Joins the relays to the playout. The constructor puts its own methods into the entry player's
 * relay hooks and the scheduler's per-second tick, and the destructor takes them out before
 * freeing the players. A relay entry starts either a line-in player on the channel's mixer or, on
 * channel 1 only, a web radio stream player. RelaySecond counts whole seconds against the entry's
 * length and, at the end, calls EndRelay and hands the row back to the entry player. The emergency
 * start saves each target's programme and the stop restores it, keeping the taken-over channels in
 * between.
 */
#include "playout/relays.h"

#include "audio/streamsource.h"
#include "common/inifile.h"
#include "common/timetext.h"
#include "playout/channelplayout.h"
#include "playout/playoutengine.h"

namespace kavro {

namespace {

// Ring delay of a web radio: room for the bursts a server sends.
constexpr int kStreamDelayMs = 1000;

QString channelNumber(int n) {
    return QString::number(n);
}

// Where the names of the capture devices last relayed are kept between runs of the program.
QString namesFile(const PlayoutEngine& engine) {
    // One INI file in the station folder, one key per capture index.
    return engine.paths().stationDir + QStringLiteral("/RelayInputs.ini");
}
const QString kNamesSection = QStringLiteral("CaptureNames");

}  // namespace

Relays::Relays(PlayoutEngine& engine, const TAudioInputList& inputs, QObject* parent)
    : QObject(parent), m_engine(engine), m_hub(inputs, engine.clock()) {
    PlayoutHooks& hooks = engine.playout().hooks();
    // These lambdas capture this; the destructor clears the same hooks so the playout cannot call
    // into a destroyed object.
    hooks.startRelay = [this](int n, int row) { return StartRelayEntry(n, row); };
    hooks.stopRelay = [this](int n) { EndRelay(n); };
    engine.playout().scheduler().relayTick = [this] { RelaySecond(); };
    connect(&engine, &PlayoutEngine::startupStep, this, [this](StartupStep step) {
        // A missing chkSetMicMute setting counts as true, so by default every line-in player is
        // stopped at this step.
        if (step == StartupStep::ApplyStartOptions &&
            m_engine.settings().readBool(QStringLiteral("START"), QStringLiteral("chkSetMicMute"),
                                         true))
            StopAll();
    });
    // The players' voices live on the channels' mixers: they leave them before those close.
    connect(&engine, &PlayoutEngine::aboutToShutDown, this, [this] {
        // Every channel is tried, not only channel 1, since stopWebRadio does nothing on an empty
        // slot.
        for (int n = 1; n <= kChannelCount; ++n)
            stopWebRadio(n);
        StopAll();
    });
}

Relays::~Relays() {
    // The hooks are cleared before any player is freed; resetting m_players then destroys every
    // line-in player.
    PlayoutHooks& hooks = m_engine.playout().hooks();
    hooks.startRelay = {};
    hooks.stopRelay = {};
    m_engine.playout().scheduler().relayTick = {};
    for (int n = 1; n <= kChannelCount; ++n)
        stopWebRadio(n);
    m_players = {};
}

void Relays::log(const QString& m) {
    m_engine.LogOperation(m);
}

void Relays::history(int n, const QString& item, const QString& action) {
    const PlayoutHooks& hooks = m_engine.playout().hooks();
    if (hooks.recordHistory)
        hooks.recordHistory(n - 1, item, action);
}

bool Relays::usable(int n) const {
    return n >= 1 && n <= kChannelCount && m_engine.channel(n).usable && m_engine.channel(n).mixer;
}

TAudioInputPlayer* Relays::player(int n) {
    if (n < 1 || n > kChannelCount || !m_engine.channel(n).mixer)
        return nullptr;
    // Slots are zero-based while channels count from 1: channel 3 uses slot 2.
    auto& p = m_players[n - 1];
    // Built once, from the relay parameters at first use; later changes to those parameters do not
    // rebuild the player.
    if (!p) {
        const TRelayParameters r = TRelayParameters::Parse(m_engine.channel(n).relayParameters);
        p = std::make_unique<TAudioInputPlayer>(m_hub, *m_engine.channel(n).mixer, r.capture,
                                                r.renderer, r.format);
    }
    return p.get();
}

void Relays::noteDevice(int n, TAudioInputPlayer& p) {
    const int index = p.CaptureIndex();
    const QString name = p.DeviceName();
    log(ChannelText(n) + QStringLiteral("转播输入设备[") + QString::number(index) +
        QStringLiteral("]:") + name);
    // Devices are stored by their place in the list, and a USB card plugged elsewhere moves.
    const QString key = QString::number(index);
    const QString before = ReadIniString(namesFile(m_engine), kNamesSection, key);
    if (before == name)
        return;
    if (!before.isEmpty())
        log(ChannelText(n) + QStringLiteral("警告:转播输入设备[") + key +
            QStringLiteral("]已从\"") + before + QStringLiteral("\"变为\"") + name +
            QStringLiteral("\""));
    // A failed save is only logged, so the relay still counts as started.
    try {
        WriteIniString(namesFile(m_engine), kNamesSection, key, name);
    } catch (const std::exception& e) {
        log(QStringLiteral("转播输入设备名称无法保存:") + QString::fromUtf8(e.what()));
    }
}

bool Relays::startLineIn(int n, int volume) {
    TAudioInputPlayer* p = player(n);
    if (!p)
        return false;
    if (!p->Start()) {
        log(ChannelText(n) + QStringLiteral("转播启动失败:") + p->LastError());
        return false;
    }
    noteDevice(n, *p);
    p->SetVolume(volume);
    return true;
}

QString Relays::WebRadioAddress(const QString& cell, QString* error) {
    const QString prefix = QString::fromUtf8(kWebRadioPrefix);
    const QString t = cell.trimmed();
    // A cell without the prefix returns empty and leaves error untouched.
    if (!t.startsWith(prefix))
        return {};
    // The prefix is cut as text: in UTF-8 its five characters are not nine bytes.
    const QString address = t.mid(prefix.size()).trimmed();
    const QString lower = address.toLower();
    // A schedule cell must never make the program read local files or other protocols.
    if (!lower.startsWith(QLatin1String("http://")) &&
        !lower.startsWith(QLatin1String("https://"))) {
        if (error)
            *error = QStringLiteral("只能转播http或https网络电台:") + address;
        return {};
    }
    return address;
}

bool Relays::StartRelayEntry(int n, int row) {
    if (!usable(n))
        return false;
    TChannel& c = m_engine.channel(n);
    const QString type = c.schedule.cell(kColType, row).trimmed();
    const QString source = c.schedule.cell(kColFile, row).trimmed();
    const QString onOff = c.schedule.cell(kColOnOff, row).trimmed();
    const QString remark = c.schedule.cell(kColRemark, row).trimmed();
    const QString item = type + QStringLiteral("[") + source + QStringLiteral("] 【") + remark +
                         QStringLiteral("】");
    // The entry's length in whole seconds; RelaySecond counts relayElapsed up to it.
    const int length = int(TimeToSeconds(c.schedule.cell(kColLength, row).trimmed()));

    // Web radio is recognised by the prefix alone, before its address is checked.
    if (source.startsWith(QString::fromUtf8(kWebRadioPrefix))) {
        // Web radio plays on the first channel only; elsewhere the entry does nothing.
        if (n != 1) {
            log(ChannelText(n) + QStringLiteral("网络电台只在第一频道转播,跳过:") + source);
            return false;
        }
        QString error;
        const QString address = WebRadioAddress(source, &error);
        if (address.isEmpty()) {
            log(ChannelText(n) + error);
            return false;
        }
        log(QStringLiteral("网络电台转播动作开始:") + onOff);
        if (!startWebRadio(n, row, address))
            return false;
        // The counters start at zero and m_startSecond records the current second, so RelaySecond
        // does not count the second the relay began in.
        c.play.relayElapsed = 0;
        c.play.relayLength = length;
        c.play.relayRunning = true;
        m_startSecond[n - 1] = SecondsOfDay(m_engine.clock().now());
        history(n, item, onOff);
        log(QStringLiteral("网络电台转播动作完成:") + onOff);
        emit relayStateChanged(n);
        return true;
    }

    // An empty or non-numeric volume cell counts as 3000, and the value is doubled: 3000 gives
    // 6000 on the player.
    bool ok = false;
    const int stored = c.schedule.cell(kColVolume, row).trimmed().toInt(&ok);
    const bool started = startLineIn(n, 2 * (ok ? stored : 3000));
    // Unlike web radio, a line-in entry writes its history and its completion log even when the
    // start failed.
    history(n, item, onOff);
    log(QStringLiteral("外来音频信号转播动作完成:") + onOff);
    if (!started)
        return false;
    c.play.relayElapsed = 0;
    c.play.relayLength = length;
    c.play.relayRunning = true;
    m_startSecond[n - 1] = SecondsOfDay(m_engine.clock().now());
    emit relayStateChanged(n);
    return true;
}

bool Relays::startWebRadio(int n, int row, const QString& address) {
    Q_UNUSED(row);
    // Any earlier stream on the channel is stopped first, so each channel holds at most one stream
    // and one stream player.
    stopWebRadio(n);
    TChannel& c = m_engine.channel(n);
    // The stream reports from its worker, so the logging is posted to this object's thread as a
    // queued call; e and detail are captured by value.
    auto report = [this, n](TStreamSource::Event e, const QString& detail) {
        QMetaObject::invokeMethod(
            this,
            [this, n, e, detail] {
                switch (e) {
                    case TStreamSource::Event::FirstAudio:
                        log(ChannelText(n) + QStringLiteral("网络电台开始接收:") + detail);
                        break;
                    case TStreamSource::Event::Lost:
                        log(ChannelText(n) + QStringLiteral("网络电台信号中断,重新连接:") + detail);
                        break;
                    case TStreamSource::Event::Recovered:
                        log(ChannelText(n) + QStringLiteral("网络电台信号恢复:") + detail);
                        break;
                }
            },
            Qt::QueuedConnection);
    };
    auto source = std::make_shared<TStreamSource>(address, m_streamTimeoutMs, report);
    auto p = std::make_unique<TAudioInputPlayer>(m_hub, *c.mixer);
    // The player is started on the source before source->Start; on failure the source was never
    // started and is dropped with the local pointer.
    if (!p->StartSource(source, kStreamDelayMs)) {
        log(ChannelText(n) + QStringLiteral("网络电台转播失败:") + p->LastError());
        return false;
    }
    // Web radio plays at a fixed 10000, whatever the schedule's volume cell holds.
    p->SetVolume(10000);
    // Opened and read on the worker: a slow or dead server never holds up the schedule.
    source->Start();
    // The slots are filled only after both starts succeed, so a failed start leaves them empty.
    m_streams[n - 1] = std::move(source);
    m_streamPlayers[n - 1] = std::move(p);
    return true;
}

const TStreamSource* Relays::stream(int n) const {
    return n >= 1 && n <= kChannelCount ? m_streams[n - 1].get() : nullptr;
}

const TAudioInputPlayer* Relays::streamPlayer(int n) const {
    return n >= 1 && n <= kChannelCount ? m_streamPlayers[n - 1].get() : nullptr;
}

void Relays::stopWebRadio(int n) {
    // The player leaves before its source is stopped.
    if (auto& p = m_streamPlayers[n - 1])
        p->Stop();
    m_streamPlayers[n - 1].reset();
    if (auto& s = m_streams[n - 1])
        s->Stop();
    m_streams[n - 1].reset();
}

void Relays::EndRelay(int n) {
    if (n < 1 || n > kChannelCount)
        return;
    TChannel& c = m_engine.channel(n);
    if (!c.usable)
        return;
    // A channel counts as relaying if its entry is counted, a stream exists, or its line-in player
    // is not stopped; otherwise nothing is logged or signalled.
    const bool had = c.play.relayRunning || m_streams[n - 1] ||
                     (m_players[n - 1] && m_players[n - 1]->State() != csStopped);
    if (!had)
        return;
    log(QStringLiteral("频道[") + channelNumber(n) + QStringLiteral("]关闭插播节目"));
    stopWebRadio(n);
    // An emergency relay on the channel is the emergency's to end.
    if (m_players[n - 1] && !m_emergencyChannels.contains(n))
        m_players[n - 1]->Stop();
    c.play.relayRunning = false;
    emit relayStateChanged(n);
}

void Relays::RelaySecond() {
    for (int n = 1; n <= kChannelCount; ++n) {
        TChannel& c = m_engine.channel(n);
        if (!c.usable || !c.play.relayRunning)
            continue;
        // The second a relay starts in is not one it has run: a relay of 00:00:00 ends at the
        // next second.
        if (m_startSecond[n - 1] == SecondsOfDay(m_engine.clock().now()))
            continue;
        // With -1 no later second can match, so counting goes on every tick. Example: a start at
        // 10:00:00 is skipped in that second; 10:00:01 counts 1, and a length of 2 ends at
        // 10:00:02.
        m_startSecond[n - 1] = -1;
        ++c.play.relayElapsed;
        emit relayPosition(n,
                           QStringLiteral("频道") + channelNumber(n) + QStringLiteral(" 节目[") +
                               QString::number(c.play.currentRow) + QStringLiteral("] 转播:") +
                               QString::number(c.play.relayElapsed) + QStringLiteral("/") +
                               QString::number(c.play.relayLength),
                           c.play.relayLength, c.play.relayElapsed);
        if (c.play.relayElapsed < c.play.relayLength)
            continue;
        // The row is taken before EndRelay, because AfterEntryEnds needs the entry that just
        // finished.
        const int row = c.play.currentRow;
        log(QStringLiteral("频道[") + channelNumber(n) + QStringLiteral("]顺序转播完毕:") +
            c.schedule.cell(kColRemark, row));
        c.play.relayRunning = false;
        c.play.relayElapsed = 0;
        // The saved programme's relay counter is zeroed as well.
        c.play.savedProgramme.relayElapsed = 0;
        EndRelay(n);
        // Called after EndRelay, so the next entry starts on a channel whose relay is already
        // stopped.
        m_engine.playout().entries().AfterEntryEnds(n, row);
    }
}

QString Relays::btnZBPlayClick(int n) {
    const QString tag = QStringLiteral("【频道") + channelNumber(n) + QStringLiteral("】");
    if (!usable(n))
        return QStringLiteral("转播失败") + tag;
    const TRelayParameters r = TRelayParameters::Parse(m_engine.channel(n).relayParameters);
    const bool ok = startLineIn(n, r.playerVolume());
    emit relayStateChanged(n);
    // Success needs both a true start and a player that is playing at that moment.
    return (ok && player(n)->State() == csPlaying ? QStringLiteral("转播成功")
                                                  : QStringLiteral("转播失败")) +
           tag;
}

void Relays::btnZBStopClick(int n) {
    if (usable(n) && m_players[n - 1]) {
        m_players[n - 1]->Stop();
        emit relayStateChanged(n);
    }
}

void Relays::btnZBPauseClick(int n) {
    if (usable(n) && m_players[n - 1]) {
        m_players[n - 1]->PauseResume();
        emit relayStateChanged(n);
    }
}

void Relays::tbZBVolChange(int n, int volume) {
    if (usable(n))
        if (TAudioInputPlayer* p = player(n))
            p->SetVolume(volume);
}

QString Relays::RelayStateText(int n, int* volume) {
    const QString tag = QStringLiteral("【频道") + channelNumber(n) + QStringLiteral("】");
    TAudioInputPlayer* p = n >= 1 && n <= kChannelCount ? m_players[n - 1].get() : nullptr;
    if (p && p->State() != csStopped) {
        if (volume)
            *volume = p->Volume();
        return QStringLiteral("转播开启") + tag;
    }
    return QStringLiteral("未开启") + tag;
}

void Relays::btnStartZBClick(int selected, bool allChannels) {
    // A second start while an emergency runs is ignored. An unusable selected channel leaves
    // targets empty, yet the emergency still counts as active.
    if (m_emergencyActive)
        return;
    QList<int> targets;
    if (!allChannels) {
        if (usable(selected))
            targets << selected;
    } else {
        for (int n = 1; n <= kChannelCount; ++n)
            if (usable(n))
                targets << n;
    }
    m_emergencyActive = true;
    m_emergencyAll = allChannels;
    // The stop ends these channels, whatever is selected by then.
    m_emergencyChannels = targets;
    EntryPlayer& entries = m_engine.playout().entries();
    for (int n : targets) {
        TChannel& c = m_engine.channel(n);
        // The programme is saved before it is stopped, so btnStopZBClick can restore it.
        entries.SaveProgramme(n);
        entries.StopBeforeNewEntry(n);
        TcbDSMixerChannel* main = c.players[kProgrammePlayer];
        // Only a programme player that is not stopped gets a history line and a stop.
        if (main && main->State() != csStopped) {
            history(n, main->FileName(),
                    allChannels ? QStringLiteral("暂停播出") : QStringLiteral("停止播出"));
            TryPlayerOperation(
                n, QStringLiteral("紧急转播前停止失败:"), [this](const QString& m) { log(m); },
                [main] { main->Stop(); });
        }
        const TRelayParameters r = TRelayParameters::Parse(c.relayParameters);
        startLineIn(n, r.playerVolume());
        log(QStringLiteral("第") + channelNumber(n) + QStringLiteral("频道：紧急转播开启"));
        history(n, QStringLiteral("紧急转播"), QStringLiteral("紧急转播开启"));
        m_engine.deviceTable().setStatus(
            n, NowTimeText(m_engine.clock()) + QStringLiteral(" 紧急转播开启"));
        emit relayStateChanged(n);
    }
    emit emergencyStateChanged(true);
}

void Relays::btnStopZBClick(int selectedChannel, bool allChannels) {
    Q_UNUSED(selectedChannel);
    Q_UNUSED(allChannels);
    if (!m_emergencyActive)
        return;
    m_emergencyActive = false;
    // The list is copied and cleared before the loop, so within it EndRelay no longer treats these
    // channels as the emergency's.
    const QList<int> targets = m_emergencyChannels;
    m_emergencyChannels.clear();
    for (int n : targets) {
        if (m_players[n - 1])
            m_players[n - 1]->Stop();
        log(QStringLiteral("第") + channelNumber(n) + QStringLiteral("频道：紧急转播结束"));
        history(n, QStringLiteral("紧急转播"), QStringLiteral("紧急转播结束"));
        m_engine.deviceTable().setStatus(
            n, NowTimeText(m_engine.clock()) + QStringLiteral(" 紧急转播结束 "));
        // Only usable channels get their saved programme back; the relay is stopped and logged
        // either way.
        if (m_engine.channel(n).usable)
            m_engine.playout().entries().RestoreProgramme(n);
        emit relayStateChanged(n);
    }
    emit emergencyStateChanged(false);
}

void Relays::StopAll() {
    // Only line-in players are stopped here; web radio streams are left running.
    for (auto& p : m_players)
        if (p)
            p->Stop();
}

}  // namespace kavro
