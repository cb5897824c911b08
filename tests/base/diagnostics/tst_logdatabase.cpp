/*
 * Drives a Logger that stores in SQLite and checks it from two sides. Some tests write through the
 * log and read the tables back with plain SQL; others insert rows with SQL and read them through
 * the log. A fresh application directory with an installed AppLog.db is made before each test and
 * deleted after it, so a Logger has to be created and destroyed inside the test body. Telemetry
 * entries take another path: the log gathers them and saves a summary per day after an interval,
 * which is why that test waits instead of reading at once.
 */
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Logger.h"

#include "TestSupport.h"
#include "WaitLimits.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <algorithm>
#include <memory>

// A log built without a file name keeps its entries in AppLog.db of the
// application directory, through a connection of its own.
class TestLogDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyReadBacks_data();
    void emptyReadBacks();
    void entriesAreStored_data();
    void entriesAreStored();
    void readBacksAreNewestFirst();
    void pages_data();
    void pages();
    void clear_data();
    void clear();
    void telemetryEntriesBecomeDailySummaries();
    void missingDatabaseIsReportedNotCreated();
    void defaultConnectionIsUntouched();
    void committedEntriesSurviveAPowerCut();
    void twoLogsStoreIndependently();

private:
    // Rows of Log as "eventType|source|message" in the order written, or of
    // Telemetry as "day|eqType|devNo|count", read through a connection of the test's own.
    QStringList logRows(const QString &table = QStringLiteral("Log")) const;
    // Adds `count` entries numbered from 1 in one transaction, all in the same second.
    void addRowsDirectly(int count) const;

    static QStringList loggerConnections();

    // Made in init() and deleted in cleanup(), so no rows carry over from one test to the next.
    TempAppDir *m_dir = nullptr;
};

// Qt keeps connection names in one list for the whole process. Filtering by prefix leaves out the
// connections the tests open themselves, so the size of the result is the number of logs that hold
// a database connection at that moment.
QStringList TestLogDatabase::loggerConnections()
{
    QStringList names = QSqlDatabase::connectionNames();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) { return !name.startsWith(QLatin1String("LOGGER")); }),
                names.end());
    return names;
}

void TestLogDatabase::init()
{
    m_dir = new TempAppDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(m_dir->installLogDatabase());
}

void TestLogDatabase::cleanup()
{
    // The logs are locals of the test functions and have closed their connections by now, so the
    // directory goes only after its users.
    delete m_dir;
    m_dir = nullptr;
    // The intervals are shared by the whole process; putting the defaults back keeps a shortened
    // save interval out of the next test.
    Intervals::setCurrent(Intervals());
}

// An SQL error is returned as a row, so a failing comparison prints the database's own message. A
// table name other than Log selects the Telemetry statement.
QStringList TestLogDatabase::logRows(const QString &table) const
{
    QStringList rows;
    {
        // The connection and the query live in a block of their own because Qt warns about a
        // connection that is removed while objects still use it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_dir->file(QStringLiteral("AppLog.db")));
        if (!db.open())
            return {db.lastError().text()};
        QSqlQuery query(db);
        // Log is sorted by id because entries written within one second have equal times.
        // Telemetry has no sort order, so a comparison is dependable only while it holds at most
        // one row.
        const QString statement = table == QLatin1String("Log")
                                      ? QStringLiteral("SELECT eventType, source, message FROM Log ORDER BY id")
                                      : QStringLiteral("SELECT logDateTime, eqType, devNo, count FROM Telemetry");
        if (!query.exec(statement))
            rows << query.lastError().text();
        while (query.next()) {
            QStringList fields;
            for (int column = 0; column < query.record().count(); ++column)
                fields << query.value(column).toString();
            rows << fields.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

void TestLogDatabase::addRowsDirectly(int count) const
{
    {
        // QVERIFY in a helper returns from the helper only: the calling test is marked as failed
        // but runs on.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(m_dir->file(QStringLiteral("AppLog.db")));
        QVERIFY(db.open());
        // A single commit covers the inserts; without the transaction SQLite would commit after
        // each of the 1100 rows that pages() asks for.
        QVERIFY(db.transaction());
        QSqlQuery query(db);
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO Log (logDateTime, eventType, source, message) "
                                             "VALUES ('2026-03-07 04:05:06', 2, 'S', :message)")));
        // The message is the row's number, so the highest number is the newest row and a page's
        // bounds can be read from its texts.
        for (int i = 1; i <= count; ++i) {
            query.bindValue(QStringLiteral(":message"), QString::number(i));
            QVERIFY(query.exec());
        }
        QVERIFY(db.commit());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

void TestLogDatabase::emptyReadBacks_data()
{
    QTest::addColumn<bool>("textMode");
    QTest::newRow("empty table") << false;
    QTest::newRow("text mode never opens the database") << true;
}

// Both modes must give the same empty results, so the mode is checked first to prove which of them
// is running. The closing clearTelemetry() has no result to compare; it only has to return with
// nothing stored.
void TestLogDatabase::emptyReadBacks()
{
    QFETCH(bool, textMode);
    Logger log(textMode ? m_dir->file(QStringLiteral("Log.txt")) : QString());
    QCOMPARE(log.mode(), textMode ? Logger::TxtFile : Logger::SQLDB);
    QCOMPARE(log.logCount(), 0);
    QCOMPARE(log.logToJson(), QJsonArray());
    QCOMPARE(log.logPage(1), QStringList());
    QCOMPARE(log.telemetryToJson(QDate(2000, 1, 1), QDate(2100, 1, 1)), QJsonArray());
    log.clearTelemetry();
}

void TestLogDatabase::entriesAreStored_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("storedSource");
    QTest::addColumn<QString>("storedMessage");

    const QString quoted = "it's \"north\"; gate";
    // Pasted into an SQL statement, this text would end the string and start a second command. It
    // comes back unchanged only if the log passes it as data.
    const QString injection = "'); DROP TABLE Log; --";
    const QString umlaut = QString::fromUtf8("Zaun Süd");
    const QString dash = QString::fromUtf8("7 kV — ok");
    QTest::newRow("plain") << int(Logger::SystemInfo) << "Palisor" << "App starting 2.6.9" << "Palisor"
                           << "App starting 2.6.9";
    QTest::newRow("quotes and semicolons") << int(Logger::Event) << quoted << injection << quoted << injection;
    QTest::newRow("non-ASCII") << int(Logger::SystemError) << umlaut << dash << umlaut << dash;
    QTest::newRow("empty texts") << int(Logger::Event) << "" << "" << "" << "";
    // One entry stays one line of the read-backs.
    QTest::newRow("line breaks become blanks") << int(Logger::Event) << "North\ngate" << "one\r\ntwo\rthree"
                                               << "North gate" << "one two three";
}

void TestLogDatabase::entriesAreStored()
{
    QFETCH(int, type);
    QFETCH(QString, source);
    QFETCH(QString, message);
    QFETCH(QString, storedSource);
    QFETCH(QString, storedMessage);

    // Braces are needed: with round brackets this line would declare a function that takes a
    // function returning QString.
    Logger log{QString()};
    log.setEnabled(true);
    log.write(Logger::EventType(type), source, message);
    // The number in front is the event type as stored. The comparison covers the whole table, so
    // an extra row would fail as well.
    QCOMPARE(logRows(), QStringList{QString::number(type) + '|' + storedSource + '|' + storedMessage});
    QCOMPARE(log.logCount(), 1);
    const QJsonObject row = log.logToJson().first().toObject();
    QCOMPARE(row.value("source").toString(), storedSource);
    QCOMPARE(row.value("message").toString(), storedMessage);
    QVERIFY2(QDateTime::fromString(row.value("logDateTime").toString(), "yyyy-MM-dd hh:mm:ss").isValid(),
             qPrintable(row.value("logDateTime").toString()));
    // A line of readLog() is time, source and message joined by single blanks; the event type is
    // left out.
    QCOMPARE(log.readLog(), QStringList{row.value("logDateTime").toString() + ' ' + storedSource + ' ' + storedMessage});
}

void TestLogDatabase::readBacksAreNewestFirst()
{
    Logger log{QString()};
    log.setEnabled(true);
    for (const char *message : {"first", "second", "third"})
        log.write(Logger::Event, "S", message);
    // An entry written while the log is off is dropped, not kept for later: the count below stays
    // at 3.
    log.setEnabled(false);
    log.write(Logger::Event, "S", "switched off");

    QStringList messages;
    for (const QJsonValue &row : log.logToJson())
        messages << row.toObject().value("message").toString();
    QCOMPARE(messages, (QStringList{"third", "second", "first"}));
    QCOMPARE(log.logCount(), 3);
    QCOMPARE(log.readLog().size(), 3);
    QVERIFY(log.readLog().first().endsWith(" S third"));
}

// A page has 500 rows counted from the newest. Of 1100 rows, page 2 skips 500 and so runs from 600
// down to 101, and page 3 has the 100 that are left. Numbers below 1 are taken as page 1.
void TestLogDatabase::pages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    QTest::newRow("page 1: the 500 newest") << 1 << 500 << "1100" << "601";
    QTest::newRow("page 2: the next 500") << 2 << 500 << "600" << "101";
    QTest::newRow("page 3: the rest") << 3 << 100 << "100" << "1";
    QTest::newRow("past the end") << 4 << 0 << "" << "";
    QTest::newRow("page 0 is page 1") << 0 << 500 << "1100" << "601";
    QTest::newRow("negative page is page 1") << -7 << 500 << "1100" << "601";
}

void TestLogDatabase::pages()
{
    QFETCH(int, page);
    QFETCH(int, size);
    QFETCH(QString, first);
    QFETCH(QString, last);

    // All rows share one second: rows of the same time still come newest first.
    addRowsDirectly(1100);
    Logger log{QString()};
    const QStringList lines = log.logPage(page);
    QCOMPARE(lines.size(), size);
    // first() and last() must not be called on an empty list.
    if (size == 0)
        return;
    QCOMPARE(lines.first(), "2026-03-07 04:05:06 S " + first);
    QCOMPARE(lines.last(), "2026-03-07 04:05:06 S " + last);
    // readLog() is not paged and returns the full 1100 lines.
    QCOMPARE(log.readLog().size(), 1100);
    QCOMPARE(log.logCount(), 1100);
}

void TestLogDatabase::clear_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("enabled log keeps the clearing") << true << QStringList{"2|QX5PlusTM|Log was cleared"};
    QTest::newRow("disabled log is left empty") << false << QStringList();
}

// An enabled log writes a note after emptying the table, so it ends with one row, not none. The 20
// rows inserted before must be gone in both cases.
void TestLogDatabase::clear()
{
    QFETCH(bool, enabled);

    addRowsDirectly(20);
    Logger log{QString()};
    log.setEnabled(enabled);
    log.clear();
    QTEST(logRows(), "rows");
    QCOMPARE(log.logCount(), enabled ? 1 : 0);
}

void TestLogDatabase::telemetryEntriesBecomeDailySummaries()
{
    Intervals quick;
    // Ten milliseconds instead of the default interval, so the summary is saved while the test
    // waits.
    quick.telemetrySaveMs = 10;
    Intervals::setCurrent(quick);
    const QString today = Clock::today().toString(Qt::ISODate);

    Logger log{QString()};
    log.setEnabled(true);
    log.write(Logger::TelemetryData, "1A/3", "{\"battery\": 12.5, \"output1\": 7000, \"output2\": 6500}");
    log.write(Logger::TelemetryData, "1A/3", "{\"battery\": 13.5, \"output1\": 7001, \"output2\": 6400}");
    log.write(Logger::Event, "S", "an entry");
    // The source "1A/3" is split at the slash and its first part read as hexadecimal: 1A is 16 +
    // 10 = 26, the device is 3, and two entries were counted. The wait runs the event loop, which
    // lets the log save.
    QTRY_COMPARE_WITH_TIMEOUT(logRows("Telemetry"), QStringList{today + "|26|3|2"}, WaitLimit::databaseReadMs);
    QCOMPARE(logRows(), QStringList{"2|S|an entry"});

    const QJsonArray read = log.telemetryToJson(Clock::today(), Clock::today());
    QCOMPARE(read.size(), 1);
    // The averages are taken over both entries: (12.5 + 13.5) / 2 = 13 and (6500 + 6400) / 2 =
    // 6450.
    QCOMPARE(read.first().toObject().value("battery_avg").toString(), QStringLiteral("13"));
    QCOMPARE(read.first().toObject().value("output2_avg").toString(), QStringLiteral("6450"));

    // Clearing telemetry removes the saved summary but leaves the ordinary entry in Log.
    log.clearTelemetry();
    QCOMPARE(logRows("Telemetry"), QStringList());
    QCOMPARE(log.telemetryToJson(Clock::today(), Clock::today()), QJsonArray());
    QCOMPARE(logRows(), QStringList{"2|S|an entry"});
}

void TestLogDatabase::missingDatabaseIsReportedNotCreated()
{
    // SQLite creates a missing file when it opens one by default, so the check at the end proves
    // that the log does not let it.
    QVERIFY(QFile::remove(m_dir->file(QStringLiteral("AppLog.db"))));
    // Has to be announced before the log is built, and the test fails if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the log database is missing"));
    Logger log{QString()};
    log.setEnabled(true);
    log.write(Logger::Event, "S", "nowhere");
    log.write(Logger::TelemetryData, "1/1", "{}");
    log.clear();
    log.clearTelemetry();
    QCOMPARE(log.logCount(), 0);
    QVERIFY(!QFile::exists(m_dir->file(QStringLiteral("AppLog.db"))));
}

void TestLogDatabase::defaultConnectionIsUntouched()
{
    QVERIFY(m_dir->installDatabase());
    {
        // Without a connection name this becomes the default connection, the one that
        // QSqlDatabase::database() returns.
        QSqlDatabase station = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        station.setDatabaseName(m_dir->file(QStringLiteral("velkor.db")));
        QVERIFY(station.open());
        {
            Logger log{QString()};
            log.setEnabled(true);
            log.write(Logger::Event, "S", "M");
            QCOMPARE(QSqlDatabase::database().databaseName(), m_dir->file(QStringLiteral("velkor.db")));
        }
        // The log has been destroyed by now; its end must remove its own connection and leave this
        // one open.
        QVERIFY(QSqlDatabase::database().isOpen());
        QCOMPARE(loggerConnections(), QStringList());
        station.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    QCOMPARE(logRows(), QStringList{"2|S|M"});
}

// Write-ahead log and a full sync at every commit.
void TestLogDatabase::committedEntriesSurviveAPowerCut()
{
    Logger log{QString()};
    QCOMPARE(loggerConnections().size(), 1);
    // The log's own connection is queried because synchronous is a setting of the connection: one
    // opened by the test would report its own value. The journal mode, in contrast, is kept in the
    // database file.
    QSqlQuery query(QSqlDatabase::database(loggerConnections().first()));
    QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
    QVERIFY(query.exec(QStringLiteral("PRAGMA synchronous")) && query.next());
    QCOMPARE(query.value(0).toInt(), 2);   // FULL
}

// Each log has a connection of its own: a second log does not take the first one's,
// and the first one's end does not close the second's.
void TestLogDatabase::twoLogsStoreIndependently()
{
    // Held by pointer so that it can be ended while the second log is still in use.
    auto first = std::make_unique<Logger>(QString());
    first->setEnabled(true);
    {
        Logger second{QString()};
        second.setEnabled(true);
        QCOMPARE(loggerConnections().size(), 2);
        first->write(Logger::Event, "first", "1");
        second.write(Logger::Event, "second", "1");
        first.reset();
        second.write(Logger::Event, "second", "2");
        // One entry from the first log and two from the second: both write to the same table, so
        // each counts the other's rows.
        QCOMPARE(second.logCount(), 3);
    }
    QCOMPARE(loggerConnections(), QStringList());
    QCOMPARE(logRows(), (QStringList{"2|first|1", "2|second|1", "2|second|2"}));
}

QTEST_GUILESS_MAIN(TestLogDatabase)
#include "tst_logdatabase.moc"
