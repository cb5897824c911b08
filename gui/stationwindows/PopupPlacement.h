#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

#include <functional>
#include <optional>

class QWidget;

// Where a window that announces something (the alarm pop-up) stands. Once the
// operator has moved it, it stays where it was put for as long as it lives, each
// showing bringing it there; only the operator's own move counts, never the window
// manager's framing of a place the station asked for, nor where the window stood
// before it was on the screen. Until then it takes a place beside the window being
// worked in (a modal dialog, the active window, else its owner) where the screen
// has room: right of it, left, below or above, first where it covers no control of
// the station's other windows; where no whole place beside a window other than its
// owner is free, partly beside it, off every field and button of that window, else
// off its focused field and every control below it (those the operator goes on to,
// and a dialog's OK). Where there is no such room, it stands over the work as
// `overTheWork` places it, moved off the focused field. Its title never leaves the
// screen. A window that stands where it was placed keeps its place while nothing
// comes in its way. The lock's login, on top as this window is, counts as the window
// worked in; it makes way for this window itself where it can (ApartFromWindowsOnTop),
// and only where it could not does this window leave the operator's place, for as
// long as the login is there.
class PopupPlacement : public QObject
{
    Q_OBJECT

public:
    // `window` owns this object; `overTheWork(avoid)` is where its frame's top left
    // stands over the work, covering none of `avoid` where it can.
    PopupPlacement(QWidget *window, std::function<QPoint(const QVector<QRect> &avoid)> overTheWork);

    // Places the window for a showing.
    void place();
    // Places it again when it stands in the way: over the window being worked in
    // while there is room beside it, or over a control or the focused field; where
    // the operator put it, only over the lock's login's fields and buttons.
    void clearTheWay();
    bool placedByOperator() const { return m_operatorPlace.has_value(); }

    // The place beside `work` (frames, screen coordinates) for a window of `size`
    // on `screen`; none where the screen has no room.
    static std::optional<QRect> beside(const QSize &size, const QRect &work, const QRect &screen,
                                       const QVector<QRect> &controls);
    // Where no place beside `work` is whole: the place on `screen` partly beside it
    // that covers none of `controls` and as little of `work` as it can; none where
    // every such place lies wholly over `work` (a maximised window).
    static std::optional<QRect> partlyBeside(const QSize &size, const QRect &work, const QRect &screen,
                                             const QVector<QRect> &controls);
    // Whether a window reported with its frame at `reported` is where it was `asked`
    // to stand, as a window manager frames it with `frame` (zero where not known yet).
    static bool framing(const QPoint &asked, const QPoint &reported, const QMargins &frame);
    // `frame` moved as little as it takes to lie within `available`, its title first.
    static QRect onScreen(const QRect &frame, const QRect &available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window the operator works in: a modal dialog, the active one, else the owner.
    const QWidget *work() const;
    QVector<QRect> keepOff(const QWidget *work) const;
    // Whether the window at `placed` would cover a field or button of a modal window
    // that stays on top as it does (the lock's login), which could not be reached.
    bool coversModalOnTop(const QRect &placed) const;
    // Beside the window worked in, else over the work: where the operator's place is not.
    void placeByStation();
    void placeOverTheWork(const QWidget *work, const QVector<QRect> &avoid);
    // Partly beside a window worked in over the owner, off its controls; none over
    // the owner itself or where there is no such room.
    std::optional<QRect> partlyBesideTheWork(const QWidget *worked, const QRect &available,
                                             const QVector<QRect> &avoid) const;
    // The screen's area for windows; empty where the window has no screen.
    QRect available() const;
    void moveTo(const QPoint &wanted);
    // Whether the window at `topLeft` stands where the station lately put it.
    bool placedByStation(const QPoint &topLeft) const;

    QWidget *m_window;
    std::function<QPoint(const QVector<QRect> &)> m_overTheWork;
    std::optional<QPoint> m_placed;
    // The frame's size as it was placed: before the window manager frames the window
    // it is the window's own.
    QSize m_placedSize;
    // Where the station put the window lately, newest last.
    QVector<QPoint> m_stationPlaces;
    std::optional<QPoint> m_operatorPlace;
};
