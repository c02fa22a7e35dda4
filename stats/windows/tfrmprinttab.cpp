/*
 * Prints a GridTable (m_table) laid out by m_layout through PrintPages, either to a scaled preview
 * image, to the default printer, or to a PDF file when there is no default printer. Widget
 * handlers write into m_layout and call redraw(); the persistent ones also write the ini file
 * through storeSetting, which does nothing while m_filling is set during report loading. setTable
 * and btnShowProcessClick size the per-column arrays to the column count. Operations that reshape
 * the table (header drag, the edit dialog, opening a report) then rebuild the view, the check
 * lists and the page count. File prompts and messages go through the askSavePath, askOpenPath and
 * showMessage members. Reports are saved and loaded as files, and the table can be exported to
 * xlsx.
 */
#include "stats/windows/tfrmprinttab.h"

#include "common/fileerror.h"
#include "common/fonttext.h"
#include "common/gridedit.h"
#include "common/inifile.h"
#include "common/texthelpers.h"
#include "stats/reportfile.h"
#include "stats/tableexport.h"
#include "stats/windows/gridtablemodel.h"
#include "stats/windows/tfrmedittable.h"
#include "stats/windows/widgetnames.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {
// The ini section holding every key this dialog reads or writes.
const QString kSection = QStringLiteral("打印设置");

}  // namespace

TFrmPrintTab::TFrmPrintTab(const QString& settingsPath, const QString& reportDir, bool withExport,
                           QWidget* parent)
    : QDialog(parent), m_settingsPath(settingsPath), m_reportDir(reportDir) {
    named(this, "TFrmPrintTab");
    setWindowTitle(QStringLiteral("表格打印"));
    // Makes sure the report folder exists before file dialogs open in it; the result is ignored.
    QDir().mkpath(m_reportDir);
    // The dialog font is the fallback; loadSettings replaces it when the ini file holds a font.
    m_layout.font = font();

    // The file-path prompts and messages below go only through these three members, so replacing
    // them changes all such prompts in this class.
    askSavePath = [this](const QString& caption, const QString& proposal, const QString& filter) {
        return QFileDialog::getSaveFileName(this, caption, proposal, filter);
    };
    askOpenPath = [this](const QString& caption, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, dir, filter);
    };
    showMessage = [this](const QString& text) {
        QMessageBox::information(this, windowTitle(), text);
    };

    auto* root = new QHBoxLayout(this);
    auto* side = new QVBoxLayout;
    root->addLayout(side);

    auto button = [this](QLayout* layout, const char* name, const QString& text,
                         void (TFrmPrintTab::*slot)()) {
        auto* b = named(new QPushButton(text, this), name);
        connect(b, &QPushButton::clicked, this, slot);
        layout->addWidget(b);
        return b;
    };

    side->addWidget(new QLabel(QStringLiteral("选择打印列："), this));
    clbDetail = named(new QListWidget(this), "clbDetail");
    clbDetail->setContextMenuPolicy(Qt::CustomContextMenu);
    side->addWidget(clbDetail);
    side->addWidget(new QLabel(QStringLiteral("选择统计列："), this));
    clbTJ = named(new QListWidget(this), "clbTJ");
    side->addWidget(clbTJ);

    auto* grid = new QGridLayout;
    side->addLayout(grid);
    edRowsPerPage = named(new QSpinBox(this), "edRowsPerPage");
    edRowsPerPage->setRange(kMinRowsPerPage, kMaxRowsPerPage);
    spLap = named(new QSpinBox(this), "spLap");
    spLap->setRange(kMinMarginPercent, kMaxMarginPercent);
    spLap->setSuffix(QStringLiteral("%"));
    edTitle = named(new QLineEdit(kDefaultPrintTitle, this), "edTitle");
    edTitle->setMaxLength(kTitleMaxLength);
    edPages = named(new QLineEdit(this), "edPages");
    edPages->setReadOnly(true);
    // Stays 1..1 until updatePageCount sets the upper bound to the page count.
    spCurrentPage = named(new QSpinBox(this), "spCurrentPage");
    spCurrentPage->setRange(1, 1);
    grid->addWidget(new QLabel(QStringLiteral("每页行数"), this), 0, 0);
    grid->addWidget(edRowsPerPage, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("边框比例"), this), 1, 0);
    grid->addWidget(spLap, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("标题"), this), 2, 0);
    grid->addWidget(edTitle, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("总页数"), this), 3, 0);
    grid->addWidget(edPages, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("当前页"), this), 4, 0);
    grid->addWidget(spCurrentPage, 4, 1);
    chkPrintGrid = named(new QCheckBox(QStringLiteral("打印表格框格"), this), "chkPrintGrid");
    chkPrintTileGrid =
        named(new QCheckBox(QStringLiteral("标题行加框格"), this), "chkPrintTileGrid");
    side->addWidget(chkPrintGrid);
    side->addWidget(chkPrintTileGrid);
    rbList = named(new QRadioButton(QStringLiteral("清单"), this), "rbList");
    rbStat = named(new QRadioButton(QStringLiteral("统计"), this), "rbStat");
    rbList->setChecked(true);
    auto* radios = new QHBoxLayout;
    radios->addWidget(rbList);
    radios->addWidget(rbStat);
    side->addLayout(radios);
    lbPrint = named(new QLabel(this), "lbPrint");
    lbSolution = named(new QLabel(this), "lbSolution");
    side->addWidget(lbPrint);
    side->addWidget(lbSolution);

    auto* buttons = new QGridLayout;
    side->addLayout(buttons);
    auto* b1 = new QVBoxLayout;
    auto* b2 = new QVBoxLayout;
    buttons->addLayout(b1, 0, 0);
    buttons->addLayout(b2, 0, 1);
    button(b1, "btnShowProcess", QStringLiteral("初始化"), &TFrmPrintTab::btnShowProcessClick);
    button(b1, "btnPrintSetup", QStringLiteral("打印设置"), &TFrmPrintTab::btnPrintSetupClick);
    button(b1, "btnPrintList", QStringLiteral("打印详细清单"), &TFrmPrintTab::btnPrintListClick);
    button(b1, "btnPrintReport", QStringLiteral("打印统计报告"),
           &TFrmPrintTab::btnPrintReportClick);
    button(b1, "btnFont", QStringLiteral("打印字体"), &TFrmPrintTab::btnFontClick);
    auto* close = named(new QPushButton(QStringLiteral("关闭"), this), "btnClose");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    b1->addWidget(close);
    button(b2, "btnZoomIn", QStringLiteral("放大"), &TFrmPrintTab::btnZoomInClick);
    button(b2, "btnZoomOut", QStringLiteral("缩小"), &TFrmPrintTab::btnZoomOutClick);
    button(b2, "btnZoomFull", QStringLiteral("全藐"), &TFrmPrintTab::btnZoomFullClick);
    button(b2, "btnSaveReport", QStringLiteral("保存报表"), &TFrmPrintTab::btnSaveReportClick);
    button(b2, "btnOpenReport", QStringLiteral("打开报表"), &TFrmPrintTab::btnOpenReportClick);
    button(b2, "btnEditTable", QStringLiteral("表格重新排列打印"),
           &TFrmPrintTab::btnEditTableClick);
    btnExport =
        button(b2, "btnExport", QStringLiteral("输出为Excel表格"), &TFrmPrintTab::btnExportClick);
    btnExport->setVisible(withExport);

    auto* right = new QVBoxLayout;
    root->addLayout(right, 1);
    plShow = named(new QScrollArea(this), "plShow");
    plShow->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    imgShow = named(new QLabel(this), "imgShow");
    plShow->setWidget(imgShow);
    plShow->setMinimumHeight(400);
    right->addWidget(plShow, 3);
    sg = named(new QTableView(this), "sg");
    // The model reads m_table by pointer, so every change to m_table needs fillTableView() to
    // reset it.
    m_model = new GridTableModel(&m_table, this);
    sg->setModel(m_model);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->setContextMenuPolicy(Qt::CustomContextMenu);
    sg->horizontalHeader()->setSectionsMovable(true);
    right->addWidget(sg, 1);

    // Runs before the connections below, so its setValue and setChecked calls neither write
    // settings back nor redraw.
    loadSettings();

    // Rows per page changes the page count, so the count is updated before the redraw; the other
    // layout handlers only redraw.
    connect(edRowsPerPage, &QSpinBox::valueChanged, this, [this](int v) {
        m_layout.rowsPerPage = v;
        storeSetting(QStringLiteral("RowsPerPage"), QString::number(v));
        updatePageCount();
        redraw();
    });
    connect(spLap, &QSpinBox::valueChanged, this, [this](int v) {
        m_layout.marginPercent = v;
        storeSetting(QStringLiteral("PrintLap"), QString::number(v));
        redraw();
    });
    connect(chkPrintGrid, &QCheckBox::toggled, this, [this](bool on) {
        m_layout.printGrid = on;
        storeSetting(QStringLiteral("chkPrintGrid"), YesNo(on));
        redraw();
    });
    connect(chkPrintTileGrid, &QCheckBox::toggled, this, [this](bool on) {
        m_layout.printTitleGrid = on;
        storeSetting(QStringLiteral("chkPrintTileGrid"), YesNo(on));
        redraw();
    });
    // The title updates the layout but is not written to the settings file.
    connect(edTitle, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_layout.title = t;
        redraw();
    });
    connect(spCurrentPage, &QSpinBox::valueChanged, this, [this] { redraw(); });
    // toggled carries true when rbStat becomes checked and false when rbList takes over, which is
    // exactly the report flag.
    connect(rbStat, &QRadioButton::toggled, this, &TFrmPrintTab::showReportPreview);
    connect(clbDetail, &QListWidget::itemChanged, this, [this] {
        readCheckLists();
        redraw();
    });
    connect(clbTJ, &QListWidget::itemChanged, this, [this] {
        readCheckLists();
        redraw();
    });
    // The clicked item's row in clbDetail is used as the column index, and the new title goes into
    // row 0 of that column. item->setText emits itemChanged, which also runs readCheckLists and a
    // redraw before the one at the end.
    connect(clbDetail, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QListWidgetItem* item = clbDetail->itemAt(pos);
        if (!item)
            return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("标题修改"), this, [this, item] {
            bool ok = false;
            const QString title =
                QInputDialog::getText(this, QStringLiteral("修改标题"), QStringLiteral("新标题:"),
                                      QLineEdit::Normal, item->text(), &ok);
            if (!ok)
                return;
            const int col = clbDetail->row(item);
            m_table.setCell(col, 0, title);
            item->setText(title);
            if (QListWidgetItem* tj = clbTJ->item(col))
                tj->setText(title);
            fillTableView();
            redraw();
        });
        menu.exec(clbDetail->mapToGlobal(pos));
    });
    // Remembers the column for the alignment menu, which has no cell of its own when opened
    // elsewhere.
    connect(sg, &QTableView::clicked, this,
            [this](const QModelIndex& index) { m_lastClickedCol = index.column(); });
    // Right-clicking over a column makes it the target; off the columns the last clicked one is
    // kept. Choices 0, 1 and 2 are stored as left, centre and right, and are ignored when the
    // target is past the alignments array.
    connect(sg, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int col = sg->columnAt(pos.x());
        if (col >= 0)
            m_lastClickedCol = col;
        QMenu menu(this);
        const QStringList names{QStringLiteral("左边对齐"), QStringLiteral("居中对齐"),
                                QStringLiteral("右边对齐")};
        for (int a = 0; a < 3; ++a)
            menu.addAction(names[a], this, [this, a] {
                if (m_lastClickedCol < m_layout.alignments.size())
                    m_layout.alignments[m_lastClickedCol] = a;
                redraw();
            });
        menu.exec(sg->viewport()->mapToGlobal(pos));
    });
    connect(sg->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) {
                // The table itself takes the column's new place; the header goes back to plain
                // order.
                {
                    const QSignalBlocker block(sg->horizontalHeader());
                    sg->horizontalHeader()->moveSection(to, from);
                }
                // Column c of the new table takes old column order[c]. Example with 4 columns,
                // from=3 and to=1: order becomes [0,3,1,2], so old column 3 lands at 1 and old
                // columns 1 and 2 shift right, and widths follow. btnShowProcessClick then keeps
                // alignments by position, not with the moved column.
                GridTable moved = m_table;
                QList<int> order;
                for (int c = 0; c < m_table.colCount(); ++c)
                    order.append(c);
                order.move(from, to);
                for (int r = 0; r < m_table.rowCount(); ++r)
                    for (int c = 0; c < m_table.colCount(); ++c)
                        moved.setCell(c, r, m_table.cell(order[c], r));
                for (int c = 0; c < m_table.colCount(); ++c)
                    moved.setColWidth(c, m_table.colWidth(order[c]));
                m_table = moved;
                fillTableView();
                btnShowProcessClick();
            });

    // The printer label is set once; redraw and printing look up the default printer again each
    // time.
    lbPrint->setText(printerName());
    updatePageCount();
}

QString TFrmPrintTab::printerName() const {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    return info.isNull() ? kNoPrinterName : info.printerName();
}

// If loading fails the message is shown and reading continues on the default-constructed IniFile.
// Numbers that do not parse take their defaults and are then clamped. poPortrait must equal "YES"
// exactly, while the grid flags go through IsYes. The font is replaced only when text is present.
void TFrmPrintTab::loadSettings() {
    IniFile ini;
    try {
        ini = IniFile::load(m_settingsPath);
    } catch (const FileError& e) {
        showMessage(e.message());
    }
    auto number = [&](const QString& key, int def) {
        bool ok = false;
        const int v = ini.value(kSection, key).toInt(&ok);
        return ok ? v : def;
    };
    m_layout.rowsPerPage =
        ClampRowsPerPage(number(QStringLiteral("RowsPerPage"), kDefaultRowsPerPage));
    m_layout.marginPercent =
        ClampMarginPercent(number(QStringLiteral("PrintLap"), kDefaultMarginPercent));
    m_layout.printGrid = IsYes(ini.value(kSection, QStringLiteral("chkPrintGrid")));
    m_layout.printTitleGrid = IsYes(ini.value(kSection, QStringLiteral("chkPrintTileGrid")));
    m_layout.portrait = ini.value(kSection, QStringLiteral("poPortrait")) == QLatin1String("YES");
    const QString fontText = ini.value(kSection, QStringLiteral("打印字体"));
    if (!fontText.isEmpty())
        m_layout.font = TextToFont(fontText).toQFont();
    edRowsPerPage->setValue(m_layout.rowsPerPage);
    spLap->setValue(m_layout.marginPercent);
    chkPrintGrid->setChecked(m_layout.printGrid);
    chkPrintTileGrid->setChecked(m_layout.printTitleGrid);
}

// Skipped while m_filling is set; otherwise each call writes the file at once, and a failure is
// only shown.
void TFrmPrintTab::storeSetting(const QString& key, const QString& value) {
    if (m_filling)
        return;
    try {
        WriteIniString(m_settingsPath, kSection, key, value);
    } catch (const FileError& e) {
        showMessage(e.message());
    }
}

// Column arrays are resized for the new table, but the check lists are rebuilt only by
// btnShowProcessClick or opening a report.
void TFrmPrintTab::setTable(const GridTable& table) {
    m_table = table;
    ResetColumns(m_layout, m_table.colCount());
    fillTableView();
    updatePageCount();
}

// Truncated to the same length edTitle allows; the textChanged handler then copies it into
// m_layout.title.
void TFrmPrintTab::setTitle(const QString& title) {
    edTitle->setText(title.left(kTitleMaxLength));
}

void TFrmPrintTab::fillTableView() {
    m_model->reset();
    for (int c = 0; c < m_table.colCount(); ++c)
        sg->setColumnWidth(c, std::max(8, m_table.colWidth(c)));
}

void TFrmPrintTab::fillCheckLists() {
    // Blocked so that clearing and filling do not call readCheckLists on half-built lists;
    // QList::value returns false past the end, so missing flags show unchecked.
    const QSignalBlocker a(clbDetail), b(clbTJ);
    clbDetail->clear();
    clbTJ->clear();
    const QStringList titles = HeaderToCheckList(m_table);
    for (int c = 0; c < titles.size(); ++c) {
        auto* d = new QListWidgetItem(titles[c], clbDetail);
        d->setFlags(d->flags() | Qt::ItemIsUserCheckable);
        d->setCheckState(m_layout.printColumns.value(c) ? Qt::Checked : Qt::Unchecked);
        auto* t = new QListWidgetItem(titles[c], clbTJ);
        t->setFlags(t->flags() | Qt::ItemIsUserCheckable);
        t->setCheckState(m_layout.sumColumns.value(c) ? Qt::Checked : Qt::Unchecked);
    }
}

void TFrmPrintTab::readCheckLists() {
    // Both bounds are checked so a list and an array of different lengths are never indexed past
    // either end.
    for (int c = 0; c < clbDetail->count() && c < m_layout.printColumns.size(); ++c)
        m_layout.printColumns[c] = clbDetail->item(c)->checkState() == Qt::Checked;
    for (int c = 0; c < clbTJ->count() && c < m_layout.sumColumns.size(); ++c)
        m_layout.sumColumns[c] = clbTJ->item(c)->checkState() == Qt::Checked;
}

// Alignments survive re-initialisation by position, up to the shorter length, while ResetColumns
// rebuilds the other per-column data; the preview then returns to full zoom.
void TFrmPrintTab::btnShowProcessClick() {
    const QList<int> alignments = m_layout.alignments;
    ResetColumns(m_layout, m_table.colCount());
    for (int c = 0; c < alignments.size() && c < m_layout.alignments.size(); ++c)
        m_layout.alignments[c] = alignments[c];
    fillCheckLists();
    updatePageCount();
    btnZoomFullClick();
}

int TFrmPrintTab::pageCount() const {
    // A full PrintPages is built, stamped with the current time, only to count its pages.
    return PrintPages(m_table, m_layout, QDateTime::currentDateTime()).pageCount();
}

void TFrmPrintTab::updatePageCount() {
    const int pages = pageCount();
    edPages->setText(QString::number(pages));
    // QSpinBox pulls its value into the new range, which can emit valueChanged and redraw.
    spCurrentPage->setRange(1, pages);
}

void TFrmPrintTab::setCurrentPage(int page) {
    spCurrentPage->setValue(page);
}

// When called from code with a mode the radios do not show, checking a radio emits toggled and
// re-enters here with matching state, so there are two redraws; when called from the toggle
// itself, the state already matches.
void TFrmPrintTab::showReportPreview(bool report) {
    m_report = report;
    if (report != rbStat->isChecked())
        (report ? rbStat : rbList)->setChecked(true);
    redraw();
}

// With a printer, the preview height is zoom times the panel height, capped at 2000, and the width
// follows the page's aspect ratio. Example: a 500-pixel panel at zoom 1.0 with a 4960×7016 page
// gives 500 high and 500*4960/7016 = 353 wide. Without a printer, the width is capped at 1500 and
// the height is 1.5 times the width.
void TFrmPrintTab::redraw() {
    const int panelHeight = std::max(100, plShow->viewport()->height());
    QSize size;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        QPrinter printer(info);
        printer.setPageOrientation(m_layout.portrait ? QPageLayout::Portrait
                                                     : QPageLayout::Landscape);
        const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
        lbSolution->setText(QStringLiteral("%1*%2").arg(page.width()).arg(page.height()));
        const int h = std::min(2000, static_cast<int>(std::trunc(m_zoom * panelHeight)));
        size = QSize(std::max(1, h * page.width() / std::max(1, page.height())), h);
    } else {
        lbSolution->setText(QString());
        const int w = std::min(1500, static_cast<int>(std::trunc(m_zoom * panelHeight)));
        size = QSize(w, static_cast<int>(w * 1.5));
    }
    m_preview = QImage(size, QImage::Format_RGB32);
    m_preview.fill(Qt::white);
    QPainter painter(&m_preview);
    QFont font = m_layout.font;
    // The preview is the page made small: the font shrinks with it.
    font.setPointSizeF(std::max(1.0, font.pointSizeF() * size.height() / 1100.0));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const PrintPages pages(m_table, m_layout, QDateTime::currentDateTime());
    // List mode draws only the page chosen in spCurrentPage; the draw call's returned texts are
    // kept in m_previewTexts.
    m_previewTexts = m_report
                         ? pages.drawReport(painter, m_preview.rect())
                         : pages.drawListPage(painter, m_preview.rect(), spCurrentPage->value());
    // The painter must be ended before the image is converted to a pixmap.
    painter.end();
    imgShow->setPixmap(QPixmap::fromImage(m_preview));
    imgShow->resize(size);
}

void TFrmPrintTab::btnZoomInClick() {
    m_zoom = ZoomIn(m_zoom);
    redraw();
}

void TFrmPrintTab::btnZoomOutClick() {
    m_zoom = ZoomOut(m_zoom);
    redraw();
}

void TFrmPrintTab::btnZoomFullClick() {
    m_zoom = kZoomFull;
    redraw();
}

// With no default printer the pages go to a PDF, named after the title in the report folder; an
// empty path means the user cancelled. With a printer, full-page mode makes the drawing rectangle
// cover the whole paper, bold and italic are dropped from the print font, and list pages
// 1..pageCount are separated by newPage.
void TFrmPrintTab::printOrPdf(bool report) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        // No printer: the pages go to a PDF file.
        const QString path =
            askSavePath(QStringLiteral("打印到PDF文件"),
                        QDir(m_reportDir).filePath(m_layout.title + QStringLiteral(".pdf")),
                        QStringLiteral("PDF文件[*.pdf]|*.pdf"));
        if (path.isEmpty())
            return;
        try {
            if (report)
                WriteReportPdf(path, m_table, m_layout, QDateTime::currentDateTime());
            else
                WriteListPdf(path, m_table, m_layout, QDateTime::currentDateTime());
        } catch (const FileError& e) {
            showMessage(e.message());
        }
        return;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(report ? QStringLiteral("表格打印") : QStringLiteral("清单打印"));
    printer.setPageOrientation(m_layout.portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        showMessage(QStringLiteral("打印机无法开始打印：") + info.printerName());
        return;
    }
    painter.setPen(QPen(Qt::black, 0, Qt::SolidLine));
    QFont font = m_layout.font;
    font.setBold(false);
    font.setItalic(false);
    painter.setFont(font);
    const PrintPages pages(m_table, m_layout, QDateTime::currentDateTime());
    const QRect rect = printer.pageLayout().fullRectPixels(printer.resolution());
    if (report) {
        pages.drawReport(painter, rect);
    } else {
        for (int n = 1; n <= pages.pageCount(); ++n) {
            if (n > 1)
                printer.newPage();
            pages.drawListPage(painter, rect, n);
        }
    }
    painter.end();
}

void TFrmPrintTab::btnPrintListClick() {
    printOrPdf(false);
}

void TFrmPrintTab::btnPrintReportClick() {
    printOrPdf(true);
}

// Without a printer the output is set to PDF so the dialog can still choose an orientation; only
// the orientation is taken back and stored.
void TFrmPrintTab::btnPrintSetupClick() {
    QPrinter printer(QPrinter::HighResolution);
    if (QPrinterInfo::defaultPrinter().isNull())
        printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(m_layout.portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_layout.portrait = printer.pageLayout().orientation() == QPageLayout::Portrait;
    storeSetting(QStringLiteral("poPortrait"), YesNo(m_layout.portrait));
    btnZoomFullClick();
}

void TFrmPrintTab::btnFontClick() {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_layout.font, this);
    if (!ok)
        return;
    m_layout.font = chosen;
    // The stored text keeps the integer point size, bold and italic; the preview uses the chosen
    // QFont directly.
    FontSpec spec;
    spec.face = chosen.family();
    spec.pointSize = chosen.pointSize();
    spec.bold = chosen.bold();
    spec.italic = chosen.italic();
    storeSetting(QStringLiteral("打印字体"), FontToText(spec));
    btnZoomFullClick();
}

void TFrmPrintTab::btnSaveReportClick() {
    const QString chosen = askSavePath(QStringLiteral("保存报表"), m_reportDir,
                                       QStringLiteral("报表文件[*.rpt]|*.rpt"));
    if (chosen.isEmpty())
        return;
    // ReportPathFor turns the chosen name into the path that is written and shown. The window
    // title reports progress and goes back to the dialog title if the save fails.
    const QString path = ReportPathFor(chosen);
    setWindowTitle(QStringLiteral("正在保存报表，请稍候............"));
    Report report;
    report.table = m_table;
    report.layout = m_layout;
    try {
        SaveReport(path, report);
        setWindowTitle(QStringLiteral("保存报表完毕，") + path);
    } catch (const FileError& e) {
        setWindowTitle(QStringLiteral("表格打印"));
        showMessage(e.message());
    }
}

void TFrmPrintTab::btnOpenReportClick() {
    const QString path = askOpenPath(QStringLiteral("打开报表"), m_reportDir,
                                     QStringLiteral("报表文件[*.rpt]|*.rpt"));
    if (path.isEmpty())
        return;
    setWindowTitle(QStringLiteral("正在读取报表，请稍候............"));
    try {
        // The loaded layout replaces the current one except for the font and the title-grid flag,
        // which keep the dialog's values. m_filling keeps the widget updates from writing report
        // values into the settings file, although each update still redraws.
        Report report = LoadReport(path);
        const QFont font = m_layout.font;
        const bool titleGrid = m_layout.printTitleGrid;
        m_table = report.table;
        m_layout = report.layout;
        m_layout.font = font;
        m_layout.printTitleGrid = titleGrid;
        m_filling = true;
        edTitle->setText(m_layout.title);
        edRowsPerPage->setValue(m_layout.rowsPerPage);
        spLap->setValue(m_layout.marginPercent);
        chkPrintGrid->setChecked(m_layout.printGrid);
        m_filling = false;
        fillTableView();
        fillCheckLists();
        updatePageCount();
        btnZoomFullClick();
        setWindowTitle(QStringLiteral("报表装载完毕，") + path);
    } catch (const FileError& e) {
        m_filling = false;
        setWindowTitle(QStringLiteral("表格打印"));
        showMessage(e.message());
    }
}

void TFrmPrintTab::btnEditTableClick() {
    // The editor works on a copy; m_table changes only when the dialog is accepted, and
    // btnShowProcessClick then sizes the column arrays to the new column count.
    TFrmEditTable editor(m_table, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    m_table = editor.table();
    fillTableView();
    btnShowProcessClick();
}

void TFrmPrintTab::btnExportClick() {
    const QString chosen =
        askSavePath(QStringLiteral("输出为Excel表格"),
                    QDir(m_reportDir).filePath(m_layout.title + QStringLiteral(".xlsx")),
                    QStringLiteral("Excel电子表格[*.xlsx]|*.xlsx"));
    if (chosen.isEmpty())
        return;
    QString path = chosen;
    // A chosen name whose format is not xlsx gets the extension added, so "report" becomes
    // "report.xlsx".
    if (ExportFormatOf(path) != ExportFormat::Xlsx)
        path += QStringLiteral(".xlsx");
    QStringList warnings;
    try {
        WriteXlsx(path, m_table, m_layout.title, &warnings);
    } catch (const FileError& e) {
        showMessage(e.message());
        return;
    }
    // Warnings collected during a successful write are shown together, one per line.
    if (!warnings.isEmpty())
        showMessage(warnings.join(QLatin1Char('\n')));
}

}  // namespace kavro
