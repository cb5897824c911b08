#include "base/admin/Accounts.h"
#include "base/admin/AppDatabase.h"
#include "base/vocabulary/Velkor.h"

#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const char *const connection = "check";

struct Run
{
    int exitCode = -1;
    QByteArray output; // standard output and error together
};

Run runProgram(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.output = process.readAll();
    return run;
}

// Runs the command with `input` as its standard input.
Run runCommand(const QStringList &arguments, const QByteArray &input)
{
    return runProgram(TestSupport::programPath(QStringLiteral("velkor-account")), arguments, input);
}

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

private:
    QString databasePath() const { return m_dir->file(QStringLiteral("velkor.db")); }
    Row account(const QString &name);
    int accountCount();

    std::unique_ptr<TempAppDir> m_dir;
    // A database holding the account "guard" of role Operator, made once by the command.
    QTemporaryDir m_withGuard;
};

void TestAccountCommand::initTestCase()
{
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const Run run = runCommand({QStringLiteral("--database"), dir.file(QStringLiteral("velkor.db")), QStringLiteral("guard"),
                                QStringLiteral("Operator")},
                               QByteArray("s3cret\n"));
    QVERIFY2(run.exitCode == 0, run.output.constData());
    QVERIFY(QFile::copy(dir.file(QStringLiteral("velkor.db")), m_withGuard.filePath(QStringLiteral("velkor.db"))));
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
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("roleId");

    QTest::newRow("installer") << "installer" << "Installer" << QByteArray("first-Pass\n") << "first-Pass" << 0;
    QTest::newRow("role in other case") << "admin" << "administrator" << QByteArray("pw\n") << "pw" << 1;
    QTest::newRow("role by number") << "guard" << "2" << QByteArray("pw\n") << "pw" << 2;
    QTest::newRow("quote and blank in the name") << "o'brien x" << "Operator" << QByteArray("pw\n") << "pw" << 2;
    QTest::newRow("no line end") << "guard" << "Operator" << QByteArray("pw") << "pw" << 2;
    QTest::newRow("CRLF line end") << "guard" << "Operator" << QByteArray("pw\r\n") << "pw" << 2;
    QTest::newRow("blanks kept") << "guard" << "Operator" << QByteArray(" pw \n") << " pw " << 2;
    QTest::newRow("only the first line") << "guard" << "Operator" << QByteArray("pw\nmore\n") << "pw" << 2;
    QTest::newRow("UTF-8") << "guard" << "Operator" << QString::fromUtf8("Grüße €\n").toUtf8()
                           << QString::fromUtf8("Grüße €") << 2;
    QTest::newRow("name at the bound") << QString(Velkor::MaxNameLength, QLatin1Char('g')) << "Operator"
                                       << QByteArray("pw\n") << "pw" << 2;
    QTest::newRow("emoji name at the bound") << QString::fromUtf8("\xF0\x9F\x94\xA5").repeated(Velkor::MaxNameLength)
                                             << "Operator" << QByteArray("pw\n") << "pw" << 2;
}

void TestAccountCommand::addsAWorkingAccount()
{
    QFETCH(QString, name);
    QFETCH(QString, role);
    QFETCH(QByteArray, input);
    QFETCH(QString, password);
    QFETCH(int, roleId);

    const Run run = runCommand({QStringLiteral("--database"), databasePath(), name, role}, input);
    QVERIFY2(run.exitCode == 0, run.output.constData());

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
    const QSqlDatabase db = QSqlDatabase::database(QLatin1String(connection));
    QVERIFY(Accounts::checkLogin(name, password, db));
    QVERIFY(!Accounts::checkLogin(name, password + QLatin1Char('x'), db));
    AppDatabase::close(QLatin1String(connection));
}

void TestAccountCommand::refuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("duplicate name") << QStringList{"guard", "Installer"} << QByteArray("other\n") << 1
                                    << "exists already";
    QTest::newRow("empty password") << QStringList{"new", "Operator"} << QByteArray("\n") << 1
                                    << "can not be empty";
    QTest::newRow("no input") << QStringList{"new", "Operator"} << QByteArray() << 1 << "No password";
    QTest::newRow("empty name") << QStringList{"", "Operator"} << QByteArray("pw\n") << 1 << "can not be empty";
    QTest::newRow("name past the bound") << QStringList{QString(Velkor::MaxNameLength + 1, 'n'), "Operator"}
                                         << QByteArray("pw\n") << 1
                                         << QStringLiteral("at most %1 characters").arg(Velkor::MaxNameLength);
    QTest::newRow("emoji name past the bound")
        << QStringList{QString::fromUtf8("\xF0\x9F\x94\xA5").repeated(Velkor::MaxNameLength + 1), "Operator"}
        << QByteArray("pw\n") << 1 << QStringLiteral("at most %1 characters").arg(Velkor::MaxNameLength);
    QTest::newRow("unknown role") << QStringList{"new", "Guest"} << QByteArray("pw\n") << 2 << "Unknown role";
    QTest::newRow("role out of range") << QStringList{"new", "3"} << QByteArray("pw\n") << 2 << "Unknown role";
    QTest::newRow("no role") << QStringList{"new"} << QByteArray("pw\n") << 2 << "NAME ROLE";
    // The last --database given counts; a missing file is never created.
    QTest::newRow("missing database") << QStringList{"--database", "missing-velkor.db", "new", "Operator"}
                                      << QByteArray("pw\n") << 1 << "does not exist";
    // There is no way to give the password on the command line.
    QTest::newRow("password as argument") << QStringList{"new", "Operator", "pw"} << QByteArray("pw\n") << 2
                                          << "NAME ROLE";
}

void TestAccountCommand::refuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QVERIFY(QFile::remove(databasePath()));
    QVERIFY(QFile::copy(m_withGuard.filePath(QStringLiteral("velkor.db")), databasePath()));
    const Row before = account(QStringLiteral("guard"));

    const Run run = runCommand(QStringList{QStringLiteral("--database"), databasePath()} + arguments, input);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.output.contains(message.toUtf8()), run.output.constData());
    QCOMPARE(accountCount(), 1);
    QVERIFY(!QFile::exists(QStringLiteral("missing-velkor.db")));
    const Row after = account(QStringLiteral("guard"));
    QCOMPARE(after.password, before.password);
    QCOMPARE(after.roleId, before.roleId);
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
