#include "AuditRows.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/database/AppDatabase.h"
#include "base/database/ConnectionThread.h"
#include "base/useractionlog/StoredUserActions.h"
#include "base/useractionlog/UserActionLog.h"
#include "base/useractionlog/UserActionQuery.h"

#include <QAbstractItemModelTester>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// The user-action log's model fed by its readers from a real database of many
// rows: the pages in every order are the database's own order, a row added lands
// at its place without the table being read again (also while a reader's answer
// is held back), and a print counts what is stored.
class TestStoredUserActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pagesAreTheDatabasesOrder_data();
    void pagesAreTheDatabasesOrder();
    void aNewRowTakesItsPlace_data();
    void aNewRowTakesItsPlace();
    void aPrintCountsTheStoredRows();

private:
    std::unique_ptr<TempAppDir> m_dir;
};

namespace {

constexpr int storedRows = 1000;
constexpr int pageRows = 100;

// The orders a header click gives, as rows of a test's data.
void addOrders()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("direction");
    QTest::newRow("newest first") << int(UserActionLog::KeyColumn) << Qt::DescendingOrder;
    QTest::newRow("oldest first") << int(UserActionLog::KeyColumn) << Qt::AscendingOrder;
    QTest::newRow("by Date/Time") << int(UserActionLog::DateTimeColumn) << Qt::AscendingOrder;
    QTest::newRow("by User") << int(UserActionLog::UserColumn) << Qt::AscendingOrder;
    QTest::newRow("by Subject, descending") << int(UserActionLog::SubjectColumn) << Qt::DescendingOrder;
    QTest::newRow("by Info") << int(UserActionLog::InfoColumn) << Qt::AscendingOrder;
}

// The database's keys in `order`, held to the rows stored now.
QVector<qint64> databaseOrder(const AlarmLogOrder &order)
{
    QVector<qint64> keys;
    const UserActionQuery query(order, UserActionQuery::newestKey());
    for (const AlarmLogRow &row : query.rows(nullptr, storedRows * 2))
        keys << row.key;
    return keys;
}

// A model over the table, read by readers of its own, one of them held on request.
struct ReadLog
{
    ConnectionThread pageReader{QStringLiteral("test page reader")};
    ConnectionThread countReader{QStringLiteral("test count reader")};
    AlarmLogModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    explicit ReadLog(const AlarmLogOrder &order)
    {
        model.setReader(
            [this](const AlarmLogFilter &, const AlarmLogOrder &asked) -> std::unique_ptr<AlarmLogPages> {
                return std::make_unique<StoredUserActions>(asked, pageReader, countReader);
            },
            pageRows);
        model.sort(order.column, order.order);
        model.readEveryRow();
    }
    bool settled() const { return !model.isReading() && !model.isCounting() && !model.isFetching(); }
    qint64 keyAt(int row) const { return model.index(row, AlarmLogModel::KeyColumn).data().toLongLong(); }
    // The keys shown, every page asked for as a view scrolling down would.
    QVector<qint64> shownKeys()
    {
        QVector<qint64> keys;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (!model.index(row, 0).data().isValid() && !QTest::qWaitFor([&] {
                    return model.index(row, 0).data().isValid();
                }, WaitLimit::databaseReadMs))
                return keys;
            keys << keyAt(row);
        }
        return keys;
    }
};

} // namespace

void TestStoredUserActions::initTestCase()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    // Users, subjects and stamps repeating out of step with the keys, some texts missing.
    QSqlQuery query;
    QVERIFY2(query.exec(QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                 "INSERT INTO logUserAction (datetime, \"user\", subject, info) SELECT "
                 "printf('%02d.%02d.2026 %02d:%02d:00 ', 1 + i % 28, 1 + i % 12, i % 24, i % 60), "
                 "CASE WHEN i % 11 = 0 THEN NULL ELSE 'User' || (i % 7) END, 'Subject' || (i % 13), "
                 "CASE WHEN i % 5 = 0 THEN NULL ELSE 'line ' || (i % 97) END FROM n")
                     .arg(storedRows - 1)),
             qPrintable(query.lastError().text()));
}

void TestStoredUserActions::cleanupTestCase()
{
    AppDatabase::close();
    m_dir.reset();
}

void TestStoredUserActions::pagesAreTheDatabasesOrder_data()
{
    addOrders();
}

// Every row, read a page at a time from its neighbour, and a page far down asked
// for first (a drag of the scroll bar), in the order the database gives.
void TestStoredUserActions::pagesAreTheDatabasesOrder()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, direction);
    const AlarmLogOrder order{column, direction};
    ReadLog log(order);
    QTRY_VERIFY_WITH_TIMEOUT(log.settled(), WaitLimit::databaseReadMs);
    const QVector<qint64> expected = databaseOrder(order);
    QCOMPARE(log.model.rowCount(), storedRows);

    const int far = storedRows - pageRows * 3 / 2;
    QVERIFY(!log.model.index(far, 0).data().isValid());
    QTRY_VERIFY_WITH_TIMEOUT(log.model.index(far, 0).data().isValid(), WaitLimit::databaseReadMs);
    QCOMPARE(log.keyAt(far), expected.at(far));
    QCOMPARE(log.shownKeys(), expected);
}

void TestStoredUserActions::aNewRowTakesItsPlace_data()
{
    addOrders();
}

// A row stored after the reading is shown at the place the database gives it once
// it is among the rows, the count reader held meanwhile: a place no page in memory
// tells comes from that reader, later. Nothing is read again: the model is not reset.
void TestStoredUserActions::aNewRowTakesItsPlace()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, direction);
    const AlarmLogOrder order{column, direction};
    ReadLog log(order);
    QTRY_VERIFY_WITH_TIMEOUT(log.settled(), WaitLimit::databaseReadMs);

    QSqlQuery query;
    QVERIFY(query.exec(QStringLiteral("INSERT INTO logUserAction (datetime, \"user\", subject, info) VALUES "
                                      "('15.06.2026 12:00:00 ', 'User3', 'Subject5', 'added')")));
    const qint64 key = query.lastInsertId().toLongLong();
    QSignalSpy resets(&log.model, &QAbstractItemModel::modelReset);
    QSemaphore held;
    log.countReader.post([&held](const QString &) { held.acquire(); });
    log.model.addNewRows({AlarmLogRow{key, QStringLiteral("15.06.2026 12:00:00 "), QStringLiteral("User3"),
                                      QStringLiteral("Subject5"), QStringLiteral("added"), QString(), 0}});
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(log.model.rowCount(), storedRows + 1, WaitLimit::databaseReadMs);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(log.shownKeys(), databaseOrder(order));
    QVERIFY(query.exec(QStringLiteral("DELETE FROM logUserAction WHERE \"key\" = %1").arg(key)));
}

void TestStoredUserActions::aPrintCountsTheStoredRows()
{
    UserActionLog log;
    log.setUserName(QStringLiteral("Installer"));
    log.addRecord(QStringLiteral("Application"), QStringLiteral("printed"));
    QVERIFY(AuditRows::waitUntilStored(log));
    int counted = -2;
    qint64 upToKey = -2;
    auto *gone = new QObject;
    log.countForPrint(gone, [&](int, qint64) { counted = -3; });
    delete gone;
    log.countForPrint(this, [&](int rows, qint64 newest) {
        counted = rows;
        upToKey = newest;
    });
    QTRY_VERIFY_WITH_TIMEOUT(counted != -2, WaitLimit::databaseReadMs);
    QCOMPARE(counted, storedRows + 1);
    QCOMPARE(upToKey, UserActionQuery::newestKey());
    QSqlQuery query;
    QVERIFY(query.exec(QStringLiteral("DELETE FROM logUserAction WHERE \"key\" = %1").arg(upToKey)));
}

QTEST_GUILESS_MAIN(TestStoredUserActions)
#include "tst_storeduseractions.moc"
