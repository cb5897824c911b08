#include "DatabaseCheck.h"
#include "LongestStep.h"
#include "MessageCapture.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/database/AppDatabase.h"
#include "base/database/ConnectionThread.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/DatabaseRescue.h"
#include "base/database/RowJournals.h"
#include "base/diagnostics/Clock.h"
#include "base/logtables/LogRowWriter.h"
#include "base/alarmlog/AlarmLogStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

#include <cstdio>

// The database file renamed aside or deleted under the running station: the old file
// is let go whole, every row stored in it before kept, in the file itself or in a
// copy beside its old name that the next start names.
namespace {

const QString otherProgram = QStringLiteral("another program");

void storeAlarms(const QString &prefix, int count, QStringList &stored)
{
    QSqlQuery query;
    for (int row = 0; row < count; ++row) {
        const QString source = QStringLiteral("%1 %2").arg(prefix).arg(row);
        query.prepare(QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES "
                                     "('02.03.2024 10:00:00 ', 'North', ?, 'Fence1 Alarm', 'Critical')"));
        query.addBindValue(source);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        stored << source;
    }
}

// A read held open on the database while the file is taken away: a job of one of
// the station's reader threads (as the alarm panel's), or another program's.
class HeldRead
{
public:
    HeldRead(const QString &who, const QString &path)
    {
        if (who == otherProgram) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherProgram);
            db.setDatabaseName(path);
            m_otherRead = std::make_unique<QSqlQuery>(db);
            if (db.open() && m_otherRead->exec(QStringLiteral("SELECT source FROM logAlarm")))
                m_otherRead->next();
            return;
        }
        m_reader = std::make_unique<ConnectionThread>(QStringLiteral("alarm panel"));
        m_reader->post([this](const QString &connection) {
            QSqlQuery held(QSqlDatabase::database(connection));
            held.setForwardOnly(true);
            held.exec(QStringLiteral("SELECT source FROM logAlarm"));
            held.next();
            m_holding.release();
            // A long read, until something stops it.
            QSqlQuery endless(QSqlDatabase::database(connection));
            endless.exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"));
            m_interrupted = ConnectionThread::wasInterrupted(endless.lastError().nativeErrorCode());
            m_ended.release();
        });
        m_holding.acquire();
    }
    ~HeldRead() { end(); }

    // Whether the station stopped its reader's job (a read of another program it cannot stop).
    bool stoppedByTheStation() { return m_reader && m_ended.tryAcquire(1, WaitLimit::databaseReadMs) && m_interrupted; }
    void end()
    {
        m_reader.reset();
        if (m_otherRead) {
            m_otherRead.reset();
            QSqlDatabase::removeDatabase(otherProgram);
        }
    }

private:
    std::unique_ptr<ConnectionThread> m_reader;
    std::unique_ptr<QSqlQuery> m_otherRead;
    QSemaphore m_holding;
    QSemaphore m_ended;
    std::atomic<bool> m_interrupted{false};
};

// A read that takes its snapshot amid the rows stored: those stored after it are the
// ones it keeps from being written back.
std::unique_ptr<HeldRead> readAmidRows(const QString &who, const QString &path, QStringList &stored)
{
    storeAlarms(QStringLiteral("early"), 20, stored);
    auto read = std::make_unique<HeldRead>(who, path);
    storeAlarms(QStringLiteral("late"), 75, stored);
    return read;
}

} // namespace

using DatabaseCheck::quickCheck;

class TestDatabaseFileWatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aFileRenamedAsideUnderAReadIsLeftWhole_data();
    void aFileRenamedAsideUnderAReadIsLeftWhole();
    void aDeletedFileIsCopiedBesideIt_data();
    void aDeletedFileIsCopiedBesideIt();
    void aFileReplacedByARenameOverItIsCopiedToo();
    void aWriterWaitingForALockLetsTheFileGoAtOnce_data();
    void aWriterWaitingForALockLetsTheFileGoAtOnce();
    void aFileCopiedOverItInPlaceIsTold_data();
    void aFileCopiedOverItInPlaceIsTold();

private:
    QString m_path;
    std::unique_ptr<TempAppDir> m_dir;
    Intervals m_intervals;
};

void TestDatabaseFileWatch::init()
{
    m_intervals = Intervals::current();
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    m_path = m_dir->file(QStringLiteral("velkor.db"));
    QCOMPARE(AppDatabase::open(m_path), QString());
}

void TestDatabaseFileWatch::cleanup()
{
    AppDatabase::close();
    Intervals::setCurrent(m_intervals);
    m_dir.reset();
}

void TestDatabaseFileWatch::aFileRenamedAsideUnderAReadIsLeftWhole_data()
{
    QTest::addColumn<QString>("reader");
    QTest::newRow("the station's reader") << QStringLiteral("alarm panel");
    QTest::newRow("another program's reader") << otherProgram;
}

// The rows stored after the reader's snapshot are written back into the file renamed
// aside: the station stops its own readers first; another program's read delays the
// write-back, which the station says and completes once the read ends. All of it
// runs off the window's thread: the window learns of it from the watch's signals.
void TestDatabaseFileWatch::aFileRenamedAsideUnderAReadIsLeftWhole()
{
    QFETCH(QString, reader);
    QStringList stored;
    const std::unique_ptr<HeldRead> read = readAmidRows(reader, m_path, stored);
    DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
    QVERIFY(watch);
    const QString moved = m_dir->file(QStringLiteral("moved.db"));
    const QString wal = m_path + QStringLiteral("-wal");
    QVERIFY(QFileInfo(wal).size() > 0);
    QVERIFY(QFile::rename(m_path, moved));

    MessageCapture capture;
    QSignalSpy changes(watch, &DatabaseFileWatch::changed);
    QSignalSpy retold(watch, &DatabaseFileWatch::problemChanged);
    QVERIFY(!watch->check());
    const bool delayed = reader == otherProgram;
    QCOMPARE(read->stoppedByTheStation(), !delayed);
    const QString waiting = QStringLiteral("cannot all be written back into the file yet");
    if (!delayed) {
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(wal).size(), 0, WaitLimit::databaseReadMs);
        QVERIFY2(!watch->problem().contains(waiting), qPrintable(watch->problem()));
        QCOMPARE(retold.size(), 0);
    } else {
        QVERIFY(retold.wait(WaitLimit::databaseReadMs));
        QVERIFY2(watch->problem().contains(waiting), qPrintable(watch->problem()));
        QVERIFY(watch->problem().contains(QStringLiteral("kept in %1-wal").arg(m_path)));
        // A retry the read still delays changes nothing said.
        const auto tries = [&capture] { return capture.messages().filter(QStringLiteral("write-back:")).size(); };
        const int triedBefore = tries();
        QVERIFY(!watch->check());
        QTRY_VERIFY_WITH_TIMEOUT(tries() > triedBefore, WaitLimit::databaseReadMs);
        QCOMPARE(retold.size(), 1);
        read->end();
        QVERIFY(!watch->check());
        QTRY_COMPARE_WITH_TIMEOUT(capture.messages().filter(QStringLiteral("now written back into it")).size(), 1,
                                  WaitLimit::databaseReadMs);
        // The problem says no more that rows wait in the log, and says it once: the
        // file is still lost, which is no new loss to tell.
        QCOMPARE(retold.size(), 2);
        QCOMPARE(retold.last().first().toString(), watch->problem());
        QVERIFY2(!watch->problem().contains(waiting) && !watch->problem().contains(QStringLiteral("-wal")),
                 qPrintable(watch->problem()));
        QVERIFY(watch->problem().contains(QStringLiteral("nothing more is stored in it")));
        QVERIFY(!watch->check());
        QCOMPARE(retold.size(), 2);
    }
    QCOMPARE(changes.size(), 1);
    QCOMPARE(QFileInfo(wal).size(), 0);
    // The file keeps its rows where it lies: no copy of it is made.
    QCOMPARE(DatabaseRescue::copiesBeside(m_path), QStringList());
    read->end();
    AppDatabase::close();
    QStringList kept;
    QCOMPARE(quickCheck(moved, &kept), QStringLiteral("ok"));
    QCOMPARE(kept, stored);
}

void TestDatabaseFileWatch::aDeletedFileIsCopiedBesideIt_data()
{
    aFileRenamedAsideUnderAReadIsLeftWhole_data();
}

// What the station still holds of a deleted database goes to a file beside the old
// name, said at once and at the next start; put back, it is the station's database
// with every row, and no log left beside the old name is ever read into it.
void TestDatabaseFileWatch::aDeletedFileIsCopiedBesideIt()
{
    QFETCH(QString, reader);
    QStringList stored;
    const std::unique_ptr<HeldRead> read = readAmidRows(reader, m_path, stored);
    DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
    QVERIFY(watch);
    QVERIFY(QFile::remove(m_path));

    QSignalSpy changes(watch, &DatabaseFileWatch::changed);
    QVERIFY(!watch->check());
    QVERIFY(watch->problem().contains(QStringLiteral("is being copied to %1.rescued-").arg(m_path)));
    // Told again once copied, in steps between other work.
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, WaitLimit::databaseReadMs);
    const QStringList copies = DatabaseRescue::copiesBeside(m_path);
    QCOMPARE(copies.size(), 1);
    QVERIFY2(watch->problem().contains(QStringLiteral("was copied to %1: to keep it, rename that file to %2")
                                           .arg(copies.first(), m_path)),
             qPrintable(watch->problem()));
    read->end();
    AppDatabase::close();
    QStringList kept;
    QCOMPARE(quickCheck(copies.first(), &kept), QStringLiteral("ok"));
    QCOMPARE(kept, stored);

    // The next start names the copy and how to put it back.
    const QString refused = AppDatabase::open(m_path);
    AppDatabase::close();
    QVERIFY2(refused.contains(QStringLiteral("%1 does not exist").arg(m_path))
                 && refused.contains(QStringLiteral("copied to %1: to put it back, rename that file to %2")
                                         .arg(copies.first(), m_path)),
             qPrintable(refused));
    QVERIFY(QFile::rename(copies.first(), m_path));
    QCOMPARE(AppDatabase::open(m_path), QString());
    QSqlQuery count;
    QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM logAlarm")) && count.next());
    QCOMPARE(count.value(0).toInt(), stored.size());
    count.finish();
    AppDatabase::close();
    QCOMPARE(quickCheck(m_path), QStringLiteral("ok"));
}

// A file renamed over the database leaves the old one no name either: what the
// station holds of it is copied as for a deletion. One renamed aside first keeps its
// name there and is no copy's business.
void TestDatabaseFileWatch::aFileReplacedByARenameOverItIsCopiedToo()
{
    QStringList stored;
    storeAlarms(QStringLiteral("before"), 30, stored);
    const QString fresh = m_dir->file(QStringLiteral("fresh.db"));
    QVERIFY(QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velkor.db")), fresh));
    QCOMPARE(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_path).constData()), 0);
    DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
    QVERIFY(!watch->check());
    QVERIFY2(watch->problem().contains(QStringLiteral("was replaced by another file")), qPrintable(watch->problem()));
    // Exit comes before the copy has had its turn: it is completed all the same.
    AppDatabase::close();
    const QStringList copies = DatabaseRescue::copiesBeside(m_path);
    QCOMPARE(copies.size(), 1);
    QStringList kept;
    QCOMPARE(quickCheck(copies.first(), &kept), QStringLiteral("ok"));
    QCOMPARE(kept, stored);
    QStringList putInPlace;
    QCOMPARE(quickCheck(m_path, &putInPlace), QStringLiteral("ok"));
    QCOMPARE(putInPlace, QStringList());
}

void TestDatabaseFileWatch::aWriterWaitingForALockLetsTheFileGoAtOnce_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("renamed aside") << false;
    QTest::newRow("deleted") << true;
}

// A log writer waiting for another program's write lock (it would wait ten seconds)
// hears at once that the file goes: the window's thread never waits for it, its rows
// go to the journal, and the rows stored before stay in the file or its copy.
void TestDatabaseFileWatch::aWriterWaitingForALockLetsTheFileGoAtOnce()
{
    QFETCH(bool, deleted);
    QStringList stored;
    storeAlarms(QStringLiteral("before"), 40, stored);
    DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
    QVERIFY(watch);
    const QString lockHolder = QStringLiteral("lock holder");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockHolder);
        other.setDatabaseName(m_path);
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY2(lock.exec(QStringLiteral("BEGIN IMMEDIATE")), qPrintable(lock.lastError().text()));

        LogRowWriter writer(AlarmLogStore::shape(), QStringLiteral("alarm log rows"));
        const int waitingRows = 25;
        for (int row = 0; row < waitingRows; ++row)
            writer.append({QStringLiteral("02.03.2024 10:00:00 "), QStringLiteral("North"),
                           QStringLiteral("waiting %1").arg(row), QStringLiteral("Fence1 Alarm"),
                           QStringLiteral("Critical")});
        writer.storeOrKeep();
        QTRY_VERIFY_WITH_TIMEOUT(writer.journal()->isBusy(), WaitLimit::databaseReadMs);

        const QString moved = m_dir->file(QStringLiteral("moved.db"));
        QVERIFY(deleted ? QFile::remove(m_path) : QFile::rename(m_path, moved));
        const QString journal = RowJournals::fileName(m_path, QStringLiteral("logAlarm"));
        const qint64 longest = longestStepMs([watch] { QVERIFY(!watch->check()); },
                                             [&] {
                                                 return RowJournals::keptRowCount(journal) == waitingRows
                                                        && !watch->isRescuing();
                                             },
                                             WaitLimit::databaseReadMs);
        QCOMPARE(RowJournals::keptRowCount(journal), qint64(waitingRows));
        QVERIFY(!watch->isRescuing());
        QVERIFY2(longest < 100, qPrintable(QStringLiteral("the window's thread waited %1 ms").arg(longest)));
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    }
    QSqlDatabase::removeDatabase(lockHolder);
    AppDatabase::close();
    const QStringList copies = DatabaseRescue::copiesBeside(m_path);
    QCOMPARE(copies.size(), deleted ? 1 : 0);
    QStringList kept;
    QCOMPARE(quickCheck(deleted ? copies.first() : m_dir->file(QStringLiteral("moved.db")), &kept),
             QStringLiteral("ok"));
    QCOMPARE(kept, stored);
    QCOMPARE(RowJournals::keptRowCount(RowJournals::fileName(m_path, QStringLiteral("logAlarm"))), qint64(25));
}

void TestDatabaseFileWatch::aFileCopiedOverItInPlaceIsTold_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("said");
    QTest::newRow("another station's database") << QStringLiteral("database") << QStringLiteral("another database");
    QTest::newRow("a database of an earlier version") << QStringLiteral("earlier") << QStringLiteral("another database");
    QTest::newRow("no database") << QStringLiteral("text") << QStringLiteral("a file that is no database");
}

// A file copied over the database in place keeps its device and inode: what it holds
// is read back on the watch's timer and the change is told as a replaced file. No row
// goes into it, and the rows the station stored before are never written into it.
void TestDatabaseFileWatch::aFileCopiedOverItInPlaceIsTold()
{
    QFETCH(QString, content);
    QFETCH(QString, said);
    const QString installed = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velkor.db"));
    QByteArray copied;
    if (content == QLatin1String("text")) {
        copied = QByteArray("Site;Energizer;Voltage\nNorth;1;7200\n").repeated(200);
    } else {
        // Another station's database holds an id of its own, one of an earlier version none.
        const QString other = m_dir->file(QStringLiteral("other.db"));
        QVERIFY(QFile::copy(installed, other));
        if (content == QLatin1String("database")) {
            QCOMPARE(AppDatabase::open(other, QStringLiteral("other")), QString());
            AppDatabase::close(QStringLiteral("other"));
        }
        QFile file(other);
        QVERIFY(file.open(QIODevice::ReadOnly));
        copied = file.readAll();
    }
    // The check's timer brought down to a few turns of the test.
    AppDatabase::close();
    Intervals intervals = Intervals::current();
    intervals.databaseCheckMs = 50;
    Intervals::setCurrent(intervals);
    QCOMPARE(AppDatabase::open(m_path), QString());
    QStringList stored;
    storeAlarms(QStringLiteral("before"), 30, stored);
    DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
    QVERIFY(watch);
    QSignalSpy changes(watch, &DatabaseFileWatch::changed);
    // Left alone, the file the station opened is never taken for another, however
    // often it is read back.
    QSignalSpy confirmed(watch, &DatabaseFileWatch::contentConfirmed);
    QTRY_VERIFY_WITH_TIMEOUT(confirmed.count() >= 3, WaitLimit::databaseReadMs);
    QVERIFY(!watch->isLost());
    const DatabaseFileWatch::Identity before = DatabaseFileWatch::Identity::of(m_path);
    {
        // Written over from the first byte, then cut to its size: a check that
        // meets the copy half-way finds either file's first bytes, never none.
        QFile inPlace(m_path);
        QVERIFY(inPlace.open(QIODevice::ReadWrite));
        QCOMPARE(inPlace.write(copied), qint64(copied.size()));
        QVERIFY(inPlace.resize(copied.size()));
    }
    QCOMPARE(DatabaseFileWatch::Identity::of(m_path), before);
    QVERIFY(changes.wait(WaitLimit::databaseReadMs));
    QVERIFY(watch->isLost());
    QVERIFY(!watch->check());
    QVERIFY2(watch->problem().contains(QStringLiteral("was overwritten in place by %1").arg(said)),
             qPrintable(watch->problem()));
    QVERIFY(!watch->isRescuing());
    {
        LogRowWriter writer(AlarmLogStore::shape(), QStringLiteral("alarm log rows"));
        writer.append({QStringLiteral("02.03.2024 10:00:00 "), QStringLiteral("North"), QStringLiteral("after"),
                       QStringLiteral("Fence1 Alarm"), QStringLiteral("Critical")});
        QVERIFY(!writer.store());
    }
    QCOMPARE(changes.size(), 1);
    AppDatabase::close();
    // The file put in place is as it was copied, whatever the station held.
    QFile now(m_path);
    QVERIFY(now.open(QIODevice::ReadOnly));
    QVERIFY(now.readAll() == copied);
    QCOMPARE(RowJournals::keptRowCount(RowJournals::fileName(m_path, QStringLiteral("logAlarm"))), qint64(1));
}

QTEST_GUILESS_MAIN(TestDatabaseFileWatch)
#include "tst_databasefilewatch.moc"
