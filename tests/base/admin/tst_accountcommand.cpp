#include "base/admin/Accounts.h"
#include "base/database/AppDatabase.h"
#include "base/vocabulary/Velkor.h"

#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <list>
#include <memory>

namespace {

const char *const connection = "check";

struct Run
{
    int exitCode = -1;
    QByteArray output; // standard output and error together
};

// Starts `program` with `input` as its standard input; finishProgram() collects it.
std::unique_ptr<QProcess> startProgram(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    if (process->waitForStarted()) {
        // Handed over now: a process waited on later would sit on an empty input.
        process->write(input);
        process->waitForBytesWritten();
        process->closeWriteChannel();
    }
    return process;
}

Run finishProgram(QProcess &process)
{
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.output = process.readAll();
    return run;
}

Run runProgram(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    return finishProgram(*startProgram(program, arguments, input));
}

QString commandPath()
{
    return TestSupport::programPath(QStringLiteral("velkor-account"));
}

// Runs the command with `input` as its standard input.
Run runCommand(const QStringList &arguments, const QByteArray &input)
{
    return runProgram(commandPath(), arguments, input);
}

// An account the command is asked to add, and what the login then takes.
struct AddedAccount
{
    const char *tag;
    QString name;
    QString role;
    QByteArray input;
    QString password;
    int roleId;
};

QVector<AddedAccount> addedAccounts()
{
    return {
        {"installer", "installer", "Installer", "first-Pass\n", "first-Pass", 0},
        {"role in other case", "admin", "administrator", "pw\n", "pw", 1},
        {"role by number", "guard", "2", "pw\n", "pw", 2},
        {"quote and blank in the name", "o'brien x", "Operator", "pw\n", "pw", 2},
        {"no line end", "guard", "Operator", "pw", "pw", 2},
        {"CRLF line end", "guard", "Operator", "pw\r\n", "pw", 2},
        {"blanks kept", "guard", "Operator", " pw \n", " pw ", 2},
        {"only the first line", "guard", "Operator", "pw\nmore\n", "pw", 2},
        {"UTF-8", "guard", "Operator", QString::fromUtf8("Grüße €\n").toUtf8(), QString::fromUtf8("Grüße €"), 2},
        {"name at the bound", QString(Velkor::MaxNameLength, QLatin1Char('g')), "Operator", "pw\n", "pw", 2},
        {"emoji name at the bound", QString::fromUtf8("\xF0\x9F\x94\xA5").repeated(Velkor::MaxNameLength),
         "Operator", "pw\n", "pw", 2},
    };
}

// A run refused: the command's arguments after --database, what it reads, its exit
// code and what it says.
struct RefusedRun
{
    const char *tag;
    QStringList arguments;
    QByteArray input;
    int exitCode;
    QString message;
};

QVector<RefusedRun> refusedRuns()
{
    return {
        {"duplicate name", {"guard", "Installer"}, "other\n", 1, "exists already"},
        {"empty password", {"new", "Operator"}, "\n", 1, "can not be empty"},
        {"no input", {"new", "Operator"}, QByteArray(), 1, "No password"},
        {"empty name", {"", "Operator"}, "pw\n", 1, "can not be empty"},
        {"name past the bound", {QString(Velkor::MaxNameLength + 1, 'n'), "Operator"}, "pw\n", 1,
         QStringLiteral("at most %1 characters").arg(Velkor::MaxNameLength)},
        {"emoji name past the bound",
         {QString::fromUtf8("\xF0\x9F\x94\xA5").repeated(Velkor::MaxNameLength + 1), "Operator"}, "pw\n", 1,
         QStringLiteral("at most %1 characters").arg(Velkor::MaxNameLength)},
        {"unknown role", {"new", "Guest"}, "pw\n", 2, "Unknown role"},
        {"role out of range", {"new", "3"}, "pw\n", 2, "Unknown role"},
        {"no role", {"new"}, "pw\n", 2, "NAME ROLE"},
        // The last --database given counts; a missing file is never created.
        {"missing database", {"--database", "missing-velkor.db", "new", "Operator"}, "pw\n", 1, "does not exist"},
        // There is no way to give the password on the command line.
        {"password as argument", {"new", "Operator", "pw"}, "pw\n", 2, "NAME ROLE"},
    };
}

// The command's runs for the rows of the cases, each on a database of its own and
// started ahead of its row: while a row checks what its run left (the login hashes
// too), the next run hashes its password. One runs at a time beside the test, the
// two processors the test counts on.
class CommandRuns
{
public:
    CommandRuns() = default;
    CommandRuns(const CommandRuns &) = delete;
    CommandRuns &operator=(const CommandRuns &) = delete;
    // The runs of rows left out (a case run alone) are not waited for.
    ~CommandRuns()
    {
        for (Pending &run : m_runs) {
            if (run.process) {
                run.process->kill();
                run.process->waitForFinished();
            }
        }
    }

    void add(const QString &key, const QStringList &arguments, const QByteArray &input)
    {
        m_runs.push_back({key, arguments, input, nullptr});
        startWhileRoom();
    }

    // The run of `key`, waited for.
    Run take(const QString &key)
    {
        const auto found =
            std::find_if(m_runs.begin(), m_runs.end(), [&key](const Pending &run) { return run.key == key; });
        if (found == m_runs.end())
            return Run();
        // A row taken out of turn (a case run alone) waits for the runs before it.
        while (!found->process) {
            finishProgram(*m_runs.front().process);
            m_runs.pop_front();
            startWhileRoom();
        }
        const Run run = finishProgram(*found->process);
        m_runs.erase(found);
        startWhileRoom();
        return run;
    }

private:
    static constexpr int atOnce = 1;

    struct Pending
    {
        QString key;
        QStringList arguments;
        QByteArray input;
        std::unique_ptr<QProcess> process;
    };

    void startWhileRoom()
    {
        int running = 0;
        for (Pending &run : m_runs) {
            if (running == atOnce)
                return;
            if (!run.process)
                run.process = startProgram(commandPath(), run.arguments, run.input);
            ++running;
        }
    }

    std::list<Pending> m_runs;
};

struct Row
{
    bool found = false;
    QString password;
    int active = -1;
    int roleId = -1;
    QString roleText;
};

} // namespace

class TestAccountCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addsAWorkingAccount_data();
    void addsAWorkingAccount();
    void refuses_data();
    void refuses();
    void typedOnTheTerminal_data();
    void typedOnTheTerminal();
    void keepsTheStationsRecordOfItsLog();

private:
    QString databasePath() const { return m_dir->file(QStringLiteral("velkor.db")); }
    Row account(const QString &name);
    int accountCount();

    std::unique_ptr<TempAppDir> m_dir;
    // A database holding the account "guard" of role Operator, made once by the command.
    QTemporaryDir m_withGuard;
    // Every row's database, named by its case and row, and the command's runs on them.
    QTemporaryDir m_runDatabases;
    CommandRuns m_runs;
};

void TestAccountCommand::initTestCase()
{
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    // As installed, no account in it; "guard" is added once the rows have their copies.
    const QString installed = dir.file(QStringLiteral("velkor.db"));
    const QVector<AddedAccount> accounts = addedAccounts();
    for (int row = 0; row < accounts.size(); ++row) {
        const QString database = m_runDatabases.filePath(QStringLiteral("added%1.db").arg(row));
        QVERIFY(QFile::copy(installed, database));
        const AddedAccount &account = accounts.at(row);
        m_runs.add(database, {QStringLiteral("--database"), database, account.name, account.role}, account.input);
    }

    const Run run = runCommand({QStringLiteral("--database"), installed, QStringLiteral("guard"), QStringLiteral("Operator")},
                               QByteArray("s3cret\n"));
    QVERIFY2(run.exitCode == 0, run.output.constData());
    QVERIFY(QFile::copy(installed, m_withGuard.filePath(QStringLiteral("velkor.db"))));
    const QVector<RefusedRun> refused = refusedRuns();
    for (int row = 0; row < refused.size(); ++row) {
        const QString database = m_runDatabases.filePath(QStringLiteral("refused%1.db").arg(row));
        QVERIFY(QFile::copy(m_withGuard.filePath(QStringLiteral("velkor.db")), database));
        m_runs.add(database, QStringList{QStringLiteral("--database"), database} + refused.at(row).arguments,
                   refused.at(row).input);
    }
}

void TestAccountCommand::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
}

void TestAccountCommand::cleanup()
{
    m_dir.reset();
}

Row TestAccountCommand::account(const QString &name)
{
    Row row;
    {
        AppDatabase::open(databasePath(), QLatin1String(connection));
        QSqlQuery query(QSqlDatabase::database(QLatin1String(connection)));
        query.prepare(QStringLiteral("SELECT password, active, role_id, role_text FROM users WHERE \"user\" = ?"));
        query.addBindValue(name);
        if (query.exec() && query.next()) {
            row = {true, query.value(0).toString(), query.value(1).toInt(), query.value(2).toInt(),
                   query.value(3).toString()};
        }
    }
    AppDatabase::close(QLatin1String(connection));
    return row;
}

int TestAccountCommand::accountCount()
{
    int count = -1;
    {
        AppDatabase::open(databasePath(), QLatin1String(connection));
        QSqlQuery query(QSqlDatabase::database(QLatin1String(connection)));
        if (query.exec(QStringLiteral("SELECT COUNT(*) FROM users")) && query.next())
            count = query.value(0).toInt();
    }
    AppDatabase::close(QLatin1String(connection));
    return count;
}

void TestAccountCommand::addsAWorkingAccount_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("roleId");
    QTest::addColumn<QString>("database");
    const QVector<AddedAccount> accounts = addedAccounts();
    for (int row = 0; row < accounts.size(); ++row) {
        const AddedAccount &account = accounts.at(row);
        QTest::newRow(account.tag) << account.name << account.role << account.password << account.roleId
                                   << m_runDatabases.filePath(QStringLiteral("added%1.db").arg(row));
    }
}

void TestAccountCommand::addsAWorkingAccount()
{
    QFETCH(QString, name);
    QFETCH(QString, role);
    QFETCH(QString, password);
    QFETCH(int, roleId);
    QFETCH(QString, database);

    const Run run = m_runs.take(database);
    QVERIFY2(run.exitCode == 0, run.output.constData());
    // Nothing of the run is left beside a database named as a build names it.
    QVERIFY(!QFile::exists(database + QStringLiteral("-wal.owner")));
    QVERIFY(!QFile::exists(database + QStringLiteral("-wal")));
    QVERIFY(QFile::remove(databasePath()));
    QVERIFY(QFile::copy(database, databasePath()));

    const Row row = account(name);
    QVERIFY(row.found);
    QCOMPARE(row.active, 1);
    QCOMPARE(row.roleId, roleId);
    QCOMPARE(row.roleText, QString::fromLatin1(roleTexts[roleId]));
    QVERIFY2(row.password.startsWith(QLatin1String("$argon2id$")), qPrintable(row.password));
    // Neither the password nor anything of its hash reaches the terminal.
    QVERIFY(!run.output.contains(password.toUtf8()));
    QVERIFY(!run.output.contains(row.password.section(QLatin1Char('$'), -1).toLatin1()));
    QVERIFY(!run.output.contains("argon2"));

    // The station's login takes the account.
    QCOMPARE(AppDatabase::open(databasePath(), QLatin1String(connection)), QString());
    bool takesThePassword = false;
    bool takesAnother = true;
    {
        const QSqlDatabase db = QSqlDatabase::database(QLatin1String(connection));
        takesThePassword = Accounts::checkLogin(name, password, db);
        takesAnother = Accounts::checkLogin(name, password + QLatin1Char('x'), db);
    }
    AppDatabase::close(QLatin1String(connection));
    QVERIFY(takesThePassword);
    QVERIFY(!takesAnother);
}

void TestAccountCommand::refuses_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("database");
    const QVector<RefusedRun> refused = refusedRuns();
    for (int row = 0; row < refused.size(); ++row) {
        const RefusedRun &run = refused.at(row);
        QTest::newRow(run.tag) << run.exitCode << run.message
                               << m_runDatabases.filePath(QStringLiteral("refused%1.db").arg(row));
    }
}

void TestAccountCommand::refuses()
{
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, database);

    QVERIFY(QFile::remove(databasePath()));
    QVERIFY(QFile::copy(m_withGuard.filePath(QStringLiteral("velkor.db")), databasePath()));
    const Row before = account(QStringLiteral("guard"));

    const Run run = m_runs.take(database);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(!QFile::exists(database + QStringLiteral("-wal.owner")));
    QVERIFY2(run.output.contains(message.toUtf8()), run.output.constData());
    QVERIFY(QFile::remove(databasePath()));
    QVERIFY(QFile::copy(database, databasePath()));
    QCOMPARE(accountCount(), 1);
    QVERIFY(!QFile::exists(QStringLiteral("missing-velkor.db")));
    const Row after = account(QStringLiteral("guard"));
    QCOMPARE(after.password, before.password);
    QCOMPARE(after.roleId, before.roleId);
}

// A station records which file its database's write-ahead log belongs to; the
// command run beside it keeps that record.
void TestAccountCommand::keepsTheStationsRecordOfItsLog()
{
    const QString record = databasePath() + QStringLiteral("-wal.owner");
    {
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("1 2\n") == 4);
    }
    const Run run = runCommand({QStringLiteral("--database"), databasePath(), QStringLiteral("guard"),
                                QStringLiteral("Operator")},
                               QByteArray("s3cret\n"));
    QVERIFY2(run.exitCode == 0, run.output.constData());
    QVERIFY(QFile::exists(record));
}

void TestAccountCommand::typedOnTheTerminal_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("typed twice alike") << "Sekr1t pass" << "Sekr1t pass" << 0 << "added with role Installer";
    QTest::newRow("typed differently") << "Sekr1t pass" << "Sekr1t pas" << 1 << "Passwords does not match!";
}

void TestAccountCommand::typedOnTheTerminal()
{
    QFETCH(QString, first);
    QFETCH(QString, repeated);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // The command on a terminal of its own: the helper waits for each prompt before
    // typing, so any echo would show in what the terminal displayed.
    const Run run = runProgram(
        QStringLiteral("/usr/bin/python3"),
        {TestSupport::sourceDir() + QStringLiteral("/tests/support/pty_run.py"), QStringLiteral("Password: "), first,
         QStringLiteral("Repeat password: "), repeated, QStringLiteral("--"),
         TestSupport::programPath(QStringLiteral("velkor-account")), QStringLiteral("--database"), databasePath(),
         QStringLiteral("admin"), QStringLiteral("Installer")},
        QByteArray());
    QVERIFY2(run.exitCode == exitCode, run.output.constData());
    QVERIFY2(run.output.contains(message.toUtf8()), run.output.constData());
    QVERIFY2(!run.output.contains("Sekr1t"), run.output.constData());

    const Row row = account(QStringLiteral("admin"));
    QCOMPARE(row.found, exitCode == 0);
    if (row.found) {
        QCOMPARE(AppDatabase::open(databasePath(), QLatin1String(connection)), QString());
        QVERIFY(Accounts::checkLogin(QStringLiteral("admin"), first, QSqlDatabase::database(QLatin1String(connection))));
        AppDatabase::close(QLatin1String(connection));
    }
}

QTEST_GUILESS_MAIN(TestAccountCommand)
#include "tst_accountcommand.moc"
