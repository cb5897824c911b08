#include "AlarmRowsFill.h"
#include "DatabaseCheck.h"
#include "LongestStep.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/alarmlog/AlarmLogQuery.h"
#include "base/database/AppDatabase.h"
#include "base/database/ConnectionThread.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/DatabaseRescue.h"
#include "base/database/LogIndexBuilder.h"

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <memory>

// The threads that read the database for the window, and the one that builds its
// indexes: a reader never writes, and every job of theirs stops at once when it is
// given up or when its thread goes (Exit), leaving the database whole.
class TestConnectionThread : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aReaderOnlyReads();
    void aCountGivenUpStopsMidStatement();
    void aReaderGoesAtOnceWhateverItRuns();
    void indexesAreBuiltAfterTheStart();
    void anIndexBuildStopsWhenTheStationGoes();
    void aBuilderWaitingForAReaderLetsTheFileGoAtOnce_data();
    void aBuilderWaitingForAReaderLetsTheFileGoAtOnce();

private:
    // Drops the indexes built after the start, adds the index of old by the bare
    // site, and stores `rows` alarm rows.
    static void keptFromAnEarlierVersion(int rows);
    static QString quickCheck();

    std::unique_ptr<TempAppDir> m_dir;
};

void TestConnectionThread::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
}

void TestConnectionThread::cleanup()
{
    AppDatabase::close();
    m_dir.reset();
}

void TestConnectionThread::keptFromAnEarlierVersion(int rows)
{
    QSqlQuery query;
    QSqlQuery names(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
    QStringList indexes;
    while (names.next())
        indexes << names.value(0).toString();
    names.finish();
    for (const QString &index : qAsConst(indexes))
        QVERIFY2(query.exec(QStringLiteral("DROP INDEX \"%1\"").arg(index)), qPrintable(query.lastError().text()));
    QVERIFY2(query.exec(QStringLiteral("CREATE INDEX logAlarm_site ON logAlarm (site)")),
             qPrintable(query.lastError().text()));
    QCOMPARE(AlarmRowsFill::storeOneDay(rows), QString());
}

QString TestConnectionThread::quickCheck()
{
    QSqlQuery check(QStringLiteral("PRAGMA quick_check"));
    return check.next() ? check.value(0).toString() : check.lastError().text();
}

// A reader's connection refuses every write, whatever its job asks.
void TestConnectionThread::aReaderOnlyReads()
{
    bool written = true;
    QString refusal;
    QSemaphore done;
    {
        ConnectionThread reader(QStringLiteral("test reader"));
        reader.post([&](const QString &connection) {
            QSqlQuery query(QSqlDatabase::database(connection));
            written = query.exec(QStringLiteral(
                "INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES ('x', 'x', 'x', 'x', 'x')"));
            refusal = query.lastError().text();
            done.release();
        });
        // A reader that goes runs no job still queued.
        done.acquire();
    }
    QVERIFY(!written);
    QVERIFY2(refusal.contains(QLatin1String("readonly"), Qt::CaseInsensitive), qPrintable(refusal));
}

// A count whose reading is given up while it runs stops within its statement, not
// at the end of a piece of the window: a window of one day is one piece.
void TestConnectionThread::aCountGivenUpStopsMidStatement()
{
    keptFromAnEarlierVersion(50000);
    const AlarmLogFilter day{QDate(2024, 3, 3), QDate(2024, 3, 3)};
    QCOMPARE(AlarmLogQuery(day, AlarmLogOrder()).count(), 50000);
    int counted = 0;
    QSemaphore done;
    {
        ConnectionThread reader(QStringLiteral("test counter"));
        const ConnectionThread::Abandon abandon = ConnectionThread::abandonFlag();
        reader.post(
            [&, abandon](const QString &connection) {
                // Given up as the count starts: only the statement itself can see it.
                *abandon = true;
                counted = AlarmLogQuery(day, AlarmLogOrder(), -1, connection).count([] { return true; });
            },
            abandon);
        // A job given up before its turn is not run.
        reader.post([&](const QString &) { counted = -2; }, abandon);
        reader.post([&](const QString &) { done.release(); });
        done.acquire();
    }
    QCOMPARE(counted, -1);
}

// A reader whose statement would never end goes when its owner does.
void TestConnectionThread::aReaderGoesAtOnceWhateverItRuns()
{
    QSemaphore started;
    bool ended = false;
    {
        ConnectionThread reader(QStringLiteral("test endless"));
        reader.post([&](const QString &connection) {
            QSqlQuery query(QSqlDatabase::database(connection));
            started.release();
            ended = query.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                              "SELECT count(*) FROM n"));
            QVERIFY(ConnectionThread::wasInterrupted(query.lastError().nativeErrorCode()));
        });
        started.acquire();
    }
    QVERIFY(!ended);
    QCOMPARE(quickCheck(), QStringLiteral("ok"));
}

// A database kept from before the long indexes has its index of old removed and
// gets them after the start, one after the other, each announced; the log reads the
// same rows meanwhile. What they wrote is out of the write-ahead log when the
// builder is done, so that a commit or the close at Exit has none of it to copy.
void TestConnectionThread::indexesAreBuiltAfterTheStart()
{
    keptFromAnEarlierVersion(2000);
    const QVector<AppDatabase::LaterIndex> changes = AppDatabase::laterChanges();
    QVERIFY(changes.size() >= 6);
    QCOMPARE(QLatin1String(changes.first().name), QLatin1String("logAlarm_site"));
    const AlarmLogFilter day{QDate(2024, 3, 3), QDate(2024, 3, 3)};
    const AlarmLogOrder bySite{AlarmLogModel::SiteColumn, Qt::AscendingOrder};
    const QVector<AlarmLogRow> without = AlarmLogQuery(day, bySite).rows(nullptr, 50);
    QCOMPARE(without.size(), 50);

    LogIndexBuilder builder;
    QCOMPARE(builder.pending().size(), changes.size());
    QSignalSpy building(&builder, &LogIndexBuilder::building);
    QSignalSpy built(&builder, &LogIndexBuilder::built);
    QSignalSpy finished(&builder, &LogIndexBuilder::finished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(building.count(), changes.size());
    QCOMPARE(building.first().at(0).toInt(), 1);
    QCOMPARE(building.last().at(1).toInt(), changes.size());
    QCOMPARE(built.count(), changes.size());
    QVERIFY(builder.pending().isEmpty());
    QVERIFY(AppDatabase::laterChanges().isEmpty());
    QCOMPARE(AppDatabase::missingAdditions(), QStringList());
    QCOMPARE(QFileInfo(m_dir->file(QStringLiteral("velkor.db-wal"))).size(), 0);
    const QVector<AlarmLogRow> with = AlarmLogQuery(day, bySite).rows(nullptr, 50);
    QCOMPARE(with.size(), without.size());
    for (int row = 0; row < with.size(); ++row)
        QCOMPARE(with.at(row).key, without.at(row).key);
}

// Exit while an index is built: the build stops at once and is rolled back whole;
// the database is sound and the next start builds it again.
void TestConnectionThread::anIndexBuildStopsWhenTheStationGoes()
{
    keptFromAnEarlierVersion(200000);
    auto *builder = new LogIndexBuilder;
    QSignalSpy building(builder, &LogIndexBuilder::building);
    // The build's job is posted as it is announced: it is queued or under way.
    QVERIFY(building.wait(WaitLimit::databaseReadMs));
    delete builder;
    QCOMPARE(quickCheck(), QStringLiteral("ok"));
    QVERIFY(!AppDatabase::missingIndexes().isEmpty());
    LogIndexBuilder again;
    QSignalSpy finished(&again, &LogIndexBuilder::finished);
    QVERIFY(finished.wait(60000));
    QVERIFY(AppDatabase::missingIndexes().isEmpty());
    // Built whole this time, and copied out of the write-ahead log by the builder.
    QCOMPARE(QFileInfo(m_dir->file(QStringLiteral("velkor.db-wal"))).size(), 0);
}

void TestConnectionThread::aBuilderWaitingForAReaderLetsTheFileGoAtOnce_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("renamed aside") << false;
    QTest::newRow("deleted") << true;
}

// The index builder, made before a reader whose statement runs long, ends by
// copying its changes out of the write-ahead log, which waits for the reader's
// snapshot. When the file is let go, both hear it at once: the window's thread
// waits for neither, and the file (or its copy) keeps every row and every change.
void TestConnectionThread::aBuilderWaitingForAReaderLetsTheFileGoAtOnce()
{
    QFETCH(bool, deleted);
    const int rows = 20000;
    keptFromAnEarlierVersion(rows);
    const QString path = m_dir->file(QStringLiteral("velkor.db"));
    DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
    QVERIFY(watch);
    QSemaphore holding;
    QSemaphore ended;
    std::atomic<bool> interrupted{false};
    LogIndexBuilder builder;
    QSignalSpy finished(&builder, &LogIndexBuilder::finished);
    ConnectionThread reader(QStringLiteral("alarm panel"));
    reader.post([&](const QString &connection) {
        QSqlQuery held(QSqlDatabase::database(connection));
        held.setForwardOnly(true);
        held.exec(QStringLiteral("SELECT source FROM logAlarm"));
        held.next();
        holding.release();
        QSqlQuery endless(QSqlDatabase::database(connection));
        endless.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"));
        interrupted = ConnectionThread::wasInterrupted(endless.lastError().nativeErrorCode());
        ended.release();
    });
    // The reader's snapshot is older than every change the builder makes.
    holding.acquire();
    QTRY_VERIFY_WITH_TIMEOUT(builder.pending().isEmpty(), WaitLimit::databaseReadMs);
    QVERIFY(finished.isEmpty());

    const QString moved = m_dir->file(QStringLiteral("moved.db"));
    QVERIFY(deleted ? QFile::remove(path) : QFile::rename(path, moved));
    const QString wal = path + QStringLiteral("-wal");
    const qint64 longest = longestStepMs([watch] { QVERIFY(!watch->check()); },
                                         [&] {
                                             return finished.size() == 1 && ended.available() == 1
                                                    && !watch->isRescuing() && QFileInfo(wal).size() == 0;
                                         },
                                         WaitLimit::databaseReadMs);
    QCOMPARE(finished.size(), 1);
    QVERIFY(ended.tryAcquire());
    QVERIFY(interrupted);
    QVERIFY(!watch->isRescuing());
    QCOMPARE(QFileInfo(wal).size(), 0);
    QVERIFY2(longest < 100, qPrintable(QStringLiteral("the window's thread waited %1 ms").arg(longest)));
    AppDatabase::close();

    const QStringList copies = DatabaseRescue::copiesBeside(path);
    QCOMPARE(copies.size(), deleted ? 1 : 0);
    const QString kept = deleted ? copies.first() : moved;
    QStringList sources;
    QCOMPARE(DatabaseCheck::quickCheck(kept, &sources), QStringLiteral("ok"));
    QCOMPARE(sources.size(), rows);
    QCOMPARE(AppDatabase::open(kept), QString());
    QCOMPARE(AppDatabase::missingIndexes().size(), 0);
}

QTEST_GUILESS_MAIN(TestConnectionThread)
#include "tst_connectionthread.moc"
