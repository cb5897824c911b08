/*
 * Makes a database file of mostly freed pages with one index dropped, reopens it and lets a
 * LogUpkeep object work on it from the event loop. The wait is for compactionDue to turn false,
 * and only then are the builder's signal and pending list checked, so the index must be in place
 * by the time compaction is done. The close and reopen in between make the upkeep start from a
 * file as a new program run finds it.
 */
#include "base/database/AppDatabase.h"
#include "base/database/DatabaseUpkeep.h"
#include "base/database/LogIndexBuilder.h"
#include "base/logtables/LogUpkeep.h"

#include "TestSupport.h"
#include "WaitLimits.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

namespace {

bool exec(const QString &statement)
{
    return QSqlQuery().exec(statement);
}

} // namespace

class TestLogUpkeep : public QObject
{
    Q_OBJECT

private slots:
    void compactsOnceTheIndexesAreBuilt();
};

// A file of an earlier version, mostly free pages and an index short: the upkeep
// builds the index first, then compacts the file, every row kept.
void TestLogUpkeep::compactsOnceTheIndexesAreBuilt()
{
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString path = dir.file(QStringLiteral("velkor.db"));
    QCOMPARE(AppDatabase::open(path), QString());
    QVERIFY(exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                "INSERT INTO logVoltage (datetime, voltage, sector, energizer_no, orn) "
                                "SELECT '2026-03-07 00:00:00', 9.6, 0, i, '127.0.0.1' FROM n")));
    // The inserted numbers run from 1 to 20000, one row each, so 18001 to 20000 stay: the 2000
    // rows counted at the end.
    QVERIFY(exec(QStringLiteral("DELETE FROM logVoltage WHERE energizer_no <= 18000")));
    QVERIFY(exec(QStringLiteral("DROP INDEX logVoltage_site_summary")));
    AppDatabase::close();

    QCOMPARE(AppDatabase::open(path), QString());
    QVERIFY(DatabaseUpkeep::compactionDue(QSqlDatabase::database()));
    {
        // The inner scopes end the upkeep, and later the query, before close() is called on the
        // connection they use.
        LogUpkeep upkeep;
        QCOMPARE(upkeep.indexes()->pending(), QStringList{QStringLiteral("logVoltage_site_summary")});
        QSignalSpy built(upkeep.indexes(), &LogIndexBuilder::finished);
        QTRY_VERIFY_WITH_TIMEOUT(!DatabaseUpkeep::compactionDue(QSqlDatabase::database()), WaitLimit::databaseReadMs);
        QCOMPARE(built.count(), 1);
        QVERIFY(upkeep.indexes()->pending().isEmpty());
    }
    {
        QSqlQuery check(QStringLiteral("SELECT count(*) FROM logVoltage"));
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toInt(), 2000);
    }
    AppDatabase::close();
}

QTEST_MAIN(TestLogUpkeep)
#include "tst_logupkeep.moc"
