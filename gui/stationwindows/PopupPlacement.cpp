#include "gui/stationwindows/PopupPlacement.h"

#include "gui/stationwindows/ClearOfControls.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// Between the pop-up and the window beside it, so that their frames read apart.
constexpr int gap = 8;
// The station's last places of the window whose moves the window system may still report.
constexpr int recentPlaces = 4;

// The field that holds the keyboard in `window`, in screen coordinates; empty for none.
QRect focusedField(const QWidget *window)
{
    const QWidget *field = window->focusWidget();
    if (!field || !field->isVisible())
        return QRect();
    return QRect(field->mapToGlobal(QPoint(0, 0)), field->size());
}

} // namespace

PopupPlacement::PopupPlacement(QWidget *window, std::function<QPoint(const QVector<QRect> &)> overTheWork)
    : QObject(window)
    , m_window(window)
    , m_overTheWork(std::move(overTheWork))
{
    m_window->installEventFilter(this);
}

std::optional<QRect> PopupPlacement::beside(const QSize &size, const QRect &work, const QRect &screen,
                                            const QVector<QRect> &controls)
{
    const auto within = [&screen](QRect placed) {
        placed.moveLeft(std::max(screen.left(), std::min(placed.left(), screen.right() - placed.width() + 1)));
        placed.moveTop(std::max(screen.top(), std::min(placed.top(), screen.bottom() - placed.height() + 1)));
        return placed;
    };
    const QRect candidates[] = {
        within(QRect(QPoint(work.right() + 1 + gap, work.top()), size)),
        within(QRect(QPoint(work.left() - gap - size.width(), work.top()), size)),
        within(QRect(QPoint(work.left(), work.bottom() + 1 + gap), size)),
        within(QRect(QPoint(work.left(), work.top() - gap - size.height()), size)),
    };
    const auto fits = [&](const QRect &placed) { return screen.contains(placed) && !placed.intersects(work); };
    for (const QRect &placed : candidates) {
        if (fits(placed) && !ClearOfControls::covers(placed, controls))
            return placed;
    }
    for (const QRect &placed : candidates) {
        if (fits(placed))
            return placed;
    }
    return std::nullopt;
}

const QWidget *PopupPlacement::work() const
{
    // A modal dialog is where the operator works, also before the window system has
    // made it the active window.
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != m_window)
        return modal;
    const QWidget *active = QApplication::activeWindow();
    if (active && active != m_window)
        return active;
    const QWidget *owner = m_window->parentWidget();
    return owner ? owner->window() : nullptr;
}

QVector<QRect> PopupPlacement::keepOff(const QWidget *work) const
{
    QVector<QRect> avoid = ClearOfControls::controlsBeside(m_window);
    if (work) {
        const QRect field = focusedField(work);
        if (!field.isEmpty())
            avoid.append(field);
    }
    return avoid;
}

void PopupPlacement::placeOverTheWork(const QWidget *work, const QVector<QRect> &avoid)
{
    // Off every control where it can, else off the focused field and the buttons of
    // a window that stays on top too (the lock's login), else off the field alone; a
    // field too large to keep off (a map, a long table) leaves the controls to keep off.
    const QRect field = work ? focusedField(work) : QRect();
    const QVector<QRect> onTop = ClearOfControls::controlsOnTop(m_window);
    const QVector<QVector<QRect>> tries = {avoid, QVector<QRect>(onTop) << field, {field},
                                           ClearOfControls::controlsBeside(m_window)};
    // Tried without moving: every place the window passes through would come back
    // from the window system as a move of its own.
    QPoint at = m_window->pos();
    for (const QVector<QRect> &keptOff : tries) {
        at = m_overTheWork(keptOff);
        const QRect placed(at, m_window->frameGeometry().size());
        if (!placed.intersects(field) && !ClearOfControls::covers(placed, onTop))
            break;
    }
    moveTo(at);
}

void PopupPlacement::place()
{
    if (m_operatorPlace)
        moveTo(*m_operatorPlace);
    else
        placeByStation();
}

void PopupPlacement::placeByStation()
{
    const QWidget *worked = work();
    const QScreen *screen = worked ? worked->screen() : m_window->screen();
    const QVector<QRect> avoid = keepOff(worked);
    if (worked && screen) {
        const QRect available = screen->availableGeometry();
        if (const auto placed = beside(m_window->frameGeometry().size(), worked->frameGeometry(), available, avoid)) {
            moveTo(placed->topLeft());
            return;
        }
    }
    placeOverTheWork(worked, avoid);
}

void PopupPlacement::clearTheWay()
{
    if (m_window->isActiveWindow())
        return;
    const QRect standing = m_window->frameGeometry();
    if (m_operatorPlace) {
        // The operator's place holds unless it covers the lock's login, which has made
        // way where the screen had room: then the window stands aside until the login
        // has gone, and goes back.
        if (coversModalOnTop(standing))
            placeByStation();
        else if (standing.topLeft() != *m_operatorPlace
                 && !coversModalOnTop(QRect(*m_operatorPlace, standing.size())))
            moveTo(*m_operatorPlace);
        return;
    }
    const QWidget *worked = work();
    const QScreen *screen = worked ? worked->screen() : nullptr;
    const QVector<QRect> avoid = keepOff(worked);
    const bool overTheWork = worked && standing.intersects(worked->frameGeometry()) && screen
                             && beside(standing.size(), worked->frameGeometry(), screen->availableGeometry(), avoid);
    if (overTheWork || ClearOfControls::covers(standing, avoid))
        place();
}

bool PopupPlacement::coversModalOnTop(const QRect &placed) const
{
    const QWidget *worked = work();
    return worked && worked->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && worked->isModal()
           && ClearOfControls::covers(placed, ClearOfControls::controlsIn(worked));
}

void PopupPlacement::moveTo(const QPoint &topLeft)
{
    m_placed = topLeft;
    m_stationPlaces.append(topLeft);
    if (m_stationPlaces.size() > recentPlaces)
        m_stationPlaces.removeFirst();
    m_window->move(topLeft);
}

bool PopupPlacement::placedByStation(const QPoint &topLeft) const
{
    // The window manager may put the frame a border's width off the place asked for,
    // as it reckons the frame around the window: within that, the place is the one
    // the station asked for.
    const int border = std::max(m_window->geometry().left() - m_window->frameGeometry().left(), 1);
    return std::any_of(m_stationPlaces.cbegin(), m_stationPlaces.cend(), [&](const QPoint &place) {
        return std::abs(place.x() - topLeft.x()) <= border && std::abs(place.y() - topLeft.y()) <= border;
    });
}

bool PopupPlacement::eventFilter(QObject *watched, QEvent *event)
{
    // A move the station did not ask for is the operator's (a drag of the title bar,
    // the window manager's keys): that place is kept. The window system reports each
    // move the station asked for, also after the station has asked for the next one:
    // a window at one of those places was not moved by the operator.
    if (watched == m_window && event->type() == QEvent::Move && m_window->isVisible() && m_placed
        && !placedByStation(m_window->pos()) && !m_window->isMinimized())
        m_operatorPlace = m_window->pos();
    return false;
}
