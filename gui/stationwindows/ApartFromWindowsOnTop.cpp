/*
 * Moves a window off the frames of other stay-on-top windows. An application-wide event filter
 * notices shows, moves and resizes and calls moveApart(), which collects the other windows' frames
 * and controls and acts only if a frame is covered. It tries nearestClear() first and falls back
 * to ClearOfControls::place(), which avoids the controls alone.
 */
#include "gui/stationwindows/ApartFromWindowsOnTop.h"

#include "gui/stationwindows/ClearOfControls.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Between the two frames, so that they read apart.
constexpr int gap = 8;

// Pop-ups and tool tips are left out even when they carry the stay-on-top flag, so a menu or tip
// opening does not push the window away.
bool staysOnTop(const QWidget *window)
{
    return window->isVisible() && !window->isMinimized() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)
           && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip;
}

} // namespace

ApartFromWindowsOnTop::ApartFromWindowsOnTop(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // The other windows' shows and moves are theirs: only the application sees them all.
    qApp->installEventFilter(this);
}

std::optional<QRect> ApartFromWindowsOnTop::nearestClear(const QRect &standing, const QVector<QRect> &frames,
                                                         const QRect &bounds)
{
    const auto within = [&bounds](QRect placed) {
        // QRect::right() is the last pixel inside, hence the + 1: with bounds ending at 1919 and a
        // width of 200, the largest left is 1720. A window larger than the bounds is pinned to
        // their top left and fails the contains() test below.
        placed.moveLeft(std::max(bounds.left(), std::min(placed.left(), bounds.right() - placed.width() + 1)));
        placed.moveTop(std::max(bounds.top(), std::min(placed.top(), bounds.bottom() - placed.height() + 1)));
        return placed;
    };
    std::optional<QRect> nearest;
    int nearestDistance = 0;
    const QSize size = standing.size();
    for (const QRect &frame : frames) {
        const QRect candidates[] = {
            within(QRect(QPoint(standing.left(), frame.bottom() + 1 + gap), size)),
            within(QRect(QPoint(standing.left(), frame.top() - gap - size.height()), size)),
            within(QRect(QPoint(frame.right() + 1 + gap, standing.top()), size)),
            within(QRect(QPoint(frame.left() - gap - size.width(), standing.top()), size)),
        };
        for (const QRect &placed : candidates) {
            // On a 1920 by 1080 screen, a 200 by 100 window at (100, 100) over a 300 by 200 frame
            // at (50, 50) goes to (100, 258), distance 158. The place to the right is 258 away,
            // and those above and to the left are clamped back onto the frame and rejected. On a
            // tie the earlier candidate stays.
            const int distance = (placed.topLeft() - standing.topLeft()).manhattanLength();
            if (bounds.contains(placed) && !ClearOfControls::covers(placed, frames)
                && (!nearest || distance < nearestDistance)) {
                nearest = placed;
                nearestDistance = distance;
            }
        }
    }
    return nearest;
}

bool ApartFromWindowsOnTop::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) || !watched->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(watched);
    // Its own moves count too: the window manager may shift a window once it knows
    // the frame it draws around it.
    if (widget->isWindow() && m_window->isVisible() && (widget == m_window || staysOnTop(widget)))
        moveApart();
    return false;
}

void ApartFromWindowsOnTop::moveApart()
{
    // move() below can send a Move event that comes back through the filter during the call; the
    // flag stops that from starting another round.
    if (m_moving)
        return;
    const QWidget *owner = m_window->parentWidget() ? m_window->parentWidget()->window() : nullptr;
    QVector<QRect> frames;
    QVector<QRect> controls;
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        // The owner (the locked window, on top too) is what the window stands over.
        if (other == m_window || other == owner || !staysOnTop(other))
            continue;
        frames.append(other->frameGeometry());
        controls += ClearOfControls::controlsIn(other);
    }
    const QRect standing = m_window->frameGeometry();
    const QScreen *screen = m_window->screen();
    if (!screen || !ClearOfControls::covers(standing, frames))
        return;
    const QRect bounds = screen->availableGeometry();
    // Both places are frame positions, as move() expects for a window. place() returns `standing`
    // when it finds nothing better, and the comparison below then leaves the window where it is.
    const QRect placed = nearestClear(standing, frames, bounds).value_or(ClearOfControls::place(standing, controls, bounds));
    if (placed == standing)
        return;
    m_moving = true;
    m_window->move(placed.topLeft());
    m_moving = false;
}
