#pragma once

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>
#include <QSizeF>

#include <functional>

// The pages of a report one below the other, as the print preview shows them. A
// page is painted only when it comes into sight, through the owner's `render`, and
// a few painted pages are kept, so that a report of ten thousand pages costs what
// the pages on the screen cost.
class ReportPageView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Paints page `index` (from 0) into an image at `dotsPerInch`.
    using Render = std::function<QImage(int index, qreal dotsPerInch)>;

    explicit ReportPageView(QWidget *parent = nullptr);

    // `pageSize` in points, the size every page is shown at.
    void setPages(int count, const QSizeF &pageSize, Render render);
    // More pages of the same report known: those painted are kept.
    void setPageCount(int count);
    // Paints the pages in sight again (the report's page total became known).
    void repaintPages();
    int pageCount() const { return m_count; }
    // The page at the top of the view, from 0.
    int currentPage() const;
    void showPage(int index);

    void zoomBy(qreal factor);
    // A whole page's width fills the view.
    void fitWidth();

signals:
    void currentPageChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSize pagePixels() const;
    int pageStride() const { return pagePixels().height() + gap; }
    void updateScrollBars();
    const QImage *pageImage(int index);

    static constexpr int gap = 12;
    static constexpr qreal screenDpi = 96;

    int m_count = 0;
    QSizeF m_pageSize;
    Render m_render;
    qreal m_zoom = 1;
    bool m_fitWidth = true;
    // Painted pages at the current zoom, by index; cost in kilobytes.
    QCache<int, QImage> m_painted;
    int m_shownPage = -1;
};
