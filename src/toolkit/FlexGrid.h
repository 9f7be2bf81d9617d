// The results grid control: text cells with one fixed header row, as the search window uses it.
#pragma once

#include "common/HeldText.h"
#include "toolkit/Controls.h"

#include <QColor>
#include <QString>
#include <QUtf8StringView>

#include <functional>

class QTableView;
class QHeaderView;

namespace tk {

namespace detail {
class GridView;
}

// The grid's colours, each set by its property of FlexGrid.
enum class GridColour { Back, BackSel, ForeSel, BackFixed, ForeFixed, BackBkg, Grid, GridFixed };

// A grid of text cells with one fixed header row and no fixed columns. Row 0 is the header;
// rows 1 and below scroll under it. Rows, Cols, Row and Col count and number cells the
// same way, header included.
//
// Large grids are built by raising Rows one row at a time while the grid is hidden: the
// cells are plain storage (GridCells) and the view (GridView) catches up once, when it is
// shown again. This front end checks what the window asks and raises the grid's errors.
class FlexGrid : public InputControl
{
public:
    // Error numbers the grid raises, as the platform grid numbers them.
    static constexpr int kSubscriptOutOfRange = 381;
    static constexpr int kInvalidRowValue = 30009;
    static constexpr int kInvalidColValue = 30010;
    static constexpr int kDefaultColWidth = 960; // twips

    void create(Form &form, const QString &name);

    int Rows() const;
    void setRows(int rows); // at least the header row
    int Cols() const;
    void setCols(int cols); // at least one column
    int FixedRows() const { return 1; }
    int FixedCols() const { return 0; }

    // The current cell.
    int Row() const;
    void setRow(int row);
    int Col() const;
    void setCol(int col);
    QString Text() const;
    void setText(const QString &text);
    // Text from UTF-8 held elsewhere, decoded straight into the cell: filling a grid of a
    // million rows makes no QString a cell. When keeper keeps those bytes unchanged as long as
    // it lives, the cell refers to them instead, and the grid keeps keeper until Clear.
    void setTextUtf8(QUtf8StringView text, const orlaneva::TextKeeper &keeper = nullptr);

    QString TextMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString &text);

    // Twips, kept as set; -1 restores the default width.
    int ColWidth(int col) const;
    void setColWidth(int col, int twips);
    // For assistive tools: the name of a column whose header shows none, read before each
    // of its cells' text.
    void setAccessibleColName(int col, const QString &name);

    // Empties every cell, header included; the row and column counts stay.
    void Clear();

    // The cell under the mouse pointer, as of the last mouse move over the grid; beyond the
    // last row or column, the last one.
    int MouseRow() const;
    int MouseCol() const;

    QColor BackColorSel() const { return colour(GridColour::BackSel); }
    void setBackColorSel(const QColor &color) { setColour(GridColour::BackSel, color); }
    QColor ForeColorSel() const { return colour(GridColour::ForeSel); }
    void setForeColorSel(const QColor &color) { setColour(GridColour::ForeSel, color); }
    QColor BackColorFixed() const { return colour(GridColour::BackFixed); }
    void setBackColorFixed(const QColor &color) { setColour(GridColour::BackFixed, color); }
    QColor ForeColorFixed() const { return colour(GridColour::ForeFixed); }
    void setForeColorFixed(const QColor &color) { setColour(GridColour::ForeFixed, color); }
    // The area beyond the last row and column.
    void setBackColorBkg(const QColor &color) { setColour(GridColour::BackBkg, color); }
    void setGridColor(const QColor &color) { setColour(GridColour::Grid, color); }
    void setGridColorFixed(const QColor &color) { setColour(GridColour::GridFixed, color); }
    // Cell background; ForeColor (the cells' text) is the control's.
    void setBackColor(const QColor &color) override;

    QTableView *view() const;
    QHeaderView *header() const;

    std::function<void()> DblClick;
    // Button: 1 left, 2 right, 4 middle; Shift: 1 shift, 2 control, 4 alt; x, y in twips.
    std::function<void(int Button, int Shift, double x, double y)> MouseMove;

private:
    detail::GridView &grid() const;
    // Throws the grid's error for a cell beyond its shape; row 0 for a column alone.
    void checkCell(int row, int col) const;
    QColor colour(GridColour which) const;
    void setColour(GridColour which, const QColor &color);
};

} // namespace tk
