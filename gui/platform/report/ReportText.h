#pragma once

#include <QFont>
#include <QString>

class QPaintDevice;
class QPainter;
class QRectF;
class RptFieldObject;

// How a text field sets its text so that none of it is ever cut off or elided: on
// one line at the field's font when it fits; on one line a little smaller when that
// is enough, never below MinimumPointSize so that it stays readable; otherwise over
// as many lines as it needs at the field's font, broken between words, or inside a
// word wider than the field. A field that wraps by its template never shrinks: it
// takes more lines. The band of a field that needs more lines grows with it.
//
// Text is set this far inside its field (page units), away from the rules.
class ReportText
{
public:
    static constexpr qreal Inset = 2;
    static constexpr qreal MinimumPointSize = 6.5;

    struct Fit
    {
        QFont font;
        bool wrapped = false;
        // The height the text takes, insets included, page units.
        qreal height = 0;
    };

    // Measured on the device it will be painted on.
    static Fit fit(const RptFieldObject &field, const QString &text, QPaintDevice &device);
    // Paints the text as fitted inside `box`, in the painter's device pixels.
    static void draw(QPainter &painter, const RptFieldObject &field, const QString &text, const Fit &fit,
                     const QRectF &box);
};
