// A data race planted where the station's threads hand work to each other, as the
// database readers do: a job posted to a worker thread, or the answer it posts back
// to the application's thread, writes a plain int that the thread which posted it
// also writes afterwards, with no lock. Run under ThreadSanitizer with the
// project's suppressions, the race must be reported: whatever hides it would hide
// the same race in the readers, whose every job and answer runs in such a functor.
//
// The argument picks the side: "job" (the worker's job against the poster) or
// "answer" (the answer on the application's thread against the worker).
#include "base/diagnostics/ThreadHandOver.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace {

// Kept from the optimiser so that both writes really happen.
volatile int sharedCount = 0;

void raceInJob(QObject *worker)
{
    postTo(worker, [] {
        sharedCount = sharedCount + 1;
        postTo(QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    });
    sharedCount = sharedCount + 2;
}

void raceInAnswer(QObject *worker)
{
    postTo(worker, [] {
        postTo(QCoreApplication::instance(), [] {
            sharedCount = sharedCount + 1;
            QCoreApplication::quit();
        });
        sharedCount = sharedCount + 2;
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool inJob = argc == 2 && std::strcmp(argv[1], "job") == 0;
    if (!inJob && !(argc == 2 && std::strcmp(argv[1], "answer") == 0)) {
        std::fprintf(stderr, "usage: %s job|answer\n", argv[0]);
        return 2;
    }
    QThread thread;
    QObject worker;
    worker.moveToThread(&thread);
    thread.start();
    if (inJob)
        raceInJob(&worker);
    else
        raceInAnswer(&worker);
    const int status = app.exec();
    thread.quit();
    thread.wait();
    return status;
}
