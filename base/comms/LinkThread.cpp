#include "base/comms/LinkThread.h"

#include <QMutex>
#include <QObject>
#include <QThread>

namespace {
QMutex s_mutex;
QThread *s_thread = nullptr;
QObject *s_context = nullptr;
int s_users = 0;
} // namespace

QObject *LinkThread::acquire()
{
    const QMutexLocker lock(&s_mutex);
    if (s_users++ == 0) {
        s_thread = new QThread;
        s_thread->setObjectName(QStringLiteral("Links"));
        s_context = new QObject;
        s_context->moveToThread(s_thread);
        s_thread->start();
    }
    return s_context;
}

void LinkThread::release()
{
    const QMutexLocker lock(&s_mutex);
    if (--s_users > 0)
        return;
    s_thread->quit();
    s_thread->wait();
    // A finished thread's plain object may go from here.
    delete s_context;
    delete s_thread;
    s_context = nullptr;
    s_thread = nullptr;
}
