// A data race planted where the station's threads hand work to each other: a job
// posted to a worker thread, as the database readers post theirs, writes a plain
// int that the posting thread also writes after posting, with no lock. Run under
// ThreadSanitizer with the project's suppressions, it must be reported: what hides
// it would hide the same race in the database readers, whose every job and every
// answer runs inside such a posted functor.
#include "base/diagnostics/ThreadHandOver.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Kept apart from the optimiser so that both writes really happen.
volatile int sharedCount = 0;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QThread worker;
    QObject host;
    host.moveToThread(&worker);
    worker.start();

    // The answer comes back to this thread the way a reader's answer does.
    postTo(&host, [&app] {
        sharedCount = sharedCount + 1;
        postTo(&app, [] { QCoreApplication::quit(); });
    });
    // The unguarded write on the posting thread, at any time relative to the job.
    sharedCount = sharedCount + 2;

    const int status = app.exec();
    worker.quit();
    worker.wait();
    return status;
}
