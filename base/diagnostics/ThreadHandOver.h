#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// Work handed from one thread to another through Qt's event queue: `work` runs on
// `context`'s thread (at once when that is this thread), as QMetaObject::invokeMethod
// runs it.
//
// Qt hands a posted event over under locks of its own that ThreadSanitizer cannot
// see, so under it the hand-over is announced on `context`: what this thread did
// before posting happens before the work runs. Nothing this thread does after posting
// is covered: a race between the work and the poster's later steps is still reported.
template <typename Work>
void postTo(QObject *context, Work &&work)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(context);
    QMetaObject::invokeMethod(context, [context, work = std::forward<Work>(work)]() mutable {
        __tsan_acquire(context);
        work();
    });
#else
    QMetaObject::invokeMethod(context, std::forward<Work>(work));
#endif
}

// Work done on one thread that another learns is over through Qt's own locks, which
// ThreadSanitizer cannot see (QThread::wait()): the working thread announces it on
// `token` at its last step in our code, and the other learns it on the same token
// once Qt told it so. What the first did up to the announcement then happens before
// what the second does after.
inline void announceDone([[maybe_unused]] const QObject *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<QObject *>(token));
#endif
}

inline void learnDone([[maybe_unused]] const QObject *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<QObject *>(token));
#endif
}

// A thread's end: its owner waits with waitForEnd instead of QThread::wait(), and
// the thread announces its end (announceDone on the thread) at its last step in our
// code, or at QThread::finished (announceEndAtFinish, called before it starts) when
// nothing of ours runs on it after its event loop or run() returned.
inline void waitForEnd(QThread *thread)
{
    thread->wait();
    learnDone(thread);
}

inline void announceEndAtFinish([[maybe_unused]] QThread *thread)
{
#if defined(__SANITIZE_THREAD__)
    QObject::connect(thread, &QThread::finished, thread, [thread] { announceDone(thread); }, Qt::DirectConnection);
#endif
}
