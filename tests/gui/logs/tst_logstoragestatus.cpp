/*
 * Checks the status bar's wording on log storage against real files and a real SQLite database in
 * a folder made anew for each data row. One test prepares a journal, and in some rows a symbolic
 * link, before an alarm store exists, then lets the store replay it and reads the text and tooltip
 * of the status widget. The other drops two indexes, opens the database while it cannot be
 * written, then opens it writable and waits for the index builder. Its status widget lives through
 * both openings, so the message must appear and later go.
 */
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/alarmlog/AlarmLogStore.h"
#include "base/database/AppDatabase.h"
#include "base/database/LogIndexBuilder.h"
#include "base/diagnostics/Clock.h"
#include "base/logtables/PendingRows.h"
#include "gui/logs/LogStorageStatus.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The status bar's word on the journals of the logs says what is true of them: a
// damaged line moved aside, one left in place as its damaged file is refused, a
// journal refused; never that rows wait when every row is stored.
namespace {

enum Folder { DamagedMoved, DamagedFileLink, JournalLink };

// What keeps a start from writing the database.
enum Hindrance { ReadOnly, Locked };

// Makes the database at `path` one kept from before its indexes `names` were added.
bool dropIndexes(const QString &path, const QStringList &names)
{
    bool dropped = true;
    {
        QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        older.setDatabaseName(path);
        dropped = older.open();
        // After the first failure the && skips the remaining statements. DROP INDEX without IF
        // EXISTS fails on an unknown name, so true also proves that each index was there before.
        for (const QString &name : names)
            dropped = dropped && QSqlQuery(older).exec(QStringLiteral("DROP INDEX %1").arg(name));
    }
    // Called after the block, so no local handle to the connection is left when it is closed by
    // name.
    AppDatabase::close(QStringLiteral("older"));
    return dropped;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestLogStorageStatus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saysWhatBecameOfTheJournal_data();
    void saysWhatBecameOfTheJournal();
    void saysWhichIndexesAStartCouldNotMake_data();
    void saysWhichIndexesAStartCouldNotMake();

private:
    std::unique_ptr<TempAppDir> m_dir;
};

void TestLogStorageStatus::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
}

void TestLogStorageStatus::cleanup()
{
    AppDatabase::close();
    m_dir.reset();
}

void TestLogStorageStatus::saysWhatBecameOfTheJournal_data()
{
    QTest::addColumn<int>("folder");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    QTest::newRow("damaged line moved") << int(DamagedMoved) << QStringLiteral("1 damaged log line(s) set aside")
                                        << QStringLiteral("velkor.db.logAlarm.pending.damaged");
    // The space and parenthesis right after "pending" keep this from matching the path of the
    // ".damaged" file, which the row above expects.
    QTest::newRow("damaged file a link") << int(DamagedFileLink)
                                         << QStringLiteral("1 damaged log line(s) left in place")
                                         << QStringLiteral("velkor.db.logAlarm.pending (");
    QTest::newRow("journal a link") << int(JournalLink) << QStringLiteral("1 log journal(s) refused")
                                    << QStringLiteral("velkor.db.logAlarm.pending is a symbolic link");
}

void TestLogStorageStatus::saysWhatBecameOfTheJournal()
{
    // QFETCH needs the same name and type as the column, so the enum travels as an int.
    QFETCH(int, folder);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    const QString journal = m_dir->file(QStringLiteral("velkor.db.logAlarm.pending"));
    const QString elsewhere = m_dir->file(QStringLiteral("elsewhere"));
    // The first line has five fields and the second only two, so exactly one line is damaged, the
    // "1" in the expected texts. The raw literal knows no escapes; the line breaks come from the
    // ordinary literal joined to it.
    const QByteArray lines = R"(["02.03.2024 10:00:00 ","North","Energ1","Fence1 Alarm","Critical"])"
                             "\n[\"only\",\"two\"]\n";
    QVERIFY(writeFile(elsewhere, lines));
    if (folder == JournalLink)
        QVERIFY(QFile::link(elsewhere, journal));
    else
        QVERIFY(writeFile(journal, lines));
    if (folder == DamagedFileLink)
        QVERIFY(QFile::link(elsewhere, journal + QStringLiteral(".damaged")));

    AlarmLogStore alarms;
    LogStorageStatus status;
    status.watch(alarms.pendingRows());
    // The checks below do not retry, so the widget must already be up to date when replaying ends.
    QTRY_VERIFY_WITH_TIMEOUT(!alarms.pendingRows()->isReplaying(), WaitLimit::replayMs);
    QVERIFY(!status.isHidden());
    QCOMPARE(status.text(), text);
    QVERIFY2(status.toolTip().contains(tip), qPrintable(status.toolTip()));
}

void TestLogStorageStatus::saysWhichIndexesAStartCouldNotMake_data()
{
    QTest::addColumn<int>("hindrance");
    QTest::newRow("read-only database") << int(ReadOnly);
    QTest::newRow("database locked by another program") << int(Locked);
}

// A kept database that cannot take the indexes of this version at a start still
// serves, slower: the status bar says so until a start that may write makes them.
void TestLogStorageStatus::saysWhichIndexesAStartCouldNotMake()
{
    QFETCH(int, hindrance);
    AppDatabase::close();
    const QString path = m_dir->file(QStringLiteral("velkor.db"));
    // The order matters: the tooltip is searched for both names joined by a comma in this order,
    // and the text counts 2.
    const QStringList dropped = {QStringLiteral("logAlarm_stamp"), QStringLiteral("logAlarm_byInfo")};
    QVERIFY(dropIndexes(path, dropped));

    LogStorageStatus status;
    {
        // Declared outside the if so that it lasts until the block ends, after both connections
        // are closed and before the write permission is given back.
        std::unique_ptr<ActingUser> user;
        if (hindrance == ReadOnly) {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
            user = std::make_unique<ActingUser>(m_dir->path(), ActingUser::nobody);
        }
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        // BEGIN IMMEDIATE takes SQLite's write lock at once but still lets others read, so the
        // open below can succeed without being able to add an index. In the read-only case this
        // connection is never opened.
        if (hindrance == Locked)
            QVERIFY(other.open() && QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));

        QCOMPARE(AppDatabase::open(path), QString());
        status.setMissingAdditions(AppDatabase::missingAdditions());
        QVERIFY(!status.isHidden());
        QCOMPARE(status.text(), QStringLiteral("The logs are read slowly: the database lacks 2 index(es) of this version"));
        QVERIFY2(status.toolTip().contains(dropped.join(QStringLiteral(", "))), qPrintable(status.toolTip()));
        QVERIFY2(status.toolTip().contains(QStringLiteral("the next start that may write it makes them")),
                 qPrintable(status.toolTip()));
        AppDatabase::close();
        // Closing the connection also ends its open transaction and frees the lock. The empty
        // handle assigned next drops the last local reference before the close by name.
        other.close();
        other = QSqlDatabase();
        AppDatabase::close(QStringLiteral("other"));
    }

    // The next start that may write the database builds them, and the word goes.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(AppDatabase::open(path), QString());
    {
        LogIndexBuilder builder;
        QSignalSpy finished(&builder, &LogIndexBuilder::finished);
        // The wait counts only a signal that comes after the spy is connected, so the builder must
        // report from a later turn of the event loop, not from its constructor.
        QVERIFY(finished.wait(WaitLimit::databaseReadMs));
    }
    QCOMPARE(AppDatabase::missingAdditions(), QStringList());
    status.setMissingAdditions(AppDatabase::missingAdditions());
    QVERIFY(status.isHidden());
    // Asks the schema itself, so the result does not rest on missingAdditions() alone.
    QSqlQuery query;
    QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                      "('logAlarm_stamp', 'logAlarm_byInfo')")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 2);
}

QTEST_MAIN(TestLogStorageStatus)
#include "tst_logstoragestatus.moc"
