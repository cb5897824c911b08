/*
 * Runs the login page of CommonDlg in its own event loop and checks the name it returns against
 * accounts in a temporary database. initTestCase opens the database and adds the accounts that the
 * rows of login_data rely on. The tests share that one connection, so those that close it open it
 * again at their end. runLogin queues the typing and the button press before it calls login(); the
 * tests then look at the answer, the dialog's state, the stored password or the number of
 * warnings.
 */
#include "base/admin/Accounts.h"
#include "base/admin/PasswordHash.h"
#include "base/database/AppDatabase.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/stationwindows/Prompt.h"

#include "TestSupport.h"

#include "FormParts.h"

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Stored as int in the data rows, since the column is declared as int; login() casts it back.
enum Button { OK, Cancel };

// Types into the page once it is running and presses a button, then runs the login.
QString runLogin(CommonDlg &dialog, const QString &name, const QString &password, Button button,
                 std::function<void()> whileShown = {})
{
    // Queued before login() is called, because login() returns only when the dialog is done. The
    // text is captured by value, and the dialog as context object drops the call if the dialog
    // goes first.
    QTimer::singleShot(0, &dialog, [&dialog, name, password, button, whileShown] {
        // Runs before any typing, so its checks see both fields as login() left them.
        if (whileShown)
            whileShown();
        part<QLineEdit>(dialog, "edtUseName")->setText(name);
        part<QLineEdit>(dialog, "edtPassword")->setText(password);
        part<QPushButton>(dialog, button == OK ? "btnOK" : "btnCancel")->click();
    });
    return dialog.login();
}

// Counts the warnings written while it lives.
class WarningCounter
{
public:
    // A message handler is a plain function without an object, so the count is static. Each new
    // counter resets it, so only one may live at a time.
    WarningCounter() { s_count = 0; m_previous = qInstallMessageHandler(&WarningCounter::handle); }
    ~WarningCounter() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    // Messages are not passed on to the previous handler, so they stay out of the test log while a
    // counter lives.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // The offscreen platform's remark on every dialog is not the dialog's.
        if (type == QtWarningMsg && !message.contains(QLatin1String("propagateSizeHints")))
            ++s_count;
    }
    static int s_count;
    QtMessageHandler m_previous;
};

int WarningCounter::s_count = 0;

// Gives an empty string both for a missing row and for a failed query, so a comparison with a real
// digest fails in either case.
QString storedPassword(const QString &name)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT password FROM users WHERE \"user\" = ?"));
    query.addBindValue(name);
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

// Writes the password column exactly as given, so a test can plant a legacy digest or the hash of
// an empty password.
bool insertAccount(const QString &name, const QString &stored, int active)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("INSERT INTO users (\"user\", password, active, role_id, role_text)"
                                 " VALUES (?, ?, ?, 2, 'Operator')"));
    query.addBindValue(name);
    query.addBindValue(stored);
    query.addBindValue(active);
    return query.exec();
}

} // namespace

class TestCommonDlgLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void loginPageLooks();
    void login_data();
    void login();
    void legacyPasswordIsReplacedOnFirstLogin_data();
    void legacyPasswordIsReplacedOnFirstLogin();
    void cancelReadsNoDatabase();
    void failingStatementRefuses();

private:
    std::unique_ptr<TempAppDir> m_dir;
};

void TestCommonDlgLogin::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Velkor Palisor"));
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());

    using R = Accounts::AddResult;
    QCOMPARE(Accounts::addAccount(QStringLiteral("guard"), QStringLiteral("s3cret"), Operator), R::Added);
    QCOMPARE(Accounts::addAccount(QStringLiteral("o'brien"), QStringLiteral("it's \"mine\""), Operator), R::Added);
    QCOMPARE(Accounts::addAccount(QStringLiteral("sleeper"), QStringLiteral("s3cret"), Operator), R::Added);
    QVERIFY(QSqlQuery().exec(QStringLiteral("UPDATE users SET active = 0 WHERE \"user\" = 'sleeper'")));
    // The account command refuses an empty password, but a row may hold one.
    QVERIFY(insertAccount(QStringLiteral("nopass"), PasswordHash::hash(QString()), 1));
}

void TestCommonDlgLogin::cleanupTestCase()
{
    // Closed before the folder goes, so that the database file is no longer open when it is
    // removed.
    AppDatabase::close();
    m_dir.reset();
}

void TestCommonDlgLogin::loginPageLooks()
{
    CommonDlg dialog;
    // A failed check inside the callback leaves only the callback, and one that never ran would
    // check nothing; this flag proves that it ran.
    bool seen = false;
    runLogin(dialog, QString(), QString(), Cancel, [&] {
        seen = true;
        QVERIFY(dialog.isModal());
        QCOMPARE(part<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), 1);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Velkor Palisor"));
        // A fixed height that holds the whole page with the fonts at hand: nothing is
        // cut off at the bottom.
        QCOMPARE(dialog.minimumHeight(), dialog.maximumHeight());
        QVERIFY(dialog.minimumHeight() >= 140);
        QVERIFY(dialog.height() >= dialog.layout()->minimumSize().height());
        for (const char *name : {"edtPassword", "btnOK", "btnCancel"}) {
            const auto *shown = part<QWidget>(dialog, name);
            // The widgets may sit inside nested containers, so their corner is mapped to dialog
            // coordinates before the whole rectangle is tested.
            QVERIFY2(dialog.rect().contains(QRect(shown->mapTo(&dialog, QPoint()), shown->size())), name);
        }
        QCOMPARE(part<QLineEdit>(dialog, "edtPassword")->echoMode(), QLineEdit::Password);
        QVERIFY(part<QLineEdit>(dialog, "edtUseName")->text().isEmpty());
        QVERIFY(part<QLineEdit>(dialog, "edtPassword")->text().isEmpty());
    });
    QVERIFY(seen);
}

void TestCommonDlgLogin::login_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("right password") << "guard" << "s3cret" << int(OK) << true;
    QTest::newRow("wrong password") << "guard" << "s3creT" << int(OK) << false;
    QTest::newRow("no password typed") << "guard" << "" << int(OK) << false;
    QTest::newRow("password with a trailing blank") << "guard" << "s3cret " << int(OK) << false;
    QTest::newRow("inactive account") << "sleeper" << "s3cret" << int(OK) << false;
    QTest::newRow("quote in the name") << "o'brien" << "it's \"mine\"" << int(OK) << true;
    QTest::newRow("name with a trailing blank") << "guard " << "s3cret" << int(OK) << false;
    QTest::newRow("name with a leading blank") << " guard" << "s3cret" << int(OK) << false;
    QTest::newRow("name in other case") << "Guard" << "s3cret" << int(OK) << false;
    QTest::newRow("unknown name") << "nobody" << "s3cret" << int(OK) << false;
    // Pasted into SQL text, this name would end the string after guard and turn the rest into a
    // comment, matching a real account; the row expects an unknown name instead.
    QTest::newRow("name closing the statement") << "guard' --" << "s3cret" << int(OK) << false;
    QTest::newRow("no name typed") << "" << "" << int(OK) << false;
    QTest::newRow("empty password account") << "nopass" << "" << int(OK) << true;
    QTest::newRow("empty password account, text typed") << "nopass" << " " << int(OK) << false;
    QTest::newRow("cancelled") << "guard" << "s3cret" << int(Cancel) << false;
}

void TestCommonDlgLogin::login()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, button);
    QFETCH(bool, accepted);

    Prompt::Script script;
    CommonDlg dialog;
    const QString answer = runLogin(dialog, name, password, Button(button));
    QCOMPARE(answer, accepted ? name : QString());
    // With an empty name, the returned string would be empty whether accepted or refused; the
    // result code tells the two apart.
    QCOMPARE(dialog.result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
    // A refusal says nothing.
    QVERIFY(script.shown().isEmpty());
    QVERIFY(!dialog.isVisible());
    QVERIFY(part<QLineEdit>(dialog, "edtPassword")->text().isEmpty());
}

// The inserted rows stay in the shared database, so each name must differ from the others and from
// the accounts of initTestCase.
void TestCommonDlgLogin::legacyPasswordIsReplacedOnFirstLogin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "legacy" << "s3cret";
    QTest::newRow("empty") << "legacy-empty" << "";
    QTest::newRow("Latin-1") << "legacy-latin1" << "Grüße";
}

void TestCommonDlgLogin::legacyPasswordIsReplacedOnFirstLogin()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    const QString legacy = PasswordHash::legacyDigest(password);
    QVERIFY(insertAccount(name, legacy, 1));

    // A wrong password leaves the row as it was.
    {
        // The added letter makes even the empty password wrong: it becomes "x".
        CommonDlg dialog;
        QCOMPARE(runLogin(dialog, name, password + QLatin1Char('x'), OK), QString());
    }
    QCOMPARE(storedPassword(name), legacy);

    {
        CommonDlg dialog;
        QCOMPARE(runLogin(dialog, name, password, OK), name);
    }
    const QString upgraded = storedPassword(name);
    QVERIFY2(upgraded.startsWith(QLatin1String("$argon2id$")), qPrintable(upgraded));
    QVERIFY(PasswordHash::verify(upgraded, password));

    // The next login reads the new form; the old digest no longer opens anything.
    {
        CommonDlg dialog;
        QCOMPARE(runLogin(dialog, name, password, OK), name);
    }
    // An unchanged string shows that the second login did not hash again, as a new salt would have
    // altered it.
    QCOMPARE(storedPassword(name), upgraded);
    // Typing the old digest itself as the password must fail too.
    QVERIFY(!PasswordHash::verify(upgraded, legacy));
}

// With the database closed, a statement would log a warning, as failingStatementRefuses shows for
// the same input with OK. A count of zero therefore means that Cancel ran none.
void TestCommonDlgLogin::cancelReadsNoDatabase()
{
    AppDatabase::close();
    {
        // Declared before the dialog, so that warnings from its construction and destruction are
        // caught as well.
        WarningCounter warnings;
        CommonDlg dialog;
        QCOMPARE(runLogin(dialog, QStringLiteral("guard"), QStringLiteral("s3cret"), Cancel), QString());
        QCOMPARE(warnings.count(), 0);
    }
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
}

void TestCommonDlgLogin::failingStatementRefuses()
{
    AppDatabase::close();
    {
        WarningCounter warnings;
        CommonDlg dialog;
        // login_data expects these same credentials to be accepted, so the refusal here comes from
        // the closed database.
        QCOMPARE(runLogin(dialog, QStringLiteral("guard"), QStringLiteral("s3cret"), OK), QString());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(warnings.count() > 0);
    }
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
}

QTEST_MAIN(TestCommonDlgLogin)
#include "tst_commondlg_login.moc"
