// The grid's state and its view.
#pragma once

#include "toolkit/FlexGrid.h"
#include "toolkit/ShownText.h"
#include "toolkit/grid/GridCells.h"

#include <QColor>
#include <QTableView>

#include <array>
#include <map>
#include <vector>

class QMouseEvent;

namespace tk {

namespace detail {

class GridModel;
class GridHeader;

// What the grid holds, independent of what the view has been told so far.
struct GridState
{
    int rows = 2;
    int cols = 2;
    GridCells cells{2, 2};
    std::vector<int> colWidths = std::vector<int>(2, -1);
    int row = 1;
    int col = 0;
    int mouseRow = 0;
    int mouseCol = 0;
    std::array<QColor, size_t(GridColour::GridFixed) + 1> colours;
    // Names for assistive tools of columns whose header shows none.
    std::map<int, QString> accessibleColNames;

    const QColor &colour(GridColour which) const { return colours[size_t(which)]; }
    QString cell(int r, int c) const { return cells.text(r, c); }
    // What the cell shows and a screen reader hears: a value may hold megabytes.
    QString shownCell(int r, int c) const
    {
        return shownText(cells.text(r, c, ShownValueMost + 1));
    }
};

// The grid on screen: a table view over the cell store, its header row the store's row 0.
// It owns the state; the front end changes it only through these operations, each of which
// tells the view. A hidden view catches up once, when it is shown again. Events go to the
// FlexGrid that owns the widget, while it does.
class GridView : public QTableView
{
public:
    explicit GridView(QWidget *parent);

    const GridState &state() const { return m_state; }

    void resizeRows(int rows);
    void resizeCols(int cols);
    void setCurrent(int row, int col);
    void setCell(int r, int c, const QString &text);
    // Inline: the grid's fill calls it for every cell.
    void setCell(int r, int c, QUtf8StringView text, const orlaneva::TextKeeper &keeper = nullptr)
    {
        m_state.cells.set(r, c, text, keeper);
        cellChanged(r, c);
    }
    void clearCells();
    void setColWidth(int col, int twips); // -1: the default width
    void setAccessibleColName(int col, const QString &name)
    {
        m_state.accessibleColNames[col] = name;
    }
    void setColour(GridColour which, const QColor &color);

    // For the header row, which reports to the grid's handlers.
    void reportMouse(int row, int col, QMouseEvent *event);
    bool showToolTip(QEvent *event, QWidget *over, const QRect &cell);
    int lastCol() const { return std::max(0, m_state.cols - 1); }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    FlexGrid *owner() const { return ownerOf<FlexGrid>(this); }
    void cellChanged(int r, int c);
    void applyColWidths();
    void flush();
    void syncCurrent();
    void updateRowHeight();

    GridState m_state;
    GridModel *m_model;
    GridHeader *m_header;
    bool m_dirty = false;
    bool m_syncing = false;
    int m_minRowsSinceFlush = 2;
};

} // namespace detail
} // namespace tk
