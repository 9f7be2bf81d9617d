// FlexGrid: the grid control's properties and events over its view and cell store.
#include "toolkit/FlexGrid.h"

#include "common/Error.h"
#include "toolkit/Form.h"
#include "toolkit/controls/ControlSupport.h"
#include "toolkit/grid/GridView.h"

#include <QHeaderView>

#include <algorithm>

namespace tk {

using orlaneva::Error;

void FlexGrid::create(Form &form, const QString &name)
{
    // The view is a child of the form's client area; attach ties it to the form under name before
    // it is shown.
    auto *widget = new detail::GridView(form.client());
    attach(form, name, widget);
    widget->show();
}

// Inline: filling a grid of a million rows asks for it a few times a cell.
inline detail::GridView &FlexGrid::grid() const
{
    // Valid only because create attached a GridView; every property below reads and writes through
    // this cast.
    return static_cast<detail::GridView &>(w());
}

QTableView *FlexGrid::view() const
{
    return &grid();
}

QHeaderView *FlexGrid::header() const
{
    return grid().horizontalHeader();
}

int FlexGrid::Rows() const
{
    return grid().state().rows;
}

void FlexGrid::setRows(int rows)
{
    // Rows may not drop below FixedRows, and an unchanged count skips the resize.
    if (rows < FixedRows())
        throw invalidPropertyValue();
    if (rows != grid().state().rows)
        grid().resizeRows(rows);
}

int FlexGrid::Cols() const
{
    return grid().state().cols;
}

void FlexGrid::setCols(int cols)
{
    if (cols < 1)
        throw invalidPropertyValue();
    if (cols != grid().state().cols)
        grid().resizeCols(cols);
}

int FlexGrid::Row() const
{
    return grid().state().row;
}

void FlexGrid::setRow(int row)
{
    const detail::GridState &s = grid().state();
    // Row must lie within 0 to rows - 1; moving keeps the current column.
    if (row < 0 || row >= s.rows)
        throw Error(kInvalidRowValue, QStringLiteral("Valor de Row no válido."));
    if (row != s.row)
        grid().setCurrent(row, s.col);
}

int FlexGrid::Col() const
{
    return grid().state().col;
}

void FlexGrid::setCol(int col)
{
    const detail::GridState &s = grid().state();
    // Col must lie within 0 to cols - 1; moving keeps the current row.
    if (col < 0 || col >= s.cols)
        throw Error(kInvalidColValue, QStringLiteral("Valor de Col no válido."));
    if (col != s.col)
        grid().setCurrent(s.row, col);
}

QString FlexGrid::Text() const
{
    const detail::GridState &s = grid().state();
    return s.cell(s.row, s.col);
}

void FlexGrid::setText(const QString &text)
{
    const detail::GridState &s = grid().state();
    grid().setCell(s.row, s.col, text);
}

void FlexGrid::setTextUtf8(QUtf8StringView text, const orlaneva::TextKeeper &keeper)
{
    detail::GridView &g = grid();
    g.setCell(g.state().row, g.state().col, text, keeper);
}

void FlexGrid::checkCell(int row, int col) const
{
    const detail::GridState &s = grid().state();
    // The shared bounds check for the indexed properties, raised as kSubscriptOutOfRange rather
    // than the Row and Col errors.
    if (row < 0 || row >= s.rows || col < 0 || col >= s.cols)
        throw Error(kSubscriptOutOfRange, QStringLiteral("El subíndice está fuera del intervalo."));
}

QString FlexGrid::TextMatrix(int row, int col) const
{
    checkCell(row, col);
    return grid().state().cell(row, col);
}

void FlexGrid::setTextMatrix(int row, int col, const QString &text)
{
    checkCell(row, col);
    grid().setCell(row, col, text);
}

int FlexGrid::ColWidth(int col) const
{
    // Row 0 is passed only so that col alone is range-checked.
    checkCell(0, col);
    const int twips = grid().state().colWidths[size_t(col)];
    // A negative stored width reads back as the default: after setColWidth(c, -1), ColWidth(c)
    // returns kDefaultColWidth.
    return twips < 0 ? kDefaultColWidth : twips;
}

void FlexGrid::setColWidth(int col, int twips)
{
    checkCell(0, col);
    // -1 is the only negative width accepted; it asks for the default.
    if (twips < -1)
        throw invalidPropertyValue();
    grid().setColWidth(col, twips);
}

void FlexGrid::setAccessibleColName(int col, const QString &name)
{
    checkCell(0, col);
    grid().setAccessibleColName(col, name);
}

void FlexGrid::Clear()
{
    grid().clearCells();
}

int FlexGrid::MouseRow() const
{
    const detail::GridState &s = grid().state();
    // The stored mouse row is capped at the last row: with 5 rows and mouseRow 7 this returns 4.
    return std::min(s.mouseRow, s.rows - 1);
}

int FlexGrid::MouseCol() const
{
    const detail::GridState &s = grid().state();
    // The stored mouse column is capped the same way, at cols - 1.
    return std::min(s.mouseCol, s.cols - 1);
}

QColor FlexGrid::colour(GridColour which) const
{
    return grid().state().colour(which);
}

void FlexGrid::setColour(GridColour which, const QColor &color)
{
    grid().setColour(which, color);
}

void FlexGrid::setBackColor(const QColor &color)
{
    // The colour goes both to the control itself and to the grid's Back entry, so
    // colour(GridColour::Back) agrees with it.
    Control::setBackColor(color);
    setColour(GridColour::Back, color);
}

} // namespace tk
