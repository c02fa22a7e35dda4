#pragma once
// An editable table model over a GridTable for the editor's grids: row 0 is the header, rows 1..
// the data. Which cells take typing, and what a typed text may hold, are asked of the window's
// rules; a refused text leaves the cell as it was and is reported through `refused`. The model
// never copies the cells, so a 2,000-row schedule shows at once; call refresh() after the table
// changed underneath (it reports the rows that came or went, so views keep their place). A
// column may be shown after the table's own that the table does not hold (the loudness).
// Main thread only.

#include "common/gridtable.h"
#include "common/windows/gridshapedmodel.h"

#include <QColor>

#include <functional>

namespace kavro {

class EditorGridModel : public GridShapedModel {
    Q_OBJECT
public:
    explicit EditorGridModel(GridTable* table, QObject* parent = nullptr);

    // (column, grid row): the cell takes typing. Unset: no cell does.
    std::function<bool(int col, int row)> editable;
    // Why a typed text cannot be stored (empty: it can). Unset: every text can.
    std::function<QString(const QString& text)> textProblem;
    // The text colour of a cell; an invalid colour keeps the view's.
    std::function<QColor(int col, int row)> textColor;

    // One more column after the table's own, read-only and never stored in the table: its
    // caption and the text of each grid row.
    void setShownColumn(const QString& caption, std::function<QString(int row)> text);

    void refresh();
    GridTable* table() const { return m_table; }

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A typed text was stored.
    void edited(int col, int row);
    // A typed text was refused; message says why.
    void refused(const QString& message);

private:
    int shownColumns() const { return m_table->colCount() + (m_shownText ? 1 : 0); }
    bool isShownColumn(int col) const { return m_shownText && col == m_table->colCount(); }

    GridTable* m_table;
    QString m_shownCaption;
    std::function<QString(int row)> m_shownText;
};

}  // namespace kavro
