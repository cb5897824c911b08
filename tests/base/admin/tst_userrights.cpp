/*
 * Checks what userHasRight() answers for accounts and roles in a freshly installed database, what
 * the users and rights tables guarantee, and what a log-in costs. init() installs the database in
 * a temporary folder and opens it as the default connection, and cleanup() undoes both, so a test
 * may change rights or even drop a table without touching the next. The installed database holds
 * roles but no accounts, so the tests add those they ask about. Expected rights come from a fixed
 * table, indexed by role and then by right.
 */
#include "base/admin/UserRights.h"

#include "base/admin/Accounts.h"
#include "base/admin/PasswordHash.h"

#include "TestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

namespace {

// Counts the warnings written while it lives: proves a question needed no statement.
class WarningCounter
{
public:
    // Starts from 0 and takes over message handling. The count is shared by all instances, so only
    // one may live at a time.
    WarningCounter() { s_count = 0; m_previous = qInstallMessageHandler(&WarningCounter::handle); }
    // Puts back the handler found at construction. Leaving ours installed would swallow the output
    // of every later test.
    ~WarningCounter() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    // Nothing is passed on to the previous handler, so messages of any type stay unseen while a
    // counter lives.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &)
    {
        if (type == QtWarningMsg)
            ++s_count;
    }

    // Static because a Qt message handler is a plain function and receives no pointer to an
    // object.
    static int s_count;
    QtMessageHandler m_previous;
};

int WarningCounter::s_count = 0;

// The rights each role is installed with, in UserRight order.
const bool installedRights[3][UserRightCount] = {
    // EditWorkspace ClearLog EditUsers SendCommand ConnectVisualAlarm OrnSetup TimersSetup
    // VoltageDiagrams SensorsSetup LockScreen
    {true, true, true, true, true, true, true, true, true, true},       // Installer
    {true, true, true, true, true, false, true, true, false, true},     // Administrator
    {false, false, false, true, false, false, false, true, false, false}, // Operator
};

} // namespace

class TestUserRights : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void installedSchemaKeepsUsersColumnOrder();
    void installedDatabaseHoldsRolesButNoAccount();
    void installedRoleRights_data();
    void installedRoleRights();
    void unknownNameHoldsNothing();
    void roleWithoutRightsRowHoldsNothing();
    void onlyTheValueOneGrants_data();
    void onlyTheValueOneGrants();
    void rightOutsideRangeReadsNothing_data();
    void rightOutsideRangeReadsNothing();
    void namesCompareExactly_data();
    void namesCompareExactly();
    void inactiveAccountAnswersFromItsRole();
    void changesCountFromTheNextCall();
    void schemaRefusesBadNames_data();
    void schemaRefusesBadNames();
    void failingStatementWarnsAndRefuses();
    void loginSpendsOneVerificationWhateverTheName_data();
    void loginSpendsOneVerificationWhateverTheName();

private:
    bool addAccount(const QString &name, int roleId, int active = 1);
    bool exec(const QString &statement);

    std::unique_ptr<TempAppDir> m_dir;
};

void TestUserRights::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(m_dir->installDatabase());
    // Opened under the default name because userHasRight() is given no connection, only a right
    // and a user name.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(m_dir->file(QStringLiteral("velkor.db")));
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
}

void TestUserRights::cleanup()
{
    // The false argument keeps Qt from reopening the connection. The temporary handle ends with
    // this statement; a QSqlDatabase still alive at removeDatabase() would make Qt warn that the
    // connection is in use.
    QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).close();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    m_dir.reset();
}

// Inserts directly into the table, with bound values so that names with quotes pass unchanged.
// role_text is "Operator" whatever roleId says: an account with role 0 must still get the
// Installer's rights, which shows that role_id decides. Returns false when the schema refuses the
// row.
bool TestUserRights::addAccount(const QString &name, int roleId, int active)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("INSERT INTO users (\"user\", password, active, role_id, role_text)"
                                 " VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(name);
    query.addBindValue(QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    query.addBindValue(active);
    query.addBindValue(roleId);
    query.addBindValue(QStringLiteral("Operator"));
    return query.exec();
}

// For fixed statements without bound values. It prints the driver's text as a warning, so a call
// made while a WarningCounter lives could add to its count.
bool TestUserRights::exec(const QString &statement)
{
    QSqlQuery query;
    if (query.exec(statement))
        return true;
    qWarning().noquote() << query.lastError().text();
    return false;
}

void TestUserRights::installedSchemaKeepsUsersColumnOrder()
{
    // The user administration addresses these columns by position.
    const QSqlRecord record = QSqlDatabase::database().record(QStringLiteral("users"));
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    QCOMPARE(columns, (QStringList{"id_user", "user", "password", "active", "role_id", "role_text"}));

    // Unlike users, the rights table is checked by column name only, so the order of its columns
    // is free.
    const QSqlRecord rights = QSqlDatabase::database().record(QStringLiteral("rights"));
    for (const char *column : userRightColumns)
        QVERIFY2(rights.contains(QLatin1String(column)), column);

    // Both values are stored in the database file, so this new connection reads what the
    // installation left there. WAL is the one journal mode that persists across connections.
    QSqlQuery query(QStringLiteral("PRAGMA user_version"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 2);
    QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
}

void TestUserRights::installedDatabaseHoldsRolesButNoAccount()
{
    QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM users"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 0);

    // The rights grid writes its n-th row back to id_right n.
    QVERIFY(query.exec(QStringLiteral("SELECT id_right, role_id, role_text FROM rights ORDER BY id_right")));
    const QStringList roleTexts{"Installer", "Administrator", "Operator"};
    for (int row = 0; row < roleTexts.size(); ++row) {
        QVERIFY(query.next());
        // id_right counts from 1 and role_id from 0: the Administrator is row 1, with id_right 2
        // and role_id 1.
        QCOMPARE(query.value(0).toInt(), row + 1);
        QCOMPARE(query.value(1).toInt(), row);
        QCOMPARE(query.value(2).toString(), roleTexts.at(row));
    }
    QVERIFY(!query.next());
}

void TestUserRights::installedRoleRights_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("expected");

    const char *const roleNames[] = {"Installer", "Administrator", "Operator"};
    // Gives one row per pair of role and right, tagged for instance "Operator/" and the column
    // name. The role values serve as indexes into both arrays, so they must stay 0, 1 and 2 in
    // this order.
    for (int role = Installer; role <= Operator; ++role) {
        for (int right = 0; right < UserRightCount; ++right) {
            QTest::addRow("%s/%s", roleNames[role], userRightColumns[right])
                << role << right << installedRights[role][right];
        }
    }
}

void TestUserRights::installedRoleRights()
{
    QFETCH(int, role);
    QFETCH(int, right);
    QFETCH(bool, expected);

    // All three accounts exist in every row, so the answer has to follow the name asked. For
    // OrnSetup, "installer" gets true while "admin" gets false from the same database.
    QVERIFY(addAccount(QStringLiteral("installer"), Installer));
    QVERIFY(addAccount(QStringLiteral("admin"), Administrator));
    QVERIFY(addAccount(QStringLiteral("guard"), Operator));
    const QString names[] = {QStringLiteral("installer"), QStringLiteral("admin"), QStringLiteral("guard")};

    QCOMPARE(userHasRight(UserRight(right), names[role]), expected);
}

void TestUserRights::unknownNameHoldsNothing()
{
    // An account with every right is present, so a lookup that ignored the name would grant here
    // and be noticed.
    QVERIFY(addAccount(QStringLiteral("installer"), Installer));
    for (int right = 0; right < UserRightCount; ++right) {
        QVERIFY2(!userHasRight(UserRight(right), QStringLiteral("intruder")), userRightColumns[right]);
        QVERIFY2(!userHasRight(UserRight(right), QString()), userRightColumns[right]);
    }
}

void TestUserRights::roleWithoutRightsRowHoldsNothing()
{
    // The installed roles are 0 to 2, so role 7 has no row in rights. The insert still succeeds,
    // and the missing row must count as no rights.
    QVERIFY(addAccount(QStringLiteral("orphan"), 7));
    for (int right = 0; right < UserRightCount; ++right)
        QVERIFY2(!userHasRight(UserRight(right), QStringLiteral("orphan")), userRightColumns[right]);
}

void TestUserRights::onlyTheValueOneGrants_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("expected");

    // The rights grid shows any value but 0 as ticked; only 1 grants.
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("0") << QVariant(0) << false;
    // A plain test for non-zero would grant 2, -1 and 257.
    QTest::newRow("2") << QVariant(2) << false;
    QTest::newRow("-1") << QVariant(-1) << false;
    // The low byte of 257 is 1, so a value narrowed to eight bits before the comparison would
    // wrongly grant.
    QTest::newRow("257") << QVariant(257) << false;
}

void TestUserRights::onlyTheValueOneGrants()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, expected);

    QVERIFY(addAccount(QStringLiteral("guard"), Operator));
    QSqlQuery update;
    // The Operator is installed without clear_log, so the row with 1 can pass only if the update
    // is what grants it.
    QVERIFY(update.prepare(QStringLiteral("UPDATE rights SET clear_log = ? WHERE role_id = ?")));
    update.addBindValue(stored);
    update.addBindValue(int(Operator));
    QVERIFY2(update.exec(), qPrintable(update.lastError().text()));
    // Had the update matched no row, the cases that expect false would pass without testing
    // anything.
    QCOMPARE(update.numRowsAffected(), 1);

    QCOMPARE(userHasRight(ClearLog, QStringLiteral("guard")), expected);
    // A right in another column of the same row stays as installed.
    QVERIFY(userHasRight(SendCommand, QStringLiteral("guard")));
}

void TestUserRights::rightOutsideRangeReadsNothing_data()
{
    QTest::addColumn<int>("right");

    // Valid rights run from 0 to UserRightCount - 1. With the ten listed above, 10 is the first
    // value past the end, where reading userRightColumns would leave the array.
    QTest::newRow("10") << 10;
    QTest::newRow("-1") << -1;
    QTest::newRow("1000") << 1000;
}

void TestUserRights::rightOutsideRangeReadsNothing()
{
    QFETCH(int, right);

    QVERIFY(addAccount(QStringLiteral("installer"), Installer));
    // With the table gone, any statement would warn: a silent false proves none ran.
    QVERIFY(exec(QStringLiteral("DROP TABLE rights")));
    // Created after the DROP, so that only warnings from the userHasRight() call are counted.
    WarningCounter warnings;
    QVERIFY(!userHasRight(UserRight(right), QStringLiteral("installer")));
    QCOMPARE(warnings.count(), 0);
}

void TestUserRights::namesCompareExactly_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("expected");

    QTest::newRow("quote") << "O'Brien" << "O'Brien" << true;
    QTest::newRow("double quote") << "the \"night\" guard" << "the \"night\" guard" << true;
    QTest::newRow("non-Latin") << QString::fromUtf8("Страж") << QString::fromUtf8("Страж") << true;
    QTest::newRow("asked with trailing blank") << "guard" << "guard " << false;
    QTest::newRow("stored with trailing blank") << "guard " << "guard" << false;
    QTest::newRow("asked with leading blank") << "guard" << " guard" << false;
    QTest::newRow("other case") << "guard" << "Guard" << false;
    // Pasted into the statement's text, this name would make the condition true for every account;
    // as a bound value it is just an unknown name.
    QTest::newRow("statement text as name") << "guard" << "' OR '1'='1" << false;
    // Compared with LIKE, "%" would match every name; an equality test finds none.
    QTest::newRow("wildcard") << "guard" << "%" << false;
}

void TestUserRights::namesCompareExactly()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, expected);

    // The account is an Installer, who holds EditUsers, so the answer depends only on whether the
    // name is found.
    QVERIFY(addAccount(stored, Installer));
    QCOMPARE(userHasRight(EditUsers, asked), expected);
}

void TestUserRights::inactiveAccountAnswersFromItsRole()
{
    // userHasRight() does not look at active: the retired Operator keeps SendCommand. Refusing
    // such an account is left to the log-in, as the "inactive, right password" row further down
    // shows.
    QVERIFY(addAccount(QStringLiteral("retired"), Operator, 0));
    QVERIFY(userHasRight(SendCommand, QStringLiteral("retired")));
    QVERIFY(!userHasRight(EditUsers, QStringLiteral("retired")));
}

void TestUserRights::changesCountFromTheNextCall()
{
    QVERIFY(addAccount(QStringLiteral("guard"), Operator));
    QVERIFY(userHasRight(SendCommand, QStringLiteral("guard")));

    // Role 2 is the Operator. The same question was answered with true just before, so a
    // remembered answer would show here.
    QVERIFY(exec(QStringLiteral("UPDATE rights SET send_command = 0 WHERE role_id = 2")));
    QVERIFY(!userHasRight(SendCommand, QStringLiteral("guard")));

    // Only the account moves, to role 1. The Administrator's send_command was not changed, so the
    // right comes back, now from another row.
    QVERIFY(exec(QStringLiteral("UPDATE users SET role_id = 1 WHERE \"user\" = 'guard'")));
    QVERIFY(userHasRight(SendCommand, QStringLiteral("guard")));
    QVERIFY(userHasRight(EditUsers, QStringLiteral("guard")));
}

void TestUserRights::schemaRefusesBadNames_data()
{
    QTest::addColumn<QVariant>("name");

    QTest::newRow("duplicate") << QVariant(QStringLiteral("guard"));
    QTest::newRow("empty") << QVariant(QString(""));
    // Binds SQL NULL. A UNIQUE constraint alone would let it in, since SQLite treats NULLs as
    // distinct from each other.
    QTest::newRow("null") << QVariant(QVariant::String);
}

void TestUserRights::schemaRefusesBadNames()
{
    QFETCH(QVariant, name);

    QVERIFY(addAccount(QStringLiteral("guard"), Operator));
    QSqlQuery insert;
    QVERIFY(insert.prepare(QStringLiteral("INSERT INTO users (\"user\", password, active, role_id)"
                                          " VALUES (?, 'x', 1, 0)")));
    insert.addBindValue(name);
    QVERIFY(!insert.exec());
    // SQLite uses these words for UNIQUE, CHECK and NOT NULL alike, so one test serves all rows,
    // while an error such as a missing table would not match.
    QVERIFY2(insert.lastError().text().contains(QLatin1String("constraint failed")),
             qPrintable(insert.lastError().text()));

    // Only the account added first is there, so the refused insert left nothing behind.
    QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM users"));
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 1);
}

void TestUserRights::failingStatementWarnsAndRefuses()
{
    QVERIFY(addAccount(QStringLiteral("installer"), Installer));
    // Granted while the table exists, so the later refusal can only come from its loss.
    QVERIFY(userHasRight(EditWorkspace, QStringLiteral("installer")));

    QVERIFY(exec(QStringLiteral("DROP TABLE rights")));
    // The driver's text first, then the statement with its placeholder.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("no such table: rights.*SELECT rights\\.\\* FROM users.*\\?")));
    // The expected message has to be registered before this call. The test also fails if the
    // warning never comes, so a silent refusal is not enough.
    QVERIFY(!userHasRight(EditWorkspace, QStringLiteral("installer")));
}


void TestUserRights::loginSpendsOneVerificationWhateverTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("known, right password") << "guard" << "night-pass" << true;
    QTest::newRow("known, wrong password") << "guard" << "day-pass" << false;
    QTest::newRow("unknown name") << "intruder" << "night-pass" << false;
    QTest::newRow("empty name") << "" << "" << false;
    // The password is right, so only active = 0 can cause the refusal, and the verification is
    // still spent.
    QTest::newRow("inactive, right password") << "retired" << "old-pass" << false;
    QTest::newRow("legacy digest, wrong password") << "veteran" << "guess" << false;
}

// A refusal costs what an acceptance costs: one Argon2id verification, against a
// dummy string where the name has no Argon2id string to verify, so the time of the
// answer does not tell which names exist.
void TestUserRights::loginSpendsOneVerificationWhateverTheName()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // The class's own addAccount() stores a fixed digest and takes no password; these accounts
    // need one that checkLogin() can accept.
    QCOMPARE(Accounts::addAccount(QStringLiteral("guard"), QStringLiteral("night-pass"), Operator),
             Accounts::AddResult::Added);
    QCOMPARE(Accounts::addAccount(QStringLiteral("retired"), QStringLiteral("old-pass"), Operator),
             Accounts::AddResult::Added);
    // Switched off after it was added, so its stored hash still belongs to "old-pass".
    QVERIFY(exec(QStringLiteral("UPDATE users SET active = 0 WHERE \"user\" = 'retired'")));
    // An account an older version wrote: the MD5 digest of "old-pass".
    QVERIFY(exec(QStringLiteral("INSERT INTO users (\"user\", password, active, role_id, role_text)"
                                " VALUES ('veteran', '%1', 1, 2, 'Operator')")
                     .arg(PasswordHash::legacyDigest(QStringLiteral("old-pass")))));

    // The counter keeps running across rows, so the difference is what counts. It is read after
    // the accounts are set up, which keeps their cost out of the result.
    const quint64 before = PasswordHash::argon2idVerifications();
    QCOMPARE(Accounts::checkLogin(name, typed), accepted);
    // Exactly one in every row: 0 would make a refusal quicker than an acceptance, and 2 would
    // make it slower.
    QCOMPARE(PasswordHash::argon2idVerifications() - before, quint64(1));
}

// Creates a core application without a GUI, which is enough here: QtSql needs an application
// object to load its SQLite driver.
QTEST_GUILESS_MAIN(TestUserRights)
#include "tst_userrights.moc"
