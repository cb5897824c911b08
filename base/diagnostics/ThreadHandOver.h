#pragma once

#include <QMetaObject>
#include <QObject>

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
