/*
 * Shows pages in one scrolled column and has a page rendered only when it comes into view. Scroll
 * range, current page and painting all reckon with the same stride from one page to the next,
 * which follows the zoom. Rendered images are cached by page index alone, so a change of zoom or
 * of the render function has to clear them, then set the scroll bars anew.
 */
#include "gui/platform/report/ReportPageView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
// Enough for the pages of a tall screen at a large zoom.
constexpr int paintedKilobytes = 96 * 1024;
constexpr qreal minimumZoom = 0.1;
constexpr qreal maximumZoom = 8;
} // namespace

ReportPageView::ReportPageView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_painted(paintedKilobytes)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
}

void ReportPageView::setPages(int count, const QSizeF &pageSize, Render render)
{
    m_count = count;
    m_pageSize = pageSize;
    m_render = std::move(render);
    m_painted.clear();
    updateScrollBars();
    viewport()->update();
}

void ReportPageView::setPageCount(int count)
{
    // The images stay cached, since a new count changes neither the scale nor what an index stands
    // for.
    if (count == m_count)
        return;
    m_count = count;
    updateScrollBars();
    viewport()->update();
}

void ReportPageView::repaintPages()
{
    m_painted.clear();
    viewport()->update();
}

QSize ReportPageView::pagePixels() const
{
    // Page sizes are in points, 72 to the inch: at 96 dots per inch and zoom 1, a width of 595
    // gives 793 pixels.
    const qreal scale = m_zoom * screenDpi / 72.0;
    return QSize(std::max(1, int(std::lround(m_pageSize.width() * scale))),
                 std::max(1, int(std::lround(m_pageSize.height() * scale))));
}

int ReportPageView::currentPage() const
{
    const int stride = pageStride();
    // The next page becomes current once two thirds of a stride are scrolled past: with a stride
    // of 900, a value of 599 gives page 0 and 600 gives page 1. Without pages the answer is 0.
    return std::clamp((verticalScrollBar()->value() + stride / 3) / stride, 0, std::max(0, m_count - 1));
}

void ReportPageView::showPage(int index)
{
    verticalScrollBar()->setValue(std::clamp(index, 0, std::max(0, m_count - 1)) * pageStride());
}

void ReportPageView::zoomBy(qreal factor)
{
    // Read before the zoom changes, as the same scroll value means another page under the new
    // stride.
    const int page = currentPage();
    m_fitWidth = false;
    m_zoom = std::clamp(m_zoom * factor, minimumZoom, maximumZoom);
    m_painted.clear();
    updateScrollBars();
    showPage(page);
    viewport()->update();
}

void ReportPageView::fitWidth()
{
    const int page = currentPage();
    m_fitWidth = true;
    if (m_pageSize.width() > 0) {
        const int room = std::max(50, viewport()->width() - 2 * gap);
        m_zoom = std::clamp(room / (m_pageSize.width() * screenDpi / 72.0), minimumZoom, maximumZoom);
    }
    m_painted.clear();
    updateScrollBars();
    showPage(page);
    viewport()->update();
}

void ReportPageView::updateScrollBars()
{
    const QSize page = pagePixels();
    // A scroll bar's range is an int: held below its end, which leaves room for some
    // 100,000 pages at the largest zoom.
    const qint64 height = qint64(m_count) * pageStride() + gap;
    verticalScrollBar()->setRange(0, int(std::min<qint64>(INT_MAX / 2, std::max<qint64>(0, height - viewport()->height()))));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * gap - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

const QImage *ReportPageView::pageImage(int index)
{
    if (const QImage *painted = m_painted.object(index))
        return painted;
    auto *image = new QImage(m_render(index, m_zoom * screenDpi));
    const int kilobytes = std::max(1, int(image->sizeInBytes() / 1024));
    // The cache owns the image and deletes at once one that costs more than its whole limit. Hence
    // the second lookup, which may give null; the pointer holds only until the next insert.
    m_painted.insert(index, image, kilobytes);
    return m_painted.object(index);
}

void ReportPageView::paintEvent(QPaintEvent *)
{
    if (m_count <= 0 || !m_render)
        return;
    QPainter painter(viewport());
    const QSize page = pagePixels();
    const int stride = pageStride();
    const int top = verticalScrollBar()->value();
    const int left = std::max(gap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    // With a gap of 10, a stride of 900 and a view 1000 high scrolled to 1810, pages 2 and 3 are
    // painted.
    const int first = std::max(0, (top - gap) / stride);
    const int last = std::min(m_count - 1, (top + viewport()->height()) / stride);
    for (int index = first; index <= last; ++index) {
        const QRect area(QPoint(left, gap + index * stride - top), page);
        const QImage *image = pageImage(index);
        if (image)
            painter.drawImage(area, *image);
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
}

void ReportPageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The fit lasts through resizes until zoomBy ends it. Either way the scroll ranges are set
    // anew, as they depend on the viewport's size.
    if (m_fitWidth)
        fitWidth();
    else
        updateScrollBars();
}

void ReportPageView::scrollContentsBy(int, int)
{
    viewport()->update();
    const int page = currentPage();
    if (page != m_shownPage) {
        // Noted before the signal, so a slot that scrolls in answer does not have the same page
        // reported twice.
        m_shownPage = page;
        emit currentPageChanged(page);
    }
}
