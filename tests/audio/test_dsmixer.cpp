#include "audio/dsmixer.h"

#include "audio/audiotestutil.h"
#include "audio/lockholder.h"
#include "common/clock.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <random>
#include <thread>

using namespace kavro;
using namespace kavro::test;

namespace {

constexpr int kRate = 44100;

// One mixer on one `wav:` device, driven by a stepped clock in 10 ms steps; after each step the
// device and the workers do what is due and queued events are delivered, at that instant.
struct Rig {
    SteppedClock clock{QDateTime(QDate(2026, 5, 6), QTime(6, 0))};
    QString out;
    TAudioDeviceList devices;
    std::unique_ptr<TcbDSMixer> mixer;
    TcbDSMixerChannel* ch = nullptr;

    // inlineWork: the device's periods and the workers' steps run on this thread, as in a
    // rehearsal.
    explicit Rig(const QString& wavPath, bool inlineWork = false)
        : out(wavPath), devices(TAudioDeviceList::VirtualOnly({"wav:" + wavPath})) {
        clock.setRunsWorkInline(inlineWork);
        mixer = std::make_unique<TcbDSMixer>(devices, clock);
        ch = new TcbDSMixerChannel(*mixer);
        mixer->Open();
        catchUp();  // the first period (silence) is out before anything plays
    }
    // Going on with work still due would make the result depend on the machine's load: a wait
    // that gives up ends the test program, saying what was pending.
    void catchUp() {
        while (clock.runInlineWork()) {
        }
        if (mixer->WaitCaughtUp(120000))
            return;
        QStringList pending;
        if (mixer->DeviceBehindClock())
            pending << QStringLiteral("the device has not taken its period");
        const auto players = mixer->Channels();
        for (int i = 0; i < players.size(); ++i)
            if (!players[i]->WorkerCaughtUp())
                pending << QStringLiteral("player %1 has not run its step").arg(i);
        qFatal("%s: still pending after 120 s: %s",
               qPrintable(clock.now().toString(QStringLiteral("HH:mm:ss.zzz"))),
               qPrintable(pending.join(QStringLiteral("; "))));
    }
    void step() {
        clock.advance(10);
        catchUp();
        QCoreApplication::processEvents();
    }
    void run(int ms) {
        for (int t = 0; t < ms; t += 10)
            step();
    }
    bool runUntil(const std::function<bool()>& done, int maxMs) {
        for (int t = 0; t < maxMs && !done(); t += 10)
            step();
        return done();
    }
    std::int64_t rendered() const { return std::int64_t(mixer->Device()->FramesRendered()); }
    Wav finish() {
        mixer->Close();
        return readWav(out);
    }
};

// Runs of consecutive non-zero frames (on the left channel) as [first, last] pairs.
std::vector<std::pair<std::int64_t, std::int64_t>> loudRuns(const Wav& w) {
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    std::int64_t start = -1;
    for (std::int64_t i = 0; i <= w.frames(); ++i) {
        const bool loud = i < w.frames() && w.at(i, 0) != 0;
        if (loud && start < 0)
            start = i;
        if (!loud && start >= 0) {
            runs.push_back({start, i - 1});
            start = -1;
        }
    }
    return runs;
}

std::int64_t rampAt(const Wav& w, std::int64_t frame) {
    return rampFrame(w.at(frame, 0), w.at(frame, 1));
}

// Serves one HTTP client a WAV stream of `seconds` of tone, then keeps the connection open and
// silent, as a web radio whose source died.
class StallingStreamServer {
public:
    explicit StallingStreamServer(double seconds) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        const int frames = int(seconds * kRate);
        QByteArray body = wavHeader(kRate, 2, 0x7ffff000);
        for (int i = 0; i < frames; ++i) {
            const auto v =
                std::uint16_t(std::int16_t(10000 * std::sin(2 * M_PI * 1000 * i / kRate)));
            put16(body, v);
            put16(body, v);
        }
        m_thread = std::thread([this, body] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            char req[2048];
            (void)::recv(c, req, sizeof req, 0);
            const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: audio/wav\r\n\r\n";
            (void)::send(c, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
            (void)::send(c, body.constData(), size_t(body.size()), MSG_NOSIGNAL);
            while (!m_stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(c);
        });
    }
    ~StallingStreamServer() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Bit patterns, so that -0 against +0 and one NaN against another count as different.
std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The index of the first float whose bits differ, -1 when there is none.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size())
        return int(std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        if (bitsOf(a[i]) != bitsOf(b[i]))
            return int(i);
    return -1;
}

// Samples to scan: noise, silence, and the values a max of magnitudes can trip over.
std::vector<float> testSamples(const QString& kind, std::size_t n, std::mt19937& rng) {
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const float edges[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::quiet_NaN()};
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (kind == QLatin1String("silence"))
            v[i] = (i % 3 == 0) ? -0.0f : 0.0f;
        else if (kind == QLatin1String("rising"))
            v[i] = float(i + 1) * (i % 2 ? -1.0f : 1.0f);
        else if (kind == QLatin1String("falling"))
            v[i] = float(n - i) * (i % 2 ? -1.0f : 1.0f);
        else if (kind == QLatin1String("edges"))
            v[i] = edges[rng() % std::size(edges)];
        else
            v[i] = noise(rng);
    }
    return v;
}

// A player's ring played sample by sample: what a voice must add to the device's block.
struct VoiceModel {
    TWaveFormat format;
    const std::uint8_t* ring;
    std::uint32_t size;
    std::uint64_t read = 0;
    float curLeft = 0, curRight = 0;

    float sample(std::uint64_t byte) const {
        const std::uint8_t* p = ring + byte % size;
        if (format.wBitsPerSample == 8)
            return (float(*p) - 128.0f) * (1.0f / 128.0f);
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return float(v) * (1.0f / 32768.0f);
    }
    void mix(float* out, int frames, int deviceChannels, std::uint64_t written, float gl,
             float gr) {
        const int ch = format.nChannels, bytes = format.wBitsPerSample / 8;
        const std::uint64_t avail = (written - read) / format.nBlockAlign;
        const float stepL = (gl - curLeft) / float(frames);
        const float stepR = (gr - curRight) / float(frames);
        float l = curLeft, r = curRight;
        for (int i = 0; i < frames; ++i) {
            float a = 0, b = 0;
            if (std::uint64_t(i) < avail) {
                const std::uint64_t at = read + std::uint64_t(i) * format.nBlockAlign;
                a = sample(at);
                b = ch == 2 ? sample(at + std::uint64_t(bytes)) : a;
            }
            l += stepL;
            r += stepR;
            if (deviceChannels == 2) {
                out[2 * i] += a * l;
                out[2 * i + 1] += b * r;
            } else {
                out[i] += 0.5f * (a * l + b * r);
            }
        }
        read += std::min<std::uint64_t>(avail, std::uint64_t(frames)) * format.nBlockAlign;
        curLeft = gl;
        curRight = gr;
    }
};
}  // namespace

class TestDSMixer : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_n = 0;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString outPath() { return m_dir.filePath(QStringLiteral("air%1.wav").arg(++m_n)); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(makeRamp(path("ramp5.wav"), 5.0));
        QVERIFY(makeTone(path("tone2.wav"), 1000, 2.0).isEmpty());
    }

    void deviceListHoldsWhatWasAskedFor() {
        const auto list = TAudioDeviceList::VirtualOnly({"null", "WAV:/tmp/a.wav"});
        QCOMPARE(list.Names(), QStringList({"null", "wav:/tmp/a.wav"}));
        QVERIFY(!TAudioDeviceList::ParseVirtual("speaker").has_value());
        QVERIFY_THROWS_EXCEPTION(EAbort, TAudioDeviceList::VirtualOnly({"speaker"}));
        const auto sys = TAudioDeviceList::WithSystemDevices({"null"});
        QVERIFY(sys.Count() >= 2);
        QCOMPARE(sys.Name(0), QStringLiteral("Default output"));
        QCOMPARE(sys.Name(sys.Count() - 1), QStringLiteral("null"));

        SteppedClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        TcbDSMixer mixer(list, clock);
        mixer.SetDeviceIndex(1);
        mixer.SetDeviceIndex(-1);
        mixer.SetDeviceIndex(2);
        QCOMPARE(mixer.DeviceIndex(), 1);
        mixer.SetFrequency(5);
        QCOMPARE(mixer.Frequency(), 100);
    }

    // A device that came back as mono renders one sample a frame, whatever the voices were
    // made for: nothing is written past the block it asked for.
    void monoDeviceGetsOneSampleAFrame() {
        TChannelVoice voice(PcmFormat(kRate, 2, 16), kRate * 4, kRate);
        for (std::uint32_t i = 0; i < voice.size(); i += 2) {
            const std::int16_t v = 8192;
            std::memcpy(voice.data() + i, &v, 2);
        }
        voice.publishWrite(voice.size());
        voice.setVolumePan(0, 0);
        voice.setPlaying(true);
        TMixBus bus(kRate, 2);
        bus.add(&voice);
        bus.setFormat(kRate, 1);
        constexpr int kFrames = 512;
        std::vector<float> out(2 * kFrames, -7.0f);
        bus.render(out.data(), kFrames);
        bus.remove(&voice);
        QCOMPARE(out[kFrames - 1], 0.25f);
        QCOMPARE(std::count(out.begin() + kFrames, out.end(), -7.0f), std::ptrdiff_t(kFrames));
    }

    // The tap gives back exactly the newest frames written, across the ring's end, and its peak
    // is the sample-by-sample peak of what it gives back, whatever the samples hold.
    void levelTapKeepsTheNewestFramesAndTheirPeak_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<int>>("blocks");  // frames written per block, in order
        QTest::addColumn<int>("count");          // frames asked for
        // Crosses the ring's end and leaves an odd number of frames (421) after it.
        const QList<int> wrapping{1000, 3001, 4093, 517, 2};
        QTest::newRow("stereo noise within the ring") << "noise" << 2 << QList<int>{441, 7} << 300;
        QTest::newRow("stereo noise over the ring's end") << "noise" << 2 << wrapping << 4410;
        QTest::newRow("mono given in both sides") << "noise" << 1 << wrapping << 4099;
        QTest::newRow("output with more channels") << "edges" << 3 << wrapping << 333;
        QTest::newRow("NaN infinities and signed zeros") << "edges" << 2 << wrapping << 8191;
        QTest::newRow("silence") << "silence" << 2 << wrapping << 4410;
        QTest::newRow("the newest sample is the loudest") << "rising" << 2 << wrapping << 4411;
        QTest::newRow("the oldest frame asked for is the loudest")
            << "falling" << 1 << wrapping << 4099;
        QTest::newRow("more than the ring") << "noise" << 2 << wrapping << 100000;
        QTest::newRow("more than was written") << "noise" << 1 << QList<int>{13} << 4410;
        QTest::newRow("one frame") << "edges" << 2 << wrapping << 1;
        QTest::newRow("nothing written yet") << "noise" << 2 << QList<int>{} << 4410;
        QTest::newRow("nothing asked for") << "noise" << 2 << wrapping << 0;
    }
    void levelTapKeepsTheNewestFramesAndTheirPeak() {
        QFETCH(QString, kind);
        QFETCH(int, channels);
        QFETCH(QList<int>, blocks);
        QFETCH(int, count);
        std::mt19937 rng(7);
        TLevelTap tap;
        int total = 0;
        for (int frames : blocks)
            total += frames;
        const auto samples = testSamples(kind, std::size_t(total * channels), rng);
        std::vector<float> pairs;  // every frame written, as the left/right pair it shows
        const float* block = samples.data();
        for (int frames : blocks) {
            tap.write(block, frames, channels);
            for (int i = 0; i < frames; ++i, block += channels) {
                pairs.push_back(block[0]);
                pairs.push_back(block[channels > 1 ? 1 : 0]);
            }
        }
        const int expected = std::min({count, TLevelTap::kFrames, int(pairs.size() / 2)});
        std::vector<float> got(std::size_t(std::max(count, 0)) * 2, -7.0f);
        int reportedChannels = 0;
        QCOMPARE(tap.read(got.data(), count, &reportedChannels), expected);
        got.resize(std::size_t(expected) * 2);
        const std::vector<float> newest(pairs.end() - expected * 2, pairs.end());
        QCOMPARE(firstDifference(got, newest), -1);
        QCOMPARE(reportedChannels, blocks.isEmpty() ? 2 : channels);

        float peak = expected > 0 ? 0.0f : -1.0f;
        for (float x : newest)
            peak = std::max(peak, std::fabs(x));
        QCOMPARE(bitsOf(tap.peak(count)), bitsOf(peak));
    }

    // A voice adds to the device's block exactly what its ring played sample by sample gives:
    // each sample format and channel layout, steady gains and glides, blocks of any length,
    // the ring's end and a ring that runs short.
    void voiceMixesWhatItsRingHolds_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("sourceChannels");
        QTest::addColumn<int>("deviceChannels");
        QTest::addColumn<int>("shortBy");  // frames the writer stays behind the last block
        QTest::newRow("16-bit stereo to stereo") << 16 << 2 << 2 << 0;
        QTest::newRow("16-bit mono to stereo") << 16 << 1 << 2 << 0;
        QTest::newRow("16-bit stereo to mono") << 16 << 2 << 1 << 0;
        QTest::newRow("16-bit mono to mono") << 16 << 1 << 1 << 0;
        QTest::newRow("8-bit stereo to stereo") << 8 << 2 << 2 << 0;
        QTest::newRow("8-bit mono to mono") << 8 << 1 << 1 << 0;
        QTest::newRow("ring running short") << 16 << 2 << 2 << 21;
    }
    void voiceMixesWhatItsRingHolds() {
        QFETCH(int, bits);
        QFETCH(int, sourceChannels);
        QFETCH(int, deviceChannels);
        QFETCH(int, shortBy);
        const TWaveFormat f = PcmFormat(kRate, sourceChannels, bits);
        constexpr std::uint32_t kRingFrames = 1001;  // no multiple of any vector width
        TChannelVoice voice(f, kRingFrames * f.nBlockAlign, kRate);
        std::mt19937 rng(11);
        for (std::uint32_t i = 0; i < voice.size(); ++i)
            voice.data()[i] = std::uint8_t(rng());
        // The extremes of each format, at the ring's end.
        const std::uint32_t last = voice.size() - f.nBlockAlign;
        if (bits == 8) {
            voice.data()[last] = 0;
            voice.data()[voice.size() - 1] = 255;
        } else {
            const std::int16_t lo = -32768, hi = 32767;
            std::memcpy(voice.data() + last, &lo, 2);
            std::memcpy(voice.data() + voice.size() - 2, &hi, 2);
        }
        VoiceModel model{f, voice.data(), voice.size()};
        // (frames, volume, pan) per block: steady gains, glides of both sides or of one,
        // silence.
        const std::tuple<int, int, int> blocks[] = {
            {1, 0, 0},           {7, 0, 0},         {16, -600, 300},  {333, -600, 300},
            {1024, -2000, 0},    {17, -10000, 0},   {255, -10000, 0}, {200, -300, 0},
            {1000, -300, -2000}, {64, -300, -2000}, {513, 0, 10000},  {999, 0, 0},
            {100, 0, 1500}};
        std::uint64_t written = 0;
        for (std::size_t b = 0; b < std::size(blocks); ++b) {
            const auto [frames, volume, pan] = blocks[b];
            const float g = gainOfCentibels(volume);
            const float gl = pan > 0 ? g * gainOfCentibels(-pan) : g;
            const float gr = pan < 0 ? g * gainOfCentibels(pan) : g;
            voice.setVolumePan(volume, pan);
            if (b == 0) {
                voice.setPlaying(true);
                model.curLeft = gl;
                model.curRight = gr;
            }
            written += std::uint64_t(frames) * f.nBlockAlign;
            const std::uint64_t published =
                written - (b + 1 == std::size(blocks) ? std::uint64_t(shortBy) * f.nBlockAlign : 0);
            voice.publishWrite(published);
            std::vector<float> out =
                testSamples("noise", std::size_t(frames * deviceChannels), rng);
            std::vector<float> expected = out;
            voice.mixInto(out.data(), frames, deviceChannels, kRate);
            model.mix(expected.data(), frames, deviceChannels, published, gl, gr);
            const int diff = firstDifference(out, expected);
            QVERIFY2(diff < 0,
                     qPrintable(
                         QStringLiteral("block of %1 frames differs at %2").arg(frames).arg(diff)));
        }
        QCOMPARE(voice.readTotal(), model.read);
        QCOMPARE(voice.underruns(), std::uint64_t(shortBy > 0 ? 1 : 0));
    }

    // A voice given a frame of the device's timeline is silent up to it and sounds from that
    // very frame, in the middle of a period or several periods on; the frame it started on is
    // what it reports as its first, and its ring is not read before.
    void voiceStartsOnItsFrame_data() {
        QTest::addColumn<int>("startFrame");
        QTest::newRow("at once") << int(TChannelVoice::kNoFrame);
        QTest::newRow("on the first frame of a period") << 512;
        QTest::newRow("in the middle of the first period") << 100;
        QTest::newRow("in the middle of a later period") << 3 * 512 + 77;
        QTest::newRow("in the middle of a period past the bus's chunk") << 1024 + 300;
    }
    void voiceStartsOnItsFrame() {
        QFETCH(int, startFrame);
        TChannelVoice voice(PcmFormat(kRate, 1, 16), kRate * 2, kRate);
        for (std::uint32_t i = 0; i < voice.size(); i += 2) {
            const std::int16_t v = 8192;
            std::memcpy(voice.data() + i, &v, 2);
        }
        voice.publishWrite(voice.size());
        voice.setVolumePan(0, 0);
        voice.setStartFrame(startFrame);
        voice.setPlaying(true);
        TMixBus bus(kRate, 1);
        bus.beginTimeline(0);
        bus.add(&voice);
        // Periods of 512 frames, but one of 2048 to cross the bus's own chunks.
        std::vector<float> out;
        for (int period : {512, 512, 512, 512, 2048, 512}) {
            std::vector<float> block(std::size_t(period), -7.0f);
            const std::int64_t before = bus.framesRendered();
            bus.render(block.data(), period);
            if (startFrame >= before + period)
                QCOMPARE(voice.readTotal(), std::uint64_t(0));
            out.insert(out.end(), block.begin(), block.end());
        }
        bus.remove(&voice);
        const int first = startFrame < 0 ? 0 : startFrame;
        const auto sounding = std::find(out.begin(), out.end(), 0.25f) - out.begin();
        QCOMPARE(int(sounding), first);
        QCOMPARE(std::count(out.begin() + first, out.end(), 0.25f),
                 std::ptrdiff_t(out.size()) - first);
        QCOMPARE(voice.firstFrame(), std::int64_t(first));
        QCOMPARE(bus.frameTimeUs(first), std::optional<std::int64_t>(first * 1000000LL / kRate));
    }

    // PortAudio's devices as listed again after a card came back.
    void portAudioDeviceIsFoundAgainByName_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("hint");
        QTest::addColumn<int>("expected");
        const QString usb = "ALSA: USB Audio: - (hw:1,0)";
        QTest::newRow("still at its number")
            << QStringList{"", "ALSA: pulse", usb} << usb << 2 << 2;
        QTest::newRow("moved in the list")
            << QStringList{usb, "ALSA: pulse", "ALSA: HDMI"} << usb << 2 << 0;
        QTest::newRow("back as another card")
            << QStringList{"ALSA: pulse", "", "ALSA: USB Audio: - (hw:2,0)"} << usb << 1 << 2;
        QTest::newRow("another card at its number is not it")
            << QStringList{"ALSA: pulse", "ALSA: HDMI (hw:0,3)"} << usb << 1 << -1;
    }
    void portAudioDeviceIsFoundAgainByName() {
        QFETCH(QStringList, names);
        QFETCH(QString, name);
        QFETCH(int, hint);
        QFETCH(int, expected);
        QCOMPARE(FindDeviceByName(names, name, hint), expected);
    }

    void toneComesOutWithItsLevelPanAndRate_data() {
        QTest::addColumn<int>("fileRate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("pan");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("leftDb");
        QTest::addColumn<double>("rightDb");
        QTest::addColumn<double>("hz");
        const double full = dbOf(0.5);  // the fixture's own level, -6.02 dBFS
        QTest::newRow("unattenuated") << kRate << 2 << 0 << 0 << 0 << full << full << 1000.0;
        QTest::newRow("volume -600 gives -6 dB")
            << kRate << 2 << -600 << 0 << 0 << full - 6 << full - 6 << 1000.0;
        QTest::newRow("pan 600 attenuates the left by 6 dB")
            << kRate << 2 << 0 << 600 << 0 << full - 6 << full << 1000.0;
        QTest::newRow("pan -10000 silences the right")
            << kRate << 2 << 0 << -10000 << 0 << full << -200.0 << 1000.0;
        QTest::newRow("mono file on both sides")
            << kRate << 1 << 0 << 0 << 0 << full << full << 1000.0;
        QTest::newRow("rate 22050 plays an octave down")
            << kRate << 2 << 0 << 0 << 22050 << full << full << 500.0;
        QTest::newRow("rate 88200 plays an octave up")
            << kRate << 2 << 0 << 0 << 88200 << full << full << 2000.0;
        QTest::newRow("48 kHz file converted to the device rate")
            << 48000 << 2 << 0 << 0 << 0 << full << full << 1000.0;
    }
    void toneComesOutWithItsLevelPanAndRate() {
        QFETCH(int, fileRate);
        QFETCH(int, channels);
        QFETCH(int, volume);
        QFETCH(int, pan);
        QFETCH(int, rate);
        QFETCH(double, leftDb);
        QFETCH(double, rightDb);
        QFETCH(double, hz);
        const QString file = path(QStringLiteral("tone_%1_%2.wav").arg(fileRate).arg(channels));
        QVERIFY(makeTone(file, 1000, 3.0, 0.5, fileRate, channels).isEmpty());
        Rig rig(outPath());
        rig.ch->OpenFile(file);
        rig.ch->Play();
        rig.ch->SetVolume(volume);
        rig.ch->SetPan(pan);
        if (rate)
            rig.ch->SetPlaybackRate(rate);
        rig.run(1200);
        const Wav w = rig.finish();
        QCOMPARE(w.rate, kRate);
        QCOMPARE(w.channels, 2);
        const std::int64_t a = kRate / 5, b = kRate;  // past the start, well before the end
        const double l = dbOf(sineAmplitude(w, 0, a, b));
        const double r = dbOf(sineAmplitude(w, 1, a, b));
        QVERIFY2(std::abs(l - leftDb) < 0.2, qPrintable(QString::number(l)));
        if (rightDb < -100)
            QVERIFY2(r < -90, qPrintable(QString::number(r)));
        else
            QVERIFY2(std::abs(r - rightDb) < 0.2, qPrintable(QString::number(r)));
        const double f = zeroCrossingHz(w, 0, a, b);
        QVERIFY2(std::abs(f - hz) < hz * 0.002, qPrintable(QString::number(f)));
        QCOMPARE(rig.mixer->Underruns(), 0u);
    }

    void playEndComesOnceAfterTheLastSampleLeft() {
        Rig rig(outPath());
        QSignalSpy spy(rig.ch, &TcbDSMixerChannel::OnPlayEnd);
        std::int64_t framesAtEnd = -1;
        connect(rig.ch, &TcbDSMixerChannel::OnPlayEnd, [&] { framesAtEnd = rig.rendered(); });
        rig.ch->OpenFile(path("tone2.wav"));
        QCOMPARE(rig.ch->Length(), 2000);
        rig.ch->Play();
        rig.run(3500);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<TcbDSMixerChannel*>(), rig.ch);
        QCOMPARE(rig.ch->State(), csStopped);
        const Wav w = rig.finish();
        const std::int64_t first = firstLoud(w, 0), last = lastLoud(w, 0);
        QVERIFY(std::abs((last - first) - 2 * kRate) < kRate / 1000);
        QVERIFY2(framesAtEnd > last, qPrintable(QString::number(framesAtEnd - last)));
        // Noticed within two worker steps and a device period.
        QVERIFY2(framesAtEnd - last < kRate / 10, qPrintable(QString::number(framesAtEnd - last)));
    }

    void veryShortFileEndsPromptly() {
        // 20 ms: the cursor passes the end mark before the first worker step looks at it.
        QVERIFY(makeTone(path("blip.wav"), 1000, 0.02).isEmpty());
        Rig rig(outPath());
        QSignalSpy spy(rig.ch, &TcbDSMixerChannel::OnPlayEnd);
        rig.ch->OpenFile(path("blip.wav"));
        rig.ch->Play();
        QVERIFY(rig.runUntil([&] { return spy.count() > 0; }, 4000));
        QVERIFY2(rig.clock.nowMs() % 100000 < 200, "end reported late");
    }

    // The step that finds the end stops the worker and then posts the end; a wait for the
    // workers that took the stopped worker as done could let the clock move on first, and the
    // end (and all that follows it) land a step later on a busy machine. A file at another rate
    // than the device's makes the stop reset a resampler, a window the busy threads find.
    void playEndIsHandledAtTheStepThatFoundItUnderLoad() {
        QVERIFY(makeTone(path("short22k.wav"), 1000, 0.25, 0.5, 22050, 1).isEmpty());
        QList<qint64> took;
        {
            BusyCores busy;
            Rig rig(outPath());
            QSignalSpy spy(rig.ch, &TcbDSMixerChannel::OnPlayEnd);
            rig.ch->OpenFile(path("short22k.wav"));
            for (int i = 0; i < 300; ++i) {
                const qint64 start = rig.clock.nowMs();
                rig.ch->Play();
                if (!rig.runUntil([&] { return spy.count() > i; }, 2000))
                    break;
                took << rig.clock.nowMs() - start;
            }
        }
        QCOMPARE(took.size(), 300);
        QCOMPARE(took.count(took.first()), took.size());
    }

    // The same playing, with ends, a fade, a pause and a second player started from an end
    // event, run once on the threads and once inline on this thread: the air and the moments
    // of the events are the same to the frame.
    void inlineWorkPlaysWhatTheThreadsPlay() {
        QVERIFY(makeTone(path("short22k.wav"), 1000, 0.25, 0.5, 22050, 1).isEmpty());
        auto play = [this](bool inlineWork, QList<std::int64_t>* events) {
            Rig rig(outPath(), inlineWork);
            auto* second = new TcbDSMixerChannel(*rig.mixer);
            connect(rig.ch, &TcbDSMixerChannel::OnPlayEnd, rig.ch, [&] {
                *events << rig.rendered();
                second->OpenFile(path("short22k.wav"));
                second->Play();
            });
            connect(second, &TcbDSMixerChannel::OnPlayEnd, second,
                    [&] { *events << -rig.rendered(); });
            connect(rig.ch, &TcbDSMixerChannel::OnFadeEnd, rig.ch,
                    [&] { *events << 1000000000 + rig.rendered(); });
            rig.ch->OpenFile(path("tone2.wav"));
            rig.ch->Play();
            rig.run(700);
            rig.ch->FadeTo(500, -2000);
            rig.run(900);
            rig.ch->Pause();
            rig.run(300);
            rig.ch->Play();
            rig.run(2500);
            return rig.finish().samples;
        };
        QList<std::int64_t> threaded, inlined;
        const std::vector<std::int16_t> a = play(false, &threaded);
        const std::vector<std::int16_t> b = play(true, &inlined);
        QCOMPARE(threaded.size(), 3);
        QCOMPARE(inlined, threaded);
        QVERIFY(a.size() > std::size_t(4 * kRate));
        QVERIFY(a == b);
    }

    void loopIsGaplessAtTheSeam() {
        // 1 s of 1 kHz holds whole cycles, so a seamless loop is one continuous sine.
        QVERIFY(makeTone(path("tone1.wav"), 1000, 1.0).isEmpty());
        Rig rig(outPath());
        QSignalSpy spy(rig.ch, &TcbDSMixerChannel::OnPlayEnd);
        rig.ch->OpenFile(path("tone1.wav"));
        rig.ch->SetLoop(true);
        rig.ch->Play();
        rig.run(6500);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(rig.ch->State(), csPlaying);
        const Wav w = rig.finish();
        const std::int64_t first = firstLoud(w, 0, 0);
        const std::int64_t end = w.frames() - 10;
        QVERIFY(end - first > 6 * kRate);
        // A sine of peak 0.5 moves at most 2π·f/rate·0.5 of full scale per sample; a gap or a
        // jump at the seam moves much more.
        const double maxStep = 2 * M_PI * 1000 / kRate * 0.5 * 32768 * 1.05;
        for (std::int64_t i = first + 1; i < end; ++i)
            QVERIFY2(std::abs(w.at(i, 0) - w.at(i - 1, 0)) <= maxStep,
                     qPrintable(QStringLiteral("jump at frame %1").arg(i - first)));
        for (std::int64_t i = first + 4; i + 441 < end; i += 441)
            QVERIFY(sineAmplitude(w, 0, i, i + 441) > 0.45);
    }

    void stopRestartsAndPauseContinues() {
        Rig rig(outPath());
        rig.ch->OpenFile(path("ramp5.wav"));
        rig.ch->Play();
        rig.run(1000);
        rig.ch->Stop();
        QCOMPARE(rig.ch->State(), csStopped);
        QCOMPARE(rig.ch->Position(), 0);
        rig.run(200);
        rig.ch->Play();
        rig.run(500);
        rig.ch->Pause();
        QCOMPARE(rig.ch->State(), csPaused);
        const int paused = rig.ch->Position();
        QVERIFY(std::abs(paused - 500) <= 10);
        rig.run(500);
        QCOMPARE(rig.ch->Position(), paused);
        rig.ch->Play();
        rig.run(500);
        const Wav w = rig.finish();
        const auto runs = loudRuns(w);
        QCOMPARE(int(runs.size()), 3);
        QCOMPARE(rampAt(w, runs[0].first), 0);
        QCOMPARE(rampAt(w, runs[1].first), 0);  // Stop then Play starts again
        QCOMPARE(rampAt(w, runs[2].first), rampAt(w, runs[1].second) + 1);  // Pause continues
        for (const auto& r : runs)  // and nothing is lost or repeated inside a run
            QCOMPARE(rampAt(w, r.second) - rampAt(w, r.first), r.second - r.first);
    }

    void positionMatchesTheSampleHeard() {
        Rig rig(outPath());
        rig.ch->OpenFile(path("ramp5.wav"));
        rig.ch->SetPosition(1234);
        QCOMPARE(rig.ch->Position(), 1234);
        rig.ch->Play();
        std::vector<std::pair<int, std::int64_t>> samples;  // Position, frames out by then
        for (int i = 0; i < 14; ++i) {
            rig.run(i % 2 ? 170 : 230);
            samples.push_back({rig.ch->Position(), rig.rendered()});
        }
        const Wav w = rig.finish();
        for (const auto& [pos, frames] : samples) {
            const double heardMs = rampAt(w, frames - 1) * 1000.0 / kRate;
            QVERIFY2(std::abs(pos - heardMs) <= 10,
                     qPrintable(QStringLiteral("%1 vs %2").arg(pos).arg(heardMs)));
        }
        QVERIFY(samples.back().first > 3500);
    }

    void fadesReachTheirTargetOrAreCancelled_data() {
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("interrupt");
        QTest::addColumn<int>("fadeEnds");
        QTest::newRow("fade over 1 s") << 1000 << "" << 1;
        QTest::newRow("zero duration sets the target at the next step") << 0 << "" << 1;
        QTest::newRow("pause cancels without OnFadeEnd") << 1000 << "pause" << 0;
        QTest::newRow("stop cancels without OnFadeEnd") << 1000 << "stop" << 0;
        QTest::newRow("fade while stopped does nothing") << 1000 << "before play" << 0;
    }
    void fadesReachTheirTargetOrAreCancelled() {
        QFETCH(int, duration);
        QFETCH(QString, interrupt);
        QFETCH(int, fadeEnds);
        QVERIFY(makeTone(path("tone4.wav"), 1000, 4.0).isEmpty());
        Rig rig(outPath());
        QSignalSpy spy(rig.ch, &TcbDSMixerChannel::OnFadeEnd);
        rig.ch->OpenFile(path("tone4.wav"));
        if (interrupt == "before play")
            rig.ch->FadeTo(duration, -600);
        rig.ch->Play();
        rig.run(500);
        if (interrupt != "before play")
            rig.ch->FadeTo(duration, -600);
        rig.run(300);
        if (interrupt == "pause")
            rig.ch->Pause();
        if (interrupt == "stop")
            rig.ch->Stop();
        rig.run(1500);
        QCOMPARE(spy.count(), fadeEnds);
        QVERIFY(!rig.ch->Fading());
        if (fadeEnds == 0) {
            QVERIFY(rig.ch->Volume() > -600);
            return;
        }
        QCOMPARE(rig.ch->Volume(), -600);
        const Wav w = rig.finish();
        const std::int64_t first = firstLoud(w, 0);
        const double before = dbOf(sineAmplitude(w, 0, first + 4410, first + 17640));
        const double after =
            dbOf(sineAmplitude(w, 0, first + kRate * 17 / 10, first + kRate * 21 / 10));
        QVERIFY2(std::abs(after - before + 6) < 0.2, qPrintable(QString::number(after - before)));
        if (duration > 0) {  // half way through the fade the level is half way down
            const std::int64_t mid = first + kRate;  // the fade ran from 0.5 s to 1.5 s
            const double m = dbOf(sineAmplitude(w, 0, mid - 441, mid + 441));
            QVERIFY2(std::abs(m - before + 3) < 0.6, qPrintable(QString::number(m - before)));
        }
    }

    void fadeArgumentsOutOfRangeAbort_data() {
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("target");
        QTest::newRow("target above 0") << 100 << 1;
        QTest::newRow("target below -10000") << 100 << -10001;
        QTest::newRow("duration above 60 s") << 60001 << -100;
        QTest::newRow("negative duration taken as unsigned") << -1 << -100;
    }
    void fadeArgumentsOutOfRangeAbort() {
        QFETCH(int, duration);
        QFETCH(int, target);
        Rig rig(outPath());
        rig.ch->OpenFile(path("tone2.wav"));
        rig.ch->Play();
        QVERIFY_THROWS_EXCEPTION(EAbort, rig.ch->FadeTo(duration, target));
        QVERIFY(!rig.ch->Fading());
    }

    // A fade-in starts from the volume set before Play: the first block must not burst at the
    // voice's previous (or initial, unattenuated) gain while it glides down.
    void voiceStartsAtTheVolumeGivenBeforePlay_data() {
        QTest::addColumn<bool>("replay");
        QTest::newRow("new player starts at -50 dB, not full level") << false;
        QTest::newRow("player stopped at full level restarts at -50 dB") << true;
    }
    void voiceStartsAtTheVolumeGivenBeforePlay() {
        QFETCH(bool, replay);
        Rig rig(outPath());
        rig.ch->OpenFile(path("tone2.wav"));
        if (replay) {
            rig.ch->Play();
            rig.run(300);
            rig.ch->Stop();
            rig.run(100);
        }
        rig.ch->SetVolume(-5000);
        const std::int64_t start = rig.rendered();
        rig.ch->Play();
        rig.run(500);
        const Wav w = rig.finish();
        // The tone's own level is -6 dBFS; -50 dB below it the peak is about 52.
        const double expected = dbOf(0.5) - 50;
        int peak = 0;
        for (std::int64_t i = start; i < start + kRate / 20; ++i)
            peak = std::max({peak, std::abs(int(w.at(i, 0))), std::abs(int(w.at(i, 1)))});
        QVERIFY2(dbOf(peak / 32768.0) < expected + 1, qPrintable(QString::number(peak)));
        const double steady = dbOf(sineAmplitude(w, 0, start + kRate / 20, start + kRate / 4));
        QVERIFY2(std::abs(steady - expected) < 0.5, qPrintable(QString::number(steady)));
    }

    void startAndEndPosLimitTheRange() {
        QVERIFY(makeRamp(path("ramp3.wav"), 3.0));
        Rig rig(outPath());
        QSignalSpy spy(rig.ch, &TcbDSMixerChannel::OnPlayEnd);
        rig.ch->OpenFile(path("ramp3.wav"));
        rig.ch->SetStartPos(1000);
        rig.ch->SetEndPos(1500);
        QCOMPARE(rig.ch->StartPos(), 1000);
        QCOMPARE(rig.ch->EndPos(), 1500);
        QCOMPARE(rig.ch->Position(), 1000);
        rig.ch->Play();
        QVERIFY(rig.runUntil([&] { return spy.count() > 0; }, 2000));
        QCOMPARE(rig.ch->Position(), 1000);  // stopped at the end: back at the range start
        const Wav w = rig.finish();
        const auto runs = loudRuns(w);
        QCOMPARE(int(runs.size()), 1);
        QCOMPARE(rampAt(w, runs[0].first), std::int64_t(kRate));
        QCOMPARE(runs[0].second - runs[0].first + 1, std::int64_t(kRate / 2));
    }

    void openFileResetsSettingsAndPlayNeedsAFile() {
        Rig rig(outPath());
        QVERIFY_THROWS_EXCEPTION(EAudioError, rig.ch->Play());
        QVERIFY_THROWS_EXCEPTION(EAudioError, rig.ch->Pause());
        rig.ch->OpenFile(path("tone2.wav"));
        rig.ch->SetVolume(-300);
        rig.ch->SetPan(200);
        rig.ch->SetLoop(true);
        rig.ch->SetEndPos(1000);
        rig.ch->OpenFile(path("tone2.wav"));
        QCOMPARE(rig.ch->Volume(), 0);
        QCOMPARE(rig.ch->Pan(), 0);
        QCOMPARE(rig.ch->PlaybackRate(), 44100);
        QVERIFY(!rig.ch->Loop());
        QCOMPARE(rig.ch->EndPos(), 0);
        QCOMPARE(rig.ch->FileName(), path("tone2.wav"));
    }

    void badInputsFailCleanlyOrPlayWhatIsThere_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("plays");
        QTest::newRow("missing file") << "missing" << false;
        QTest::newRow("zero-byte file") << "zero" << false;
        QTest::newRow("text file named .mp3") << "text" << false;
        QTest::newRow("WAV of zero duration") << "empty wav" << false;
        QTest::newRow("unreachable stream address") << "unreachable" << false;
        QTest::newRow("MP3 cut off half way") << "cut mp3" << true;
        QTest::newRow("WAV header claiming more than there is") << "lying wav" << true;
        QTest::newRow("6-channel file") << "six" << true;
    }
    void badInputsFailCleanlyOrPlayWhatIsThere() {
        QFETCH(QString, kind);
        QFETCH(bool, plays);
        QString file = path(kind + ".bin");
        QFile::remove(file);
        QFile f(file);
        if (kind == "zero") {
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == "text") {
            file = path("text.mp3");
            QFile t(file);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write(QByteArray("No audio in here.\n").repeated(50));
        } else if (kind == "empty wav") {
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(wavHeader(kRate, 2, 0));
        } else if (kind == "unreachable") {
            file = QStringLiteral("http://127.0.0.1:1/radio.mp3");
        } else if (kind == "cut mp3") {
            QVERIFY(makeTone(path("whole.mp3"), 1000, 2.0, 0.5, kRate, 2,
                             {"-c:a", "libmp3lame", "-b:a", "128k"})
                        .isEmpty());
            QFile whole(path("whole.mp3"));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            const QByteArray all = whole.readAll();
            file = path("cut.mp3");
            QFile cut(file);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            cut.write(all.left(all.size() / 2 + 77));  // ends inside a frame
        } else if (kind == "lying wav") {
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(wavHeader(kRate, 2, 10 * kRate * 4));
            QFile tone(path("tone2.wav"));
            QVERIFY(tone.open(QIODevice::ReadOnly));
            f.write(tone.readAll().mid(44, kRate * 4));  // one second where ten are claimed
        } else if (kind == "six") {
            file = path("six.wav");
            QVERIFY(makeTone(file, 440, 1.0, 0.3, kRate, 6).isEmpty());
        }
        f.close();

        Rig rig(outPath());
        QSignalSpy spy(rig.ch, &TcbDSMixerChannel::OnPlayEnd);
        if (!plays) {
            QString message;
            try {
                rig.ch->OpenFile(file);
            } catch (const EAudioReadError& e) {
                message = e.Message();
            } catch (const EAudioError& e) {
                message = e.Message();
            }
            QVERIFY(!message.isEmpty());
            if (kind == "empty wav")
                QCOMPARE(message, QStringLiteral("Audio file is empty."));
            QCOMPARE(rig.ch->FileName(), QString());
            QVERIFY_THROWS_EXCEPTION(EAudioError, rig.ch->Play());
            return;
        }
        rig.ch->OpenFile(file);
        rig.ch->Play();
        QVERIFY(rig.runUntil([&] { return spy.count() > 0; }, 15000));
        const Wav w = rig.finish();
        QVERIFY(lastLoud(w, 0) - firstLoud(w, 0) > kRate * 9 / 10);
        QCOMPARE(rig.mixer->Underruns(), 0u);
    }

    void damagedFrameCostsAMomentNotTheRest() {
        QVERIFY(makeTone(path("long.mp3"), 1000, 4.0, 0.5, kRate, 2,
                         {"-c:a", "libmp3lame", "-b:a", "128k"})
                    .isEmpty());
        QFile mp3(path("long.mp3"));
        QVERIFY(mp3.open(QIODevice::ReadWrite));
        QByteArray all = mp3.readAll();
        for (int i = 0; i < 600; ++i)  // about one and a half frames of rubbish
            all[all.size() / 2 + i] = char((i * 73 + 11) & 0xff);
        mp3.seek(0);
        mp3.write(all);
        mp3.close();
        Rig rig(outPath());
        QSignalSpy spy(rig.ch, &TcbDSMixerChannel::OnPlayEnd);
        rig.ch->OpenFile(path("long.mp3"));
        rig.ch->Play();
        QVERIFY(rig.runUntil([&] { return spy.count() > 0; }, 6000));
        const Wav w = rig.finish();
        const std::int64_t first = firstLoud(w, 0);
        // The second half is there, at its own time.
        QVERIFY(sineAmplitude(w, 0, first + 3 * kRate, first + 3 * kRate + 22050) > 0.4);
        const std::int64_t span = lastLoud(w, 0) - first;
        // Rubbish that the parser swallows whole has no timestamp to show for it, so the rest
        // may come up to a few frames early; it must not be cut.
        QVERIFY2(std::abs(span - 4 * kRate) < kRate / 10, qPrintable(QString::number(span)));
    }

    void lostDeviceComesBackAndPlayersCarryOn() {
        Rig rig(outPath());
        QSignalSpy lost(rig.ch, &TcbDSMixerChannel::OnBufferLost);
        QSignalSpy back(rig.mixer.get(), &TcbDSMixer::DeviceRestored);
        rig.ch->OpenFile(path("ramp5.wav"));
        rig.ch->Play();
        rig.run(500);
        rig.mixer->InjectDeviceFailure();
        rig.run(200);
        QCOMPARE(lost.count(), 1);
        QVERIFY(!rig.mixer->IsOpen());
        QCOMPARE(rig.ch->State(), csPlaying);
        const int heldAt = rig.ch->Position();
        rig.run(300);
        QCOMPARE(rig.ch->Position(), heldAt);  // nothing is consumed while the card is away
        QVERIFY(rig.runUntil([&] { return back.count() > 0; }, 2000));
        rig.run(500);
        QVERIFY(rig.ch->Position() > heldAt + 400);
        const Wav w = rig.finish();
        // The recording continues the same file and no audio went missing.
        const auto runs = loudRuns(w);
        QCOMPARE(int(runs.size()), 1);
        QCOMPARE(rampAt(w, runs[0].second) - rampAt(w, runs[0].first),
                 runs[0].second - runs[0].first);
    }

    // A card that comes back at another rate or as mono: the players carry on at the right
    // speed and level, and the mix fits the device's buffer.
    void deviceBackInAnotherFormatKeepsPitchAndLevel_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("playerRate");
        QTest::addColumn<double>("hz");
        QTest::newRow("back as mono overran the mix") << kRate << 1 << 0 << 1000.0;
        QTest::newRow("back at 22050 Hz played an octave down") << 22050 << 2 << 0 << 1000.0;
        QTest::newRow("back at 48 kHz mono played fast") << 48000 << 1 << 0 << 1000.0;
        QTest::newRow("player rate equal to the new device rate") << 22050 << 2 << 22050 << 500.0;
    }
    void deviceBackInAnotherFormatKeepsPitchAndLevel() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, playerRate);
        QFETCH(double, hz);
        const QString file = path(QStringLiteral("tone5.wav"));
        if (!QFile::exists(file))
            QVERIFY(makeTone(file, 1000, 5.0).isEmpty());
        Rig rig(outPath());
        QSignalSpy back(rig.mixer.get(), &TcbDSMixer::DeviceRestored);
        rig.ch->OpenFile(file);
        rig.ch->Play();
        if (playerRate)
            rig.ch->SetPlaybackRate(playerRate);
        rig.run(300);
        TDeviceFormat format;
        format.frequency = rate;
        format.channels = channels;
        rig.mixer->InjectDeviceFailure(format);
        QVERIFY(rig.runUntil([&] { return back.count() > 0; }, 2000));
        rig.run(1000);
        QCOMPARE(rig.ch->State(), csPlaying);
        // The recording starts over in the format the device came back in.
        const Wav w = rig.finish();
        QCOMPARE(w.rate, rate);
        QCOMPARE(w.channels, channels);
        const std::int64_t a = rate / 5, b = rate * 9 / 10;
        QVERIFY(w.frames() >= b);
        const double f = zeroCrossingHz(w, 0, a, b);
        QVERIFY2(std::abs(f - hz) < hz * 0.005, qPrintable(QString::number(f)));
        const double level = dbOf(sineAmplitude(w, 0, a, b));
        QVERIFY2(std::abs(level - dbOf(0.5)) < 0.3, qPrintable(QString::number(level)));
    }

    void deadStreamInMidPlayStopsThePlayerAndReportsTheEnd() {
        StallingStreamServer server(6.0);
        Rig rig(outPath());
        QSignalSpy spy(rig.ch, &TcbDSMixerChannel::OnPlayEnd);
        TAudioReaderOptions opt;
        opt.networkTimeoutMs = 300;
        rig.ch->SetReaderOptions(opt);
        rig.ch->OpenFile(QStringLiteral("http://127.0.0.1:%1/live.wav").arg(server.port()));
        rig.ch->Play();
        QVERIFY(rig.runUntil([&] { return spy.count() > 0; }, 8000));
        QCOMPARE(rig.ch->State(), csStopped);
        QVERIFY(!rig.ch->LastError().isEmpty());
    }

    // An operation that cannot take the player's lock must say so rather than leave the old
    // file (or nothing) on air unnoticed; the reading ones give their last value at once.
    void operationOnABusyPlayerThrows_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("playing");
        for (const char* op :
             {"Stop", "FadeTo", "Pause", "SetVolume", "SetPosition", "OpenFile", "CloseFile"})
            QTest::newRow(op) << QString::fromLatin1(op) << true;
        QTest::newRow("Play") << QStringLiteral("Play") << false;
    }
    void operationOnABusyPlayerThrows() {
        QFETCH(QString, operation);
        QFETCH(bool, playing);
        Rig rig(outPath());
        const QString file = path("tone2.wav");
        rig.ch->OpenFile(file);
        if (playing)
            rig.ch->Play();
        rig.run(100);
        const int position = rig.ch->Position();
        const std::map<QString, std::function<void()>> ops{
            {"Play", [&] { rig.ch->Play(); }},
            {"Stop", [&] { rig.ch->Stop(); }},
            {"FadeTo", [&] { rig.ch->FadeTo(1000, -3000); }},
            {"Pause", [&] { rig.ch->Pause(); }},
            {"SetVolume", [&] { rig.ch->SetVolume(-3000); }},
            {"SetPosition", [&] { rig.ch->SetPosition(1000); }},
            {"OpenFile", [&] { rig.ch->OpenFile(path("ramp5.wav")); }},
            {"CloseFile", [&] { rig.ch->CloseFile(); }},
        };
        const TChannelState state = rig.ch->State();
        {
            LockHolder busy(rig.ch);
            QVERIFY_THROWS_EXCEPTION(EPlayerBusy, ops.at(operation)());
            QCOMPARE(rig.ch->FileName(), file);
            QCOMPARE(rig.ch->Position(), position);
            QVERIFY(rig.ch->LastError().isEmpty());
        }
        QCOMPARE(rig.ch->State(), state);
        QCOMPARE(rig.ch->Volume(), 0);
        ops.at(operation)();  // with the lock free it is done
    }

    // A web stream whose server stops sending holds the player's lock in a read until the
    // network timeout; opening the next file must not wait for that, nor report an end.
    void stalledStreamDoesNotBlockTheNextFile() {
        StallingStreamServer server(4.5);
        Rig rig(outPath());
        QSignalSpy spy(rig.ch, &TcbDSMixerChannel::OnPlayEnd);
        TAudioReaderOptions opt;
        opt.networkTimeoutMs = 20000;
        rig.ch->SetReaderOptions(opt);
        rig.ch->OpenFile(QStringLiteral("http://127.0.0.1:%1/live.wav").arg(server.port()));
        rig.ch->Play();
        // Play on until a worker step no longer finishes: it waits in a read for data that will
        // not come (every normal step is done in far less than the bound).
        bool stalled = false;
        for (int t = 0; t < 2000 && !stalled; t += 10) {
            rig.clock.advance(10);
            stalled = !rig.mixer->WaitCaughtUp(1000);
        }
        QVERIFY(stalled);
        rig.ch->OpenFile(path("tone2.wav"));
        QCOMPARE(rig.ch->FileName(), path("tone2.wav"));
        rig.ch->Play();
        rig.run(200);
        QCOMPARE(rig.ch->State(), csPlaying);
        QCOMPARE(spy.count(), 0);
    }

    void mixerCloseStopsSilentlyAndPlayStartsOver() {
        Rig rig(outPath());
        QSignalSpy spy(rig.ch, &TcbDSMixerChannel::OnPlayEnd);
        rig.ch->OpenFile(path("ramp5.wav"));
        rig.ch->Play();
        rig.run(300);
        rig.mixer->Close();
        QCOMPARE(rig.ch->State(), csStopped);
        QCOMPARE(rig.ch->Position(), 0);
        rig.ch->Play();
        QVERIFY(rig.mixer->IsOpen());
        rig.run(300);
        QCOMPARE(spy.count(), 0);
        const Wav w = rig.finish();
        // The reopened device may follow on without a silent period: look for the ramp's start.
        int starts = 0;
        for (std::int64_t i = 0; i < w.frames(); ++i)
            starts += w.at(i, 0) != 0 && rampAt(w, i) == 0;
        QCOMPARE(starts, 2);
    }

    void playingDataShowsTheQueuedAudio() {
        Rig rig(outPath());
        rig.ch->OpenFile(path("ramp5.wav"));
        TPlayingData d;
        QVERIFY(!rig.ch->LockPlayingData(0, 400, &d));  // nothing queued before playing
        rig.ch->Play();
        rig.run(300);
        QVERIFY(rig.ch->LockPlayingData(400, 400, &d));
        QCOMPARE(d.length1 + d.length2, 400u);
        const auto* s = reinterpret_cast<const std::int16_t*>(d.data1);
        const std::int64_t heard = std::int64_t(rig.ch->Position()) * kRate / 1000;
        QVERIFY(std::abs(rampFrame(s[0], s[1]) - heard - 100) <= 1);
        rig.ch->UnlockPlayingData();
    }
};

QTEST_GUILESS_MAIN(TestDSMixer)
#include "test_dsmixer.moc"
