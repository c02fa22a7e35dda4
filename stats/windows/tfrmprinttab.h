#pragma once
// The print preview ("表格打印"): the caller copies its table in, sets the title, runs
// btnShowProcessClick ("初始化") and shows the window modally. The user picks the printed and
// totalled columns, rows per page, margin, font and frames, previews list pages or the
// statistics report at several zooms, prints them (to a PDF file when the machine has no
// printer, which the label then names "无"), saves and opens report files and, where the host
// allows, exports the table as a spreadsheet. The print settings live in the section "打印设置"
// of the host's own settings file and are written as each control changes.
// Main thread only.

#include "common/gridtable.h"
#include "stats/printpages.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTableView;

namespace kavro {

inline const QString kNoPrinterName = QStringLiteral("无");

class TFrmPrintTab : public QDialog {
    Q_OBJECT
public:
    // settingsPath: the host's own settings file; reportDir: where report files and exports are
    // proposed (created when missing). withExport: show "输出为Excel表格".
    TFrmPrintTab(const QString& settingsPath, const QString& reportDir, bool withExport,
                 QWidget* parent = nullptr);

    void setTable(const GridTable& table);
    const GridTable& table() const { return m_table; }
    void setTitle(const QString& title);
    const PrintLayout& layout() const { return m_layout; }
    double zoom() const { return m_zoom; }
    int pageCount() const;
    QString printerName() const;
    // What the preview drew last, in order.
    const QStringList& previewTexts() const { return m_previewTexts; }
    const QImage& previewImage() const { return m_preview; }

    // Dialogs, replaceable by tests: a path to save or open (empty: cancelled), a message.
    std::function<QString(const QString& caption, const QString& proposal, const QString& filter)>
        askSavePath;
    std::function<QString(const QString& caption, const QString& dir, const QString& filter)>
        askOpenPath;
    std::function<void(const QString&)> showMessage;

public slots:
    void btnShowProcessClick();
    void btnZoomInClick();
    void btnZoomOutClick();
    void btnZoomFullClick();
    void btnPrintListClick();
    void btnPrintReportClick();
    void btnSaveReportClick();
    void btnOpenReportClick();
    void btnEditTableClick();
    void btnExportClick();
    void btnPrintSetupClick();
    void btnFontClick();
    void setCurrentPage(int page);
    void showReportPreview(bool report);

private:
    void loadSettings();
    void storeSetting(const QString& key, const QString& value);
    void fillTableView();
    void fillCheckLists();
    void readCheckLists();
    void updatePageCount();
    void redraw();
    void printOrPdf(bool report);

    QString m_settingsPath;
    QString m_reportDir;
    GridTable m_table;
    PrintLayout m_layout;
    double m_zoom = kZoomFull;
    int m_lastClickedCol = 0;
    bool m_report = false;
    bool m_filling = false;
    QImage m_preview;
    QStringList m_previewTexts;

    QTableView* sg = nullptr;
    class GridTableModel* m_model = nullptr;
    QListWidget* clbDetail = nullptr;
    QListWidget* clbTJ = nullptr;
    QSpinBox* edRowsPerPage = nullptr;
    QSpinBox* spLap = nullptr;
    QCheckBox* chkPrintGrid = nullptr;
    QCheckBox* chkPrintTileGrid = nullptr;
    QLineEdit* edTitle = nullptr;
    QLineEdit* edPages = nullptr;
    QSpinBox* spCurrentPage = nullptr;
    QLabel* lbPrint = nullptr;
    QLabel* lbSolution = nullptr;
    QLabel* imgShow = nullptr;
    QScrollArea* plShow = nullptr;
    QRadioButton* rbList = nullptr;
    QRadioButton* rbStat = nullptr;
    QPushButton* btnExport = nullptr;
};

}  // namespace kavro
