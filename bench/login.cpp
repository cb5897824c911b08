// Whether the time of a refused login tells which account names exist: logins with
// a wrong password for a known name, an unknown name and an inactive account, each
// against a copy of the installed database, interleaved so that any drift of the
// machine hits all three alike. The headline is the median time of an unknown name
// as a share of a known one's (goal: between 0.8 and 1.25).

#include "base/admin/Accounts.h"

#include "StationFolder.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int rounds = 15;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timedLogin(const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    if (Accounts::checkLogin(name, QStringLiteral("not the password")))
        std::fprintf(stderr, "a wrong password was accepted\n");
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    const LoadedStation::DatabaseProgram program(argc, argv);
    if (!program.isOpen())
        return 1;
    if (Accounts::addAccount(QStringLiteral("guard"), QStringLiteral("night-pass"), Operator)
            != Accounts::AddResult::Added
        || Accounts::addAccount(QStringLiteral("retired"), QStringLiteral("old-pass"), Operator)
               != Accounts::AddResult::Added
        || !QSqlQuery().exec(QStringLiteral("UPDATE users SET active = 0 WHERE \"user\" = 'retired'"))) {
        std::fprintf(stderr, "cannot add the accounts\n");
        return 1;
    }

    std::vector<double> known, unknown, inactive;
    // The first round warms the caches up.
    for (int round = 0; round <= rounds; ++round) {
        const double k = timedLogin(QStringLiteral("guard"));
        const double u = timedLogin(QStringLiteral("nobody-%1").arg(round));
        const double i = timedLogin(QStringLiteral("retired"));
        if (round == 0)
            continue;
        known.push_back(k);
        unknown.push_back(u);
        inactive.push_back(i);
    }

    const double knownMedian = median(known);
    std::printf("%d refused logins of each kind (wrong password)\n", rounds);
    std::printf("known name: median %.1f ms\n", knownMedian * 1e3);
    std::printf("inactive account: median %.1f ms, %.2f of a known name's\n", median(inactive) * 1e3,
                median(inactive) / knownMedian);
    std::printf("unknown name: median %.1f ms\n", median(unknown) * 1e3);
    std::printf("unknown name's time as a share of a known name's (goal 0.8 to 1.25): %.2f\n",
                median(unknown) / knownMedian);
    return 0;
}
