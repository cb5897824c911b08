#pragma once

#include <QRect>
#include <QVector>

class QWidget;

// Where a window that stands above the station's other windows (the alarm pop-up)
// covers none of their controls: tool bars, menu bars, tab bars, buttons, fields,
// boxes and scroll bars. A page, a map or a table under it stays readable around it;
// a control under it could not be reached.
class ClearOfControls
{
public:
    // The controls of `window` itself, in screen coordinates.
    static QVector<QRect> controlsIn(const QWidget *window);
    // The controls of the shown windows other than `window`, in screen coordinates.
    static QVector<QRect> controlsBeside(const QWidget *window);
    // The same of the shown windows that stay on top (the pop-up at a locked station).
    static QVector<QRect> controlsOnTop(const QWidget *window);
    // `wanted` moved down, as little as it takes, to cover none of `controls` while
    // staying inside `bounds`; `wanted` itself when it covers none or no place fits.
    static QRect place(const QRect &wanted, const QVector<QRect> &controls, const QRect &bounds);
    static bool covers(const QRect &placed, const QVector<QRect> &controls);
};
