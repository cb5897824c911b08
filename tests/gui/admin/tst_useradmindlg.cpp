/*
 * Works the user administration dialog through its own widgets and compares the outcome with the
 * users and rights tables, the audit signal and the prompts shown. One template database is built
 * before the first test; init() gives every test a fresh copy of it, and cleanup() closes that
 * copy before its directory is dropped. A button that opens a user page blocks until the page is
 * closed, so a PageDriver or a queued timer has to be in place before the click. Prompt::Script
 * has to exist before the dialog shows a message, and holds the answers as well as the record of
 * what was shown. The helpers read the tables with their own SQL, so that a stored result is not
 * judged by the dialog's view of it.
 */
#include "base/admin/Accounts.h"
#include "base/admin/UserRights.h"
#include "base/database/AppDatabase.h"
#include "base/vocabulary/Velkor.h"
#include "gui/admin/UserAdminDlg.h"
#include "gui/admin/mDelegate.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/session/CurrentUser.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/Prompt.h"

#include "TestSupport.h"

#include "FormParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// What a user page is given and which button ends it.
struct PageInput
{
    QString name;
    QString pass1;
    QString pass2;
    bool active = false;
    // Index in cbRole, which the tests also expect as the stored role_id: 0 Installer, 1
    // Administrator, 2 Operator.
    int role = 0;
    bool ok = true;
};

// Answers the user property pages as they come: the n-th step gets the n-th input (only the button when `fill` is false). A page shown once more than
// expected is cancelled and counted, so a test never waits for a human.
class PageDriver : public QObject
{
public:
    // Create the driver before the click that opens a page. The timer has no interval, so step()
    // runs on the turns of whichever event loop is active, the page's own loop included, and it
    // stops when the driver is destroyed.
    explicit PageDriver(QList<PageInput> inputs, bool fill = true)
        : m_inputs(std::move(inputs))
        , m_fill(fill)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start(0);
    }

    // Counts steps, not pages: one page that is refused and then answered again counts as 2.
    int shown = 0;
    int unexpected = 0;
    // The page as it looked when first shown: title and fields.
    QString title;
    QString shownName;
    bool shownActive = false;
    // Starts at -1, so that a page never seen differs from one that opened on role index 0.
    int shownRole = -1;

private:
    void step()
    {
        // The cast gives null when nothing modal is open and also when the modal window is no
        // CommonDlg. The step then returns without using up an input, and the timer tries again.
        auto *page = qobject_cast<CommonDlg *>(QApplication::activeModalWidget());
        // Each step either closes the page or, refused by its checks, leaves it
        // open for the next one.
        if (!page || !page->isVisible())
            return;
        // Taken in the first step, before any field is filled, so these are the values the dialog
        // itself put on the page.
        if (shown == 0) {
            title = page->windowTitle();
            shownName = part<QLineEdit>(*page, "edtUser")->text();
            shownActive = part<QCheckBox>(*page, "chkActiveUser")->isChecked();
            shownRole = part<QComboBox>(*page, "cbRole")->currentIndex();
        }
        // The inputs are used up but a page is still open. Cancelling it lets the blocked click in
        // the test return, and the count makes the test fail instead of hang.
        if (shown >= m_inputs.size()) {
            ++unexpected;
            part<QPushButton>(*page, "btnCancel")->click();
        } else {
            const PageInput &input = m_inputs.at(shown);
            // Without `fill` the name, the active box and the role stay as the page shows them;
            // the two password fields below are set in either case.
            if (m_fill) {
                part<QLineEdit>(*page, "edtUser")->setText(input.name);
                part<QCheckBox>(*page, "chkActiveUser")->setChecked(input.active);
                part<QComboBox>(*page, "cbRole")->setCurrentIndex(input.role);
            }
            part<QLineEdit>(*page, "edtPass1")->setText(input.pass1);
            part<QLineEdit>(*page, "edtPass2")->setText(input.pass2);
            part<QPushButton>(*page, input.ok ? "btnOK" : "btnCancel")->click();
        }
        // Raised after click() has returned, so `shown` still points at the current input while
        // the page handles its button.
        ++shown;
    }

    QList<PageInput> m_inputs;
    bool m_fill;
    QTimer m_timer;
};

// Picks the prompts by their title. The question before a deletion is titled "Warning" and is left
// out, so a test can answer it with Yes and still expect an empty list here.
QStringList errors(const Prompt::Script &script)
{
    QStringList texts;
    for (const Prompt::Shown &shown : script.shown()) {
        if (shown.title == QLatin1String("Error"))
            texts.append(shown.text);
    }
    return texts;
}

// Joins the two arguments of each emitted signal into one line, such as "UserControl: User guard
// deleted", in the order of emission.
QStringList audits(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &arguments : spy)
        lines.append(arguments.at(0).toString() + QStringLiteral(": ") + arguments.at(1).toString());
    return lines;
}

// The defaults stand for a row that was not found: id 0 is what the tests take as "no such
// account", and -1 is neither a valid flag nor a role.
struct StoredAccount
{
    qint64 id = 0;
    QString password;
    int active = -1;
    int roleId = -1;
    QString roleText;
};

// Reads the row straight from the table. The name is bound, so one with a quote, such as o'brien,
// needs no escaping. A failed query looks the same as a missing row: both return the defaults.
StoredAccount stored(const QString &name)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT id_user, password, active, role_id, role_text FROM users WHERE \"user\" = ?"));
    query.addBindValue(name);
    StoredAccount account;
    if (query.exec() && query.next())
        account = {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toInt(),
                   query.value(3).toInt(), query.value(4).toString()};
    return account;
}

// Gives -1 when the query fails, which cannot be mistaken for an empty table.
int accountCount()
{
    QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM users"));
    return query.next() ? query.value(0).toInt() : -1;
}

// Logs the driver's message with the statement, since the QVERIFY around a call would report no
// more than that it was false.
bool exec(const QString &statement)
{
    QSqlQuery query;
    if (query.exec(statement))
        return true;
    qWarning() << query.lastError().text() << statement;
    return false;
}

// The row of the users view that shows `name`.
int viewRow(const UserAdminDlg &dialog, const QString &name)
{
    // Compares the text of column 1, the user name, and gives -1 when the list does not show the
    // name. Tests use that to see whether the list was read again after a change.
    const QAbstractItemModel *model = part<QTableView>(dialog, "tableUsers")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 1).data().toString() == name)
            return row;
    }
    return -1;
}

// Sets the current row without a mouse, which also works on a dialog that was never shown. The
// edit and delete buttons act on this row.
void selectUser(const UserAdminDlg &dialog, const QString &name)
{
    auto *view = part<QTableView>(dialog, "tableUsers");
    view->setCurrentIndex(view->model()->index(viewRow(dialog, name), 1));
}

// The check box is a child of the cell's widget, not the widget itself. Column 0 carries the role
// name as an item; callers use the result without a null check, so they must pass a column from 1
// to 9.
QCheckBox *rightBox(const UserAdminDlg &dialog, int row, int column)
{
    QWidget *cell = part<QTableWidget>(dialog, "tableRights")->cellWidget(row, column);
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}

// The grid's columns 1 to 9 by the rights column behind each.
const char *const gridColumns[] = {"edit_workspace", "edit_users",   "send_command",      "clear_log",    "connect_visual_alarm",
                                   "orn_setup",      "timers_setup", "voltage_diagramms", "sensors_setup"};

// Each rights row as "role_text: v1 v2 ... v9 | lock_screen" in grid column order.
QStringList storedRights()
{
    QStringList rows;
    // The order by id_right is the order the grid is expected to have, which lets lines of both be
    // compared by position. With ids 7, 12 and 40 for Operator, Administrator and Installer, the
    // lines come in that order.
    QSqlQuery query(QStringLiteral("SELECT * FROM rights ORDER BY id_right"));
    while (query.next()) {
        QString line = query.value(QStringLiteral("role_text")).toString() + QLatin1Char(':');
        // Writes the values as stored, so a 2 stays "2" here while the grid's line has 1 for the
        // same cell. The two lists agree only where the table holds 0 and 1.
        for (const char *column : gridColumns)
            line += QLatin1Char(' ') + query.value(QLatin1String(column)).toString();
        line += QStringLiteral(" | ") + query.value(QStringLiteral("lock_screen")).toString();
        rows.append(line);
    }
    return rows;
}

// The grid as the same lines; lock_screen, which it does not show, taken from `stored`.
QStringList gridRights(const UserAdminDlg &dialog, const QStringList &stored)
{
    const auto *grid = part<QTableWidget>(dialog, "tableRights");
    QStringList rows;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QString line = grid->item(row, 0)->text() + QLatin1Char(':');
        for (int column = 1; column <= 9; ++column)
            line += rightBox(dialog, row, column)->isChecked() ? QStringLiteral(" 1") : QStringLiteral(" 0");
        // Takes over the tail of the stored line: "Operator: 0 0 1 0 0 0 0 1 0 | 0" gives " 0"
        // after the bar, and the two prepends turn it into " | 0". For a row that `stored` lacks,
        // the line ends in a bare bar and so cannot match.
        line += stored.value(row).section(QLatin1Char('|'), 1).prepend(QLatin1Char('|')).prepend(QLatin1Char(' '));
        rows.append(line);
    }
    return rows;
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row with init() and cleanup()
// around every run, so rows cannot affect one another through the database.
class TestUserAdminDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void activeColumnText_data();
    void activeColumnText();
    void roleColumnShowsTheRolesName_data();
    void roleColumnShowsTheRolesName();
    void addUser_data();
    void addUser();
    void editUser_data();
    void editUser();
    void editWithoutSelectionDoesNothing_data();
    void editWithoutSelectionDoesNothing();
    void refusedStoreKeepsThePageOpen();
    void userNamesHeldToTheBound();
    void deleteUser_data();
    void deleteUser();
    void lastUserAdministratorIsKept_data();
    void lastUserAdministratorIsKept();
    void rightsGridShowsTheTable();
    void rightsGridWritesEachRowToItsOwnId();
    void rightsGridKeepsTheLastUserAdministrator();
    void rightsGridFailedRowUndoesTheWholeChange();
    void changesAskTheRightAgain_data();
    void changesAskTheRightAgain();
    void userPageAsksTheRightAgainAtOk();

private:
    // Holds the database file that init() copies; it has to outlive the last test.
    std::unique_ptr<TempAppDir> m_template;
    // Directory of the running test's own copy, replaced in init() and released in cleanup().
    std::unique_ptr<TempAppDir> m_dir;
    // Asked by the windows before their effects; no lock, refusals only shown.
    const RightsGate m_rights;
};

void TestUserAdminDlg::initTestCase()
{
    // Qt needs this call when a resource is linked in from a static library; form() expects the
    // icons to load.
    Q_INIT_RESOURCE(icons);
    // Hashing is slow by design: the accounts every test starts with are hashed once.
    m_template = std::make_unique<TempAppDir>();
    QVERIFY(m_template->installDatabase());
    // An empty string means the database was opened. Comparing it, rather than testing a flag,
    // puts the returned text into the test log on failure.
    QCOMPARE(AppDatabase::open(m_template->file(QStringLiteral("velkor.db"))), QString());
    QCOMPARE(Accounts::addAccount(QStringLiteral("boss"), QStringLiteral("b0ss"), Administrator),
             Accounts::AddResult::Added);
    QCOMPARE(Accounts::addAccount(QStringLiteral("guard"), QStringLiteral("s3cret"), Operator),
             Accounts::AddResult::Added);
    // Everything in the database file itself, so that a copy holds it all.
    QVERIFY(exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    // Closed, so that init() copies a file without an open connection and can then open its own
    // copy.
    AppDatabase::close();
}

// Every test starts from the installed database with two accounts: "boss", the only
// active Administrator, who works the dialog, and "guard", an active Operator.
void TestUserAdminDlg::init()
{
    // The dialog's changes are checked against the rights of this account, so it has to be set
    // before a test creates the dialog.
    currentUserName = QStringLiteral("boss");
    m_dir = std::make_unique<TempAppDir>();
    const QString database = m_dir->file(QStringLiteral("velkor.db"));
    QVERIFY(QFile::copy(m_template->file(QStringLiteral("velkor.db")), database));
    // QFile::copy() carries the permissions of the source over to the copy, and the tests have to
    // be able to write to it.
    QVERIFY(QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(AppDatabase::open(database), QString());
}

// Runs after a failed test too. The database is closed before the directory is released, because
// Windows does not remove a file that is still open.
void TestUserAdminDlg::cleanup()
{
    currentUserName.clear();
    AppDatabase::close();
    m_dir.reset();
}

void TestUserAdminDlg::form()
{
    // Declared before the dialog so that it is destroyed after it. The other way round, the parent
    // would delete a child that lives on the stack.
    QWidget window;
    UserAdminDlg dialog(m_rights, &window);
    QCOMPARE(dialog.parentWidget(), &window);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("User administration"));
    QCOMPARE(dialog.size(), QSize(900, 419));
    QVERIFY(!dialog.windowIcon().isNull());
    auto *tabs = part<QTabWidget>(dialog, "tabWidget");
    QVERIFY(tabs->documentMode());
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Users"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Rights of users"));
    const struct
    {
        const char *name;
        const char *tip;
    } buttons[] = {{"btnAddUser", "Add user"}, {"btnEditUser", "Edit User"}, {"btnDeleteUser", "Delete user"}};
    for (const auto &button : buttons) {
        auto *tool = part<QToolButton>(dialog, button.name);
        QVERIFY(tool->autoRaise());
        QCOMPARE(tool->toolTip(), QLatin1String(button.tip));
        QVERIFY(!tool->icon().isNull());
    }

    auto *users = part<QTableView>(dialog, "tableUsers");
    // Cells cannot be edited in place, so a change to an account has to go through the user page
    // and its checks.
    QCOMPARE(users->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(users->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(!users->verticalHeader()->isVisible());
    QCOMPARE(users->verticalHeader()->defaultSectionSize(), 24);
    QVERIFY(users->horizontalHeader()->stretchLastSection());
    // Columns 1, 3 and 4 (User, Active, Role) are left to see. The loop checks both directions: a
    // hidden column that shows fails, and so does a visible one that is hidden.
    const QList<int> hidden{0, 2, 5};
    for (int column = 0; column < 6; ++column)
        QCOMPARE(users->isColumnHidden(column), hidden.contains(column));
    QCOMPARE(users->columnWidth(1), 130);
    QAbstractItemModel *model = users->model();
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("User"));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Active"));
    QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Role"));
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("boss"));
    QVERIFY(qobject_cast<mDelegate *>(users->itemDelegateForColumn(3)));
    // The tester checks the model's consistency from its constructor on and reports a breach as a
    // test failure, so creating it is the whole check.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    auto *grid = part<QTableWidget>(dialog, "tableRights");
    QCOMPARE(grid->columnCount(), 10);
    QCOMPARE(grid->columnWidth(0), 150);
    QCOMPARE(grid->columnWidth(1), 80);
    QVERIFY(!grid->verticalHeader()->isVisible());
    QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 24);
    // In the order of gridColumns, shifted by one for the role name: column 6, "QX5 setup" on two
    // lines, stands over orn_setup, and column 9 over sensors_setup. A new right has to be added
    // to both lists at the same place.
    const QStringList headers{"Role",    "Edit\nworkspace", "Edit users",       "Send\ncommand",     "Clear log",
                              "Connect\nvis.alarm", "QX5\nsetup", "Timers\nsetup", "Voltage\ndiagrams", "TW sensors\nsetup"};
    for (int column = 0; column < 10; ++column)
        QCOMPARE(grid->horizontalHeaderItem(column)->text(), headers.at(column));
    QCOMPARE(part<QPushButton>(dialog, "btnClose")->text(), QStringLiteral("Close"));
}

void TestUserAdminDlg::activeColumnText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << QVariant(0) << "Not active";
    QTest::newRow("1") << QVariant(1) << "Active";
    QTest::newRow("2") << QVariant(2) << "";
    QTest::newRow("-1") << QVariant(-1) << "";
    // Text and null are expected to read like 0, which is what QVariant::toInt() gives for both. A
    // number other than 0 and 1 shows an empty cell instead.
    QTest::newRow("not a number") << QVariant(QStringLiteral("yes")) << "Not active";
    QTest::newRow("null") << QVariant() << "Not active";
}

void TestUserAdminDlg::activeColumnText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    mDelegate delegate;
    QCOMPARE(delegate.displayText(value, QLocale()), text);
}

void TestUserAdminDlg::roleColumnShowsTheRolesName_data()
{
    QTest::addColumn<QVariant>("roleId");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << QVariant(0) << "Installer";
    QTest::newRow("1") << QVariant(1) << "Administrator";
    QTest::newRow("2") << QVariant(2) << "Operator";
    QTest::newRow("3") << QVariant(3) << "";
    QTest::newRow("-1") << QVariant(-1) << "";
    // Unlike in the Active column, a value that is no number must not pass for 0: here that would
    // show "Installer", the role with the most rights.
    QTest::newRow("not a number") << QVariant(QStringLiteral("Installer")) << "";
}

// The column reads as the view draws it, through the delegate the dialog set on it.
void TestUserAdminDlg::roleColumnShowsTheRolesName()
{
    QFETCH(QVariant, roleId);
    QFETCH(QString, text);
    // Changed before the dialog is created, because the dialog reads the list when it is built.
    // Plain SQL gets in values such as 3 or -1, for which the page has no role to choose.
    QSqlQuery update;
    update.prepare(QStringLiteral("UPDATE users SET role_id = ? WHERE \"user\" = 'guard'"));
    update.addBindValue(roleId);
    QVERIFY2(update.exec(), qPrintable(update.lastError().text()));
    QWidget window;
    UserAdminDlg dialog(m_rights, &window);
    const auto *users = part<QTableView>(dialog, "tableUsers");
    const QModelIndex role = users->model()->index(viewRow(dialog, QStringLiteral("guard")), 4);
    const auto *delegate = qobject_cast<QStyledItemDelegate *>(users->itemDelegate(role));
    QVERIFY(delegate);
    QCOMPARE(delegate->displayText(role.data(), QLocale()), text);
    // The row of boss was not touched, so the same delegate has to name its role correctly next to
    // a neighbour with an unknown one.
    const QModelIndex bossRole = users->model()->index(viewRow(dialog, QStringLiteral("boss")), 4);
    QCOMPARE(delegate->displayText(bossRole.data(), QLocale()), QStringLiteral("Administrator"));
}

void TestUserAdminDlg::addUser_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass1");
    QTest::addColumn<QString>("pass2");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("ok");
    // An empty text means that no error prompt is expected. Together with `ok` it decides whether
    // an account should come into being.
    QTest::addColumn<QString>("error");

    QTest::newRow("active operator") << "night" << "n1ght" << "n1ght" << true << 2 << true << "";
    // The same values the page opens with: not active and role index 0.
    QTest::newRow("start values") << "fresh" << "pw" << "pw" << false << 0 << true << "";
    // The quote is in the name and in the password; either would break a statement put together
    // from text.
    QTest::newRow("quote in the name") << "o'brien" << "it's" << "it's" << true << 1 << true << "";
    QTest::newRow("both passwords empty") << "night" << "" << "" << true << 2 << true
                                          << "Passwords can not be empty!";
    QTest::newRow("passwords differ") << "night" << "abc" << "abd" << true << 2 << true << "Passwords does not match!";
    QTest::newRow("empty name") << "" << "pw" << "pw" << true << 2 << true << "User name can not be empty!";
    QTest::newRow("name taken") << "guard" << "pw" << "pw" << true << 2 << true
                                << "User with the name guard already exists!";
    // Names are compared with regard to case, so "Guard" is a new user beside "guard".
    QTest::newRow("name taken but for case") << "Guard" << "pw" << "pw" << true << 2 << true << "";
    QTest::newRow("cancelled") << "night" << "n1ght" << "n1ght" << true << 2 << false << "";
}

void TestUserAdminDlg::addUser()
{
    QFETCH(QString, name);
    QFETCH(QString, pass1);
    QFETCH(QString, pass2);
    QFETCH(bool, active);
    QFETCH(int, role);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    Prompt::Script script;
    UserAdminDlg dialog(m_rights);
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    // Matters for "name taken", where it holds guard's stored hash; for the other refused rows no
    // such account exists and the password is empty before and after.
    const StoredAccount before = stored(name);
    const int accountsBefore = accountCount();
    // Both conditions are needed: "cancelled" names no error but presses Cancel, while "empty
    // name" presses OK but is refused. Neither may change the number of accounts.
    const bool added = ok && error.isEmpty();
    // A refused page stays open with what was typed; the test then cancels it.
    QList<PageInput> inputs{{name, pass1, pass2, active, role, ok}};
    if (!error.isEmpty())
        inputs.append(PageInput{name, pass1, pass2, active, role, false});
    PageDriver driver(inputs);
    // Returns once the page is closed. For "passwords differ" the driver presses OK with abc and
    // abd, is refused, presses Cancel in its second step, and control comes back here with one
    // error in the script.
    part<QToolButton>(dialog, "btnAddUser")->click();

    QCOMPARE(driver.title, QStringLiteral("Add new user"));
    QCOMPARE(driver.shownName, QString());
    QCOMPARE(driver.shownActive, false);
    QCOMPARE(driver.shownRole, 0);
    QCOMPARE(driver.unexpected, 0);
    QCOMPARE(errors(script), error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(accountCount(), accountsBefore + (added ? 1 : 0));
    QCOMPARE(audits(audit), added ? QStringList{QStringLiteral("UserControl: New user %1 added").arg(name)} : QStringList());
    if (!added) {
        // For a taken name this shows that the existing account did not get the password typed for
        // the new one.
        QCOMPARE(stored(name).password, before.password);
        return;
    }
    const StoredAccount account = stored(name);
    QCOMPARE(account.active, active ? 1 : 0);
    QCOMPARE(account.roleId, role);
    // The role is stored twice, as a number and as text, and the two have to agree.
    QCOMPARE(account.roleText, QLatin1String(roleTexts[role]));
    QVERIFY(account.password.startsWith(QLatin1String("$argon2id$")));
    // Short passwords such as "pw" can occur by chance inside the hash's random
    // Base64 text, so the check is that the stored value is a hash, not the text.
    QVERIFY(account.password != pass1);
    // Only an active account logs in.
    QCOMPARE(Accounts::checkLogin(name, pass1), active);
    // The list shows the new account.
    QVERIFY(viewRow(dialog, name) >= 0);
}

void TestUserAdminDlg::editUser_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass1");
    QTest::addColumn<QString>("pass2");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("error");
    // The password that must log in afterwards. Empty stands for an account nobody can log in to,
    // and the test then tries the old password and expects a refusal.
    QTest::addColumn<QString>("loginPassword");

    // Two empty password fields mean "keep the password" here, while the same input is an error
    // when a user is added.
    QTest::newRow("rename, password kept") << "button" << "watch" << "" << "" << true << 2 << "" << "s3cret";
    QTest::newRow("new password") << "button" << "guard" << "n3w" << "n3w" << true << 2 << "" << "n3w";
    QTest::newRow("double-click, made Administrator") << "double-click" << "guard" << "" << "" << true << 1 << ""
                                                      << "s3cret";
    QTest::newRow("deactivated") << "button" << "guard" << "" << "" << false << 2 << "" << "";
    // A repetition typed alone is a typing slip, never ignored.
    QTest::newRow("only the repetition typed") << "button" << "guard" << "" << "n3w" << true << 2
                                               << "Passwords does not match!" << "s3cret";
    // The two differ in the case of one letter, so the comparison has to be exact.
    QTest::newRow("passwords differ") << "button" << "guard" << "n3w" << "n3W" << true << 2
                                      << "Passwords does not match!" << "s3cret";
    QTest::newRow("renamed onto another") << "button" << "boss" << "" << "" << true << 2
                                          << "User with the name boss already exists!" << "s3cret";
    QTest::newRow("name emptied") << "button" << "" << "" << "" << true << 2 << "User name can not be empty!"
                                  << "s3cret";
}

void TestUserAdminDlg::editUser()
{
    QFETCH(QString, how);
    QFETCH(QString, name);
    QFETCH(QString, pass1);
    QFETCH(QString, pass2);
    QFETCH(bool, active);
    QFETCH(int, role);
    QFETCH(QString, error);
    QFETCH(QString, loginPassword);

    Prompt::Script script;
    UserAdminDlg dialog(m_rights);
    dialog.show();
    // The double-click needs real cell positions, which the view has once the window is laid out
    // and on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    const StoredAccount before = stored(QStringLiteral("guard"));
    QList<PageInput> inputs{{name, pass1, pass2, active, role, true}};
    if (!error.isEmpty())
        inputs.append(PageInput{name, pass1, pass2, active, role, false});
    PageDriver driver(inputs);
    auto *view = part<QTableView>(dialog, "tableUsers");
    if (how == QLatin1String("double-click")) {
        // Any cell of the row will do: the Role column here.
        const QModelIndex cell = view->model()->index(viewRow(dialog, QStringLiteral("guard")), 4);
        // visualRect() counts in the viewport's coordinates, so the mouse events go to the
        // viewport and not to the view.
        const QPoint centre = view->visualRect(cell).center();
        // The single click makes the row current first, as the first press of a real double-click
        // does.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    } else {
        selectUser(dialog, QStringLiteral("guard"));
        part<QToolButton>(dialog, "btnEditUser")->click();
    }
    // After the button the page is already done. After the double-click it may still have to be
    // opened and answered from the event loop, so this keeps events running until the inputs are
    // used up or the wait times out.
    QTRY_VERIFY(driver.shown >= inputs.size());

    QCOMPARE(driver.title, QStringLiteral("User editing"));
    QCOMPARE(driver.shownName, QStringLiteral("guard"));
    QCOMPARE(driver.shownActive, true);
    QCOMPARE(driver.shownRole, 2);
    QCOMPARE(driver.unexpected, 0);
    QCOMPARE(errors(script), error.isEmpty() ? QStringList() : QStringList{error});
    if (!error.isEmpty()) {
        QCOMPARE(audits(audit), QStringList());
        // Looked up under the old name: a refused rename has to leave the account where it was.
        const StoredAccount after = stored(QStringLiteral("guard"));
        QCOMPARE(after.password, before.password);
        QCOMPARE(after.roleId, before.roleId);
        QVERIFY(Accounts::checkLogin(QStringLiteral("guard"), loginPassword));
        return;
    }
    QCOMPARE(audits(audit), QStringList{QStringLiteral("UserControl: Properties of user %1 is changed").arg(name)});
    const StoredAccount after = stored(name);
    // The same id shows that the row was updated, not deleted and added again under the new name.
    QCOMPARE(after.id, before.id);
    QCOMPARE(after.active, active ? 1 : 0);
    QCOMPARE(after.roleId, role);
    QCOMPARE(after.roleText, QLatin1String(roleTexts[role]));
    // The stored text has to be identical. Hashing the same password again would give a different
    // text because of its random salt.
    if (pass1.isEmpty())
        QCOMPARE(after.password, before.password);
    if (!loginPassword.isEmpty())
        QVERIFY(Accounts::checkLogin(name, loginPassword));
    else
        QVERIFY(!Accounts::checkLogin(name, QStringLiteral("s3cret")));
    // The list was read again.
    QVERIFY(viewRow(dialog, name) >= 0);
}

void TestUserAdminDlg::editWithoutSelectionDoesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("edit") << "btnEditUser";
    QTest::newRow("delete") << "btnDeleteUser";
}

void TestUserAdminDlg::editWithoutSelectionDoesNothing()
{
    QFETCH(QString, button);
    Prompt::Script script;
    UserAdminDlg dialog(m_rights);
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    // Had a page been opened, its own event loop would run this and close it.
    bool pageOpened = false;
    // Queued before the click. If no page opens, processEvents() below runs it, it finds no modal
    // window and the flag stays false.
    QTimer::singleShot(0, &dialog, [&pageOpened] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            pageOpened = true;
            modal->close();
        }
    });
    part<QToolButton>(dialog, button.toLatin1().constData())->click();
    QCoreApplication::processEvents();
    QVERIFY(!pageOpened);
    // Without a selection the delete button may not even ask its question.
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(audit.count(), 0);
    QCOMPARE(accountCount(), 2);
}

void TestUserAdminDlg::refusedStoreKeepsThePageOpen()
{
    // A taken name is refused; the page comes back with what was typed, and a
    // corrected name is then stored.
    Prompt::Script script;
    UserAdminDlg dialog(m_rights);
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    PageDriver driver({{QStringLiteral("guard"), QStringLiteral("pw"), QStringLiteral("pw"), true, 2, true},
                       {QStringLiteral("guard2"), QStringLiteral("pw"), QStringLiteral("pw"), true, 2, true}});
    part<QToolButton>(dialog, "btnAddUser")->click();
    // Two steps on one page: the first is refused for the name "guard", the second stores
    // "guard2".
    QCOMPARE(driver.shown, 2);
    QCOMPARE(driver.unexpected, 0);
    QCOMPARE(errors(script), QStringList{"User with the name guard already exists!"});
    QCOMPARE(audits(audit), QStringList{"UserControl: New user guard2 added"});
    QVERIFY(Accounts::checkLogin(QStringLiteral("guard2"), QStringLiteral("pw")));
    QCOMPARE(accountCount(), 3);
}

// A name typed past the bound on names is held to it. An account stored with a longer
// one before names were bounded is shown whole, and saving it asks for a shorter name
// instead of cutting the stored one without a word.
void TestUserAdminDlg::userNamesHeldToTheBound()
{
    const QString typed(Velkor::MaxNameLength + 1, QLatin1Char('n'));
    const QString kept = typed.left(Velkor::MaxNameLength);
    const QString older(Velkor::MaxNameLength + 10, QLatin1Char('o'));
    // Written with SQL, since the page would not take a name of this length. The name consists of
    // one repeated letter, so it can be put into the statement as it is.
    QVERIFY(exec(QStringLiteral("UPDATE users SET \"user\" = '%1' WHERE \"user\" = 'guard'").arg(older)));
    Prompt::Script script;
    UserAdminDlg dialog(m_rights);
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    {
        // Each driver has its own block, so that its timer is gone before the next page opens; two
        // live drivers would both answer the same page.
        PageDriver driver({{typed, QStringLiteral("pw"), QStringLiteral("pw"), true, 2, true}});
        part<QToolButton>(dialog, "btnAddUser")->click();
        // One step is enough: the name is one character too long, is held to the bound while it is
        // typed and is then accepted without an error.
        QCOMPARE(driver.shown, 1);
        QCOMPARE(driver.unexpected, 0);
    }
    QVERIFY(Accounts::checkLogin(kept, QStringLiteral("pw")));
    {
        // The first input asks for role 1 and is refused for the name, the second cancels. The
        // stored role, still 2 at the end, shows that no part of the page was saved.
        PageDriver driver({{older, QString(), QString(), true, 1, true}, {older, QString(), QString(), true, 1, false}});
        selectUser(dialog, older);
        part<QToolButton>(dialog, "btnEditUser")->click();
        QCOMPARE(driver.shown, 2);
        QCOMPARE(driver.unexpected, 0);
        QCOMPARE(driver.shownName, older);
    }
    // A single error, from the edit; adding the user with the shortened name gave none.
    QCOMPARE(errors(script),
             QStringList{QStringLiteral("User name can be at most %1 characters long!").arg(Velkor::MaxNameLength)});
    QCOMPARE(stored(older).roleId, 2);
    QCOMPARE(audits(audit), QStringList{QStringLiteral("UserControl: New user %1 added").arg(kept)});
}

void TestUserAdminDlg::deleteUser_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("No") << int(QMessageBox::No) << false;
    // Closing the question without choosing a button counts as No.
    QTest::newRow("closed") << int(QMessageBox::Escape) << false;
}

void TestUserAdminDlg::deleteUser()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    Prompt::Script script;
    // Queued before the click, because the question is asked and answered inside it.
    script.answer(QMessageBox::StandardButton(answer));
    UserAdminDlg dialog(m_rights);
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    selectUser(dialog, QStringLiteral("guard"));
    part<QToolButton>(dialog, "btnDeleteUser")->click();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().kind, Prompt::Kind::Question);
    QCOMPARE(script.shown().first().title, QStringLiteral("Warning"));
    QCOMPARE(script.shown().first().text, QStringLiteral("Do you realy want do delete this user?"));
    // An id of 0 means the row is gone. Comparing with `deleted` covers both outcomes, and the
    // next line asks the same of the list.
    QCOMPARE(stored(QStringLiteral("guard")).id == 0, deleted);
    QCOMPARE(viewRow(dialog, QStringLiteral("guard")) < 0, deleted);
    QCOMPARE(audits(audit), deleted ? QStringList{"UserControl: User guard deleted"} : QStringList());
    QCOMPARE(stored(QStringLiteral("boss")).active, 1);
}

void TestUserAdminDlg::lastUserAdministratorIsKept_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("secondAdministrator");
    QTest::addColumn<bool>("refused");

    QTest::newRow("delete") << "delete" << false << true;
    QTest::newRow("deactivate") << "deactivate" << false << true;
    QTest::newRow("make Operator") << "operator" << false << true;
    // Not refused, because the Installer role holds edit_users too: boss changes roles but can
    // still administer users.
    QTest::newRow("make Installer") << "installer" << false << false;
    QTest::newRow("delete, another left") << "delete" << true << false;
    QTest::newRow("deactivate, another left") << "deactivate" << true << false;
    QTest::newRow("make Operator, another left") << "operator" << true << false;
}

void TestUserAdminDlg::lastUserAdministratorIsKept()
{
    QFETCH(QString, change);
    QFETCH(bool, secondAdministrator);
    QFETCH(bool, refused);

    if (secondAdministrator) {
        // The deputy is an Installer, so a second holder counts by the role's right and not by the
        // name of the role.
        QCOMPARE(Accounts::addAccount(QStringLiteral("deputy"), QStringLiteral("d3p"), Installer),
                 Accounts::AddResult::Added);
    }
    // An inactive Installer holds the right but cannot use it: it does not count.
    QVERIFY(exec(QStringLiteral("INSERT INTO users (\"user\", password, active, role_id, role_text)"
                                " VALUES ('retired', 'x', 0, 0, 'Installer')")));
    const StoredAccount before = stored(QStringLiteral("boss"));

    Prompt::Script script;
    UserAdminDlg dialog(m_rights);
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    selectUser(dialog, QStringLiteral("boss"));
    // Declared outside the branch so that it can stay empty for "delete", which opens no page.
    std::unique_ptr<PageDriver> driver;
    if (change == QLatin1String("delete")) {
        // The question is answered with Yes, so a refusal comes from the check on the last
        // administrator and not from the answer.
        script.answer(QMessageBox::Yes);
        part<QToolButton>(dialog, "btnDeleteUser")->click();
    } else {
        // A row changes one thing at a time: "deactivate" gives active false with role 1,
        // "operator" gives active true with role 2, "installer" active true with role 0.
        const bool active = change != QLatin1String("deactivate");
        const int role = change == QLatin1String("operator") ? 2 : change == QLatin1String("installer") ? 0 : 1;
        QList<PageInput> inputs{{QStringLiteral("boss"), QString(), QString(), active, role, true}};
        // A refused page stays open and needs a second input that cancels it. Without a refusal
        // the page closes after the first.
        if (refused)
            inputs.append(PageInput{QStringLiteral("boss"), QString(), QString(), active, role, false});
        driver = std::make_unique<PageDriver>(inputs);
        part<QToolButton>(dialog, "btnEditUser")->click();
        QCOMPARE(driver->unexpected, 0);
    }

    const StoredAccount after = stored(QStringLiteral("boss"));
    if (refused) {
        QCOMPARE(errors(script).size(), 1);
        QVERIFY(errors(script).first().contains(QLatin1String("last active user allowed to edit users")));
        QCOMPARE(audit.count(), 0);
        QCOMPARE(after.id, before.id);
        QCOMPARE(after.active, 1);
        QCOMPARE(after.roleId, int(Administrator));
        // Asked through the rights check as well, since the unchanged row is of use only while its
        // role still grants the right.
        QVERIFY(userHasRight(EditUsers, QStringLiteral("boss")));
    } else {
        QCOMPARE(errors(script), QStringList());
        QCOMPARE(audit.count(), 1);
    }
    // Holds for each row of the table, refused or not: someone must be left who can administer
    // users.
    QVERIFY(Accounts::activeUserAdministrators() >= 1);
}

void TestUserAdminDlg::rightsGridShowsTheTable()
{
    // A value other than 0 shows ticked.
    QVERIFY(exec(QStringLiteral("UPDATE rights SET clear_log = 2 WHERE role_id = 2")));
    UserAdminDlg dialog(m_rights);
    const auto *grid = part<QTableWidget>(dialog, "tableRights");
    QCOMPARE(grid->rowCount(), 3);
    // Compared with fixed lines instead of storedRights(): the Operator's clear_log, fourth in its
    // line, is stored as 2 but shows as 1. The stored lines are passed for the part after the bar.
    QCOMPARE(gridRights(dialog, storedRights()),
             QStringList({"Installer: 1 1 1 1 1 1 1 1 1 | 1", "Administrator: 1 1 1 1 1 0 1 1 0 | 1",
                          "Operator: 0 0 1 1 0 0 0 1 0 | 0"}));
    const QTableWidgetItem *role = grid->item(0, 0);
    // The flags leave out editing and ticking, so the role's name can be selected but not changed.
    QCOMPARE(role->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void TestUserAdminDlg::rightsGridWritesEachRowToItsOwnId()
{
    // Rows numbered with gaps and out of role order: each grid row still goes back
    // to the row it came from. A value of 2 is not held; after a click it is 1.
    QVERIFY(exec(QStringLiteral("UPDATE rights SET id_right = 40 WHERE role_id = 0")));
    QVERIFY(exec(QStringLiteral("UPDATE rights SET id_right = 7 WHERE role_id = 2")));
    QVERIFY(exec(QStringLiteral("UPDATE rights SET id_right = 12, clear_log = 2 WHERE role_id = 1")));
    // The right is stored as 2 at this point and does not count. The check after the click expects
    // the opposite.
    QVERIFY(!userHasRight(ClearLog, QStringLiteral("boss")));

    UserAdminDlg dialog(m_rights);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    const QStringList before = storedRights();
    // Operator has id 7, the lowest of the three, and so comes first although its role_id is the
    // highest.
    QCOMPARE(before.first(), QStringLiteral("Operator: 0 0 1 0 0 0 0 1 0 | 0"));

    // Operator (first row) loses send_command, by a click on its box.
    part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(1);
    // Row 0 is the Operator here, and column 3 is send_command. The tab had to come to the front
    // first, as a mouse click needs a visible box.
    QCheckBox *box = rightBox(dialog, 0, 3);
    QVERIFY(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QVERIFY(!box->isChecked());

    // One click writes every row from the boxes. The Administrator's clear_log showed ticked for
    // its 2 and goes back as 1, so boss now holds that right.
    const QStringList after = storedRights();
    QCOMPARE(after, gridRights(dialog, after));
    QCOMPARE(after, QStringList({"Operator: 0 0 0 0 0 0 0 1 0 | 0", "Administrator: 1 1 1 1 1 0 1 1 0 | 1",
                                 "Installer: 1 1 1 1 1 1 1 1 1 | 1"}));
    QVERIFY(!userHasRight(SendCommand, QStringLiteral("guard")));
    QVERIFY(userHasRight(ClearLog, QStringLiteral("boss")));
    // Two lines for one click, because the 2 that became 1 is reported as granted. They follow the
    // order of the grid's rows.
    QCOMPARE(audits(audit), QStringList({"UserControl: Right send_command of role Operator is withdrawn",
                                         "UserControl: Right clear_log of role Administrator is granted"}));
}

void TestUserAdminDlg::rightsGridKeepsTheLastUserAdministrator()
{
    Prompt::Script script;
    UserAdminDlg dialog(m_rights);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(1);
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    const QStringList before = storedRights();

    // boss is the only active holder, through Administrator (second row).
    QCheckBox *box = rightBox(dialog, 1, 2);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QCOMPARE(errors(script).size(), 1);
    // Reads the same box object as before the click, so after a refusal the grid has to set the
    // tick again in place and may not rebuild its cells.
    QVERIFY(box->isChecked());
    QCOMPARE(storedRights(), before);
    QCOMPARE(audit.count(), 0);

    // The Installer row may lose it: no active Installer account holds it.
    QCheckBox *installer = rightBox(dialog, 0, 2);
    QTest::mouseClick(installer, Qt::LeftButton, {}, installer->rect().center());
    // Still the one error from the first click; the second change went through without a prompt.
    QCOMPARE(errors(script).size(), 1);
    QVERIFY(!installer->isChecked());
    QCOMPARE(audits(audit), QStringList{"UserControl: Right edit_users of role Installer is withdrawn"});
}

// The grid writes every row; when one fails, none is written, the user is told and
// the grid shows the table as it stayed.
void TestUserAdminDlg::rightsGridFailedRowUndoesTheWholeChange()
{
    // The Operator row, written last, cannot be changed.
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER keep_operator BEFORE UPDATE ON rights WHEN OLD.role_id = 2"
                                " BEGIN SELECT RAISE(ABORT, 'the operator row is kept'); END")));
    Prompt::Script script;
    UserAdminDlg dialog(m_rights);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(1);
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    const QStringList before = storedRights();

    // The Administrator (second row) loses clear_log.
    QCheckBox *box = rightBox(dialog, 1, 4);
    // The click is on the Administrator's row, while the trigger refuses the Operator's. The
    // Operator's values do not change, but the grid writes that row too and so sets the trigger
    // off.
    QVERIFY(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());

    QCOMPARE(errors(script), QStringList{"The rights could not be saved."});
    // RAISE(ABORT) undoes just the statement that failed. The Administrator's row, written before
    // it, returns to its old value only if the whole transaction is rolled back.
    QCOMPARE(storedRights(), before);
    QCOMPARE(gridRights(dialog, before), before);
    QVERIFY(box->isChecked());
    QCOMPARE(audit.count(), 0);
    QVERIFY(userHasRight(ClearLog, QStringLiteral("boss")));
}

void TestUserAdminDlg::changesAskTheRightAgain_data()
{
    QTest::addColumn<QString>("change");
    // How boss loses the right while the dialog is open: the role's right taken away,
    // or the account deactivated.
    QTest::addColumn<QString>("withdrawal");
    // Four kinds of change times two ways to lose the right give eight rows, named like "grid,
    // right".
    for (const char *change : {"grid", "delete", "edit", "add"}) {
        for (const char *withdrawal : {"right", "account"})
            QTest::addRow("%s, %s", change, withdrawal) << QString::fromLatin1(change) << QString::fromLatin1(withdrawal);
    }
}

// The dialog stays open while the station is used: each change asks for edit_users
// again. Refused, nothing is stored or audited and the dialog closes.
void TestUserAdminDlg::changesAskTheRightAgain()
{
    QFETCH(QString, change);
    QFETCH(QString, withdrawal);
    Prompt::Script script;
    UserAdminDlg dialog(m_rights);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    // Done with SQL after the dialog was opened with the right, so nothing tells the dialog about
    // it; it has to ask the table again before a change.
    QVERIFY(exec(withdrawal == QLatin1String("right")
                     ? QStringLiteral("UPDATE rights SET edit_users = 0 WHERE role_id = 1")
                     : QStringLiteral("UPDATE users SET active = 0 WHERE \"user\" = 'boss'")));
    // Taken after the withdrawal, so that for "right" the missing edit_users is part of the
    // expected state.
    const QStringList rightsBefore = storedRights();
    const StoredAccount guardBefore = stored(QStringLiteral("guard"));
    const int accountsBefore = accountCount();

    if (change == QLatin1String("grid")) {
        part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(1);
        // Row 2 is the Operator and column 1 edit_workspace. A change that has nothing to do with
        // administrators must still be refused.
        QCheckBox *box = rightBox(dialog, 2, 1);
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    } else if (change == QLatin1String("delete")) {
        selectUser(dialog, QStringLiteral("guard"));
        script.answer(QMessageBox::Yes);
        part<QToolButton>(dialog, "btnDeleteUser")->click();
    } else {
        selectUser(dialog, QStringLiteral("guard"));
        // No page opens: a page that opened would wait here for an answer.
        part<QToolButton>(dialog, change == QLatin1String("edit") ? "btnEditUser" : "btnAddUser")->click();
    }

    QVERIFY(!dialog.isVisible());
    QCOMPARE(storedRights(), rightsBefore);
    QCOMPARE(accountCount(), accountsBefore);
    // Would be -1 if guard had been deleted, so this covers the deletion as well as the edit.
    QCOMPARE(stored(QStringLiteral("guard")).active, guardBefore.active);
    QCOMPARE(audit.count(), 0);
    // Gathers the prompts whatever their title, because errors() would pass over one that is not
    // titled "Error".
    QStringList texts;
    for (const Prompt::Shown &shown : script.shown())
        texts << shown.text;
    const QString refusal = QStringLiteral("You have no right to administer users.");
    // Counts the refusal alone: the delete case may show its question as well, but the refusal has
    // to appear exactly once.
    QCOMPARE(texts.count(refusal), 1);
}

// The user page is the administration's too: a right taken away while it was open
// is refused at its OK, and nothing is stored.
void TestUserAdminDlg::userPageAsksTheRightAgainAtOk()
{
    Prompt::Script script;
    UserAdminDlg dialog(m_rights);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy audit(&dialog, &UserAdminDlg::writeUserActionLog);
    bool pageShown = false;
    // Queued before the click, which blocks in the page's own event loop; that loop then runs
    // this.
    QTimer::singleShot(0, &dialog, [&] {
        auto *page = qobject_cast<CommonDlg *>(QApplication::activeModalWidget());
        // In a lambda QVERIFY returns from the lambda alone, so the test would go on. The flag set
        // below lets the test itself notice that no page came.
        QVERIFY(page);
        pageShown = true;
        // Withdrawn while the page is open, after the check that let it open, so the refusal has
        // to come from the check at OK.
        QVERIFY(exec(QStringLiteral("UPDATE rights SET edit_users = 0 WHERE role_id = 1")));
        part<QLineEdit>(*page, "edtUser")->setText(QStringLiteral("watch"));
        part<QPushButton>(*page, "btnOK")->click();
    });
    selectUser(dialog, QStringLiteral("guard"));
    // Nobody presses Cancel here, so the page has to close by itself after the refusal; otherwise
    // this call would not return.
    part<QToolButton>(dialog, "btnEditUser")->click();

    QVERIFY(pageShown);
    QCOMPARE(stored(QStringLiteral("guard")).active, 1);
    // The new name must not exist, while the line above shows guard still there and active: the
    // rename was not stored.
    QCOMPARE(stored(QStringLiteral("watch")).id, qint64(0));
    QCOMPARE(audit.count(), 0);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, QStringLiteral("You have no right to administer users."));
}

// Creates the QApplication that the widgets need and runs the test class. The moc file has to be
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestUserAdminDlg)
#include "tst_useradmindlg.moc"
