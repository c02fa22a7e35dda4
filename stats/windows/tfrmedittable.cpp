/*
 * Shows a TableEditor's table in a frameless, screen-sized QTableWidget and sends user actions
 * back into the editor. Each button slot runs one TableEditor operation and then calls reload(),
 * which rebuilds every grid item from the editor's table. While reload runs, m_loading makes the
 * itemChanged and sectionResized handlers skip, so loaded values are not written back. A toggle
 * switches the grid between editing and a selection mode, in which the four range spin boxes and
 * the grid selection mirror each other and replace is allowed. Header drags are undone in the view
 * and applied to the table instead, and dragging the dialog body moves the frameless window.
 */
#include "stats/windows/tfrmedittable.h"

#include "stats/windows/widgetnames.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kavro {

namespace {
// The range is set before the value so the starting value is checked against the intended limits,
// not QSpinBox's default 0..99 range.
QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi, int value) {
    auto* s = named(new QSpinBox(parent), name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}
}  // namespace

TFrmEditTable::TFrmEditTable(const GridTable& table, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_editor(table) {
    named(this, "TFrmEditTable");
    setWindowTitle(QStringLiteral("通用表格编辑器"));
    // Spans the primary screen's full width but only its available height, anchored at the
    // screen's top-left; with no primary screen the default geometry stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QRect(screen->geometry().topLeft(),
                          QSize(screen->geometry().width(), screen->availableGeometry().height())));

    auto* root = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    root->addLayout(tools);

    // Creates a push button owned by the dialog, wires clicked to the given member slot and adds
    // it to the layout; the returned pointer lets callers keep the buttons whose text or enabled
    // state changes later.
    auto button = [this](QLayout* layout, const char* name, const QString& text,
                         void (TFrmEditTable::*slot)()) {
        auto* b = named(new QPushButton(text, this), name);
        connect(b, &QPushButton::clicked, this, slot);
        layout->addWidget(b);
        return b;
    };

    auto* rows = new QGroupBox(QStringLiteral(" 行操作 "), this);
    auto* rowsLayout = new QVBoxLayout(rows);
    button(rowsLayout, "btnInsertRow", QStringLiteral("插入行"), &TFrmEditTable::btnInsertRowClick);
    button(rowsLayout, "btnAddRow", QStringLiteral("增加行"), &TFrmEditTable::btnAddRowClick);
    button(rowsLayout, "btnDeleteRow", QStringLiteral("删除行"), &TFrmEditTable::btnDeleteRowClick);
    button(rowsLayout, "btnCopyRow", QStringLiteral("复制行"), &TFrmEditTable::btnCopyRowClick);
    button(rowsLayout, "btnAverageHeight", QStringLiteral("每行平均高度"),
           &TFrmEditTable::btnAverageHeightClick);
    button(rowsLayout, "btnEqualWidth", QStringLiteral("每行等宽"),
           &TFrmEditTable::btnEqualWidthClick);
    tools->addWidget(rows);

    auto* cols = new QGroupBox(QStringLiteral(" 列操作 "), this);
    auto* colsLayout = new QVBoxLayout(cols);
    button(colsLayout, "btnInsertCol", QStringLiteral("插入列"), &TFrmEditTable::btnInsertColClick);
    button(colsLayout, "btnAddCol", QStringLiteral("增加列"), &TFrmEditTable::btnAddColClick);
    button(colsLayout, "btnDeleteCol", QStringLiteral("删除列"), &TFrmEditTable::btnDeleteColClick);
    button(colsLayout, "btnCopyCol", QStringLiteral("复制列"), &TFrmEditTable::btnCopyColClick);
    button(colsLayout, "btnAverageWidth", QStringLiteral("每列平均宽度"),
           &TFrmEditTable::btnAverageWidthClick);
    button(colsLayout, "btnEqualHeight", QStringLiteral("每列等高"),
           &TFrmEditTable::btnEqualHeightClick);
    tools->addWidget(cols);

    auto* sizes = new QGroupBox(QStringLiteral(" 标准尺寸 "), this);
    auto* sizesLayout = new QVBoxLayout(sizes);
    // These spin boxes are created before their valueChanged handlers are connected below, so the
    // starting values here never reach m_editor; only later user changes do.
    spWidth = spin(this, "spWidth", kEditorMinSize, kEditorMaxSize, kEditorDefaultWidth);
    spHeight = spin(this, "spHeight", kEditorMinSize, kEditorMaxSize, kEditorDefaultHeight);
    // Both fixed counts start at 1; reload() reads them to shade fixed cells, and eventFilter
    // reads them to choose drag hints.
    spFixedRow = spin(this, "spFixedRow", 0, kEditorMaxFixed, 1);
    spFixedCol = spin(this, "spFixedCol", 0, kEditorMaxFixed, 1);
    for (auto [label, box] :
         {std::pair{QStringLiteral("宽度"), spWidth}, std::pair{QStringLiteral("高度"), spHeight},
          std::pair{QStringLiteral("固定行"), spFixedRow},
          std::pair{QStringLiteral("固定列"), spFixedCol}}) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(label, this));
        line->addWidget(box);
        sizesLayout->addLayout(line);
    }
    tools->addWidget(sizes);

    auto* replace = new QGroupBox(QStringLiteral(" 替换操作 "), this);
    auto* replaceLayout = new QVBoxLayout(replace);
    btnEditState = button(replaceLayout, "btnEditState", QStringLiteral("编辑状态[替换禁止]"),
                          &TFrmEditTable::btnEditStateClick);
    // The range boxes hold column (left, right) and row (top, bottom) indexes; 9999 is only the
    // widget limit, and selectionFromRange clamps them to the table through the editor.
    spVL = spin(this, "spVL", 0, 9999, 0);
    spVT = spin(this, "spVT", 0, 9999, 0);
    spVR = spin(this, "spVR", 0, 9999, 0);
    spVB = spin(this, "spVB", 0, 9999, 0);
    auto* range = new QHBoxLayout;
    for (auto [label, box] :
         {std::pair{QStringLiteral("左"), spVL}, std::pair{QStringLiteral("上"), spVT},
          std::pair{QStringLiteral("右"), spVR}, std::pair{QStringLiteral("下"), spVB}}) {
        range->addWidget(new QLabel(label, this));
        range->addWidget(box);
    }
    replaceLayout->addLayout(range);
    edOldStr = named(new QLineEdit(QStringLiteral("A"), this), "edOldStr");
    edNewStr = named(new QLineEdit(QStringLiteral("B"), this), "edNewStr");
    replaceLayout->addWidget(edOldStr);
    // Replace stays disabled until btnEditStateClick switches to selection mode.
    btnReplace = button(replaceLayout, "btnReplace", QStringLiteral("替换为"),
                        &TFrmEditTable::btnReplaceClick);
    btnReplace->setEnabled(false);
    // edNewStr is added after the button so the group reads old text, replace button, new text.
    replaceLayout->addWidget(edNewStr);
    tools->addWidget(replace);

    auto* closing = new QVBoxLayout;
    auto* ok = named(new QPushButton(QStringLiteral("确认修改返回"), this), "btnOk");
    auto* cancel = named(new QPushButton(QStringLiteral("取消修改返回"), this), "btnCancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    closing->addWidget(ok);
    closing->addWidget(cancel);
    tools->addLayout(closing);

    // Mouse tracking makes the viewport send MouseMove without a pressed button, which eventFilter
    // needs for cursor and tooltip hints; the filter sits on the viewport because that widget, not
    // the table, receives the mouse events.
    sg = named(new QTableWidget(this), "sg");
    sg->setMouseTracking(true);
    sg->viewport()->installEventFilter(this);
    // Rows and columns move by dragging their headers; the table takes the move and the
    // headers go back to plain order.
    sg->horizontalHeader()->setSectionsMovable(true);
    sg->verticalHeader()->setSectionsMovable(true);
    root->addWidget(sg, 1);

    // Standard sizes go to the editor without a reload, so the grid looks the same until an
    // operation such as equal width is run.
    connect(spWidth, &QSpinBox::valueChanged, this,
            [this](int v) { m_editor.setStandardWidth(v); });
    connect(spHeight, &QSpinBox::valueChanged, this,
            [this](int v) { m_editor.setStandardHeight(v); });
    // When the editor clamps the count, setValue re-emits valueChanged, so this handler runs again
    // with the clamped value before the outer call goes on to store it and reload.
    connect(spFixedRow, &QSpinBox::valueChanged, this, [this](int v) {
        const int n = m_editor.clampFixedRows(v);
        if (n != v)
            spFixedRow->setValue(n);
        m_editor.table().setFixedRows(n);
        reload();
    });
    // This handler stores nothing in the table; reload() reads spFixedCol directly for the
    // shading.
    connect(spFixedCol, &QSpinBox::valueChanged, this, [this](int v) {
        const int n = m_editor.clampFixedColumns(v);
        if (n != v)
            spFixedCol->setValue(n);
        reload();
    });
    // Any change in a range box selects the clamped range in the grid; rangeFromSelection blocks
    // these boxes' signals so the two directions do not feed each other.
    for (QSpinBox* s : {spVL, spVT, spVR, spVB})
        connect(s, &QSpinBox::valueChanged, this, [this] { selectionFromRange(); });
    // setCell takes column first, then row. The m_loading check skips the itemChanged signals that
    // reload's own setItem calls emit.
    connect(sg, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_loading)
            m_editor.table().setCell(item->column(), item->row(), item->text());
    });
    // Column widths are stored in the table and row heights in the editor; reload() reads them
    // back from those two places.
    connect(sg->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int col, int, int size) {
                if (!m_loading)
                    m_editor.table().setColWidth(col, size);
            });
    connect(sg->verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) {
                if (!m_loading)
                    m_editor.setRowHeight(row, size);
            });
    // The view's move is undone under a blocker so moveSection does not re-enter this handler. The
    // editor then moves the column and reload() redraws it in its new place, so visual and logical
    // order match again. Example: dragging the section at 3 to 1 gives from=3, to=1, and
    // moveSection(1, 3) puts the header back.
    connect(sg->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) {
                {
                    const QSignalBlocker block(sg->horizontalHeader());
                    sg->horizontalHeader()->moveSection(to, from);
                }
                m_editor.moveColumn(from, to);
                reload();
            });
    connect(sg->verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        {
            const QSignalBlocker block(sg->verticalHeader());
            sg->verticalHeader()->moveSection(to, from);
        }
        m_editor.moveRow(from, to);
        reload();
    });
    reload();
}

// Reports whether selection mode is on, because only btnEditStateClick changes the button's
// enabled state after construction.
bool TFrmEditTable::replaceEnabled() const {
    return btnReplace->isEnabled();
}

// Row and column counts are set first so that every setItem below lands in an existing cell.
// m_loading stays true for the whole rebuild so the item, resize and header signals it causes are
// not written back.
void TFrmEditTable::reload() {
    m_loading = true;
    const GridTable& t = m_editor.table();
    sg->setColumnCount(t.colCount());
    sg->setRowCount(t.rowCount());
    const int fixedRows = spFixedRow->value();
    const int fixedCols = spFixedCol->value();
    for (int r = 0; r < t.rowCount(); ++r) {
        for (int c = 0; c < t.colCount(); ++c) {
            // cell() takes column first; cells in the first spFixedRow rows or spFixedCol columns
            // get the button palette background.
            auto* item = new QTableWidgetItem(t.cell(c, r));
            if (r < fixedRows || c < fixedCols)
                item->setBackground(palette().button());
            sg->setItem(r, c, item);
        }
        // Rows that have no entry in rowHeights() fall back to kEditorDefaultHeight.
        sg->setRowHeight(r, m_editor.rowHeights().value(r, kEditorDefaultHeight));
    }
    for (int c = 0; c < t.colCount(); ++c)
        sg->setColumnWidth(c, t.colWidth(c));
    m_loading = false;
}

// With no current cell, row operations act on row 1 and column operations on column 0.
int TFrmEditTable::currentRow() const {
    return sg->currentRow() < 0 ? 1 : sg->currentRow();
}

int TFrmEditTable::currentCol() const {
    return sg->currentColumn() < 0 ? 0 : sg->currentColumn();
}

// Each operation slot changes only the editor, then calls reload(), because grid items are rebuilt
// only by reload().
void TFrmEditTable::btnInsertRowClick() {
    m_editor.insertRow(currentRow());
    reload();
}
void TFrmEditTable::btnAddRowClick() {
    m_editor.appendRow();
    reload();
}
void TFrmEditTable::btnDeleteRowClick() {
    m_editor.deleteRow(currentRow());
    reload();
}
void TFrmEditTable::btnCopyRowClick() {
    m_editor.copyRow(currentRow());
    reload();
}
void TFrmEditTable::btnAverageHeightClick() {
    m_editor.averageRowHeights();
    reload();
}
void TFrmEditTable::btnEqualWidthClick() {
    m_editor.standardColumnWidths();
    reload();
}
void TFrmEditTable::btnInsertColClick() {
    m_editor.insertColumn(currentCol());
    reload();
}
void TFrmEditTable::btnAddColClick() {
    m_editor.appendColumn();
    reload();
}
void TFrmEditTable::btnDeleteColClick() {
    m_editor.deleteColumn(currentCol());
    reload();
}
void TFrmEditTable::btnCopyColClick() {
    m_editor.copyColumn(currentCol());
    reload();
}
void TFrmEditTable::btnAverageWidthClick() {
    m_editor.averageColumnWidths();
    reload();
}
void TFrmEditTable::btnEqualHeightClick() {
    m_editor.standardRowHeights();
    reload();
}

// Selection mode turns off editing, allows a contiguous block selection and enables replace; edit
// mode brings back double-click, F2 and typing with single-cell selection.
void TFrmEditTable::btnEditStateClick() {
    m_selecting = !m_selecting;
    btnEditState->setText(m_selecting ? QStringLiteral("选择状态[编辑禁止]")
                                      : QStringLiteral("编辑状态[替换禁止]"));
    sg->setEditTriggers(m_selecting
                            ? QAbstractItemView::NoEditTriggers
                            : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    sg->setSelectionMode(m_selecting ? QAbstractItemView::ContiguousSelection
                                     : QAbstractItemView::SingleSelection);
    btnReplace->setEnabled(m_selecting);
}

// Replace acts on the range held in the four boxes, not on the live grid selection; the range is
// selected again after the reload so the affected block stays highlighted.
void TFrmEditTable::btnReplaceClick() {
    m_editor.replaceFirstInRange({spVL->value(), spVT->value(), spVR->value(), spVB->value()},
                                 edOldStr->text(), edNewStr->text());
    reload();
    selectionFromRange();
}

// Does nothing when there is no selection; otherwise the first range is copied. The blockers stop
// each setValue from calling selectionFromRange with a half-updated range.
void TFrmEditTable::rangeFromSelection() {
    const QList<QTableWidgetSelectionRange> ranges = sg->selectedRanges();
    if (ranges.isEmpty())
        return;
    const QTableWidgetSelectionRange& r = ranges.first();
    const QSignalBlocker a(spVL), b(spVT), c(spVR), d(spVB);
    spVL->setValue(r.leftColumn());
    spVT->setValue(r.topRow());
    spVR->setValue(r.rightColumn());
    spVB->setValue(r.bottomRow());
}

// QTableWidgetSelectionRange takes (top, left, bottom, right), so the box order left, top, right,
// bottom is rearranged here; clearing first leaves exactly one selected block.
void TFrmEditTable::selectionFromRange() {
    const CellRange r =
        m_editor.clampRange({spVL->value(), spVT->value(), spVR->value(), spVB->value()});
    sg->clearSelection();
    sg->setRangeSelected(QTableWidgetSelectionRange(r.top, r.left, r.bottom, r.right), true);
}

// In selection mode, each mouse release on the grid copies the selection into the range boxes. On
// a mouse move, rowAt and columnAt give -1 off the cells. Example with one fixed row and one fixed
// column: (row 4, col 0) gives the row-drag hint, (row 0, col 3) the column-drag hint, and (row 0,
// col 0) the edit hint in edit mode. Anything else gets a pointing hand and an empty tooltip. The
// event is always passed on, so the table still handles it.
bool TFrmEditTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sg->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease && m_selecting)
            rangeFromSelection();
        if (event->type() == QEvent::MouseMove) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            const int row = sg->rowAt(pos.y());
            const int col = sg->columnAt(pos.x());
            QString hint;
            Qt::CursorShape shape = Qt::PointingHandCursor;
            if (col >= 0 && col < spFixedCol->value() && row >= spFixedRow->value()) {
                hint = QStringLiteral("鼠标拖动：移动行位置");
                shape = Qt::SizeAllCursor;
            } else if (row >= 0 && row < spFixedRow->value() && col >= spFixedCol->value()) {
                hint = QStringLiteral("鼠标拖动：移动列位置");
                shape = Qt::SizeAllCursor;
            } else if (row >= 0 && col >= 0 && !m_selecting) {
                hint = QStringLiteral("鼠标点击或F2键或回车：进入编辑");
                shape = Qt::ArrowCursor;
            }
            sg->viewport()->setCursor(shape);
            sg->setToolTip(hint);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Stores the pointer's offset from the frame's top-left corner; mouseMoveEvent keeps that offset
// while the left button is held, which drags the frameless window. Only presses that reach the
// dialog itself arrive here.
void TFrmEditTable::mousePressEvent(QMouseEvent* event) {
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void TFrmEditTable::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

}  // namespace kavro
