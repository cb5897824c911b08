#pragma once

class QObject;

// The one thread on which every controller link's socket, timers and reception
// live, so that reading and deframing a hundred links never wakes the main
// thread's event loop. It runs while at least one link exists.
class LinkThread
{
public:
    // Starts the thread for the first user; gives an object living on it, to
    // run work there with QMetaObject::invokeMethod.
    static QObject *acquire();
    // The last user stops the thread and waits for it.
    static void release();
};
