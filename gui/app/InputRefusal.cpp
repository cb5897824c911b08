/*
 * Filters the events of the whole application for as long as the object lives, and stops input
 * whose receiver belongs to the given window. An event is sorted by its type first and by its
 * receiver's window second; one that passes both tests is ignored and swallowed.
 */
#include "gui/app/InputRefusal.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QWidget>

namespace {

enum class Refusal { None, Quiet, Told };

Refusal refusalOf(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Close:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return Refusal::Told;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyRelease:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return Refusal::Quiet;
    // Everything else, such as paint and timer events, passes, so the window keeps redrawing.
    default:
        return Refusal::None;
    }
}

} // namespace

InputRefusal::InputRefusal(QWidget *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    qApp->installEventFilter(this);
}

InputRefusal::~InputRefusal()
{
    qApp->removeEventFilter(this);
}

bool InputRefusal::isOfTheWindow(QObject *receiver) const
{
    // Shortcuts go to actions, which hang below a widget.
    while (receiver && !receiver->isWidgetType())
        receiver = receiver->parent();
    if (!receiver || !m_window)
        return false;
    // A floating dock is a top-level window of its own, so window() returns the dock and not the
    // main window. Dialogs owned by the window fail the dock test and keep their input.
    const QWidget *topLevel = static_cast<QWidget *>(receiver)->window();
    return topLevel == m_window || (qobject_cast<const QDockWidget *>(topLevel) && m_window->isAncestorOf(topLevel));
}

bool InputRefusal::eventFilter(QObject *watched, QEvent *event)
{
    const Refusal refusal = refusalOf(event->type());
    if (refusal == Refusal::None || !isOfTheWindow(watched))
        return false;
    // A close event left accepted would close the window all the same.
    event->ignore();
    if (refusal == Refusal::Told) {
        ++m_refused;
        emit refused();
    }
    return true;
}
