#include "base/database/AppDatabase.h"
#include "base/database/DatabaseUpkeep.h"
#include "base/database/LogCompaction.h"
#include "base/database/LogIndexBuilder.h"
#include "base/files/RegularFile.h"
#include "base/logtables/JournalProgress.h"
#include "base/logtables/LogStamp.h"

#include "MessageCapture.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestAppDatabase : public QObject
{
    Q_OBJECT

private slots:
    void opensWhereverItIsInstalled_data();
    void opensWhereverItIsInstalled();
    void keptDatabaseGetsTheLaterAdditions_data();
    void keptDatabaseGetsTheLaterAdditions();
    void startCompactsOnlyAMostlyFreeFile_data();
    void startCompactsOnlyAMostlyFreeFile();
    void aLargeMostlyFreeFileIsCompactedAfterTheStart_data();
    void aLargeMostlyFreeFileIsCompactedAfterTheStart();
    void aReadOnlyStartLeavesTheDatabaseWritable_data();
    void aReadOnlyStartLeavesTheDatabaseWritable();
    void progressIsMarkedOnceTheDatabaseTakesWrites_data();
    void progressIsMarkedOnceTheDatabaseTakesWrites();
    void walModeRepairNeverFollowsALink_data();
    void walModeRepairNeverFollowsALink();
    void aReadingNeverHoldsTheLogsWrites();
};

namespace {

qint64 pragma(const char *name)
{
    QSqlQuery query;
    if (!query.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

// Makes the database at `path` one installed before its table or index `name` was
// added (`type` "table" or "index").
bool dropLaterAddition(const QString &path, const QString &type, const QString &name)
{
    bool dropped = false;
    {
        QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        older.setDatabaseName(path);
        dropped = older.open() && QSqlQuery(older).exec(QStringLiteral("DROP %1 %2").arg(type.toUpper(), name));
    }
    AppDatabase::close(QStringLiteral("older"));
    return dropped;
}

// Stores `rows` voltage rows in time order, as the station writes them, then
// removes the oldest `deletedPercent` of them as the clean-up does.
bool storeAndCleanVoltageRows(int rows, int deletedPercent)
{
    QSqlDatabase db = QSqlDatabase::database();
    if (!db.transaction())
        return false;
    QSqlQuery insert;
    if (!insert.prepare(QStringLiteral("INSERT INTO logVoltage (datetime, voltage, sector, energizer_no, orn) "
                                       "VALUES (?, 9.6, 0, ?, '127.0.0.1')")))
        return false;
    for (int n = 0; n < rows; ++n) {
        insert.addBindValue(LogStamp::yearFirst(QDateTime(QDate(2026, 3, 7), QTime(0, 0)).addSecs(n)));
        insert.addBindValue(n);
        if (!insert.exec())
            return false;
    }
    return db.commit()
           && QSqlQuery().exec(
               QStringLiteral("DELETE FROM logVoltage WHERE energizer_no < %1").arg(rows * deletedPercent / 100));
}

qint64 voltageRows()
{
    QSqlQuery count;
    return count.exec(QStringLiteral("SELECT COUNT(*) FROM logVoltage")) && count.next() ? count.value(0).toLongLong()
                                                                                         : -1;
}

bool hasProgressTable()
{
    QSqlQuery query;
    return query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'journalProgress'"))
           && query.next() && query.value(0).toInt() == 1;
}

bool insertAlarmRow(const QString &site)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("INSERT INTO logAlarm (site) VALUES (?)"));
    query.addBindValue(site);
    return query.exec();
}

// Puts a new entry in the place of `name` in one step, as someone who may write the
// folder would: a regular read-only file, or a link to `linkTarget` when given.
bool swapIn(const QString &name, const QString &linkTarget = QString())
{
    const QByteArray staged = QFile::encodeName(name + (linkTarget.isEmpty() ? ".file" : ".link"));
    ::unlink(staged.constData());
    bool made = false;
    if (linkTarget.isEmpty()) {
        const int fd = ::open(staged.constData(), O_WRONLY | O_CREAT | O_EXCL, 0444);
        made = fd >= 0 && ::close(fd) == 0;
    } else {
        made = ::symlink(QFile::encodeName(linkTarget).constData(), staged.constData()) == 0;
    }
    return made && ::rename(staged.constData(), QFile::encodeName(name).constData()) == 0;
}

mode_t modeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

void TestAppDatabase::opensWhereverItIsInstalled_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "station";
    QTest::newRow("blanks") << "Velkor Palisor 2";
    // Characters that mean something in a URI must stay part of the file name.
    QTest::newRow("URI characters") << "a#b?c=d&e%20f";
    QTest::newRow("non-ASCII") << "Stationsüberwachung";
}

void TestAppDatabase::opensWhereverItIsInstalled()
{
    QFETCH(QString, folder);
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    QVERIFY(QDir(dir.path()).mkdir(folder));
    const QString path = dir.file(folder + QStringLiteral("/velkor.db"));
    QVERIFY(QFile::rename(dir.file(QStringLiteral("velkor.db")), path));

    QCOMPARE(AppDatabase::open(path), QString());
    {
        QSqlQuery query;
        QVERIFY(query.exec(QStringLiteral("INSERT INTO logAlarm (site) VALUES ('written')")));
    }
    AppDatabase::close();

    // The row landed in that file, and no other file was made beside it.
    QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    check.setDatabaseName(path);
    QVERIFY(check.open());
    {
        QSqlQuery query(check);
        QVERIFY(query.exec(QStringLiteral("SELECT site FROM logAlarm")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("written"));
    }
    check = QSqlDatabase();
    AppDatabase::close(QStringLiteral("check"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestAppDatabase::keptDatabaseGetsTheLaterAdditions_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("voltage summaries") << "index" << "logVoltage_site_summary";
    QTest::newRow("alarm log by time") << "index" << "logAlarm_stamp";
    for (const char *column : {"Site", "Source", "Reason", "Info"})
        QTest::addRow("alarm log by %s", column) << "index" << QStringLiteral("logAlarm_by%1").arg(QLatin1String(column));
    for (const char *column : {"User", "Subject", "Info"}) {
        QTest::addRow("user-action log by %s", column)
            << "index" << QStringLiteral("logUserAction_by%1").arg(QLatin1String(column));
    }
    QTest::newRow("journal progress") << "table" << "journalProgress";
    QTest::newRow("retention clock") << "table" << "retentionClock";
    QTest::newRow("retention marks") << "table" << "retentionMarks";
}

void TestAppDatabase::keptDatabaseGetsTheLaterAdditions()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString path = dir.file(QStringLiteral("velkor.db"));
    const QString presence =
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = '%1' AND name = '%2'").arg(type, name);
    QVERIFY(dropLaterAddition(path, type, name));

    QCOMPARE(AppDatabase::open(path), QString());
    // A table at the opening; an index, long to build on a large table, after it.
    if (type == QLatin1String("index")) {
        LogIndexBuilder builder;
        QCOMPARE(builder.pending(), QStringList{name});
        QSignalSpy finished(&builder, &LogIndexBuilder::finished);
        QVERIFY(finished.wait(WaitLimit::databaseReadMs));
        QVERIFY(builder.pending().isEmpty());
    }
    {
        QSqlQuery query;
        QVERIFY(query.exec(presence));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }
    AppDatabase::close();
}

void TestAppDatabase::startCompactsOnlyAMostlyFreeFile_data()
{
    QTest::addColumn<int>("deletedPercent");
    QTest::addColumn<bool>("compacted");
    QTest::newRow("nothing cleaned") << 0 << false;
    QTest::newRow("a fifth cleaned") << 20 << false;
    QTest::newRow("a third cleaned") << 33 << true;
    QTest::newRow("most cleaned") << 90 << true;
}

void TestAppDatabase::startCompactsOnlyAMostlyFreeFile()
{
    QFETCH(int, deletedPercent);
    QFETCH(bool, compacted);
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString path = dir.file(QStringLiteral("velkor.db"));
    QCOMPARE(AppDatabase::open(path), QString());
    constexpr int rows = 20000;
    QVERIFY(storeAndCleanVoltageRows(rows, deletedPercent));
    AppDatabase::close();

    // The next start.
    QCOMPARE(AppDatabase::open(path), QString());
    const qint64 pagesBefore = pragma("page_count");
    const qint64 freeBefore = pragma("freelist_count");
    QCOMPARE(DatabaseUpkeep::tidyAtStart(QSqlDatabase::database()), compacted);
    if (compacted) {
        QCOMPARE(pragma("freelist_count"), 0);
        QVERIFY(pragma("page_count") <= pagesBefore - freeBefore);
    } else {
        QCOMPARE(pragma("freelist_count"), freeBefore);
        QCOMPARE(pragma("page_count"), pagesBefore);
    }
    // Whatever it did went through the write-ahead log, which is empty again.
    QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    QCOMPARE(voltageRows(), rows - rows * deletedPercent / 100);
    AppDatabase::close();
}

void TestAppDatabase::aLargeMostlyFreeFileIsCompactedAfterTheStart_data()
{
    QTest::addColumn<bool>("exitAtOnce");
    QTest::newRow("left to run") << false;
    QTest::newRow("Exit while it runs") << true;
}

// A file mostly free whose pages in use are too many to rewrite before the login
// page (no bound here) is left as it is by the start and compacted off its thread;
// an Exit meanwhile leaves it whole, every row kept.
void TestAppDatabase::aLargeMostlyFreeFileIsCompactedAfterTheStart()
{
    QFETCH(bool, exitAtOnce);
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString path = dir.file(QStringLiteral("velkor.db"));
    QCOMPARE(AppDatabase::open(path), QString());
    constexpr int rows = 20000;
    QVERIFY(storeAndCleanVoltageRows(rows, 90));
    AppDatabase::close();

    QCOMPARE(AppDatabase::open(path), QString());
    const qint64 freeBefore = pragma("freelist_count");
    QVERIFY(!DatabaseUpkeep::tidyAtStart(QSqlDatabase::database(), 0));
    QCOMPARE(pragma("freelist_count"), freeBefore);
    QVERIFY(DatabaseUpkeep::compactionDue(QSqlDatabase::database()));
    {
        auto compaction = std::make_unique<LogCompaction>();
        QSignalSpy finished(compaction.get(), &LogCompaction::finished);
        if (exitAtOnce) {
            // Its job posted, then Exit.
            QCoreApplication::processEvents();
            compaction.reset();
        } else {
            QVERIFY(finished.wait(WaitLimit::databaseReadMs));
            QCOMPARE(finished.first().first().toBool(), true);
            QCOMPARE(pragma("freelist_count"), 0);
            QVERIFY(!DatabaseUpkeep::compactionDue(QSqlDatabase::database()));
        }
    }
    {
        QSqlQuery check(QStringLiteral("PRAGMA quick_check"));
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
    }
    QCOMPARE(voltageRows(), rows - rows * 90 / 100);
    AppDatabase::close();
}

void TestAppDatabase::aReadOnlyStartLeavesTheDatabaseWritable_data()
{
    // Who starts the station while the database is read-only; the next start, once
    // it is writable again, is its owner's.
    QTest::addColumn<bool>("sameUser");
    QTest::newRow("its owner") << true;
    QTest::newRow("another user") << false;
}

// A start that may not write the database opens it read-only and says so; SQLite
// leaves the files of its write-ahead log read-only behind it. The next start that
// may write the database stores its rows; files of the log that another account
// left are put aside first.
void TestAppDatabase::aReadOnlyStartLeavesTheDatabaseWritable()
{
    QFETCH(bool, sameUser);
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString path = dir.file(QStringLiteral("velkor.db"));
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // Another user may make files in the folder, as in a shared station folder.
    QVERIFY(QFile::setPermissions(dir.path(), readable | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteGroup
                                                  | QFile::ExeGroup | QFile::WriteOther | QFile::ExeOther));
    QVERIFY(QFile::setPermissions(path, readable));
    {
        ActingUser user(dir.path(), sameUser ? ActingUser::nobody : ActingUser::daemon);
        if (!sameUser && !user.isOther())
            QSKIP("Only root can act as two users.");
        QCOMPARE(AppDatabase::open(path), QString());
        const QString problem = AppDatabase::writeProblem(path);
        QVERIFY2(problem.contains(path + QStringLiteral(" is open read-only")), qPrintable(problem));
        QVERIFY(!insertAlarmRow(QStringLiteral("refused")));
        AppDatabase::close();
    }
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-shm")));

    ActingUser owner(dir.path() + QStringLiteral("/velkor.db"), ActingUser::nobody);
    QVERIFY(QFile::setPermissions(path, readable | QFile::WriteOwner));
    QCOMPARE(AppDatabase::open(path), QString());
    const QString problem = AppDatabase::writeProblem(path);
    if (sameUser) {
        QCOMPARE(problem, QString());
        QVERIFY(insertAlarmRow(QStringLiteral("stored")));
    } else {
        // The other account's files of the log are put aside, never written through.
        QCOMPARE(problem, QString());
        QVERIFY(insertAlarmRow(QStringLiteral("stored")));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("velkor.db-shm.aside-*")}, QDir::Files).size(), 1);
    }
    AppDatabase::close();
}

void TestAppDatabase::progressIsMarkedOnceTheDatabaseTakesWrites_data()
{
    // What kept the start of a database from before the progress table from adding it.
    QTest::addColumn<QString>("start");
    QTest::newRow("the database read-only") << "read-only";
    QTest::newRow("another writer's lock") << "locked";
}

// The first batch stored with its journal's progress once the database takes writes
// is stored, marks included, whatever kept the start from adding the marks' table.
void TestAppDatabase::progressIsMarkedOnceTheDatabaseTakesWrites()
{
    QFETCH(QString, start);
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString path = dir.file(QStringLiteral("velkor.db"));
    QVERIFY(dropLaterAddition(path, QStringLiteral("table"), QStringLiteral("journalProgress")));
    const QString journalPath = path + QStringLiteral(".logAlarm.pending");
    QFile written(journalPath);
    QVERIFY(written.open(QIODevice::WriteOnly));
    QVERIFY(written.write("row one\nrow two\n") > 0);
    written.close();
    RegularFile journal;
    QVERIFY(journal.open(journalPath, RegularFile::Read, RegularFile::RefuseLinks));
    const JournalProgress progress(journalPath);
    const auto mark = [&](QString &problem) {
        QSqlDatabase db = QSqlDatabase::database();
        if (!db.transaction())
            return false;
        if (progress.record(db, journal, journal.size(), problem) && insertAlarmRow(QStringLiteral("stored")))
            return db.commit();
        db.rollback();
        return false;
    };

    std::unique_ptr<ActingUser> owner;
    QString problem;
    if (start == QLatin1String("read-only")) {
        const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(path, readable));
        owner = std::make_unique<ActingUser>(dir.path(), ActingUser::nobody);
        QCOMPARE(AppDatabase::open(path), QString());
        QVERIFY(!hasProgressTable());
        // Made writable during the run: SQLite keeps the database read-only for the
        // connection that opened it so, and the rows wait for the next start.
        QVERIFY(QFile::setPermissions(path, readable | QFile::WriteOwner));
        QVERIFY(!mark(problem));
        QVERIFY2(problem.contains(QStringLiteral("readonly")), qPrintable(problem));
        AppDatabase::close();
        QCOMPARE(AppDatabase::open(path), QString());
    } else {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
        QCOMPARE(AppDatabase::open(path), QString());
        QVERIFY(!hasProgressTable());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("COMMIT")));
        other = QSqlDatabase();
        AppDatabase::close(QStringLiteral("other"));
    }

    QVERIFY2(mark(problem), qPrintable(problem));
    QVERIFY(hasProgressTable());
    QSqlDatabase db = QSqlDatabase::database();
    QCOMPARE(progress.resumeAt(db, journal), journal.size());
    db = QSqlDatabase();
    AppDatabase::close();
}

void TestAppDatabase::walModeRepairNeverFollowsALink_data()
{
    // Whether a second thread swaps the write-ahead files between a read-only file
    // and a link while the station starts, again and again.
    QTest::addColumn<bool>("swapping");
    QTest::newRow("link there from the start") << false;
    QTest::newRow("link swapped in around the check") << true;
}

// The start gives the station's own read-only write-ahead files the database's mode
// back, on the file it opened without following a link: a link put in their place,
// before the check or between the check and the change, never has the file it
// leads to made writable.
void TestAppDatabase::walModeRepairNeverFollowsALink()
{
    QFETCH(bool, swapping);
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString path = dir.file(QStringLiteral("velkor.db"));
    const QString guarded = dir.file(QStringLiteral("guarded.ini"));
    QVERIFY(QFile(guarded).open(QIODevice::WriteOnly));
    QVERIFY(QFile::setPermissions(guarded, QFile::ReadOwner));
    const QStringList walFiles{path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    // The station runs as an operator: the system's administrator may write any file.
    ActingUser user(dir.path(), ActingUser::nobody);
    for (const QString &file : walFiles)
        QVERIFY(swapIn(file, guarded));

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (swapping && !stop) {
            for (const QString &file : walFiles) {
                swapIn(file);
                swapIn(file, guarded);
            }
        }
    });
    {
        // SQLite itself refuses the write-ahead files while they are links.
        MessageCapture refusals;
        for (int start = 0; start < (swapping ? 100 : 1); ++start) {
            AppDatabase::open(path);
            AppDatabase::close();
        }
        stop = true;
        swapper.join();
    }

    QCOMPARE(modeOf(guarded), mode_t(S_IRUSR));
    // A read-only write-ahead file of the station's own still gets the database's mode.
    for (const QString &file : walFiles)
        QVERIFY(swapIn(file));
    QCOMPARE(AppDatabase::open(path), QString());
    for (const QString &file : walFiles)
        QCOMPARE(modeOf(file), modeOf(path));
    AppDatabase::close();
}

// Another program may leave the database in rollback mode, where a reading holds
// every write until it ends: the start puts it back in write-ahead-log mode, says
// so, and a row is stored while a long reading of the log is under way.
void TestAppDatabase::aReadingNeverHoldsTheLogsWrites()
{
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString path = dir.file(QStringLiteral("velkor.db"));
    const QString other = QStringLiteral("other program");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("delete"));
    }
    AppDatabase::close(other);

    MessageCapture messages;
    QCOMPARE(AppDatabase::open(path), QString());
    QVERIFY2(messages.messages().join(QLatin1Char('\n')).contains(QStringLiteral("back in write-ahead-log mode")),
             qPrintable(messages.messages().join(QLatin1Char('\n'))));
    {
        QSqlQuery mode;
        QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
    }
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(path);
        QVERIFY(reader.open());
        QVERIFY(reader.transaction());
        QSqlQuery reading(reader);
        QVERIFY(reading.exec(QStringLiteral("SELECT count(*) FROM logAlarm")) && reading.next());
        QVERIFY(insertAlarmRow(QStringLiteral("stored while read")));
        reading.finish();
        QVERIFY(reader.commit());
    }
    AppDatabase::close(QStringLiteral("reader"));
    AppDatabase::close();
}

QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_appdatabase.moc"
