// The grid's view and its header row: painting cells, the current row, keyboard and what a
// screen reader hears.
#include "toolkit/grid/GridView.h"

#include "toolkit/Appearance.h"
#include "toolkit/Controls.h"
#include "toolkit/FlexGrid.h"
#include "toolkit/Services.h"
#include "toolkit/Units.h"
#include "toolkit/controls/ControlSupport.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace tk {
namespace detail {

namespace {

// The bits the grid's events give, one a flag, in order, for the flags that are set.
template<class Flags>
int codeOf(Flags flags, std::initializer_list<typename Flags::enum_type> order)
{
    int code = 0;
    int bit = 1;
    for (const auto flag : order) {
        if (flags & flag)
            code |= bit;
        bit <<= 1;
    }
    return code;
}

bool movesCursor(int key)
{
    constexpr int kMoves[] = {Qt::Key_Up,     Qt::Key_Down,     Qt::Key_Left, Qt::Key_Right,
                              Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
    return std::ranges::count(kMoves, key) > 0;
}

// Qt's accessible table knows its cells and header cells as children but not its own widgets
// (the viewport, the scroll bars' holders, the corner button, the header widgets): asked where
// one of those lies, it warns "QAccessibleTable::indexOfChild Fix my children" at each event of
// theirs. They are shown to assistive tools as parts of the grid's container, which finds them
// among its own children or answers that it has none such.
class GridPartAccessible : public QAccessibleWidget
{
public:
    explicit GridPartAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Client) { }
    QAccessibleInterface *parent() const override
    {
        QWidget *grid = widget()->parentWidget();
        QWidget *outside = grid ? grid->parentWidget() : nullptr;
        return outside ? QAccessible::queryAccessibleInterface(outside) : nullptr;
    }
};

QAccessibleInterface *gridPartAccessible(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !dynamic_cast<GridView *>(widget->parentWidget()))
        return nullptr;
    return new GridPartAccessible(widget);
}

} // namespace

GridHeader::GridHeader(const GridState &state, GridView *view)
    : QHeaderView(Qt::Horizontal, view), m_state(state), m_grid(view)
{ }

void GridHeader::mouseMoveEvent(QMouseEvent *event)
{
    QHeaderView::mouseMoveEvent(event);
    const int c = logicalIndexAt(event->position().toPoint());
    m_grid->reportMouse(0, c < 0 ? m_grid->lastCol() : c, event);
}

bool GridHeader::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const int c = logicalIndexAt(static_cast<QHelpEvent *>(event)->pos());
        const QRect cell
            = c < 0 ? QRect() : QRect(sectionViewportPosition(c), 0, sectionSize(c), height());
        return m_grid->showToolTip(event, viewport(), cell);
    }
    return QHeaderView::viewportEvent(event);
}

GridView::GridView(QWidget *parent)
    : QTableView(parent),
      m_model(new GridModel(m_state, this)),
      m_header(new GridHeader(m_state, this))
{
    // In GridColour's order.
    m_state.colours = {SystemColor::WindowBackground(),
                       programPalette().color(QPalette::Active, QPalette::Highlight),
                       programPalette().color(QPalette::Active, QPalette::HighlightedText),
                       SystemColor::ActiveBorder(),
                       SystemColor::ButtonText(),
                       QColor(0x80, 0x80, 0x80),
                       QColor(0xC0, 0xC0, 0xC0),
                       QColor(0x00, 0x00, 0x00)};
    installAccessibleFactory<gridPartAccessible>();

    setHorizontalHeader(m_header);
    setModel(m_model);
    setItemDelegate(new GridDelegate(m_state, this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(0);
    m_header->setSectionResizeMode(QHeaderView::Fixed);
    m_header->setMinimumSectionSize(0);
    m_header->setSectionsClickable(false);
    m_header->setHighlightSections(false);
    m_header->setStretchLastSection(false);
    m_header->setMouseTracking(true);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    updateRowHeight();
    applyColWidths();

    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // The whole row is framed, not only the current cell.
                viewport()->update();
                if (m_syncing || !current.isValid())
                    return;
                m_state.row = current.row() + 1;
                m_state.col = current.column();
            });
}

void GridView::resizeRows(int rows)
{
    m_state.cells.resizeRows(rows);
    m_state.rows = rows;
    m_state.row = std::min(m_state.row, rows - 1);
    // A view on screen follows at once; a hidden one once, when shown.
    if (!isVisible() || m_dirty) {
        m_dirty = true;
        m_minRowsSinceFlush = std::min(m_minRowsSinceFlush, m_state.rows);
        return;
    }
    if (m_state.rows - 1 < m_model->rowCount()) {
        // Removing rows one range at a time costs the view far more than starting over.
        m_dirty = true;
        m_minRowsSinceFlush = m_state.rows;
        flush();
        return;
    }
    m_model->publishNewRows();
    m_minRowsSinceFlush = m_state.rows;
    syncCurrent();
}

void GridView::resizeCols(int cols)
{
    m_state.cells.resizeCols(m_state.rows, cols);
    m_state.cols = cols;
    m_state.colWidths.resize(size_t(cols), -1);
    m_state.col = std::min(m_state.col, cols - 1);
    m_dirty = true;
    if (isVisible())
        flush();
}

void GridView::setCurrent(int row, int col)
{
    m_state.row = row;
    m_state.col = col;
    if (!m_dirty)
        syncCurrent();
}

void GridView::setCell(int r, int c, const QString &text)
{
    m_state.cells.set(r, c, text);
    cellChanged(r, c);
}

void GridView::clearCells()
{
    m_state.cells.clear();
    if (!m_dirty && isVisible())
        m_model->allChanged();
}

void GridView::setColWidth(int col, int twips)
{
    m_state.colWidths[size_t(col)] = twips;
    applyColWidths();
}

void GridView::setColour(GridColour which, const QColor &color)
{
    m_state.colours[size_t(which)] = color;
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

void GridView::cellChanged(int r, int c)
{
    if (!m_dirty && isVisible())
        m_model->cellChanged(r, c);
}

void GridView::applyColWidths()
{
    for (int c = 0; c < m_state.cols && c < m_model->columnCount(); ++c) {
        const int twips = m_state.colWidths[size_t(c)] < 0 ? FlexGrid::kDefaultColWidth
                                                           : m_state.colWidths[size_t(c)];
        m_header->resizeSection(c, twipsToPixelsX(twips));
    }
}

void GridView::reportMouse(int row, int col, QMouseEvent *event)
{
    m_state.mouseRow = row;
    m_state.mouseCol = col;
    FlexGrid *grid = owner();
    if (!grid || !grid->MouseMove)
        return;
    const QPoint pos = mapFromGlobal(event->globalPosition().toPoint());
    const int button
        = codeOf(event->buttons(), {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton});
    const int shift
        = codeOf(event->modifiers(), {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier});
    const double x = pos.x() * Screen::TwipsPerPixelX();
    const double y = pos.y() * Screen::TwipsPerPixelY();
    dispatch([&] { grid->MouseMove(button, shift, x, y); });
}

// Shows the control's tooltip text, whatever cell the pointer rests on.
bool GridView::showToolTip(QEvent *event, QWidget *over, const QRect &cell)
{
    const QString text = toolTip();
    // Accepted either way: the view's own tooltip must not show through a disabled grid.
    if (text.isEmpty() || !isEnabled())
        QToolTip::hideText();
    else
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text, over, cell);
    event->accept();
    return true;
}

bool GridView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && !isEnabled()) {
        QToolTip::hideText();
        return true;
    }
    return QTableView::event(event);
}

void GridView::showEvent(QShowEvent *event)
{
    flush();
    QTableView::showEvent(event);
}

void GridView::paintEvent(QPaintEvent *event)
{
    // A painter of its own, ended before the view's begins.
    QPainter(viewport()).fillRect(event->rect(), m_state.colour(GridColour::BackBkg));
    QTableView::paintEvent(event);
}

void GridView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateRowHeight();
}

void GridView::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    const int r = rowAt(pos.y());
    const int c = columnAt(pos.x());
    reportMouse(r < 0 ? m_state.rows - 1 : r + 1, c < 0 ? lastCol() : c, event);
}

void GridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (FlexGrid *grid = owner(); grid && event->button() == Qt::LeftButton)
        dispatch(grid->DblClick);
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    if (FlexGrid *grid = owner(); grid && keyCancelled(grid->KeyPress, event)) {
        event->accept();
        return;
    }
    const QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    // A move past the first or last row or column goes nowhere, and a screen reader heard
    // nothing at all: the cell the user stands on is said again.
    if (movesCursor(event->key()) && before.isValid() && currentIndex() == before && hasFocus())
        announce(parentWidget(), before.data(Qt::AccessibleTextRole).toString());
}

void GridView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
    // Reaching the grid, a screen reader names the table, not the row the user stands on.
    // The cell is reported after the table's own focus, which Qt tells once this returns.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus() && currentIndex().isValid())
                QTableView::currentChanged(currentIndex(), currentIndex());
        },
        Qt::QueuedConnection);
    if (FlexGrid *grid = owner())
        dispatch(grid->GotFocus);
}

void GridView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
    if (FlexGrid *grid = owner())
        dispatch(grid->LostFocus);
}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Qt's table tells assistive tools that its new current cell has the focus even when the
    // table has not: filling the grid from the title box made Orca read the last row found.
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
}

bool GridView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QPoint pos = static_cast<QHelpEvent *>(event)->pos();
        return showToolTip(event, viewport(), visualRect(indexAt(pos)));
    }
    return QTableView::viewportEvent(event);
}

void GridView::flush()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    const int top = rowAt(0);
    m_model->publishAll();
    applyColWidths();
    syncCurrent();
    // The first row shown stays on top unless it went away meanwhile.
    if (top > 0 && m_minRowsSinceFlush - 1 > top)
        scrollTo(m_model->index(top, 0), QAbstractItemView::PositionAtTop);
    else
        scrollToTop();
    m_minRowsSinceFlush = m_state.rows;
}

void GridView::syncCurrent()
{
    m_syncing = true;
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(false);
    const QModelIndex index
        = m_state.row >= 1 ? m_model->index(m_state.row - 1, m_state.col) : QModelIndex();
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clear();
    setAutoScroll(autoScroll);
    m_syncing = false;
}

void GridView::updateRowHeight()
{
    const int rowHeight = fontMetrics().height() + 4;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    m_header->setFixedHeight(rowHeight);
}

} // namespace detail
} // namespace tk
