/*
 * Collects the screen rectangles of the controls in visible windows and finds a place for a window
 * that overlaps none of them. controlsIn() reads one window; controlsBeside() and controlsOnTop()
 * gather the same from the other top-level windows, all of them or just those that stay on top.
 * The rectangles are in global coordinates, so the ones given to covers() and place() must be too.
 */
#include "gui/stationwindows/ClearOfControls.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QTabBar>
#include <QToolBar>
#include <QWidget>

#include <algorithm>

namespace {

bool isControl(const QWidget *widget)
{
    return qobject_cast<const QToolBar *>(widget) || qobject_cast<const QMenuBar *>(widget)
           || qobject_cast<const QTabBar *>(widget) || qobject_cast<const QAbstractButton *>(widget)
           || qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QScrollBar *>(widget);
}

QVector<QRect> controlsOf(const QWidget *window, bool onTopOnly)
{
    QVector<QRect> controls;
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() || other->isMinimized()
            || other->windowType() == Qt::Popup || other->windowType() == Qt::ToolTip
            || (onTopOnly && !other->windowFlags().testFlag(Qt::WindowStaysOnTopHint)))
            continue;
        controls += ClearOfControls::controlsIn(other);
    }
    return controls;
}

} // namespace

QVector<QRect> ClearOfControls::controlsIn(const QWidget *window)
{
    QVector<QRect> controls;
    // findChildren() also descends into dialogs parented to this window; the window() comparison
    // below drops their controls, which belong to another top-level window.
    for (const QWidget *child : window->findChildren<QWidget *>()) {
        // A tool bar counts whole; the buttons inside it count with it.
        if (isControl(child) && child->isVisible() && child->window() == window)
            controls.append(QRect(child->mapToGlobal(QPoint(0, 0)), child->size()));
    }
    return controls;
}

QVector<QRect> ClearOfControls::controlsBeside(const QWidget *window)
{
    return controlsOf(window, false);
}

QVector<QRect> ClearOfControls::controlsOnTop(const QWidget *window)
{
    return controlsOf(window, true);
}

bool ClearOfControls::covers(const QRect &placed, const QVector<QRect> &controls)
{
    return std::any_of(controls.cbegin(), controls.cend(),
                       [&placed](const QRect &control) { return control.intersects(placed); });
}

// Moves only downwards, keeping the left edge. With a window spanning 100 to 149 and controls at
// 120 to 139 and 150 to 179, the first pass moves it to 140, the second to 180, and the third
// finds no hit. The one pass more than there are controls is for that last check. If a step passes
// the bottom of the bounds, the wanted place is returned unchanged, still over a control.
QRect ClearOfControls::place(const QRect &wanted, const QVector<QRect> &controls, const QRect &bounds)
{
    QRect placed = wanted;
    // Each step clears at least one control, so this ends.
    for (int step = 0; step <= controls.size(); ++step) {
        int lowest = -1;
        bool hit = false;
        for (const QRect &control : controls) {
            if (control.intersects(placed)) {
                hit = true;
                lowest = std::max(lowest, control.bottom());
            }
        }
        if (!hit)
            return placed;
        placed.moveTop(lowest + 1);
        if (placed.bottom() > bounds.bottom())
            break;
    }
    return wanted;
}
