#pragma once

#include <QObject>
#include <QRect>
#include <QVector>

#include <optional>

class QWidget;

// Keeps a window that stays on top and is typed into (the lock's login) apart from
// the station's other windows that stay on top (the alarm pop-up at a locked
// station), so that neither covers the other's fields and buttons: when it shows,
// and whenever one of them shows, moves or grows while it is open, it moves off
// that window's frame, to the nearest place beside it where the screen has room,
// else down off its controls. It never moves the other window: a pop-up the
// operator has put somewhere stays there, the login makes way.
class ApartFromWindowsOnTop : public QObject
{
    Q_OBJECT

public:
    // `window` owns this object.
    explicit ApartFromWindowsOnTop(QWidget *window);

    // The place nearest to `standing` beside one of `frames` that lies within `bounds`
    // and covers none of them; none where the screen has no such room.
    static std::optional<QRect> nearestClear(const QRect &standing, const QVector<QRect> &frames,
                                             const QRect &bounds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveApart();

    QWidget *m_window;
    bool m_moving = false;
};
