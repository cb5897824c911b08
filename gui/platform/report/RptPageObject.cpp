/*
 * Keeps one page template's bands and works out its sizes from the paper, the orientation and the
 * margins at each call, so a change to those public fields takes effect on the next call.
 */
#include "gui/platform/report/RptPageObject.h"

#include "gui/platform/report/RptBandObject.h"

namespace {
constexpr qreal defaultMargin = 40;
}

RptPageObject::RptPageObject()
    : pageSize(QPageSize::A4)
    , margins(defaultMargin, defaultMargin, defaultMargin, defaultMargin)
{
}

RptPageObject::~RptPageObject()
{
    qDeleteAll(m_bands);
}

void RptPageObject::addBand(RptBandObject *band)
{
    m_bands.append(band);
}

RptBandObject *RptPageObject::band(int type) const
{
    for (RptBandObject *band : m_bands) {
        if (band->type == type)
            return band;
    }
    return nullptr;
}

QSizeF RptPageObject::paperSize() const
{
    const QSizeF portrait = pageSize.sizePoints();
    return orientation == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

int RptPageObject::width() const
{
    // A4 portrait is 595 by 842 points, so margins of 40 leave a width of 595 - 40 - 40 = 515; the
    // cast drops any fraction.
    return int(paperSize().width() - margins.left() - margins.right());
}

int RptPageObject::height() const
{
    return int(paperSize().height() - margins.top() - margins.bottom());
}

QPageLayout RptPageObject::pageLayout() const
{
    // The report draws its own margins, so the device prints the whole sheet.
    return QPageLayout(pageSize, orientation, QMarginsF(), QPageLayout::Point);
}
