// The presenter's work place without a window: lists with tags and covers, the live player going
// on through its list (or not), its fade-out, events of a replaced player, rows that move under a
// playing song, and the overlay on several channels, all heard on `wav:` devices under a stepped
// clock.

#include "audio/audiotestutil.h"
#include "common/clock.h"
#include "playout/id3fixture.h"
#include "playout/kavrosettings.h"
#include "playout/liveassist.h"
#include "playout/livecover.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {

const QStringList kMp3{"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"};

// Two presenter devices, four overlay channels (the fourth on a device that cannot open), the
// settings file and the tones, under one stepped clock.
struct Studio {
    // Declared first on purpose: members are built in declaration order, and the initialiser of
    // devices below already calls path(), which needs this folder to exist.
    QTemporaryDir dir;
    // The clock starts at a fixed moment and moves only when step() advances it, so every mixer
    // renders exactly the same amount of sound per step.
    SteppedClock clock{QDateTime(QDate(2026, 5, 6), QTime(9, 0))};
    TAudioDeviceList devices;
    KavroSettings settings;
    std::array<TChannel, kChannelCount> channels;
    // Built in the constructor body, after all four channels exist, because it is handed the
    // channel array. Being the last member, it is also destroyed first.
    std::unique_ptr<LiveAssist> live;

    // Device indices follow the list order: 0 and 1 are the presenter's live and effects files,
    // and 2 to 5 are the channel files, with index 5 under a folder that does not exist.
    Studio()
        : devices(TAudioDeviceList::VirtualOnly({"wav:" + path("live.wav"), "wav:" + path("fx.wav"),
                                                 "wav:" + path("ch1.wav"), "wav:" + path("ch2.wav"),
                                                 "wav:" + path("ch3.wav"),
                                                 "wav:" + path("missing/folder/ch4.wav")})),
          settings(path("Kavro.INI")) {
        for (int n = 1; n <= 4; ++n) {
            TChannel& c = channels[n - 1];
            c.number = n;
            c.usable = true;
            // Channel n uses device n + 1: for example channel 1 writes ch1.wav at index 2, and
            // channel 4 gets index 5, the missing folder.
            c.deviceIndex = n + 1;
            c.mixer = std::make_unique<TcbDSMixer>(devices, clock);
            c.mixer->SetDeviceIndex(n + 1);
            for (auto& p : c.players)
                p = new TcbDSMixerChannel(*c.mixer);
            // The fourth mixer is left closed, which is the channel whose error the overlay test
            // expects.
            if (n < 4)
                c.mixer->Open();
        }
        live = std::make_unique<LiveAssist>(devices, clock, settings, channels, dir.path());
        // The live player writes to live.wav and the effects player to fx.wav, apart from the
        // overlay channels.
        live->livePlayer().setDeviceIndex(0);
        live->effectsPlayer().setDeviceIndex(1);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString tone(const QString& name, double seconds, const QStringList& extra = {}) {
        const QString p = path(name);
        const QString err = makeTone(p, 440, seconds, 0.5, 44100, 2, extra + kMp3);
        if (!err.isEmpty())
            qFatal("%s", qPrintable(err));
        return p;
    }
    // Gathers the four channel mixers and whichever presenter mixers exist, so catchUp() waits on
    // every source that writes a WAV file.
    QList<TcbDSMixer*> mixers() const {
        QList<TcbDSMixer*> all;
        for (const TChannel& c : channels)
            if (c.mixer)
                all << c.mixer.get();
        for (LivePlayer* p : {&live->livePlayer(), &live->effectsPlayer()})
            if (p->mixer())
                all << p->mixer();
        return all;
    }
    void catchUp() const {
        // A mixer that is still behind after 120 s aborts the whole run through qFatal, rather
        // than letting a test read a half-written file.
        for (TcbDSMixer* m : mixers())
            if (!m->WaitCaughtUp(120000))
                qFatal("a mixer is still behind the clock after 120 s");
    }
    // One 10 ms step; events are delivered only when asked, so a test can hold them back.
    void step(bool deliver = true) {
        clock.advance(10);
        // Every mixer catches up before events are processed, so signals such as a song's end are
        // handled only after the sound up to that moment has been rendered.
        catchUp();
        if (deliver)
            QCoreApplication::processEvents();
    }
    // The condition is checked before each step and once more at the end, so a true condition
    // stops it early. maxMs counts in 10 ms steps, so 5000 allows at most 500 steps.
    bool runUntil(const std::function<bool()>& done, int maxMs) {
        for (int t = 0; t < maxMs && !done(); t += 10)
            step();
        return done();
    }
    void run(int ms) {
        for (int t = 0; t < ms; t += 10)
            step();
    }
    // A live list of `count` short songs.
    void fillLiveList(int count, double seconds, bool effects = false) {
        QStringList files;
        for (int i = 1; i <= count; ++i)
            files << tone(QStringLiteral("song%1.mp3").arg(i), seconds);
        LiveList& list = effects ? live->effectsList() : live->liveList();
        // QCOMPARE in a void helper only returns from the helper on failure; the failure is still
        // recorded against the running test.
        QCOMPARE(list.addFiles(files), count);
    }
};

// Returns a fixed 10-byte prefix followed by 40 filler bytes, 50 bytes in all, for the cover tests
// to search.
QByteArray jpegLike() {
    return QByteArray::fromHex("FFD8FFE000104A464946") + QByteArray(40, 'j');
}

}  // namespace

class TestLiveAssist : public QObject {
    Q_OBJECT
private slots:
    void songsAreAddedWithTagsOrTheirFileName_data();
    void songsAreAddedWithTagsOrTheirFileName();
    void listsKeepTheirKindAndSurviveSaveAs();
    void coverIsTheJpegOfTheApicFrame_data();
    void coverIsTheJpegOfTheApicFrame();
    void coverAndCommentOfATaggedSong();
    void playerGoesOnOnlyWhenContinuous_data();
    void playerGoesOnOnlyWhenContinuous();
    void fadeOutStartsTheNextRow();
    void replacedPlayersLateEndIsIgnored();
    void removedRowsNeverLetAnotherSongFollow_data();
    void removedRowsNeverLetAnotherSongFollow();
    void countdownShowsRemainingTimeAndColour();
    void barClicksNeedAWidth_data();
    void barClicksNeedAWidth();
    void overlayStartsTogetherAtItsLevel();
};

void TestLiveAssist::songsAreAddedWithTagsOrTheirFileName_data() {
    QTest::addColumn<QStringList>("ffmpegArgs");
    QTest::addColumn<QStringList>("expected");  // title, artist, album, year
    QTest::newRow("id3v2 texts") << QStringList{"-metadata",   "title=夜曲", "-metadata",
                                                "artist=北风", "-metadata",  "album=冬",
                                                "-metadata",   "date=1999"}
                                 << QStringList{"夜曲", "北风", "冬", "1999"};
    QTest::newRow("no tag: the file name is the title")
        << QStringList{"-write_id3v2", "0"} << QStringList{"plain name", "", "", ""};
    QTest::newRow("only an id3v1 tag")
        << QStringList{"-write_id3v2",   "0",         "-write_id3v1", "1", "-metadata",
                       "title=Old Song", "-metadata", "artist=Band"}
        << QStringList{"Old Song", "Band", "", ""};
}

void TestLiveAssist::songsAreAddedWithTagsOrTheirFileName() {
    QFETCH(QStringList, ffmpegArgs);
    QFETCH(QStringList, expected);
    Studio s;
    const QString mp3 = s.tone(QStringLiteral("plain name.mp3"), 2.0, ffmpegArgs);
    const QString wav = s.path(QStringLiteral("jingle.wav"));
    QVERIFY(makeRamp(wav, 0.2));
    for (LiveList* list : {&s.live->liveList(), &s.live->effectsList()}) {
        // The lists take MP3 files only: the WAV is passed over, the MP3 fills the empty row.
        QCOMPARE(list->addFiles({wav, mp3, wav}), 1);
        const GridTable& g = list->grid();
        // Row 0 is the header row and row 1 the one song. Cells are addressed as (column, row),
        // and column 0 holds the row number.
        QCOMPARE(g.rowCount(), 2);
        QCOMPARE(g.cell(0, 1), QStringLiteral("1"));
        QCOMPARE(g.cell(LiveList::kColFile, 1), mp3);
        QCOMPARE(g.cell(LiveList::kColDuration, 1), QStringLiteral("00:00:02"));
        QCOMPARE(g.cell(LiveList::kColTitle, 1), expected[0]);
        // Artist, album and year are checked on the live list only; the effects list is checked
        // just for file, duration and title.
        if (list->kind() == LiveListKind::Live) {
            QCOMPARE(g.cell(LiveList::kColArtist, 1), expected[1]);
            QCOMPARE(g.cell(LiveList::kColAlbum, 1), expected[2]);
            QCOMPARE(g.cell(LiveList::kColYear, 1), expected[3]);
        }
    }
    // Reading again keeps a title the presenter typed when the tags have none.
    LiveList& l = s.live->liveList();
    l.grid().setCell(LiveList::kColTitle, 1, QStringLiteral("typed"));
    QVERIFY(l.rereadInfo(1));
    // When the tags give a title, rereading replaces the typed one with it. Only in the no-tag
    // case, where the title fell back to "plain name", does "typed" stay.
    QCOMPARE(l.title(1), expected[0] == "plain name" ? QStringLiteral("typed") : expected[0]);
}

void TestLiveAssist::listsKeepTheirKindAndSurviveSaveAs() {
    Studio s;
    LiveList& l = s.live->liveList();
    // A relative file name is the station folder's, whatever the working folder is.
    s.tone(QStringLiteral("rel.mp3"), 1.0);
    QCOMPARE(l.addFiles({QStringLiteral("rel.mp3")}), 1);
    QCOMPARE(l.filePath(1), s.path(QStringLiteral("rel.mp3")));
    const QString saved = s.live->SaveListAs(l, s.path(QStringLiteral("morning.txt")));
    // Saving replaces the given .txt extension with .ZBT and returns the path actually written,
    // which is then recorded in the settings for the next start.
    QCOMPARE(saved, s.path(QStringLiteral("morning.ZBT")));
    QCOMPARE(s.settings.readString("Start", "OpenManuTab"), saved);

    LiveList fresh(LiveListKind::Live, s.dir.path());
    // Nothing was written under the .txt name, so opening it fails.
    QVERIFY(!fresh.open(s.path(QStringLiteral("morning.txt"))));
    // A file saved from the live list is refused by the effects list, so the list kind is kept in
    // the file.
    QVERIFY(!s.live->effectsList().open(saved));
    QVERIFY(fresh.open(saved));
    QCOMPARE(fresh.grid().colCount(), 7);
    QCOMPARE(fresh.grid().row(1), l.grid().row(1));
    // Row 0 of a reopened list holds the column headers, and the title header sits in column 3.
    QCOMPARE(fresh.grid().cell(3, 0), QStringLiteral("标题"));

    // The next start reopens the list and takes the devices chosen.
    s.live->ChooseDevice(s.live->effectsPlayer(), 4);
    // A second instance shares the same settings, clock and channels, which stands in for the next
    // start of the program.
    LiveAssist again(s.devices, s.clock, s.settings, s.channels, s.dir.path());
    again.Restore();
    QCOMPARE(again.liveList().path(), saved);
    QCOMPARE(again.liveList().grid().row(1), l.grid().row(1));
    QCOMPARE(again.effectsPlayer().deviceIndex(), 4);
}

void TestLiveAssist::coverIsTheJpegOfTheApicFrame_data() {
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("frameSize");  // the frame is the buffer's first frameSize bytes
    QTest::addColumn<QByteArray>("expected");
    // A 14-byte APIC header: a zero byte, the MIME text image/jpeg, a zero, the byte 3 and a final
    // zero.
    const QByteArray header("\0image/jpeg\0\3\0", 14);
    const QByteArray jpeg = jpegLike();
    QTest::newRow("marker right after the header")
        << header + jpeg << int(header.size() + jpeg.size()) << jpeg;
    // With 79 filler bytes the image starts at index 79, the 80th byte, which is still accepted.
    // The next row moves it to index 85, which is too far.
    QTest::newRow("marker at the 80th byte")
        << QByteArray(79, 'h') + jpeg << int(79 + jpeg.size()) << jpeg;
    QTest::newRow("marker past the 80th byte: not an image")
        << QByteArray(85, 'h') + jpeg << int(85 + jpeg.size()) << QByteArray();
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A") + QByteArray(40, 'p');
    QTest::newRow("png picture") << header + png << int(header.size() + png.size()) << QByteArray();
    // The bytes beyond the frame belong to the next frame: they must not be taken.
    QTest::newRow("frame shorter than its header")
        << QByteArray(14, 'h') + jpeg << 12 << QByteArray();
    // The frame is 21 bytes, so only the first byte of the image marker lies inside it.
    QTest::newRow("marker cut by the frame's end")
        << QByteArray(20, 'h') + jpeg << 21 << QByteArray();
}

void TestLiveAssist::coverIsTheJpegOfTheApicFrame() {
    QFETCH(QByteArray, buffer);
    QFETCH(int, frameSize);
    QFETCH(QByteArray, expected);
    // first(frameSize) narrows the view, so bytes after the frame are outside what the function is
    // given.
    QCOMPARE(CoverJpegFromApic(QByteArrayView(buffer).first(frameSize)), expected);
}

void TestLiveAssist::coverAndCommentOfATaggedSong() {
    Studio s;
    const QString jpg = s.path(QStringLiteral("cover.jpg"));
    // ffmpeg renders a single 32x32 red frame into the JPEG; an empty returned string means it
    // succeeded.
    QCOMPARE(runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=32x32", "-frames:v", "1"}, jpg),
             QString());
    QFile f(jpg);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray image = f.readAll();
    const QString text = QStringLiteral("早间节目");
    // The song is written without an ID3v2 tag, so the comment and cover added next form its only
    // tag.
    const QString song = s.tone(QStringLiteral("covered.mp3"), 1.0, {"-write_id3v2", "0"});
    QVERIFY(prependCommentAndCover(song, text, image));

    const SongCover cover = ReadSongCover(song);
    QCOMPARE(cover.jpeg, image);
    QCOMPARE(cover.comment, text);
    // Integer division allows any duration from 1000 to 1099 ms for the one-second tone.
    QCOMPARE(ReadSongInfo(song).durationMs / 100, 10);
    // A plain tone carries the default tag but no picture, so its cover is empty.
    QVERIFY(ReadSongCover(s.tone(QStringLiteral("bare.mp3"), 1.0)).jpeg.isEmpty());
}

void TestLiveAssist::playerGoesOnOnlyWhenContinuous_data() {
    QTest::addColumn<bool>("effects");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("continuous: to the end of the list") << false << true << QList<int>{1, 2, 3};
    QTest::newRow("not continuous: one row") << false << false << QList<int>{1};
    // Even set to continuous, the effects player plays only the row it was given.
    QTest::newRow("effects player: one row") << true << true << QList<int>{1};
}

void TestLiveAssist::playerGoesOnOnlyWhenContinuous() {
    QFETCH(bool, effects);
    QFETCH(bool, continuous);
    QFETCH(QList<int>, rows);
    Studio s;
    s.fillLiveList(3, 0.4, effects);
    LivePlayer& p = effects ? s.live->effectsPlayer() : s.live->livePlayer();
    p.setContinuous(continuous);
    QList<int> started;
    connect(&p, &LivePlayer::rowStarted, this, [&](int row) { started << row; });
    QVERIFY(p.Play(1));
    // Three songs of 0.4 s take about 1.2 s, well within the 5000 ms limit.
    QVERIFY(s.runUntil([&] { return p.isStopped(); }, 5000));
    s.run(1000);  // nothing more follows
    QCOMPARE(started, rows);
    QVERIFY(p.isStopped());
}

void TestLiveAssist::fadeOutStartsTheNextRow() {
    Studio s;
    s.fillLiveList(2, 8.0);
    LivePlayer& p = s.live->livePlayer();
    QVERIFY(p.Play(1));
    s.run(500);
    p.FadeOut();
    // After 0.5 s, song 1 still has 7.5 s to play, so reaching row 2 within 5.5 s can only come
    // from the fade, not from the song ending by itself.
    QVERIFY(s.runUntil([&] { return p.playingRow() == 2; }, 5500));
    QVERIFY(p.isPlaying());
    QCOMPARE(p.channel()->Volume(), p.volume());  // the next song is not faded
}

void TestLiveAssist::replacedPlayersLateEndIsIgnored() {
    Studio s;
    s.fillLiveList(2, 0.3);
    LivePlayer& p = s.live->livePlayer();
    QVERIFY(p.Play(1));
    // The song ends and its end event is on its way when the presenter changes the card and
    // starts the first song again on the new one.
    TcbDSMixerChannel* old = p.channel();
    for (int t = 0; t < 2000 && old->State() != csStopped; t += 10)
        s.step(false);
    QCOMPARE(old->State(), csStopped);
    // Delivers only the queued meta-call events addressed to the old channel object; everything
    // else stays pending until the next run().
    QCoreApplication::sendPostedEvents(old, QEvent::MetaCall);
    QVERIFY(p.ChangeSoundCard());
    QVERIFY(p.Play(1));
    s.run(100);
    // The held-back end of the first play must not move the new play on to row 2.
    QCOMPARE(p.playingRow(), 1);
    QVERIFY(p.isPlaying());
}

void TestLiveAssist::removedRowsNeverLetAnotherSongFollow_data() {
    QTest::addColumn<int>("playRow");
    QTest::addColumn<bool>("emptyAndRefill");
    QTest::newRow("the playing row deleted") << 1 << false;
    QTest::newRow("the list emptied and refilled") << 2 << true;
}

void TestLiveAssist::removedRowsNeverLetAnotherSongFollow() {
    QFETCH(int, playRow);
    QFETCH(bool, emptyAndRefill);
    Studio s;
    s.fillLiveList(3, 0.4);
    LiveList& l = s.live->liveList();
    LivePlayer& p = s.live->livePlayer();
    QVERIFY(p.Play(playRow));
    if (emptyAndRefill) {
        l.clear();
        // Refilling with four songs makes row 2, and a row after it, exist again, so a follower is
        // possible unless the player dropped its link to the list.
        s.fillLiveList(4, 0.4);
    } else {
        l.removeRow(playRow);
    }
    // The spy is created after the rows changed, so it counts only songs that would follow the
    // playing one.
    QSignalSpy started(&p, &LivePlayer::rowStarted);
    QVERIFY(s.runUntil([&] { return p.isStopped(); }, 3000));
    s.run(500);
    QCOMPARE(started.count(), 0);
}

void TestLiveAssist::countdownShowsRemainingTimeAndColour() {
    Studio s;
    s.fillLiveList(1, 40.0);
    LiveList& fx = s.live->effectsList();
    QCOMPARE(fx.addFiles({s.tone(QStringLiteral("fx.mp3"), 3.0)}), 1);
    LivePlayer& p = s.live->livePlayer();
    LivePlayer& e = s.live->effectsPlayer();
    QVERIFY(p.Play(1));
    QVERIFY(e.Play(1));
    QCOMPARE(p.hint(), QStringLiteral("进度:song1"));
    QCOMPARE(e.hint(), QStringLiteral("倒计时:fx"));
    s.run(1000);
    LiveCountdown c = p.countdown();
    QVERIFY(c.text.startsWith(QStringLiteral("00:3")));
    QCOMPARE(c.colour, LivePlayer::kOrange);
    QCOMPARE(c.barPosition, LivePlayer::kCountdownMs);
    const LiveCountdown fc = e.countdown();
    // The effects countdown shows whole seconds left: for example a length of 3000 ms at position
    // 1000 ms gives "00:02".
    QCOMPARE(fc.text, QString::asprintf("00:%02d", (fc.lengthMs - fc.positionMs) / 1000));
    QCOMPARE(fc.barMax, fc.lengthMs);
    // 36 of 40 pixels is nine tenths of the 40 s song, 36 s in, which leaves about 4 s and turns
    // the colour red.
    QVERIFY(p.SeekClick(36, 40));  // nine tenths in: under 30 s remain
    s.run(100);
    c = p.countdown();
    QCOMPARE(c.colour, LivePlayer::kRed);
    QVERIFY(c.barPosition < LivePlayer::kCountdownMs);
    QVERIFY(c.text.startsWith(QStringLiteral("00:0")));
}

void TestLiveAssist::barClicksNeedAWidth_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");  // INT_MIN: no value
    QTest::newRow("volume bar middle") << 50 << 100 << -2500;
    QTest::newRow("volume bar beyond its end") << 150 << 100 << 0;
    QTest::newRow("bar of zero width") << 10 << 0 << INT_MIN;
    QTest::newRow("bar of negative width") << 10 << -3 << INT_MIN;
}

void TestLiveAssist::barClicksNeedAWidth() {
    QFETCH(int, x);
    QFETCH(int, width);
    QFETCH(int, expected);
    // An empty optional is turned into INT_MIN. For the middle row, -5000 + 50/100 × 5000 gives
    // -2500, and x beyond the width stays at the maximum, 0.
    QCOMPARE(LivePlayer::BarValueAt(x, width, -5000, 0).value_or(INT_MIN), expected);
    // With a real width only the mapping is checked; a playing player is needed only for the
    // rejected clicks.
    if (width > 0)
        return;
    Studio s;
    s.fillLiveList(1, 2.0);
    LivePlayer& p = s.live->livePlayer();
    QVERIFY(p.Play(1));
    // A click on a bar of no width is rejected and leaves the song playing.
    QVERIFY(!p.SeekClick(x, width));
    QVERIFY(p.isPlaying());
}

void TestLiveAssist::overlayStartsTogetherAtItsLevel() {
    Studio s;
    const QString file = s.tone(QStringLiteral("overlay.mp3"), 1.0);
    LiveOverlay& o = s.live->overlay();
    QStringList errors;
    o.onError = [&](const QString& m) { errors << m; };
    // A player whose first volume change comes after it played has been heard at the full
    // volume its file was opened with.
    QSet<TcbDSMixerChannel*> volumeSet;
    QStringList playedUnset;
    for (int n = 1; n <= 3; ++n) {
        TcbDSMixerChannel* p = s.channels[n - 1].players[kOverlayPlayer];
        // Records a channel whose first volume change arrives while it is no longer stopped,
        // meaning it was already heard at full volume.
        connect(p, &TcbDSMixerChannel::OnVolumeChange, this, [&, n](TcbDSMixerChannel* c) {
            if (!volumeSet.contains(c) && c->State() != csStopped)
                playedUnset << ChannelText(n);
            volumeSet.insert(c);
        });
    }
    // Lets the open mixers run for a while first, so the overlay starts on running channels rather
    // than at time zero.
    s.run(50);
    // Given relative to the station folder; the fourth channel's card cannot be opened.
    QCOMPARE(o.SendToChannels({1, 2, 3, 4}, QStringLiteral(" overlay.mp3 "), false, -600, 0), 3);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].startsWith(ChannelText(4)));
    QCOMPARE(playedUnset, QStringList());
    for (int n = 1; n <= 3; ++n) {
        QVERIFY(o.isPlaying(n));
        QCOMPARE(o.volume(n), -600);
    }
    s.run(300);
    // -600 is read as hundredths of a dB, -6 dB: 0.5 × 10^(-0.3) ≈ 0.2506 of full scale.
    const double level = 0.5 * std::pow(10.0, -600 / 2000.0);
    std::int64_t first[3];
    for (int n = 1; n <= 3; ++n) {
        s.channels[n - 1].mixer->Close();
        const Wav w = readWav(s.path(QStringLiteral("ch%1.wav").arg(n)));
        // The first loud frame must come after frame 0, since the channels had been running silent
        // before the overlay started.
        first[n - 1] = firstLoud(w, 0);
        QVERIFY(first[n - 1] > 0);
        // From its first sample on, the overlay is at its level, never above it.
        std::int16_t peak = 0;
        // 4410 frames is the first 0.1 s at 44100 Hz, where any moment at full volume would show.
        for (std::int64_t f = first[n - 1]; f < first[n - 1] + 4410 && f < w.frames(); ++f)
            peak = std::max<std::int16_t>(peak, std::abs(w.at(f, 0)));
        // The peak may exceed the expected level by at most 6 %, which is about 0.266 of full
        // scale.
        QVERIFY2(peak / 32768.0 < level * 1.06, qPrintable(QString::number(peak / 32768.0)));
        // The steady amplitude, measured from 10 ms to 200 ms after the start, must lie within 0.5
        // dB of the level.
        QVERIFY(std::abs(dbOf(sineAmplitude(w, 0, first[n - 1] + 441, first[n - 1] + 8820) /
                              level)) < 0.5);
    }
    // The same first loud frame on all three files means the channels started on the same sample.
    QCOMPARE(first[1], first[0]);
    QCOMPARE(first[2], first[0]);
    // The engine refuses a volume above 0: the channels keep theirs.
    o.SetVolume({1, 2, 3}, 100);
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(o.volume(n), -600);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without any widgets.
QTEST_GUILESS_MAIN(TestLiveAssist)
#include "test_liveassist.moc"
