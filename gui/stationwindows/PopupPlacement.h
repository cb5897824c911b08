#pragma once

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
// showing bringing it there. Until then it takes a place beside the window being
// worked in (a modal dialog, the active window, else its owner) where the screen
// has room: right of it, left, below or above, first where it covers no control of
// the station's other windows. Where there is no room, it stands over the work as
// `overTheWork` places it, moved off the focused field. A window that stands where
// it was placed keeps its place while nothing comes in its way. The lock's login,
// on top as this window is, counts as the window worked in; it makes way for this
// window itself where it can (ApartFromWindowsOnTop), and only where it could not
// does this window leave the operator's place, for as long as the login is there.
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
    void moveTo(const QPoint &topLeft);
    // Whether the window at `topLeft` stands where the station lately put it.
    bool placedByStation(const QPoint &topLeft) const;

    QWidget *m_window;
    std::function<QPoint(const QVector<QRect> &)> m_overTheWork;
    std::optional<QPoint> m_placed;
    // Where the station put the window lately, newest last.
    QVector<QPoint> m_stationPlaces;
    std::optional<QPoint> m_operatorPlace;
};
