#pragma once
// The part of a table model over a GridTable that keeps the views told of its shape. refresh()
// of a model never resets it: syncShape() reports the rows and columns that came or went and the
// cells that may have changed, so the views keep the operator's selection, current row and
// scroll position while the table changes underneath.
//
// Main thread only.

#include <QAbstractTableModel>

namespace kavro {

class GridShapedModel : public QAbstractTableModel {
    Q_OBJECT
public:
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;

protected:
    GridShapedModel(int rows, int columns, QObject* parent);

    // Within a model reset only: the views start again from the new shape.
    void setShape(int rows, int columns);
    // The table now has this shape: tell the views what came, went and may have changed.
    void syncShape(int rows, int columns);

private:
    // The shape the views were last told of; the table may already differ until syncShape().
    int m_rows = 0;
    int m_columns = 0;
};

}  // namespace kavro
