#pragma once

#include <functional>

class QThread;

// The one thread on which every controller link's socket, timers and reception
// live, so that reading and deframing a hundred links never wakes the main
// thread's event loop. It runs while at least one started link exists.
class LinkThread
{
public:
    // Starts the thread for the first user.
    static void acquire();
    // The last user stops the thread and waits for it.
    static void release();
    static QThread *thread();
    // Runs `work` on the link thread and waits for it. The work is handed over
    // and its end reported under a standard mutex, so that what the caller
    // wrote before and reads after is ordered with the work for the race
    // checker too (Qt's own queue locks are invisible to it).
    static void run(const std::function<void()> &work);
};
