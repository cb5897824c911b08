#pragma once

// How long an operator's click on the main window waits, and what becomes of it: a
// thread of its own posts a click (press and release) at the middle of the main
// window every few milliseconds, one at a time, from the moment the window shows;
// the application, handing the press out, notes how long it waited and whether the
// window took it or the station refused it where it arrived (input to the window is
// refused while a workspace is read). A click posted waits in the same queue as one
// from the window system: the station handles both in the same turn of its event
// loop, as it never turns the loop with input left out.
// Header-only, as every bench/*.cpp is a program of its own.

#include "TickingThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>

class ClickTimedApplication : public QApplication
{
public:
    ClickTimedApplication(int &argc, char **argv)
        : QApplication(argc, argv)
    {
        m_clock.start();
    }
    ~ClickTimedApplication() override { stopClicking(); }

    // Clicks are posted to the main window, once it shows, until stopClicking.
    void startClicking(int everyMs = 5) { m_poster.start(everyMs, [this] { click(); }); }
    void stopClicking()
    {
        m_poster.stop();
        if (QWidget *window = m_window.exchange(nullptr))
            QCoreApplication::removePostedEvents(window);
    }

    void resetClicks()
    {
        m_longest = 0;
        m_handled = 0;
        m_refused = 0;
    }
    qint64 longestWaitNs() const { return m_longest; }
    int handled() const { return m_handled; }
    int refused() const { return m_refused; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show && receiver->inherits("MainWindow") && !m_window.load()) {
            m_window = static_cast<QWidget *>(receiver);
            receiver->installEventFilter(&m_watcher);
        } else if (type == QEvent::MouseButtonPress && receiver == m_window.load()) {
            const qint64 posted = m_postedAt.load();
            if (posted >= 0)
                m_longest = std::max(m_longest, m_clock.nsecsElapsed() - posted);
            m_watcher.reached = false;
            const bool result = QApplication::notify(receiver, event);
            ++(m_watcher.reached ? m_handled : m_refused);
            m_postedAt = -1;
            return result;
        }
        return QApplication::notify(receiver, event);
    }

private:
    // Sees a press only once the application's own filters let it through to the
    // window: the press was taken, not refused.
    struct ReachWatcher : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            reached = reached || event->type() == QEvent::MouseButtonPress;
            return false;
        }
        bool reached = false;
    };

    void click()
    {
        QWidget *window = m_window.load();
        if (!window || m_postedAt.load() >= 0)
            return;
        const QPointF middle(200, 200);
        m_postedAt = m_clock.nsecsElapsed();
        QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, middle, middle, middle,
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonRelease, middle, middle, middle,
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }

    QElapsedTimer m_clock;
    TickingThread m_poster{QStringLiteral("Clicks")};
    std::atomic<QWidget *> m_window{nullptr};
    std::atomic<qint64> m_postedAt{-1};
    qint64 m_longest = 0;
    int m_handled = 0;
    int m_refused = 0;
    ReachWatcher m_watcher;
};
