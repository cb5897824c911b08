#include "ChildProgram.h"
#include "DatabaseCheck.h"
#include "MessageCapture.h"
#include "OpenedDatabaseDir.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/alarmlog/AlarmLogStore.h"
#include "base/database/AppDatabase.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/RowJournals.h"
#include "base/diagnostics/Clock.h"
#include "base/logtables/JournalProgress.h"
#include "base/logtables/PendingRows.h"
#include "base/logtables/RowShape.h"
#include "base/logtables/VoltageLog.h"
#include "base/useractionlog/UserActionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// The rows of the three logs against a real database that refuses them and then
// takes them, across runs of the station: every row is stored exactly once, in
// order, whatever the journal beside the database holds and whatever fails; lines
// that hold no row go to the damaged file with a message.
namespace {

enum Table { Alarm, UserAction, Voltage };
const char *const tableNames[] = {"logAlarm", "logUserAction", "logVoltage"};

RowShape shapeOf(Table table)
{
    switch (table) {
    case Alarm:
        return AlarmLogStore::shape();
    case UserAction:
        return UserActionLog::shape();
    case Voltage:
        break;
    }
    return VoltageLog::shape();
}

bool exec(const QString &statement)
{
    QSqlQuery query;
    if (query.exec(statement))
        return true;
    qWarning().noquote() << query.lastError().text() << statement;
    return false;
}

// One log of the station as its owner drives it; `tag` marks a row it takes.
struct Log
{
    explicit Log(Table table)
        : table(table)
    {
        switch (table) {
        case Alarm:
            alarms = std::make_unique<AlarmLogStore>();
            break;
        case UserAction:
            actions = std::make_unique<UserActionLog>();
            actions->setUserName(QStringLiteral("Installer"));
            break;
        case Voltage:
            voltages = std::make_unique<VoltageLog>();
            break;
        }
    }

    void add(const QString &tag)
    {
        if (alarms)
            alarms->append(QStringLiteral("North"), tag, QStringLiteral("Fence1 Alarm"), QStringLiteral("Critical"));
        else if (actions)
            actions->addRecord(QStringLiteral("Test"), tag, false);
        else
            voltages->writeVoltageLog(tag, nullptr);
    }
    bool flush() { return alarms ? alarms->flush() : actions ? actions->flush() : voltages->flush(); }
    PendingRows *journal()
    {
        return alarms ? alarms->pendingRows() : actions ? actions->pendingRows() : voltages->pendingRows();
    }
    // Every row the owner took is stored, and nothing of an earlier run is left to store.
    bool settled()
    {
        const int pending = alarms ? alarms->pendingCount() : actions ? actions->pendingCount()
                                                                       : voltages->pendingCount();
        return pending == 0 && !journal()->isReplaying() && journal()->waiting() == 0;
    }

    Table table;
    std::unique_ptr<AlarmLogStore> alarms;
    std::unique_ptr<UserActionLog> actions;
    std::unique_ptr<VoltageLog> voltages;
};

// The table's rows in key order, each as the journal line it would be.
QStringList storedLines(Table table)
{
    const RowShape shape = shapeOf(table);
    QSqlQuery query;
    query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY \"key\"").arg(QLatin1String(tableNames[table])));
    QStringList lines;
    while (query.next()) {
        QVariantList row;
        // Every column but the key, in the table's order, which is the shape's.
        for (int column = 1; column < query.record().count(); ++column)
            row << query.value(column);
        lines << QString::fromUtf8(RowShape::line(shapeOf(table).conform(row))).trimmed();
    }
    return lines;
}

// The tag each stored row carries: the alarm's source, the audit's info, the
// voltage marker's site.
QStringList storedTags(Table table)
{
    const char *const tagColumns[] = {"source", "info", "orn"};
    QSqlQuery query;
    query.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY \"key\"")
                   .arg(QLatin1String(tagColumns[table]), QLatin1String(tableNames[table])));
    QStringList tags;
    while (query.next())
        tags << query.value(0).toString();
    return tags;
}

QByteArray line(const QVariantList &row)
{
    return RowShape::line(row);
}

QByteArray alarmLine(int number)
{
    return line({QStringLiteral("02.03.2024 10:00:%1 ").arg(number, 2, 10, QLatin1Char('0')), QStringLiteral("South"),
                 QStringLiteral("Energ%1").arg(number), QStringLiteral("Fence2 Alarm"), QStringLiteral("Warning")});
}

QByteArray voltageLine(int sector, double voltage)
{
    return line({QStringLiteral("2024-03-02 10:00:00"), voltage, sector, 3, QStringLiteral("127.0.0.5")});
}

QByteArray withoutNewline(const QByteArray &bytes)
{
    return bytes.endsWith('\n') ? bytes.left(bytes.size() - 1) : bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum Place { RegularJournal, Fifo, LinkToDevice };

// Alarm row `index` as a journal line, its source "row <index>".
QByteArray taggedAlarmLine(int index)
{
    return R"(["02.03.2024 10:00:00 ","North","row )" + QByteArray::number(index) + R"(","Fence1 Alarm","Critical"])"
           "\n";
}

QByteArray taggedAlarmLines(int count)
{
    QByteArray lines;
    lines.reserve(count * 72);
    for (int index = 0; index < count; ++index)
        lines += taggedAlarmLine(index);
    return lines;
}

QStringList rowTags(int count)
{
    QStringList tags;
    for (int index = 0; index < count; ++index)
        tags << QStringLiteral("row %1").arg(index);
    return tags;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What lstat says a path is, and holds when it is a regular file or a link's target.
QByteArray fileKind(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return "nothing";
    if (S_ISLNK(status.st_mode))
        return "link to " + QFile::encodeName(QFile::symLinkTarget(path));
    if (S_ISFIFO(status.st_mode))
        return "FIFO";
    return "file " + readAll(path);
}

// The journal and the files around it a replay is offered.
enum Folder { JournalLink, DamagedLink, DamagedFifo, DamagedReadOnly, LongLineDamagedLink };

// A station run on its own, for a replay killed from outside: stores the journal of
// the alarm log in `folder` and says each count of rows left on its output.
int replayChild(const QString &folder)
{
    if (!AppDatabase::open(QDir(folder).filePath(QStringLiteral("velkor.db"))).isEmpty())
        return 2;
    {
        AlarmLogStore alarms;
        PendingRows *rows = alarms.pendingRows();
        QObject::connect(rows, &PendingRows::changed, rows, [rows] {
            std::printf("waiting %d\n", rows->waiting());
            std::fflush(stdout);
        });
        QObject::connect(rows, &PendingRows::replayFinished, QCoreApplication::instance(), &QCoreApplication::quit);
        if (rows->isReplaying())
            QCoreApplication::exec();
    }
    std::printf("done\n");
    std::fflush(stdout);
    AppDatabase::close();
    return 0;
}

} // namespace

using DatabaseCheck::quickCheck;

class TestLogJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void earlierRunsRowsStoredOnce_data();
    void earlierRunsRowsStoredOnce();
    void countIsWhatTheReplayTakes_data();
    void countIsWhatTheReplayTakes();
    void journalThatIsNoFileIsRefused_data();
    void journalThatIsNoFileIsRefused();
    void failuresNeitherLoseNorRepeatRows_data();
    void failuresNeitherLoseNorRepeatRows();
    void linkedAndOddFilesAreLeftAsTheyAre_data();
    void linkedAndOddFilesAreLeftAsTheyAre();
    void progressMarkFitsOnlyItsJournal_data();
    void progressMarkFitsOnlyItsJournal();
    void killedReplayStoresEveryRowOnce();
    void exitStopsReplayWithinABatch();
    void textsAreStoredAsShown_data();
    void textsAreStoredAsShown();
    void databaseChangedUnderARunningStore_data();
    void databaseChangedUnderARunningStore();
    void walOfAnotherDatabaseIsNeverRead();

private:
    void refuseWrites(bool refuse);
    QString journalOf(Table table) const;

    std::unique_ptr<OpenedDatabaseDir> m_dir;
};

void TestLogJournal::initTestCase()
{
    Clock::setSource([] { return QDateTime(QDate(2024, 3, 3), QTime(9, 5, 7)); });
    Intervals::setCurrent(OpenedDatabaseDir::quickLogRetries());
}

void TestLogJournal::cleanupTestCase()
{
    Clock::setSource({});
    Intervals::setCurrent(Intervals());
}

void TestLogJournal::init()
{
    m_dir = std::make_unique<OpenedDatabaseDir>();
    QCOMPARE(m_dir->open(), QString());
}

void TestLogJournal::cleanup()
{
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
}

// A database that refuses every log row, whoever writes it, and takes them again.
void TestLogJournal::refuseWrites(bool refuse)
{
    for (const char *table : tableNames) {
        const QString name = QLatin1String(table);
        QVERIFY(exec(refuse ? QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 "
                                             "BEGIN SELECT RAISE(ABORT, 'the disk refuses'); END")
                                  .arg(name)
                            : QStringLiteral("DROP TRIGGER refuse_%1").arg(name)));
    }
}

QString TestLogJournal::journalOf(Table table) const
{
    return m_dir->file(QStringLiteral("velkor.db.%1.pending").arg(QLatin1String(tableNames[table])));
}

void TestLogJournal::earlierRunsRowsStoredOnce_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QList<QByteArray>>("stored");
    QTest::addColumn<QList<QByteArray>>("damaged");

    const QByteArray one = alarmLine(1), two = alarmLine(2), three = alarmLine(3);
    const QByteArray cut = one.left(one.size() / 2);
    QTest::newRow("whole rows") << int(Alarm) << one + two + three << QList<QByteArray>{one, two, three}
                                << QList<QByteArray>();
    QTest::newRow("cut last line") << int(Alarm) << one + two + cut << QList<QByteArray>{one, two}
                                   << QList<QByteArray>{cut};
    QTest::newRow("whole last row without its newline")
        << int(Alarm) << one + two + withoutNewline(three) << QList<QByteArray>{one, two, three} << QList<QByteArray>();
    QTest::newRow("wrong column count") << int(Alarm) << QByteArray("[]\n") + one + "[\"only\",\"two\"]\n" + two
                                        << QList<QByteArray>{one, two}
                                        << QList<QByteArray>{"[]", "[\"only\",\"two\"]"};
    const QByteArray object = R"([{"a":[1]},"2","3","4","5"])";
    const QByteArray number = R"(["02.03.2024 10:00:09 ",2,"Energ9","Fence1 Alarm","OK"])";
    const QByteArray nul = R"(["02.03.2024 10:00:09 ","No\u0000rth","Energ9","Fence1 Alarm","OK"])";
    QTest::newRow("wrong types") << int(Alarm) << object + '\n' + one + number + '\n' + nul + '\n' + two
                                 << QList<QByteArray>{one, two} << QList<QByteArray>{object, number, nul};
    const QByteArray outOfRange = R"(["2024-03-02 10:00:00",7000,2147483648,3,"127.0.0.5"])";
    const QByteArray fraction = R"(["2024-03-02 10:00:00",7000,0.5,3,"127.0.0.5"])";
    const QByteArray textVoltage = R"(["2024-03-02 10:00:00","7000",0,3,"127.0.0.5"])";
    const QByteArray battery = voltageLine(-1, 13.5), output = voltageLine(0, 7000);
    QTest::newRow("integers out of range, reals as text")
        << int(Voltage) << battery + outOfRange + '\n' + fraction + '\n' + textVoltage + '\n' + output
        << QList<QByteArray>{battery, output} << QList<QByteArray>{outOfRange, fraction, textVoltage};
    const QByteArray longLine = '[' + QByteArray(100 * 1024, 'x') + ']';
    QTest::newRow("a line over the bound") << int(Alarm) << one + longLine + '\n' + two
                                           << QList<QByteArray>{one, two} << QList<QByteArray>{longLine};
    QTest::newRow("blank lines of rows stored before") << int(Alarm) << QByteArray(one.size() - 1, ' ') + "\n\n" + two
                                                       << QList<QByteArray>{two} << QList<QByteArray>();
    QTest::newRow("a long line moved before") << int(Alarm) << one + QByteArray(longLine.size(), ' ') + '\n' + two
                                              << QList<QByteArray>{one, two} << QList<QByteArray>();
    QTest::newRow("a long line moved before, its start blanked")
        << int(Alarm) << one + QByteArray(64 * 1024 + 1, ' ') + longLine + '\n' + two << QList<QByteArray>{one, two}
        << QList<QByteArray>();
}

void TestLogJournal::earlierRunsRowsStoredOnce()
{
    QFETCH(int, table);
    QFETCH(QByteArray, journal);
    QFETCH(QList<QByteArray>, stored);
    QFETCH(QList<QByteArray>, damaged);
    const Table logTable = Table(table);
    const QString journalFile = journalOf(logTable);
    {
        QFile file(journalFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(journal) == journal.size());
    }
    MessageCapture messages;

    // A start while the database still refuses: nothing is stored, the row of this
    // run is kept behind the earlier ones, on a line of its own.
    refuseWrites(true);
    {
        Log log(logTable);
        log.add(QStringLiteral("this run"));
        QVERIFY(!log.flush());
        QVERIFY(log.journal()->isRefused() || log.journal()->isReplaying());
    }
    QVERIFY(QFile::exists(journalFile));
    QCOMPARE(storedLines(logTable), QStringList());

    // The next start, with a database that takes them.
    refuseWrites(false);
    {
        Log log(logTable);
        QTRY_VERIFY_WITH_TIMEOUT(log.settled(), WaitLimit::databaseReadMs);
    }
    QStringList expected;
    for (const QByteArray &row : qAsConst(stored))
        expected << QString::fromUtf8(row).trimmed();
    const QStringList lines = storedLines(logTable);
    QCOMPARE(lines.size(), expected.size() + 1);
    QCOMPARE(lines.mid(0, expected.size()), expected);
    QCOMPARE(storedTags(logTable).last(), QStringLiteral("this run"));
    QVERIFY2(!QFile::exists(journalFile), qPrintable(journalFile));

    // Moved aside whole, one line each, and said.
    const QString damagedFile = journalFile + QStringLiteral(".damaged");
    QByteArray expectedDamaged;
    for (const QByteArray &bytes : qAsConst(damaged))
        expectedDamaged += bytes + '\n';
    QCOMPARE(readAll(damagedFile), expectedDamaged);
    QCOMPARE(messages.messages().filter(QStringLiteral("is damaged")).size(), damaged.size());
    for (const QString &message : messages.messages().filter(QStringLiteral("is damaged")))
        QVERIFY2(message.contains(damagedFile), qPrintable(message));
}

void TestLogJournal::countIsWhatTheReplayTakes_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<int>("rows");

    const QByteArray one = alarmLine(1), two = alarmLine(2);
    const QByteArray longLine = '[' + QByteArray(100 * 1024, 'x') + ']';
    QTest::newRow("whole rows") << one + two << 2;
    QTest::newRow("lines of tabs and carriage returns") << one + "\t\t\n\r\n \t\n" + two << 5;
    QTest::newRow("a row after a leading blank") << ' ' + one + two << 2;
    QTest::newRow("a row after blanks, no newline") << one + "   " + withoutNewline(two) << 2;
    QTest::newRow("blank and empty lines") << QByteArray("   \n\n \n") << 0;
    QTest::newRow("a line over the bound") << one + longLine + '\n' + two << 3;
    QTest::newRow("the rest of a long line moved before")
        << one + QByteArray(64 * 1024 + 1, ' ') + longLine + '\n' + two << 2;
    QTest::newRow("a long line of spaces moved before") << one + QByteArray(100 * 1024, ' ') + '\n' + two << 2;
    QTest::newRow("a line at the bound with a row at its end")
        << one + QByteArray(64 * 1024 - 2, ' ') + "[]\n" + two << 3;
    QTest::newRow("a cut last line") << one + two.left(10) << 2;
}

// What a start without its database names as kept, what the replay counts before
// its first batch, and what it then stores or moves aside are one number.
void TestLogJournal::countIsWhatTheReplayTakes()
{
    QFETCH(QByteArray, journal);
    QFETCH(int, rows);
    const QString journalFile = journalOf(Alarm);
    QVERIFY(writeFile(journalFile, journal));
    QCOMPARE(RowJournals::keptRowCount(journalFile), qint64(rows));

    MessageCapture messages;
    int mostWaiting = 0;
    {
        Log log(Alarm);
        PendingRows *pending = log.journal();
        QObject::connect(pending, &PendingRows::changed, pending,
                         [pending, &mostWaiting] { mostWaiting = qMax(mostWaiting, pending->waiting()); });
        QTRY_VERIFY_WITH_TIMEOUT(log.settled(), WaitLimit::databaseReadMs);
        QCOMPARE(mostWaiting, rows);
        QCOMPARE(storedLines(Alarm).size() + pending->damagedLines(), rows);
    }
    QVERIFY(!QFile::exists(journalFile));
}

void TestLogJournal::journalThatIsNoFileIsRefused_data()
{
    QTest::addColumn<int>("place");
    QTest::newRow("a FIFO") << int(Fifo);
    QTest::newRow("a link to a device") << int(LinkToDevice);
}

void TestLogJournal::journalThatIsNoFileIsRefused()
{
    QFETCH(int, place);
    const QString journalFile = journalOf(Alarm);
    if (place == Fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(journalFile).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), journalFile));
    MessageCapture messages;

    // Never opened, so the start does not hang on it nor read a device for ever;
    // the station's rows wait in memory while the database refuses them.
    refuseWrites(true);
    Log log(Alarm);
    QVERIFY(!log.journal()->isReplaying());
    log.add(QStringLiteral("this run"));
    QVERIFY(!log.flush());
    const QString kind = place == Fifo ? QStringLiteral("is a FIFO") : QStringLiteral("is a symbolic link");
    QCOMPARE(messages.messages().filter(journalFile + QLatin1Char(' ') + kind).size(), 1);
    QCOMPARE(messages.messages().filter(QStringLiteral("kept in memory")).size(), 1);

    refuseWrites(false);
    QTRY_VERIFY_WITH_TIMEOUT(log.settled(), WaitLimit::databaseReadMs);
    QCOMPARE(storedTags(Alarm), QStringList{QStringLiteral("this run")});
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(journalFile).constData(), &status), 0);
    QVERIFY(place == Fifo ? S_ISFIFO(status.st_mode) : S_ISLNK(status.st_mode));
}

void TestLogJournal::failuresNeitherLoseNorRepeatRows_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("failure");
    const char *const names[] = {"alarm log", "user-action log", "voltage log"};
    for (const Table table : {Alarm, UserAction, Voltage}) {
        for (const char *failure : {"refused batch", "rollback of an enclosing transaction", "folder refuses new files"})
            QTest::addRow("%s, %s", names[table], failure) << int(table) << QString::fromLatin1(failure);
    }
}

void TestLogJournal::failuresNeitherLoseNorRepeatRows()
{
    QFETCH(int, table);
    QFETCH(QString, failure);
    const Table logTable = Table(table);
    const bool folderRefuses = failure == QLatin1String("folder refuses new files");
    if (folderRefuses && ::geteuid() == 0)
        QSKIP("Running as root, which writes into a read-only folder.");
    MessageCapture messages;
    QStringList tags;
    {
        auto log = std::make_unique<Log>(logTable);
        const auto add = [&](const QString &tag) {
            log->add(tag);
            tags << tag;
        };
        if (failure == QLatin1String("refused batch")) {
            // The first rows go in, the last one is refused: the batch is rolled back whole.
            const char *const tagColumns[] = {"source", "info", "orn"};
            QVERIFY(exec(QStringLiteral("CREATE TRIGGER failBatch BEFORE INSERT ON %1 WHEN NEW.%2 = 'row 2' "
                                        "BEGIN SELECT RAISE(ABORT, 'the disk refuses'); END")
                             .arg(QLatin1String(tableNames[logTable]), QLatin1String(tagColumns[logTable]))));
            for (int i = 0; i < 3; ++i)
                add(QStringLiteral("row %1").arg(i));
            QVERIFY(!log->flush());
            add(QStringLiteral("row 3"));
            QVERIFY(!log->flush());
            QVERIFY(exec(QStringLiteral("DROP TRIGGER failBatch")));
        } else if (failure == QLatin1String("rollback of an enclosing transaction")) {
            // A transaction is open on the station's connection while the rows are
            // stored: they do not join it, for it is rolled back.
            QSqlDatabase db = QSqlDatabase::database();
            QVERIFY(db.transaction());
            for (int i = 0; i < 3; ++i)
                add(QStringLiteral("row %1").arg(i));
            QVERIFY(log->flush());
            QVERIFY(db.rollback());
        } else {
            // The rows wait in a journal; the folder then takes no new file and
            // lets none go, while the journal itself takes more.
            refuseWrites(true);
            for (int i = 0; i < 5; ++i)
                add(QStringLiteral("row %1").arg(i));
            QVERIFY(!log->flush());
            QVERIFY(QFile::exists(journalOf(logTable)));
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
            add(QStringLiteral("row 5"));
            QVERIFY(!log->flush());
            refuseWrites(false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(log->settled(), WaitLimit::databaseReadMs);
        QCOMPARE(storedTags(logTable), tags);
        // The next start finds nothing to store again.
        log.reset();
        log = std::make_unique<Log>(logTable);
        QTRY_VERIFY_WITH_TIMEOUT(log->settled(), WaitLimit::databaseReadMs);
    }
    QCOMPARE(storedTags(logTable), tags);
    QCOMPARE(messages.messages().filter(QStringLiteral("lost")), QStringList());
}

void TestLogJournal::linkedAndOddFilesAreLeftAsTheyAre_data()
{
    QTest::addColumn<int>("folder");
    QTest::newRow("journal a link to a file") << int(JournalLink);
    QTest::newRow("damaged file a link to a file") << int(DamagedLink);
    QTest::newRow("damaged file a FIFO") << int(DamagedFifo);
    QTest::newRow("damaged file read-only") << int(DamagedReadOnly);
    QTest::newRow("long line, damaged file a link") << int(LongLineDamagedLink);
}

// Nothing a journal or its damaged file names through a link is read or written,
// nor anything that is no regular file; every row is stored once all the same, and
// the station says what is true: damaged lines stay, no row waits.
void TestLogJournal::linkedAndOddFilesAreLeftAsTheyAre()
{
    QFETCH(int, folder);
    if (folder == DamagedReadOnly && ::geteuid() == 0)
        QSKIP("Running as root, which writes into a read-only file.");
    const QString journalFile = journalOf(Alarm);
    const QString damagedFile = journalFile + QStringLiteral(".damaged");
    const QString target = m_dir->file(QStringLiteral("elsewhere"));
    // What a link's target holds reads as rows, so that a station following it would store them.
    QVERIFY(writeFile(target, "precious\n" + alarmLine(7)));
    const QByteArray damaged = folder == LongLineDamagedLink ? '[' + QByteArray(100 * 1024, 'x') + "]\n"
                                                             : QByteArray("[\"only\",\"two\"]\n");
    const QByteArray journal = taggedAlarmLine(0) + damaged + taggedAlarmLine(1);
    QStringList tags{QStringLiteral("row 0"), QStringLiteral("row 1")};
    switch (Folder(folder)) {
    case JournalLink:
        QVERIFY(QFile::link(target, journalFile));
        tags = QStringList();
        break;
    case DamagedLink:
    case LongLineDamagedLink:
        QVERIFY(QFile::link(target, damagedFile));
        break;
    case DamagedFifo:
        QCOMPARE(::mkfifo(QFile::encodeName(damagedFile).constData(), 0600), 0);
        break;
    case DamagedReadOnly:
        QVERIFY(writeFile(damagedFile, "earlier\n"));
        QVERIFY(QFile::setPermissions(damagedFile, QFile::ReadOwner));
        break;
    }
    if (folder != JournalLink)
        QVERIFY(writeFile(journalFile, journal));
    const QByteArray targetBefore = fileKind(target);
    const QByteArray damagedBefore = fileKind(damagedFile);
    MessageCapture messages;

    // Two starts: the second stores nothing again.
    for (int start = 0; start < 2; ++start) {
        Log log(Alarm);
        log.add(QStringLiteral("this run %1").arg(start));
        tags << QStringLiteral("this run %1").arg(start);
        QTRY_VERIFY_WITH_TIMEOUT(log.settled(), WaitLimit::databaseReadMs);
        QCOMPARE(storedTags(Alarm), tags);
        QCOMPARE(log.journal()->waiting(), 0);
        QVERIFY(!log.journal()->isRefused());
        QCOMPARE(log.journal()->damagedLines(), 0);
        QCOMPARE(log.journal()->keptDamagedLines(), folder == JournalLink ? 0 : 1);
        QCOMPARE(log.journal()->refusal().isEmpty(), folder != JournalLink);
    }
    QCOMPARE(fileKind(target), targetBefore);
    QCOMPARE(fileKind(damagedFile), damagedBefore);
    const QStringList said = messages.messages();
    QCOMPARE(said.filter(QStringLiteral("could not be stored")), QStringList());
    if (folder == JournalLink) {
        QCOMPARE(fileKind(journalFile), "link to " + QFile::encodeName(target));
        QVERIFY2(!said.filter(journalFile + QStringLiteral(" is a symbolic link")).isEmpty(),
                 qPrintable(said.join(QLatin1Char('\n'))));
    } else {
        QVERIFY(readAll(journalFile).contains(damaged));
        QCOMPARE(said.filter(QStringLiteral("it stays there, as %1 does not take it").arg(damagedFile)).size(), 2);
        QCOMPARE(said.filter(QStringLiteral("1 damaged line(s) stay in %1").arg(journalFile)).size(), 2);
    }
}

// A station killed while it stores an earlier run's rows, again and again, at
// whatever point the kill finds it: the next start goes on where the last commit
// left off, so that in the end every row is stored exactly once, and no line is
// called damaged.
void TestLogJournal::progressMarkFitsOnlyItsJournal_data()
{
    QTest::addColumn<QByteArray>("markedJournal");
    QTest::addColumn<int>("linesDone");
    QTest::addColumn<int>("firstStored");
    const QByteArray journal = taggedAlarmLines(6);
    QTest::newRow("this journal") << journal << 3 << 3;
    // As long as the journal that went, so that only its bytes tell them apart.
    QByteArray gone = journal;
    gone.replace("row ", "was ");
    QTest::newRow("a journal since gone") << gone << 3 << 0;
    QTest::newRow("a longer journal since gone") << taggedAlarmLines(12) << 9 << 0;
}

// A mark left by a journal that went (its removal not taken by the database) names
// the same file as the journal made anew since: the new one is stored from its
// start, not from where the old one was done.
void TestLogJournal::progressMarkFitsOnlyItsJournal()
{
    QFETCH(QByteArray, markedJournal);
    QFETCH(int, linesDone);
    QFETCH(int, firstStored);
    constexpr int rows = 6;
    const QString journalFile = journalOf(Alarm);
    QVERIFY(writeFile(journalFile, taggedAlarmLines(rows)));
    qint64 done = 0;
    for (int line = 0; line < linesDone; ++line)
        done = markedJournal.indexOf('\n', int(done)) + 1;
    QVERIFY(exec(QString::fromLatin1(JournalProgress::TableStatement)));
    QSqlQuery mark;
    QVERIFY(mark.prepare(QStringLiteral("INSERT OR REPLACE INTO journalProgress (journal, done, tail) VALUES (?, ?, ?)")));
    mark.addBindValue(QFileInfo(journalFile).fileName());
    mark.addBindValue(done);
    mark.addBindValue(markedJournal.left(int(done)).right(1024));
    QVERIFY2(mark.exec(), qPrintable(mark.lastError().text()));
    {
        Log log(Alarm);
        QTRY_VERIFY_WITH_TIMEOUT(log.settled(), 30000);
    }
    QCOMPARE(storedTags(Alarm), rowTags(rows).mid(firstStored));
    QVERIFY(!QFile::exists(journalFile));
}

void TestLogJournal::killedReplayStoresEveryRowOnce()
{
    constexpr int rows = 20000;
    const QString journalFile = journalOf(Alarm);
    QVERIFY(writeFile(journalFile, taggedAlarmLines(rows)));
    QRandomGenerator random(20261216);
    QByteArray childOutput;
    int waiting = rows;
    for (int round = 0; round < 8 && QFile::exists(journalFile); ++round) {
        // Up to a few batches on: the kill lands as the next one is read or stored.
        const int killAt = waiting - int(random.bounded(quint32(qMin(waiting, 8000) + 1)));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--replay-child"), m_dir->path()});
        QVERIFY(child.waitForStarted());
        bool killed = false;
        while (!killed && (child.canReadLine() || child.waitForReadyRead(-1))) {
            const QByteArray line = child.readLine().trimmed();
            childOutput += line + '\n';
            if (line.startsWith("waiting ")) {
                waiting = line.mid(8).toInt();
                killed = waiting <= killAt;
            }
        }
        if (killed)
            child.kill();
        QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(-1));
        childOutput += child.readAllStandardError();
        QVERIFY2(killed || child.exitCode() == 0, childOutput.constData());
    }
    MessageCapture messages;
    {
        Log log(Alarm);
        QTRY_VERIFY_WITH_TIMEOUT(log.settled(), 120000);
    }
    QCOMPARE(storedTags(Alarm), rowTags(rows));
    QVERIFY(!QFile::exists(journalFile));
    QVERIFY(!QFile::exists(journalFile + QStringLiteral(".damaged")));
    QVERIFY2(!childOutput.contains("damaged"), childOutput.constData());
    QCOMPARE(messages.messages().filter(QStringLiteral("damaged")), QStringList());
}

// The end of the program stops a replay of a large journal within the batch under
// way; what the replay said up to then is told, and what is left is said and
// waits for the next start.
void TestLogJournal::exitStopsReplayWithinABatch()
{
    constexpr int rows = 100000;
    constexpr int batchRows = 5000;
    const QString damagedFile = journalOf(Alarm) + QStringLiteral(".damaged");
    const QByteArray damaged = "[\"only\",\"two\"]\n";
    QVERIFY(writeFile(journalOf(Alarm), damaged + taggedAlarmLines(rows)));
    MessageCapture messages;
    {
        Log log(Alarm);
        // The replay's first move seen on disk, none of its signals taken here:
        // they are still on their way at the exit.
        while (QFileInfo(damagedFile).size() == 0)
            QThread::yieldCurrentThread();
    }
    const QStringList stored = storedTags(Alarm);
    QVERIFY2(stored.size() < rows, "the exit waited for the whole replay");
    QCOMPARE(stored.size() % batchRows, 0);
    QCOMPARE(stored, rowTags(stored.size()));
    QCOMPARE(readAll(damagedFile), damaged);
    QCOMPARE(messages.messages().filter(QStringLiteral("is damaged")).size(), 1);
    const QString left = QStringLiteral("%1 alarm log rows could not be stored").arg(rows - stored.size());
    QVERIFY2(messages.messages().filter(left).size() == 1, qPrintable(messages.messages().join(QLatin1Char('\n'))));
}

// How a row reaches the table: stored as it comes, kept while the database refuses
// it and stored at the next start, or left by an earlier run in a journal line
// that spells its text with JSON escapes.
enum Route { Live, KeptWhileRefused, EarlierJournal };

void TestLogJournal::textsAreStoredAsShown_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("route");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    const QChar high(0xD800), low(0xDC00), fffd(0xFFFD);
    const QString pair = QString(high) + low;
    const struct
    {
        const char *name;
        QString text;
        QString stored;
    } texts[] = {
        {"lone high at start", high + QStringLiteral("Warning"), fffd + QStringLiteral("Warning")},
        {"lone high in the middle", QStringLiteral("War") + high + QStringLiteral("ning"),
         QStringLiteral("War") + fffd + QStringLiteral("ning")},
        {"lone high at end", QStringLiteral("Warning") + high, QStringLiteral("Warning") + fffd},
        {"lone low at start", low + QStringLiteral("Warning"), fffd + QStringLiteral("Warning")},
        {"lone low in the middle", QStringLiteral("War") + low + QStringLiteral("ning"),
         QStringLiteral("War") + fffd + QStringLiteral("ning")},
        {"lone low at end", QStringLiteral("Warning") + low, QStringLiteral("Warning") + fffd},
        {"reversed pair", QStringLiteral("W") + low + high + QStringLiteral("x"),
         QStringLiteral("W") + fffd + fffd + QStringLiteral("x")},
        {"two highs then a low", QString(high) + pair + QStringLiteral("x"), fffd + pair + QStringLiteral("x")},
        {"valid pair at start, middle and end", pair + QStringLiteral("a") + pair + QStringLiteral("b") + pair,
         pair + QStringLiteral("a") + pair + QStringLiteral("b") + pair},
    };
    for (const auto &text : texts) {
        for (const Table table : {Alarm, UserAction}) {
            for (const Route route : {Live, KeptWhileRefused}) {
                QTest::addRow("%s, %s, %s", text.name, tableNames[table], route == Live ? "live" : "kept")
                    << int(table) << int(route) << text.text << text.stored;
            }
        }
        QTest::addRow("%s, logAlarm, earlier journal", text.name)
            << int(Alarm) << int(EarlierJournal) << text.text << text.stored;
    }
}

void TestLogJournal::textsAreStoredAsShown()
{
    QFETCH(int, table);
    QFETCH(int, route);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    const Table logTable = Table(table);

    if (route == EarlierJournal) {
        QByteArray escaped;
        for (const QChar c : text)
            escaped += c.unicode() < 0x80 ? QByteArray(1, char(c.unicode()))
                                          : "\\u" + QByteArray::number(c.unicode(), 16);
        QVERIFY(writeFile(journalOf(logTable),
                          R"(["02.03.2024 10:00:00 ","North",")" + escaped + R"(","Fence1 Alarm","Critical"])" "\n"));
    } else {
        if (route == KeptWhileRefused)
            refuseWrites(true);
        Log log(logTable);
        log.add(text);
        QCOMPARE(log.flush(), route == Live);
        if (route == KeptWhileRefused)
            refuseWrites(false);
    }
    if (route != Live) {
        Log log(logTable);
        QTRY_VERIFY_WITH_TIMEOUT(log.settled(), WaitLimit::databaseReadMs);
    }

    // Read back as text and as the bytes SQLite holds.
    QSqlQuery query;
    QVERIFY(query.exec(QStringLiteral("SELECT %1, CAST(%1 AS BLOB) FROM %2")
                           .arg(QLatin1String(logTable == Alarm ? "source" : "info"),
                                QLatin1String(tableNames[logTable]))));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), stored);
    QCOMPARE(query.value(1).toByteArray(), stored.toUtf8());
    QVERIFY(!query.next());
}

void TestLogJournal::databaseChangedUnderARunningStore_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("said");
    QTest::newRow("removed") << QStringLiteral("removed") << QStringLiteral("was deleted while the station ran");
    QTest::newRow("renamed over") << QStringLiteral("renamed over")
                                  << QStringLiteral("was replaced by another file while the station ran");
    QTest::newRow("made read-only") << QStringLiteral("read-only") << QString();
}

// The database deleted, replaced by a rename (its old write-ahead log left beside it)
// or made read-only under a running alarm log: the change is told at the next write
// batch (and by the timer), no row goes into a file nobody reads again, and after the
// next start the journal and the databases hold every row once, each database sound.
void TestLogJournal::databaseChangedUnderARunningStore()
{
    QFETCH(QString, change);
    QFETCH(QString, said);
    const QString path = m_dir->databaseFile();
    const QString moved = m_dir->file(QStringLiteral("moved.db"));
    const QString fresh = m_dir->file(QStringLiteral("fresh.db"));
    QVERIFY(QFile::copy(path, fresh));
    ActingUser user(m_dir->path(), ActingUser::nobody);
    DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
    QVERIFY(watch);
    QSignalSpy changes(watch, &DatabaseFileWatch::changed);
    MessageCapture capture;
    {
        AlarmLogStore alarms;
        for (int index = 0; index < 3; ++index)
            alarms.append(QStringLiteral("North"), QStringLiteral("before %1").arg(index), QStringLiteral("Fail"), {});
        QVERIFY(alarms.flush());
        if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(path));
        } else if (change == QLatin1String("renamed over")) {
            QVERIFY(QFile::rename(path, moved));
            QVERIFY(QFile::rename(fresh, path));
        } else {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        for (int index = 0; index < 3; ++index)
            alarms.append(QStringLiteral("North"), QStringLiteral("after %1").arg(index), QStringLiteral("Fail"), {});
        // The open file still takes rows when only its mode changed.
        QCOMPARE(alarms.flush(), said.isEmpty());
        QCOMPARE(changes.size(), said.isEmpty() ? 0 : 1);
        if (!said.isEmpty()) {
            QCOMPARE(changes.first().at(0).toBool(), true);
            QVERIFY2(changes.first().at(1).toString().contains(said), qPrintable(changes.first().at(1).toString()));
            QVERIFY(capture.messages().join(QLatin1Char('\n')).contains(said));
            QVERIFY(alarms.pendingRows()->isRefused());
        }
        // Said once, whatever the timer and the next batches find.
        alarms.append(QStringLiteral("North"), QStringLiteral("after 3"), QStringLiteral("Fail"), {});
        QCOMPARE(alarms.flush(), said.isEmpty());
        QCOMPARE(watch->check(), said.isEmpty());
        QCOMPARE(changes.size(), said.isEmpty() ? 0 : 1);
    }
    AppDatabase::close();
    const QStringList before{"before 0", "before 1", "before 2"};
    const QStringList after{"after 0", "after 1", "after 2", "after 3"};

    // The next start.
    const QString opened = AppDatabase::open(path);
    if (change == QLatin1String("removed")) {
        // Refused, naming the file and the rows kept for it; the operator puts one back.
        QVERIFY2(opened.contains(QStringLiteral("%1 does not exist").arg(path))
                     && opened.contains(QStringLiteral("%1 (4 rows)").arg(journalOf(Alarm))),
                 qPrintable(opened));
        AppDatabase::close();
        QVERIFY(QFile::rename(fresh, path));
        QCOMPARE(AppDatabase::open(path), QString());
    } else {
        QCOMPARE(opened, QString());
    }
    if (change == QLatin1String("read-only") && user.isOther())
        QVERIFY(!AppDatabase::writeProblem(path).isEmpty());
    {
        AlarmLogStore alarms;
        QTRY_VERIFY_WITH_TIMEOUT(!alarms.pendingRows()->isReplaying(), WaitLimit::replayMs);
    }
    AppDatabase::close();
    QStringList stored;
    QCOMPARE(quickCheck(path, &stored), QStringLiteral("ok"));
    if (change == QLatin1String("read-only")) {
        QCOMPARE(stored, before + after);
        return;
    }
    QCOMPARE(stored, after);
    QCOMPARE(RowJournals::keptRowCount(journalOf(Alarm)), 0);
    if (change == QLatin1String("renamed over")) {
        // The file moved aside holds what was stored in it, its log written back into it.
        QStringList kept;
        QCOMPARE(quickCheck(moved, &kept), QStringLiteral("ok"));
        QCOMPARE(kept, before);
    }
}

// A station that ended without closing its database leaves its write-ahead log; a
// database of another file put in its place then never reads that log as its own:
// it is set aside, said, and the database stays sound with its own rows.
void TestLogJournal::walOfAnotherDatabaseIsNeverRead()
{
    const QString path = m_dir->databaseFile();
    const QString other = m_dir->file(QStringLiteral("other.db"));
    // Another database, not a copy of this one (a copy is the same database): the
    // one the build lays beside the test programs.
    QVERIFY(QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velkor.db")), other));
    {
        QSqlQuery query;
        QVERIFY(query.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE filler (x)")));
        for (int index = 0; index < 200; ++index)
            QVERIFY(query.exec(QStringLiteral("INSERT INTO filler VALUES (randomblob(1000))")));
    }
    // What a crash leaves: the log and its index beside the database.
    const QString wal = path + QStringLiteral("-wal");
    QVERIFY(QFileInfo(wal).size() > 100000);
    QVERIFY(QFile::copy(wal, m_dir->file(QStringLiteral("kept-wal"))));
    QVERIFY(QFile::copy(path + QStringLiteral("-shm"), m_dir->file(QStringLiteral("kept-shm"))));
    AppDatabase::close();
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(other, path));
    QVERIFY(QFile::rename(m_dir->file(QStringLiteral("kept-wal")), wal));
    QVERIFY(QFile::rename(m_dir->file(QStringLiteral("kept-shm")), path + QStringLiteral("-shm")));

    MessageCapture capture;
    QCOMPARE(AppDatabase::open(path), QString());
    const QString messages = capture.messages().join(QLatin1Char('\n'));
    QVERIFY2(messages.contains(QStringLiteral("write-ahead log beside the database %1 was not read into it").arg(path)),
             qPrintable(messages));
    QVERIFY(!QSqlQuery().exec(QStringLiteral("SELECT * FROM filler")));
    AppDatabase::close();
    QCOMPARE(quickCheck(path), QStringLiteral("ok"));
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("velkor.db-wal.foreign-*")}).size(), 1);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestLogJournal test;
    QTEST_SET_MAIN_SOURCE_PATH
    return ChildProgram::testOrChild(argc, argv, test, "--replay-child", replayChild);
}
#include "tst_logjournal.moc"
