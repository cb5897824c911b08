#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

namespace QtCharts {
class QChart;
}

// One field of a report band: a text, a picture or a chart in a rectangle of the
// band. Rectangles are in page units (points, 1/72 inch), relative to the band's
// top left corner, right and bottom inclusive as QRect keeps them.
//
// A text field's value may name program fields as "[name]": the report asks its
// program for each (ReportEngine::setValue) and puts the answer in place. "{page}",
// "{pages}" and "{date}" are filled by the report itself.
class RptFieldObject
{
public:
    enum FieldType { Text, Image, Diagram };
    // Quarter turns of the content, counter-clockwise seen on paper for Rotate270.
    enum Rotation { NoRotation = 0, Rotate90 = 1, Rotate180 = 2, Rotate270 = 3 };

    RptFieldObject();
    ~RptFieldObject();
    RptFieldObject(const RptFieldObject &) = delete;
    RptFieldObject &operator=(const RptFieldObject &) = delete;

    // A diagram field's own chart, made on first use and owned by the field.
    QtCharts::QChart *chart();
    bool hasChart() const { return m_chart != nullptr; }

    QString name;
    FieldType fieldType = Text;
    QRect rect;
    QString value;
    QFont font;
    QColor fontColor = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // An invalid colour draws nothing.
    QColor backgroundColor;
    QColor borderTop;
    QColor borderBottom;
    QColor borderLeft;
    QColor borderRight;
    qreal borderWidth = 0.5;
    // As templates and the kit's callers state it. Whatever it says, a band grows
    // for a text that needs more lines: no text is ever cut off (ReportText).
    bool autoHeight = false;
    // The text takes more lines rather than a smaller size when it does not fit.
    bool textWrap = false;
    int rotate = NoRotation;
    // An image field's picture from the template, replaced by the program's answer.
    QImage image;

    void setBorderColor(const QColor &color);

private:
    std::unique_ptr<QtCharts::QChart> m_chart;
};
