#pragma once

#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>

class RptBandObject;

// One page template of a report: paper, margins and bands. Page units are points
// (1/72 inch); a new page is A4 portrait with margins of 40 points.
class RptPageObject
{
public:
    RptPageObject();
    ~RptPageObject();
    RptPageObject(const RptPageObject &) = delete;
    RptPageObject &operator=(const RptPageObject &) = delete;

    // The page takes ownership.
    void addBand(RptBandObject *band);
    const QList<RptBandObject *> &bandList() const { return m_bands; }
    // The first band of that type, or null.
    RptBandObject *band(int type) const;

    // The paper in page units and the printable area inside the margins.
    QSizeF paperSize() const;
    int width() const;
    int height() const;
    QPageLayout pageLayout() const;

    QPageSize pageSize;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins;

private:
    QList<RptBandObject *> m_bands;
};
