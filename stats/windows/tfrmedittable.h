#pragma once
// The general table editor ("通用表格编辑器"): rearranges a copy of a table before printing.
// "确认修改返回" accepts the dialog (the owner then takes table()), "取消修改返回" rejects it and
// the owner's table stays as it was. The edits are TableEditor's; this window shows them.
// Main thread only.

#include "stats/tableeditor.h"

#include <QDialog>
#include <QPoint>

class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kavro {

class TFrmEditTable : public QDialog {
    Q_OBJECT
public:
    explicit TFrmEditTable(const GridTable& table, QWidget* parent = nullptr);

    const GridTable& table() const { return m_editor.table(); }
    TableEditor& editor() { return m_editor; }
    bool replaceEnabled() const;

public slots:
    void btnInsertRowClick();
    void btnAddRowClick();
    void btnDeleteRowClick();
    void btnCopyRowClick();
    void btnAverageHeightClick();
    void btnEqualWidthClick();
    void btnInsertColClick();
    void btnAddColClick();
    void btnDeleteColClick();
    void btnCopyColClick();
    void btnAverageWidthClick();
    void btnEqualHeightClick();
    void btnEditStateClick();
    void btnReplaceClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload();
    void rangeFromSelection();
    void selectionFromRange();
    int currentRow() const;
    int currentCol() const;

    TableEditor m_editor;
    bool m_selecting = false;
    bool m_loading = false;
    QPoint m_dragOffset;

    QTableWidget* sg = nullptr;
    QSpinBox* spWidth = nullptr;
    QSpinBox* spHeight = nullptr;
    QSpinBox* spFixedRow = nullptr;
    QSpinBox* spFixedCol = nullptr;
    QSpinBox* spVL = nullptr;
    QSpinBox* spVT = nullptr;
    QSpinBox* spVR = nullptr;
    QSpinBox* spVB = nullptr;
    QLineEdit* edOldStr = nullptr;
    QLineEdit* edNewStr = nullptr;
    QPushButton* btnEditState = nullptr;
    QPushButton* btnReplace = nullptr;
};

}  // namespace kavro
