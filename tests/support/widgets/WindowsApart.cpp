/*
 * Works from live screen geometry: the control rectangles of one window are tested against the
 * other's frame in global coordinates. Stacking order is not consulted, hence the check in both
 * directions.
 */
#include "WindowsApart.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QWidget>

namespace WindowsApart {

QStringList controlsUnder(const QWidget *window, const QWidget *over)
{
    QStringList covered;
    for (const QWidget *control : window->findChildren<QWidget *>()) {
        const bool isControl = qobject_cast<const QAbstractButton *>(control) || qobject_cast<const QLineEdit *>(control);
        // findChildren also returns widgets inside child dialogs; comparing window() leaves those
        // out.
        if (isControl && control->isVisible() && control->window() == window
            && QRect(control->mapToGlobal(QPoint()), control->size()).intersects(over->frameGeometry()))
            covered << control->objectName();
    }
    return covered;
}

QStringList controlsCovered(const QWidget *a, const QWidget *b)
{
    return controlsUnder(a, b) + controlsUnder(b, a);
}

bool windowManagerRuns()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return xprop.waitForFinished(10000) && xprop.readAllStandardOutput().contains("window id");
}

bool framed(QWidget *window)
{
    // geometry() excludes the frame, so the two rectangles stay equal until frame margins are
    // known.
    return QTest::qWaitForWindowExposed(window) && window->frameGeometry() != window->geometry();
}

} // namespace WindowsApart
