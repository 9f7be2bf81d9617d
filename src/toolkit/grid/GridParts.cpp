// The grid's Qt table view, model and delegate, and what it tells assistive tools.
#include "toolkit/grid/GridParts.h"

#include <QHelpEvent>
#include <QMouseEvent>

namespace tk {
namespace detail {

GridHeader::GridHeader(const GridState &state, GridView *view)
    : QHeaderView(Qt::Horizontal, view), m_state(state), m_grid(view)
{ }

void GridHeader::mouseMoveEvent(QMouseEvent *event)
{
    QHeaderView::mouseMoveEvent(event);
    const int c = logicalIndexAt(event->position().toPoint());
    // The header row is the grid's row 0, and a pointer right of the last section counts as over
    // the last column.
    m_grid->reportMouse(0, c < 0 ? m_grid->lastCol() : c, event);
}

bool GridHeader::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QPoint pos = static_cast<QHelpEvent *>(event)->pos();
        const int c = logicalIndexAt(pos);
        // Past the last section the rect is empty, so the tooltip is tied to no cell.
        const QRect cell
            = c < 0 ? QRect() : QRect(sectionViewportPosition(c), 0, sectionSize(c), height());
        // showToolTip always accepts the event and returns true, so the header's own tooltip
        // handling never runs.
        return m_grid->showToolTip(event, viewport(), cell);
    }
    return QHeaderView::viewportEvent(event);
}

} // namespace detail
} // namespace tk
