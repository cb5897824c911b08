#include "ChildProgram.h"
#include "MessageCapture.h"
#include "OpenedDatabaseDir.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/alarmlog/AlarmLogStore.h"
#include "base/database/AppDatabase.h"
#include "base/database/RowJournals.h"
#include "base/diagnostics/Clock.h"
#include "base/logtables/LogRowWriter.h"
#include "base/logtables/PendingRows.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>

// The log writer's own thread against a real database file: rows are stored in the
// order they came and reported stored only once their commit returned, even for a
// process killed at any moment; while another connection writes the database the
// rows wait and say so as a wait, and are stored once it is done.
namespace {

const QString otherWriter = QStringLiteral("other writer");

QString tagOf(int index)
{
    return QStringLiteral("row %1").arg(index, 6, 10, QLatin1Char('0'));
}

void appendTagged(LogRowWriter &writer, int index)
{
    writer.append({QStringLiteral("03.03.2024 09:05:07"), QStringLiteral("North"), tagOf(index),
                   QStringLiteral("Fence1 Alarm"), QStringLiteral("Critical")});
}

// The sources of logAlarm in key order, read on a connection of its own.
QStringList storedTags(const QString &path)
{
    const QString name = QStringLiteral("reading ") + path;
    QStringList tags;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT source FROM logAlarm ORDER BY \"key\""))) {
            while (query.next())
                tags << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return tags;
}

// A station that stores a burst of rows each turn of its event loop and prints the
// last row of each batch reported stored, until it is killed.
int writerChild(const QString &folder)
{
    if (!AppDatabase::open(QDir(folder).filePath(QStringLiteral("velkor.db"))).isEmpty())
        return 2;
    {
        LogRowWriter writer(AlarmLogStore::shape(), QStringLiteral("alarm log rows"));
        QObject::connect(&writer, &LogRowWriter::stored, [](const QVector<QVariantList> &rows) {
            std::printf("stored %s\n", qPrintable(rows.last().at(2).toString()));
            std::fflush(stdout);
        });
        int next = 0;
        QTimer burst;
        QObject::connect(&burst, &QTimer::timeout, [&] {
            // A few batches' worth waits at most, as at a busy station's steady pace.
            if (writer.waitingCount() >= 50)
                return;
            for (int row = 0; row < 7; ++row)
                appendTagged(writer, next++);
            writer.storeOrKeep();
        });
        burst.start(1);
        QCoreApplication::exec();
    }
    AppDatabase::close();
    return 0;
}

} // namespace

class TestLogRowWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rowsReportedStoredOutliveAKill_data();
    void rowsReportedStoredOutliveAKill();
    void rowsWaitWhileAnotherConnectionWrites();
    void exitWhileAnotherConnectionWritesKeepsRowsOnDisk();
    void storeThenComesOnceTheRowsAreAnswered_data();
    void storeThenComesOnceTheRowsAreAnswered();

private:
    // A second connection to the database that holds its write lock.
    void holdWriteLock();
    void releaseWriteLock();

    std::unique_ptr<OpenedDatabaseDir> m_dir;
};

void TestLogRowWriter::initTestCase()
{
    Intervals::setCurrent(OpenedDatabaseDir::quickLogRetries());
}

void TestLogRowWriter::cleanupTestCase()
{
    Intervals::setCurrent(Intervals());
}

void TestLogRowWriter::init()
{
    m_dir = std::make_unique<OpenedDatabaseDir>();
    QCOMPARE(m_dir->open(), QString());
}

void TestLogRowWriter::cleanup()
{
    if (QSqlDatabase::contains(otherWriter))
        AppDatabase::close(otherWriter);
    m_dir.reset();
}

void TestLogRowWriter::holdWriteLock()
{
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherWriter);
    other.setDatabaseName(m_dir->databaseFile());
    QVERIFY(other.open());
    QSqlQuery begin(other);
    QVERIFY2(begin.exec(QStringLiteral("BEGIN IMMEDIATE")), qPrintable(begin.lastError().text()));
}

void TestLogRowWriter::releaseWriteLock()
{
    QSqlQuery commit(QSqlDatabase::database(otherWriter, false));
    QVERIFY2(commit.exec(QStringLiteral("COMMIT")), qPrintable(commit.lastError().text()));
}

void TestLogRowWriter::rowsReportedStoredOutliveAKill_data()
{
    QTest::addColumn<int>("reports");
    QTest::newRow("after the first batch") << 1;
    QTest::newRow("after some batches") << 20;
    QTest::newRow("after many batches") << 60;
}

// The kill lands at any point of a batch: while its rows are inserted, committed,
// or answered. Every row reported stored is in the file, and the table holds a
// run of rows from the first, in order, each once.
void TestLogRowWriter::rowsReportedStoredOutliveAKill()
{
    QFETCH(int, reports);
    const QString path = m_dir->databaseFile();
    AppDatabase::close();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer-child"), m_dir->path()});
    QVERIFY(child.waitForStarted());
    QString lastReported;
    int seen = 0;
    QByteArray output;
    while (seen < reports && (child.canReadLine() || child.waitForReadyRead(WaitLimit::databaseReadMs))) {
        const QByteArray line = child.readLine().trimmed();
        output += line + '\n';
        if (line.startsWith("stored ")) {
            lastReported = QString::fromUtf8(line.mid(7));
            ++seen;
        }
    }
    child.kill();
    QVERIFY(child.waitForFinished(WaitLimit::databaseReadMs));
    // Reports still in the pipe were made before the kill as well.
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("stored "))
            lastReported = QString::fromUtf8(line.mid(7).trimmed());
    }
    QVERIFY2(seen == reports, output.constData());

    const QStringList tags = storedTags(path);
    const int reported = lastReported.mid(4).toInt() + 1;
    QVERIFY2(tags.size() >= reported, qPrintable(QStringLiteral("%1 rows in the file, %2 reported stored")
                                                     .arg(tags.size())
                                                     .arg(reported)));
    for (int index = 0; index < tags.size(); ++index)
        QCOMPARE(tags.at(index), tagOf(index));
}

// Rows taken while another connection holds the database's write lock (an index
// being built) are no refused rows: they wait, said as a wait, and are stored in
// their order once the lock goes, with no message of rows not stored.
void TestLogRowWriter::rowsWaitWhileAnotherConnectionWrites()
{
    holdWriteLock();
    MessageCapture messages;
    LogRowWriter writer(AlarmLogStore::shape(), QStringLiteral("alarm log rows"));
    QSignalSpy stored(&writer, &LogRowWriter::stored);
    for (int index = 0; index < 3; ++index)
        appendTagged(writer, index);
    writer.storeOrKeep();
    PendingRows *journal = writer.journal();
    QTRY_VERIFY_WITH_TIMEOUT(journal->isBusy(), WaitLimit::databaseReadMs);
    QCOMPARE(journal->waiting(), 3);
    // Rows of a later turn join the wait behind them.
    appendTagged(writer, 3);
    writer.storeOrKeep();
    QCOMPARE(journal->waiting(), 4);
    QVERIFY(!journal->isRefused());
    QCOMPARE(stored.count(), 0);

    releaseWriteLock();
    QTRY_COMPARE_WITH_TIMEOUT(writer.waitingCount(), 0, WaitLimit::databaseReadMs);
    QVERIFY(!journal->isBusy());
    QCOMPARE(journal->waiting(), 0);
    QCOMPARE(storedTags(m_dir->databaseFile()),
             (QStringList{tagOf(0), tagOf(1), tagOf(2), tagOf(3)}));
    QCOMPARE(messages.messages().filter(QStringLiteral("not stored")), QStringList());
    QCOMPARE(messages.messages().filter(QStringLiteral("does not take")), QStringList());
}

// The end of the program does not wait for another writer: what waits goes to the
// journal, said, and the next start stores it.
void TestLogRowWriter::exitWhileAnotherConnectionWritesKeepsRowsOnDisk()
{
    holdWriteLock();
    MessageCapture messages;
    QString journalFile;
    {
        LogRowWriter writer(AlarmLogStore::shape(), QStringLiteral("alarm log rows"));
        journalFile = writer.journal()->fileName();
        appendTagged(writer, 0);
        writer.storeOrKeep();
        QTRY_VERIFY_WITH_TIMEOUT(writer.journal()->isBusy(), WaitLimit::databaseReadMs);
        appendTagged(writer, 1);
    }
    QCOMPARE(RowJournals::keptRowCount(journalFile), qint64(2));
    QCOMPARE(messages.messages().filter(QStringLiteral("2 alarm log rows could not be stored; they are kept in")).size(),
             1);
    releaseWriteLock();

    LogRowWriter next(AlarmLogStore::shape(), QStringLiteral("alarm log rows"));
    QSignalSpy earlier(&next, &LogRowWriter::earlierRowsStored);
    QTRY_COMPARE_WITH_TIMEOUT(earlier.count(), 1, WaitLimit::replayMs);
    QCOMPARE(storedTags(m_dir->databaseFile()), (QStringList{tagOf(0), tagOf(1)}));
    QVERIFY(!QFile::exists(journalFile));
}

namespace {
enum class Waiting { Nothing, Rows, RowsBehindABatch, RowsWhileAnotherWrites };
}
Q_DECLARE_METATYPE(Waiting)

void TestLogRowWriter::storeThenComesOnceTheRowsAreAnswered_data()
{
    QTest::addColumn<Waiting>("waiting");
    QTest::addColumn<int>("storedRows");
    QTest::newRow("nothing waits") << Waiting::Nothing << 0;
    QTest::newRow("rows wait") << Waiting::Rows << 3;
    QTest::newRow("rows behind a batch under way") << Waiting::RowsBehindABatch << 5;
    QTest::newRow("rows while another connection writes") << Waiting::RowsWhileAnotherWrites << 0;
}

// Whoever must find the rows in the table (a print) is told once every row that
// waited when it asked has its answer, without waiting on its own thread: at once
// when nothing waits, after their commit, or once the rows went to disk behind
// another connection's write, briefly waited for.
void TestLogRowWriter::storeThenComesOnceTheRowsAreAnswered()
{
    QFETCH(Waiting, waiting);
    QFETCH(int, storedRows);
    if (waiting == Waiting::RowsWhileAnotherWrites)
        holdWriteLock();
    LogRowWriter writer(AlarmLogStore::shape(), QStringLiteral("alarm log rows"));
    const QString path = m_dir->file(QStringLiteral("velkor.db"));
    if (waiting == Waiting::RowsBehindABatch) {
        for (int index = 0; index < 3; ++index)
            appendTagged(writer, index);
        writer.storeOrKeep();
        for (int index = 3; index < 5; ++index)
            appendTagged(writer, index);
    } else if (waiting != Waiting::Nothing) {
        for (int index = 0; index < 3; ++index)
            appendTagged(writer, index);
    }
    QObject context;
    int told = 0;
    QStringList inTheTable;
    int stillWaiting = -1;
    writer.storeThen(&context, [&] {
        ++told;
        inTheTable = storedTags(path);
        stillWaiting = writer.waitingCount();
    });
    if (waiting == Waiting::Nothing)
        QCOMPARE(told, 1);
    QTRY_COMPARE_WITH_TIMEOUT(told, 1, WaitLimit::databaseReadMs);

    QStringList expected;
    for (int index = 0; index < storedRows; ++index)
        expected << tagOf(index);
    QCOMPARE(inTheTable, expected);
    QCOMPARE(stillWaiting, waiting == Waiting::RowsWhileAnotherWrites ? 3 : 0);
    if (waiting == Waiting::RowsWhileAnotherWrites) {
        QCOMPARE(writer.journal()->waiting(), 3);
        releaseWriteLock();
    }
    // Told once only.
    appendTagged(writer, 9);
    writer.storeOrKeep();
    QTRY_COMPARE_WITH_TIMEOUT(writer.waitingCount(), 0, WaitLimit::databaseReadMs);
    QCOMPARE(told, 1);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestLogRowWriter test;
    QTEST_SET_MAIN_SOURCE_PATH
    return ChildProgram::testOrChild(argc, argv, test, "--writer-child", writerChild);
}
#include "tst_logrowwriter.moc"
