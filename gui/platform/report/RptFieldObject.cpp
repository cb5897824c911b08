#include "gui/platform/report/RptFieldObject.h"

#include <QChart>

RptFieldObject::RptFieldObject()
{
    font.setPointSize(8);
    // Latin and Cyrillic need no shaping; without it the printed text keeps plain
    // letters (no "fi" ligature), which text search and copying in a PDF rely on,
    // and long tables lay out faster.
    font.setStyleStrategy(QFont::PreferNoShaping);
}

RptFieldObject::~RptFieldObject() = default;

QtCharts::QChart *RptFieldObject::chart()
{
    if (!m_chart)
        m_chart = std::make_unique<QtCharts::QChart>();
    return m_chart.get();
}

void RptFieldObject::setBorderColor(const QColor &color)
{
    borderTop = borderBottom = borderLeft = borderRight = color;
}
