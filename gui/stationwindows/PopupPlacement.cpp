#include "gui/stationwindows/PopupPlacement.h"

#include "gui/stationwindows/ClearOfControls.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

// Between the pop-up and the window beside it, so that their frames read apart.
constexpr int gap = 8;
// The station's last places of the window whose moves the window system may still
// report, however late a loaded machine delivers them.
constexpr int recentPlaces = 16;
// The most a window manager's frame shifts a window from the place asked for, where
// the frame is not known yet: a title bar and a border, with room to spare.
constexpr int framingAtMost = 48;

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

std::optional<QRect> PopupPlacement::partlyBeside(const QSize &size, const QRect &work, const QRect &screen,
                                                  const QVector<QRect> &controls)
{
    // Along each side of the work and of the screen: the screen's corners, and the
    // work's edges continued.
    const int xs[] = {work.right() + 1 + gap, work.left() - gap - size.width(), screen.left(),
                      screen.right() - size.width() + 1, work.left(), work.right() - size.width() + 1};
    const int ys[] = {work.top(), work.bottom() + 1 + gap, work.top() - gap - size.height(),
                      screen.top(), screen.bottom() - size.height() + 1, work.bottom() - size.height() + 1};
    const auto covered = [&work](const QRect &placed) {
        const QRect common = placed.intersected(work);
        return qint64(common.width()) * common.height();
    };
    const qint64 whole = qint64(size.width()) * size.height();
    std::optional<QRect> best;
    for (const int x : xs) {
        for (const int y : ys) {
            const QRect placed = onScreen(QRect(QPoint(x, y), size), screen);
            if (!screen.contains(placed) || covered(placed) >= whole || ClearOfControls::covers(placed, controls))
                continue;
            if (!best || covered(placed) < covered(*best))
                best = placed;
        }
    }
    return best;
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

std::optional<QRect> PopupPlacement::partlyBesideTheWork(const QWidget *worked, const QRect &available,
                                                         const QVector<QRect> &avoid) const
{
    // Over the owner itself it stands over the work.
    if (!worked || (m_window->parentWidget() && worked == m_window->parentWidget()->window()))
        return std::nullopt;
    // Off the window's fields and buttons, first off every other window's too; else
    // off the focused field and those the operator goes on to, below it, the
    // dialog's OK among them.
    const QRect field = focusedField(worked);
    const QVector<QRect> own = ClearOfControls::controlsIn(worked);
    QVector<QRect> ahead{field};
    std::copy_if(own.cbegin(), own.cend(), std::back_inserter(ahead),
                 [&field](const QRect &control) { return field.isEmpty() || control.bottom() > field.top(); });
    const QSize size = m_window->frameGeometry().size();
    for (const QVector<QRect> &controls : {avoid, QVector<QRect>(own) << field, ahead}) {
        if (const auto placed = partlyBeside(size, worked->frameGeometry(), available, controls))
            return placed;
    }
    return std::nullopt;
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
        if (const auto placed = partlyBesideTheWork(worked, available, avoid)) {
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

QRect PopupPlacement::onScreen(const QRect &frame, const QRect &available)
{
    QRect placed = frame;
    placed.moveLeft(std::max(available.left(), std::min(placed.left(), available.right() - placed.width() + 1)));
    placed.moveTop(std::max(available.top(), std::min(placed.top(), available.bottom() - placed.height() + 1)));
    return placed;
}

QRect PopupPlacement::available() const
{
    const QScreen *screen = m_window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

void PopupPlacement::moveTo(const QPoint &wanted)
{
    // Its title stays on the screen, wherever it was asked to go.
    const QRect bounds = available();
    const QPoint topLeft =
        bounds.isEmpty() ? wanted : onScreen(QRect(wanted, m_window->frameGeometry().size()), bounds).topLeft();
    m_placed = topLeft;
    m_placedSize = m_window->frameGeometry().size();
    m_stationPlaces.append(topLeft);
    if (m_stationPlaces.size() > recentPlaces)
        m_stationPlaces.removeFirst();
    m_window->move(topLeft);
}

bool PopupPlacement::framing(const QPoint &asked, const QPoint &reported, const QMargins &frame)
{
    // The window manager puts the frame where it was asked, or the window there and
    // the frame around it, a title bar higher and a border further left; as it frames
    // the window it may report either, and before it the frame is not known.
    const int across = std::max({frame.left(), frame.right(), framingAtMost});
    const int down = std::max({frame.top(), frame.bottom(), framingAtMost});
    return std::abs(asked.x() - reported.x()) <= across && std::abs(asked.y() - reported.y()) <= down;
}

bool PopupPlacement::placedByStation(const QPoint &topLeft) const
{
    const QRect frame = m_window->frameGeometry();
    const QRect inner = m_window->geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    return std::any_of(m_stationPlaces.cbegin(), m_stationPlaces.cend(),
                       [&](const QPoint &place) { return framing(place, topLeft, margins); });
}

bool PopupPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show && m_window->windowHandle())
        m_window->windowHandle()->installEventFilter(this);
    if (event->type() == QEvent::Expose && watched == m_window->windowHandle() && m_window->windowHandle()->isExposed()
        && m_placed && m_window->frameGeometry().size() != m_placedSize) {
        // Framed at last: the window was placed for a frame the window manager had not
        // told yet, and stands as the size it has now would not.
        place();
        return false;
    }
    if (watched != m_window || event->type() != QEvent::Move || !m_window->isVisible()
        || !m_placed || m_window->isMinimized())
        return false;
    // Whoever put the title off the screen (a window manager's first framing on a
    // loaded machine, say), the window goes back where the operator can take it. A
    // place of the station's own lies wholly on the screen: before the window was
    // first framed, its frame could only be guessed. Once asked, the place stands
    // as the window manager puts it.
    const QRect bounds = available();
    const QRect standing = m_window->frameGeometry();
    const bool byStation = placedByStation(standing.topLeft());
    const bool offScreen = byStation ? !bounds.contains(standing) : !bounds.contains(standing.topLeft());
    if (!bounds.isEmpty() && offScreen) {
        const QPoint within = onScreen(standing, bounds).topLeft();
        if (within != *m_placed)
            moveTo(within);
        return false;
    }
    // A move the station did not ask for, once the window is on the screen, is the
    // operator's (a drag of the title bar, the window manager's keys): that place is
    // kept. Before the window is on the screen the window system reports where it
    // maps it; and it reports each move the station asked for, framed, also after the
    // station has asked for the next one: a window at one of those places was not
    // moved by the operator.
    const QWindow *native = m_window->windowHandle();
    if (native && native->isExposed() && !byStation)
        m_operatorPlace = standing.topLeft();
    return false;
}
