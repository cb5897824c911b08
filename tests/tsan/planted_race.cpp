// A data race planted where the station's threads hand work to each other, as the
// database readers do: a job posted to a worker thread, or the answer it posts back
// to the application's thread, writes a plain int that the thread which posted it
// also writes afterwards, with no lock. Run under ThreadSanitizer with the
// project's suppressions, the race must be reported: whatever hides it would hide
// the same race in the readers, whose every job and answer runs in such a functor.
//
// The argument picks the side: "job" (the worker's job against the poster),
// "answer" (the answer on the application's thread against the worker) or "here"
// (work handed to an object of the poster's own thread, which runs at once inside
// Qt's call, against the worker).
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

void raceHere(QObject *worker)
{
    postTo(worker, [] {
        sharedCount = sharedCount + 2;
        postTo(QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    });
    postTo(QCoreApplication::instance(), [] { sharedCount = sharedCount + 1; });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const char *side = argc == 2 ? argv[1] : "";
    void (*plant)(QObject *) = std::strcmp(side, "job") == 0      ? raceInJob
                               : std::strcmp(side, "answer") == 0 ? raceInAnswer
                               : std::strcmp(side, "here") == 0   ? raceHere
                                                                  : nullptr;
    if (!plant) {
        std::fprintf(stderr, "usage: %s job|answer|here\n", argv[0]);
        return 2;
    }
    QThread thread;
    QObject worker;
    worker.moveToThread(&thread);
    thread.start();
    plant(&worker);
    const int status = app.exec();
    thread.quit();
    thread.wait();
    return status;
}
