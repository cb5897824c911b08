/*
 * Checks the logAlarm, logUserAction and logVoltage tables of a freshly installed database: the
 * order of their columns, that they start empty, how keys are numbered, and which index the
 * voltage statements use. Qt Test calls init() before each data row and cleanup() after it, so
 * rows and counter changes from one row never reach the next. The helpers below work on the
 * default connection, so they need init() to have opened the database.
 */
#include "base/database/AppDatabase.h"

#include "TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

// The three log tables of the installed database: what their owners rely on.
class TestLogTables : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void columns_data();
    void columns();
    void keysRestartOnlyWhenTheCounterIsReset_data();
    void keysRestartOnlyWhenTheCounterIsReset();
    void voltageReadsUseAnIndex_data();
    void voltageReadsUseAnIndex();

private:
    std::unique_ptr<TempAppDir> m_dir;
};

namespace {

// Runs the statement as given and, on failure, prints the driver's text with the statement, since
// a failed QVERIFY around the call shows only the C++ expression.
bool exec(QSqlQuery &query, const QString &statement)
{
    if (query.exec(statement))
        return true;
    qWarning().noquote() << query.lastError().text() << statement;
    return false;
}

// Inserts a row with only a datetime, so the table's other columns must accept being left out. A
// failed insert gives -1, which no expected key equals.
int nextKey(const QString &table)
{
    QSqlQuery query;
    if (!exec(query, QStringLiteral("INSERT INTO %1 (datetime) VALUES ('x')").arg(table)))
        return -1;
    return query.lastInsertId().toInt();
}

} // namespace

void TestLogTables::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
}

void TestLogTables::cleanup()
{
    // The connection closes before m_dir is destroyed, so the database file is not still open when
    // its folder's owner goes.
    AppDatabase::close();
    m_dir.reset();
}

void TestLogTables::columns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    // The alarm and audit views address their columns by position.
    QTest::newRow("logAlarm") << "logAlarm" << QStringList{"key", "datetime", "site", "source", "reason", "info"};
    QTest::newRow("logUserAction") << "logUserAction" << QStringList{"key", "datetime", "user", "subject", "info"};
    QTest::newRow("logVoltage") << "logVoltage"
                                << QStringList{"key", "datetime", "voltage", "sector", "energizer_no", "orn"};
}

void TestLogTables::columns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    // record() lists the fields in table order and is empty for an unknown table, so a missing
    // table fails the comparison too.
    const QSqlRecord record = QSqlDatabase::database().record(table);
    QStringList found;
    for (int i = 0; i < record.count(); ++i)
        found << record.fieldName(i);
    QCOMPARE(found, columns);

    // Installed empty.
    QSqlQuery query;
    QVERIFY(exec(query, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 0);
}

void TestLogTables::keysRestartOnlyWhenTheCounterIsReset_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("logAlarm") << "logAlarm";
    QTest::newRow("logUserAction") << "logUserAction";
    QTest::newRow("logVoltage") << "logVoltage";
}

void TestLogTables::keysRestartOnlyWhenTheCounterIsReset()
{
    QFETCH(QString, table);
    QCOMPARE(nextKey(table), 1);
    QCOMPARE(nextKey(table), 2);
    QCOMPARE(nextKey(table), 3);

    // Newest is highest: a key is never handed out twice, even after its row went.
    QSqlQuery query;
    // Row 3 holds the highest key. A plain INTEGER PRIMARY KEY would give 3 again here;
    // AUTOINCREMENT remembers 3 in sqlite_sequence and goes on with 4.
    QVERIFY(exec(query, QStringLiteral("DELETE FROM %1 WHERE \"key\" = 3").arg(table)));
    QCOMPARE(nextKey(table), 4);

    // The clean-up resets the counter: keys go on after the highest row left, and
    // start at 1 in an emptied table.
    QVERIFY(exec(query, QStringLiteral("DELETE FROM %1 WHERE \"key\" > 2").arg(table)));
    // Rows 1 and 2 are left and the counter stood at 4. Without its sqlite_sequence row, SQLite
    // falls back on the highest key present, 2, and hands out 3.
    query.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
    query.addBindValue(table);
    QVERIFY(query.exec());
    QCOMPARE(nextKey(table), 3);
    QVERIFY(exec(query, QStringLiteral("DELETE FROM %1").arg(table)));
    // The insert of key 3 wrote a new counter row, so it has to be removed again; otherwise the
    // emptied table would go on with 4.
    query.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
    query.addBindValue(table);
    QVERIFY(query.exec());
    QCOMPARE(nextKey(table), 1);
}

void TestLogTables::voltageReadsUseAnIndex_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("index");
    QTest::newRow("battery summary")
        << "SELECT energizer_no, -1, MAX(voltage), MIN(voltage), AVG(voltage) FROM logVoltage"
           " WHERE orn = 'a' AND sector = -1 AND energizer_no > 0 AND datetime BETWEEN '2026-01-01' AND '2026-01-08'"
           " GROUP BY energizer_no ORDER BY energizer_no"
        << "COVERING INDEX logVoltage_site_summary";
    QTest::newRow("output summary")
        << "SELECT energizer_no, sector, MAX(voltage), MIN(voltage), AVG(voltage) FROM logVoltage"
           " WHERE orn = 'a' AND sector IN (0, 1) AND energizer_no > 0 AND datetime BETWEEN '2026-01-01' AND '2026-01-08'"
           " GROUP BY sector, energizer_no ORDER BY energizer_no, sector"
        << "COVERING INDEX logVoltage_site_summary";
    // The expected text makes the match "USING INDEX logVoltage_site_time", so a plan with a
    // covering index would not pass this row.
    QTest::newRow("chart")
        << "SELECT datetime, voltage FROM logVoltage WHERE orn = 'a' AND datetime BETWEEN '2026-01-01' AND '2026-01-08'"
           " AND ((sector = 0 AND energizer_no = 3) OR energizer_no = 0) ORDER BY datetime, \"key\""
        << "INDEX logVoltage_site_time";
    // The range compares the bare datetime column, which lets an index serve it; julianday() only
    // filters the rows found that way.
    QTest::newRow("clean-up by stamp")
        << "DELETE FROM logVoltage WHERE datetime < '2026-01-01 00:00:00' AND julianday(datetime) IS NOT NULL"
        << "INDEX logVoltage_time";
}

void TestLogTables::voltageReadsUseAnIndex()
{
    QFETCH(QString, statement);
    QFETCH(QString, index);
    QSqlQuery query;
    // EXPLAIN QUERY PLAN describes a statement without running it, so the DELETE row removes
    // nothing. Column 3 of each result row holds the readable detail.
    QVERIFY(exec(query, QStringLiteral("EXPLAIN QUERY PLAN ") + statement));
    QStringList plan;
    while (query.next())
        plan << query.value(3).toString();
    QVERIFY2(plan.join(QLatin1Char('\n')).contains(QStringLiteral("USING ") + index),
             qPrintable(plan.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLogTables)
#include "tst_logtables.moc"
