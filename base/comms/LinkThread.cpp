/*
 * Keeps one shared thread alive while it has users and lets other threads run work on it
 * synchronously. run queues a pointer to its call, wakes serviceCalls through the thread's event
 * loop and sleeps until the call is marked done. One mutex guards the thread's lifetime, another
 * the queue and the done flags.
 */
#include "base/comms/LinkThread.h"

#include <QMutex>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// Lives on the stack of the waiting caller; the queued pointer stays valid because run does not
// return before done is set.
struct Call
{
    const std::function<void()> *work;
    bool done = false;
};

// Lives on the link thread and runs the calls handed to it.
class LinkCalls : public QObject
{
    Q_OBJECT

public slots:
    void serviceCalls();
};

QMutex s_lifeMutex;
QThread *s_thread = nullptr;
LinkCalls *s_calls = nullptr;
int s_users = 0;

std::mutex s_callMutex;
std::condition_variable s_callDone;
std::deque<Call *> s_pendingCalls;

void LinkCalls::serviceCalls()
{
    // One pass may serve calls queued by several threads; their own wake-ups then find the queue
    // empty and return.
    for (;;) {
        Call *call = nullptr;
        {
            const std::lock_guard<std::mutex> lock(s_callMutex);
            if (s_pendingCalls.empty())
                return;
            call = s_pendingCalls.front();
            s_pendingCalls.pop_front();
        }
        (*call->work)();
        {
            const std::lock_guard<std::mutex> lock(s_callMutex);
            // Once the lock is released the caller may return and the call be gone, so nothing may
            // touch it after this.
            call->done = true;
        }
        // All callers share this condition, so all are woken and each checks its own flag.
        s_callDone.notify_all();
    }
}

} // namespace

void LinkThread::acquire()
{
    const QMutexLocker lock(&s_lifeMutex);
    if (s_users++ > 0)
        return;
    s_thread = new QThread;
    s_thread->setObjectName(QStringLiteral("Links"));
    s_calls = new LinkCalls;
    s_calls->moveToThread(s_thread);
    s_thread->start();
}

void LinkThread::release()
{
    const QMutexLocker lock(&s_lifeMutex);
    if (--s_users > 0)
        return;
    s_thread->quit();
    s_thread->wait();
    // A finished thread's plain object may go from here.
    delete s_calls;
    delete s_thread;
    s_calls = nullptr;
    s_thread = nullptr;
}

QThread *LinkThread::thread()
{
    const QMutexLocker lock(&s_lifeMutex);
    return s_thread;
}

// Needs a user registered through acquire, and must not be called on the link thread, which would
// then wait for itself.
void LinkThread::run(const std::function<void()> &work)
{
    Call call{&work};
    {
        const std::lock_guard<std::mutex> lock(s_callMutex);
        s_pendingCalls.push_back(&call);
    }
    QMetaObject::invokeMethod(s_calls, "serviceCalls", Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(s_callMutex);
    s_callDone.wait(lock, [&call] { return call.done; });
}

#include "LinkThread.moc"
