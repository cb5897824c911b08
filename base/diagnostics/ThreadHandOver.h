#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#if defined(__SANITIZE_THREAD__)
namespace ThreadHandOverDetail {

// The functor Qt holds for a posted piece of work. Qt keeps it in an object counted
// by both threads with atomics ThreadSanitizer cannot see, and whichever lets go last
// frees it: the poster, inside QMetaObject::invokeMethod, when the work ran already.
// The receiving thread therefore takes the work out of Qt's object and announces,
// on that object, that it is done with it before the work runs; the object's end
// learns of it. What the work itself does is announced to no one: a race between
// the work and the poster's later steps is still reported.
template <typename Work>
class Handed
{
public:
    Handed(QObject *context, Work &&work)
        : m_context(context)
        , m_work(std::move(work))
    {
    }
    Handed(Handed &&other) noexcept(std::is_nothrow_move_constructible_v<Work>)
        : m_context(other.m_context)
        , m_work(std::move(other.m_work))
    {
    }
    ~Handed() { __tsan_acquire(this); }

    void operator()()
    {
        __tsan_acquire(m_context);
        std::optional<Work> work = std::exchange(m_work, std::nullopt);
        __tsan_release(this);
        (*work)();
    }

private:
    QObject *m_context;
    std::optional<Work> m_work;
};

} // namespace ThreadHandOverDetail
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
    QMetaObject::invokeMethod(
        context, ThreadHandOverDetail::Handed<std::decay_t<Work>>(context, std::decay_t<Work>(std::forward<Work>(work))));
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
