// Takes the README's picture of the ad editor window: a station folder with a few ads on
// channel 1, shown offscreen and saved.
//   QT_QPA_PLATFORM=offscreen spotwell-screenshot OUT.png
#include "adedit/adtables.h"
#include "adedit/windows/tfrmadedit.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavro;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an output path it exits with 64 before building anything.
    if (argc < 2) {
        std::fprintf(stderr, "usage: spotwell-screenshot OUT.png\n");
        return 64;
    }
    // The ads are written into a temporary folder that is removed when main returns.
    QTemporaryDir station;
    AdTables t;
    const struct {
        const char* file;
        const char* duration;
        const char* advertiser;
        const char* slotList;
        const char* level;
    } ads[] = {
        {"广告/春季家电促销.mp3", "00:00:30", "城东家电商场", "1,3,5,9,13,", "A"},
        {"广告/银行理财.mp3", "00:00:15", "市商业银行", "3,5,7,", "B"},
        {"广告/汽车4S店.mp3", "00:00:20", "北城汽车", "5,9,", "B"},
        {"广告/公益-节约用水.wav", "00:00:45", "市水务局", "1,5,", "C"},
    };
    for (const auto& ad : ads) {
        // Every ad is dated the same day that services.today pins below, so the rows and the
        // window's date agree.
        const int row = t.appendAd(QDate(2026, 5, 6));
        t.adList.setCell(kAdColFile, row, QString::fromUtf8(ad.file));
        t.adList.setCell(kAdColDuration, row, QString::fromUtf8(ad.duration));
        t.adList.setCell(kAdColAdvertiser, row, QString::fromUtf8(ad.advertiser));
        t.adList.setCell(kAdColSlots, row, QString::fromUtf8(ad.slotList));
        t.adList.setCell(kAdColLevel, row, QString::fromUtf8(ad.level));
    }
    // Saved as channel 1's list, the channel the window opens on.
    SaveAdList(t, station.path(), 1);

    AdEditorServices services;
    services.stationDir = station.path();
    services.today = [] { return QDate(2026, 5, 6); };
    TFrmAdEdit window(std::move(services));
    window.resize(1200, 720);
    window.show();
    // Slot 5 is the one slot that appears in all four slot lists above.
    window.ClickSlot(5, kSlotColNumber);
    // Pending events run before the grab, so the resize and the click show in the picture.
    app.processEvents();
    // Exit status 0 when the PNG was saved, 1 when saving failed.
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
