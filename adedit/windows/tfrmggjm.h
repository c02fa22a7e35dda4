#pragma once
// The playout program's advertisement viewer ("查看广告信息"): one channel's ad list, its 192 ad
// slots and the line-up of the clicked slot with its total duration, all read-only. The window
// place is kept in the settings file it is given, [START] WindowsL3 .. WindowsH3.
//
// Main thread only. The tables are loaded as the playout program reads them (nothing repaired).

#include "adedit/adtables.h"
#include "common/gridtable.h"

#include <QWidget>

class QLabel;
class QTableView;

namespace kavro {

class AdGridModel;

class TFrmGGJM : public QWidget {
    Q_OBJECT
public:
    // stationDir holds the ad tables; settingsPath is the settings file keeping the window place
    // (restored here, saved when the window closes).
    TFrmGGJM(const QString& stationDir, int channel, const QString& settingsPath,
             QWidget* parent = nullptr);
    ~TFrmGGJM() override;

    // Loads channel 1..8 from its files and shows its first slot's line-up.
    void LoadChannel(int channel);
    int channel() const { return m_channel; }
    const AdTables& tables() const { return m_tables; }
    // What the load found wrong in the files (shown as the problem line's tooltip).
    const AdCorrections& corrections() const { return m_corrections; }

    // Shows the line-up of slot 1..192, as a click on its row does.
    void ShowSlot(int slot);
    int shownSlot() const { return m_slot; }
    const GridTable& lineUpGrid() const { return m_lineUp; }

    // Writes the window place now (also done on close). Returns false, with the reason logged,
    // when the settings file cannot be written.
    bool SaveWindowPlace();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RestoreWindowPlace();
    void sgSlotsClick(const QModelIndex& index);
    void sgAdListClick(const QModelIndex& index);
    void FitColumns();

    QString m_stationDir;
    QString m_settingsPath;
    int m_channel = 1;
    int m_slot = 1;
    AdTables m_tables;
    AdCorrections m_corrections;
    GridTable m_lineUp;

    QLabel* lbChannel;
    QLabel* lbProblems;
    QTableView* sgAdList;
    QTableView* sgSlots;
    QTableView* sgLineUp;
    QLabel* lbTotal;
    AdGridModel* m_adListModel;
    AdGridModel* m_slotModel;
    AdGridModel* m_lineUpModel;
};

}  // namespace kavro
