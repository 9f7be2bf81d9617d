// The grid's state and its view, with the pieces of Qt's table view it is made of (model,
// delegate, header row); only the grid's own files include this.
#pragma once

#include "toolkit/FlexGrid.h"
#include "toolkit/ShownText.h"
#include "toolkit/grid/GridCells.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <map>
#include <vector>

class QMouseEvent;

namespace tk {

namespace detail {

class GridView;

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

// Model rows are the grid's rows below the header; the header row is the header view's.
// The counts the model reports are the ones last published to the view, so that storage
// can run ahead of a hidden view without the view seeing an inconsistent model.
class GridModel : public QAbstractTableModel
{
public:
    explicit GridModel(const GridState &state, QObject *parent)
        : QAbstractTableModel(parent), m_state(state)
    { }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_cols;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        const int r = index.row() + 1;
        const int c = index.column();
        if (!index.isValid() || r >= m_state.rows || c >= m_state.cols)
            return {};
        // A screen reader reads a row cell by cell without the headers: a cell of a column
        // that shows no header says what it holds.
        if (role == Qt::AccessibleTextRole) {
            const QString name = accessibleColName(c);
            const QString text = m_state.shownCell(r, c);
            if (!name.isEmpty() && !text.isEmpty())
                return QString(name + QLatin1Char(' ') + text);
        }
        return m_state.shownCell(r, c);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal
            || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) || section < 0
            || section >= m_state.cols)
            return {};
        if (role == Qt::AccessibleTextRole && !accessibleColName(section).isEmpty())
            return accessibleColName(section);
        return m_state.cell(0, section);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void publishAll()
    {
        beginResetModel();
        m_rows = m_state.rows - 1;
        m_cols = m_state.cols;
        endResetModel();
    }
    void publishNewRows()
    {
        const int target = m_state.rows - 1;
        if (target > m_rows) {
            beginInsertRows(QModelIndex(), m_rows, target - 1);
            m_rows = target;
            endInsertRows();
        }
    }
    void cellChanged(int r, int c)
    {
        // Row r is the model's r - 1, and row 0 the header.
        if (c >= m_cols || r > m_rows)
            return;
        if (r == 0)
            emit headerDataChanged(Qt::Horizontal, c, c);
        else
            emit dataChanged(index(r - 1, c), index(r - 1, c), {Qt::DisplayRole});
    }
    void allChanged()
    {
        if (m_cols > 0) {
            emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
            if (m_rows > 0)
                emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1), {Qt::DisplayRole});
        }
    }

private:
    QString accessibleColName(int c) const
    {
        const auto found = m_state.accessibleColNames.find(c);
        return found == m_state.accessibleColNames.end() ? QString() : found->second;
    }

    const GridState &m_state;
    int m_rows = 1;
    int m_cols = 2;
};

// A cell of the grid or of its header row: its background, its text in the painter's font, and
// the grid's lines on its right and bottom edges, with no style decoration in between.
inline void paintCell(QPainter *painter, const QRect &rect, const QColor &back, const QColor &ink,
                      const QString &text, const QColor &lines)
{
    painter->fillRect(rect, back);
    if (!text.isEmpty() && rect.width() > 4) {
        painter->setPen(ink);
        painter->drawText(rect.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter->setPen(lines);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
}

// Paints a cell the way the grid's colours say.
class GridDelegate : public QStyledItemDelegate
{
public:
    GridDelegate(const GridState &state, QTableView *view)
        : QStyledItemDelegate(view), m_state(state), m_view(view)
    { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->setFont(option.font);
        paintCell(painter, option.rect,
                  m_state.colour(selected ? GridColour::BackSel : GridColour::Back),
                  selected ? m_state.colour(GridColour::ForeSel)
                           : m_view->palette().color(QPalette::Active, QPalette::Text),
                  index.data(Qt::DisplayRole).toString(), m_state.colour(GridColour::Grid));
        // The current row of a focused grid is framed in the text colour: the selection
        // colours alone are too close to the cells' background to be seen.
        if (m_view->hasFocus() && index.row() == m_view->currentIndex().row()
            && option.rect.width() > 4)
            frameRowPart(painter, option.rect, index.column());
    }

private:
    void frameRowPart(QPainter *painter, const QRect &rect, int column) const
    {
        const QColor ink = m_view->palette().color(QPalette::Active, QPalette::Text);
        const int t = kRowFrame;
        painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), t), ink);
        painter->fillRect(QRect(rect.left(), rect.bottom() - t + 1, rect.width(), t), ink);
        bool firstShown = true;
        for (int c = 0; c < column; ++c)
            if (m_view->columnWidth(c) > 4)
                firstShown = false;
        if (firstShown)
            painter->fillRect(QRect(rect.left(), rect.top(), t, rect.height()), ink);
        if (column == m_state.cols - 1)
            painter->fillRect(QRect(rect.right() - t + 1, rect.top(), t, rect.height()), ink);
    }

    static constexpr int kRowFrame = 2;
    const GridState &m_state;
    QTableView *m_view;
};

// The fixed header row.
class GridHeader : public QHeaderView
{
public:
    GridHeader(const GridState &state, GridView *view);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->setFont(font());
        paintCell(painter, rect, m_state.colour(GridColour::BackFixed),
                  m_state.colour(GridColour::ForeFixed),
                  logicalIndex < m_state.cols ? m_state.cell(0, logicalIndex) : QString(),
                  m_state.colour(GridColour::GridFixed));
    }
    void mouseMoveEvent(QMouseEvent *event) override;
    // No double-click handling: the header row is no row, and the grid's DblClick acts on
    // the current row, which a click on the header never picked.
    bool viewportEvent(QEvent *event) override;

private:
    const GridState &m_state;
    GridView *m_grid;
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
