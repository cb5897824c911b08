#include "base/admin/Accounts.h"
#include "base/database/AppDatabase.h"
#include "base/database/LogIndexBuilder.h"
#include "base/files/AppPaths.h"
#include "base/settings/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/app/Startup.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/session/CurrentUser.h"
#include "gui/stationwindows/Prompt.h"

#include "TestSupport.h"
#include "WaitLimits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QSettings>
#include <QSocketNotifier>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const checkConnection = "check";

enum DatabaseFile { Missing, NotADatabase, EmptyFile, OlderSchema, BrokenUsers, ReadOnlyFolder };
// What the start meets that it says before the login page, and goes on.
enum StartTrouble { SettingsFifo, SettingsUnreadable, DatabaseReadOnly };

// The log-in page itself, typed into and confirmed or cancelled once it runs.
Startup::Login typedLogin(const QString &name, const QString &password, bool cancel, int *runs)
{
    return [=](QString &userName) {
        ++*runs;
        CommonDlg dialog;
        QTimer::singleShot(0, &dialog, [&dialog, name, password, cancel] {
            dialog.findChild<QLineEdit *>(QStringLiteral("edtUseName"))->setText(name);
            dialog.findChild<QLineEdit *>(QStringLiteral("edtPassword"))->setText(password);
            dialog.findChild<QPushButton *>(cancel ? QStringLiteral("btnCancel") : QStringLiteral("btnOK"))->click();
        });
        userName = dialog.login();
        return dialog.result() == QDialog::Accepted;
    };
}

// What the start-up had done when it built the main window.
struct WindowBuilt
{
    int count = 0;
    QString userName;
    QString applicationName;
    QString organizationName;
    QString applicationVersion;
    int fontPixelSize = 0;
    int synchronous = -1;
    QString databaseName;
};

// Stands for the main window: notes the state, and ends the event loop with
// `exitCode` as soon as it runs.
Startup::MainWindowFactory recordingWindow(WindowBuilt *built, int exitCode)
{
    return [=](const SettingsFile &) {
        ++built->count;
        built->userName = currentUserName;
        built->applicationName = QCoreApplication::applicationName();
        built->organizationName = QCoreApplication::organizationName();
        built->applicationVersion = QCoreApplication::applicationVersion();
        built->fontPixelSize = QApplication::font().pixelSize();
        QSqlQuery query(QStringLiteral("PRAGMA synchronous"));
        built->synchronous = query.next() ? query.value(0).toInt() : -1;
        built->databaseName = QSqlDatabase::database().databaseName();
        QTimer::singleShot(0, [exitCode] { QCoreApplication::exit(exitCode); });
        return std::make_unique<QWidget>();
    };
}

int auditRows(const QString &databasePath)
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(checkConnection));
        db.setDatabaseName(databasePath);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT COUNT(*) FROM logUserAction")) && query.next())
            rows = query.value(0).toInt();
    }
    AppDatabase::close(QLatin1String(checkConnection));
    return rows;
}

// What SQLite's quick check says of the database, through a connection of the test's own.
QString quickCheck(const QString &databasePath)
{
    QString said;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(checkConnection));
        db.setDatabaseName(databasePath);
        QSqlQuery check(db);
        said = db.open() && check.exec(QStringLiteral("PRAGMA quick_check")) && check.next()
                   ? check.value(0).toString()
                   : db.lastError().text() + check.lastError().text();
    }
    AppDatabase::close(QLatin1String(checkConnection));
    return said;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The mode of every entry of `folder`, the folder itself as ".".
QMap<QString, mode_t> modesIn(const QString &folder)
{
    QMap<QString, mode_t> modes;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotDot);
    for (const QString &name : names) {
        struct stat status {};
        if (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &status) == 0)
            modes.insert(name, status.st_mode & 07777);
    }
    return modes;
}

QList<QByteArray> linesContaining(const QByteArray &text, const QByteArray &part)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : text.split('\n')) {
        if (line.contains(part))
            lines << line;
    }
    return lines;
}

// Set to a station folder, this test program runs as a second station on it instead
// of running the tests (see main()).
const char *const secondStationFolder = "VELKOR_TEST_SECOND_STATION";

// The station start of this program run as a child process: it says "login" once it
// waits at its login page, holding the folder, and answers when its input ends; each
// message it showed is a "prompt <text>" line. Its exit code is the start's.
int runSecondStation(const QString &folder)
{
    AppPaths::setAppDir(folder);
    Prompt::Script script;
    Startup startup;
    startup.login = [](QString &) {
        std::cout << "login" << std::endl;
        // Waits as the login page does, handling events meanwhile (the folder's watch).
        QEventLoop waiting;
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &waiting, &QEventLoop::quit);
        waiting.exec();
        std::string line;
        std::getline(std::cin, line);
        return false;
    };
    const int exitCode = startup.run();
    for (const Prompt::Shown &shown : script.shown())
        std::cout << "prompt " << shown.text.toStdString() << std::endl;
    return exitCode;
}

// What a file of the station folder is: its bytes and the file under its name.
QByteArray fileState(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QByteArray("none");
    return QByteArray::number(quint64(status.st_ino)) + ' ' + readFile(path);
}

// A second station, in a process of its own, on the folder `folder`.
class StationProcess
{
public:
    explicit StationProcess(const QString &folder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(secondStationFolder), folder);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList());
    }
    ~StationProcess()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }

    // True once the station waits at its login page.
    bool reachesLogin() { return readUntil("login\n"); }
    // The exit code once the station has ended, or -1.
    int exitCode()
    {
        m_process.closeWriteChannel();
        readUntil(QString());
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
                   ? m_process.exitCode()
                   : -1;
    }
    void crash()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    QString output() const { return QString::fromLocal8Bit(m_output); }

private:
    // Reads the output until it holds `text`, or to its end when `text` is empty.
    bool readUntil(const QString &text)
    {
        while (text.isEmpty() || !output().contains(text)) {
            if (!m_process.waitForReadyRead(60000))
                break;
            m_output += m_process.readAllStandardOutput();
        }
        m_process.waitForFinished(text.isEmpty() ? 60000 : 0);
        m_output += m_process.readAllStandardOutput();
        return !text.isEmpty() && output().contains(text);
    }

    QProcess m_process;
    QByteArray m_output;
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void login_data();
    void login();
    void stationWindowComesUpAndClosesCleanly();
    void textLog_data();
    void textLog();
    void unusableDatabaseEndsWithAMessage_data();
    void unusableDatabaseEndsWithAMessage();
    void troubleIsSaidBeforeTheLogin_data();
    void troubleIsSaidBeforeTheLogin();
    void secondStationOnTheFolderDoesNotStart_data();
    void secondStationOnTheFolderDoesNotStart();
    void folderIsFreeOnceItsStationHasGone_data();
    void folderIsFreeOnceItsStationHasGone();
    void exitTakesTheWindowOffTheScreenFirst();
    void folderAndItsFilesEndPrivate_data();
    void folderAndItsFilesEndPrivate();
    void folderThatCannotBeMadePrivateIsInTheStatusBar();
    void textLogOfAnotherAccountIsPutAsideAndSaidOnce();
    void databaseOfAnotherAccountIsPutAsideAndTheWayBackSaid();
    void lockFileRemovedWhileAStationRunsIsTakenBack();
    void settingsLinkToAFileNotSettingsIsNeverWritten_data();
    void settingsLinkToAFileNotSettingsIsNeverWritten();
    void aSettingSavedJustBeforeExitIsOnDisk();
    void aStartWithoutTheLongIndexesShowsTheLoginFirst();
    void anOldFileIsRewrittenOnlyAfterTheLoginPage();
    void aMostlyFreeFileIsCompactedWhileTheLoginPageIsUp();

private:
    QString databasePath() const { return m_dir->file(QStringLiteral("velkor.db")); }
    // Runs `statements` on the station's database (made anew when it is gone) through
    // a connection of the test's own.
    void alterDatabase(const QStringList &statements);

    std::unique_ptr<TempAppDir> m_dir;
};

void TestStartup::init()
{
    currentUserName.clear();
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(databasePath(), QLatin1String(checkConnection)), QString());
    const QSqlDatabase db = QSqlDatabase::database(QLatin1String(checkConnection));
    QCOMPARE(Accounts::addAccount(QStringLiteral("guard"), QStringLiteral("s3cret"), Operator, db),
             Accounts::AddResult::Added);
    AppDatabase::close(QLatin1String(checkConnection));
}

void TestStartup::cleanup()
{
    m_dir.reset();
}

void TestStartup::login_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("accepted") << "s3cret" << false << true;
    QTest::newRow("refused") << "wrong" << false << false;
    QTest::newRow("cancelled") << "s3cret" << true << false;
}

void TestStartup::login()
{
    QFETCH(QString, password);
    QFETCH(bool, cancel);
    QFETCH(bool, accepted);

    int loginRuns = 0;
    WindowBuilt built;
    Startup startup;
    startup.login = typedLogin(QStringLiteral("guard"), password, cancel, &loginRuns);
    // The window's event loop decides the exit code.
    startup.createMainWindow = recordingWindow(&built, 7);
    const int exitCode = startup.run();

    QCOMPARE(loginRuns, 1);
    QCOMPARE(exitCode, accepted ? 7 : 0);
    QCOMPARE(built.count, accepted ? 1 : 0);
    QCOMPARE(currentUserName, accepted ? QStringLiteral("guard") : QString());
    // The connection does not outlive the run.
    QVERIFY(!QSqlDatabase::contains());
    if (!accepted) {
        QCOMPARE(auditRows(databasePath()), 0);
        return;
    }
    // The window's rights checks and first audit line need the name at once.
    QCOMPARE(built.userName, QStringLiteral("guard"));
    QCOMPARE(built.applicationName, QStringLiteral("Velkor Palisor"));
    QCOMPARE(built.organizationName, QStringLiteral("Velkor Ltd"));
    QCOMPARE(built.applicationVersion, QStringLiteral("2.6.9"));
    QCOMPARE(built.fontPixelSize, 11);
    QCOMPARE(built.synchronous, 2); // FULL
    QVERIFY2(built.databaseName.contains(databasePath()), qPrintable(built.databaseName));
}

// The run as the station's program makes it: after the login the real main window
// comes up with its scheduler thread; closing it ends the event loop with 0 and
// takes the window and its thread down before the run returns.
void TestStartup::stationWindowComesUpAndClosesCleanly()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    int loginRuns = 0;
    QPointer<QMainWindow> window;
    QPointer<QThread> scheduler;
    bool shownAtOnce = false;
    bool schedulerRan = false;
    Startup startup;
    startup.login = typedLogin(QStringLiteral("guard"), QStringLiteral("s3cret"), false, &loginRuns);
    startup.createMainWindow = [&](const SettingsFile &settingsFile) -> std::unique_ptr<QWidget> {
        auto built = std::make_unique<MainWindow>(settingsFile);
        window = built.get();
        shownAtOnce = built->isVisible();
        scheduler = built->findChild<QThread *>(QStringLiteral("TimerUnitThread"));
        schedulerRan = scheduler && scheduler->isRunning();
        QTimer::singleShot(0, built.get(), &QWidget::close);
        return built;
    };
    QCOMPARE(startup.run(), 0);

    QCOMPARE(loginRuns, 1);
    QVERIFY(shownAtOnce);
    QVERIFY(schedulerRan);
    QVERIFY(window.isNull());
    QVERIFY(scheduler.isNull());
    QCOMPARE(theMainWindow, nullptr);
}

void TestStartup::textLog_data()
{
    QTest::addColumn<QVariant>("loggerOn");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::newRow("no setting") << QVariant() << QByteArray();
    QTest::newRow("off") << QVariant(false) << QByteArray();
    QTest::newRow("on") << QVariant(true) << QByteArray("SystemInfo;Palisor;App starting 2.6.9");
}

void TestStartup::textLog()
{
    QFETCH(QVariant, loggerOn);
    QFETCH(QByteArray, firstLine);
    if (loggerOn.isValid()) {
        QSettings settings(m_dir->file(QStringLiteral("setting.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("LoggerOn"), loggerOn);
    }

    int loginRuns = 0;
    WindowBuilt built;
    Startup startup;
    startup.login = typedLogin(QStringLiteral("guard"), QStringLiteral("s3cret"), false, &loginRuns);
    startup.createMainWindow = recordingWindow(&built, 0);
    QCOMPARE(startup.run(), 0);
    QCOMPARE(built.count, 1);

    const QByteArray log = readFile(m_dir->file(QStringLiteral("Log.txt")));
    QCOMPARE(log.split('\n').value(0), firstLine);
    if (firstLine.isEmpty())
        QVERIFY(log.isEmpty());
    QVERIFY(!log.contains("s3cret"));
}

void TestStartup::unusableDatabaseEndsWithAMessage_data()
{
    QTest::addColumn<int>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << int(Missing) << "does not exist";
    QTest::newRow("not a database") << int(NotADatabase) << "cannot be read";
    // SQLite takes an empty file for an empty database.
    QTest::newRow("empty file") << int(EmptyFile) << "lacks the tables users, rights, logAlarm";
    QTest::newRow("older schema") << int(OlderSchema) << "lacks the tables logAlarm, logUserAction, logVoltage";
    // Every table there, but the accounts' columns are not: no login could succeed.
    QTest::newRow("users without their columns") << int(BrokenUsers) << "user accounts in";
    // The database file is sound; its folder takes no file beside it.
    QTest::newRow("read-only station folder") << int(ReadOnlyFolder) << "does not let the station write in it";
}

// A database kept from before the long indexes: the login page comes before they
// are built; they are built after the login, the Logs panel saying so, and an Exit
// while one is built ends the station with the database whole.
void TestStartup::aStartWithoutTheLongIndexesShowsTheLoginFirst()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    QStringList drops;
    for (const char *index : {"logAlarm_stamp", "logAlarm_bySite", "logAlarm_bySource", "logAlarm_byReason",
                              "logAlarm_byInfo", "logVoltage_site_summary"})
        drops << QStringLiteral("DROP INDEX %1").arg(QLatin1String(index));
    alterDatabase(drops);
    int missingAtLogin = -1;
    QString said;
    Startup startup;
    startup.login = [&](QString &userName) {
        missingAtLogin = AppDatabase::missingIndexes().size();
        userName = QStringLiteral("guard");
        return true;
    };
    startup.createMainWindow = [&](const SettingsFile &settingsFile) -> std::unique_ptr<QWidget> {
        auto built = std::make_unique<MainWindow>(settingsFile);
        auto *indexes = built->findChild<LogIndexBuilder *>();
        auto *reading = built->findChild<AlarmLogWidget *>()->findChild<QLabel *>(QStringLiteral("lblReading"));
        if (!indexes || !reading)
            return built;
        QObject::connect(indexes, &LogIndexBuilder::building, built.get(), [&said, reading, window = built.get()] {
            // Said as the build starts; Exit while it runs.
            if (!said.isEmpty())
                return;
            said = reading->text();
            QTimer::singleShot(0, window, &QWidget::close);
        });
        return built;
    };
    QCOMPARE(startup.run(), 0);
    QCOMPARE(missingAtLogin, 6);
    // Which index, and how far the build is (the window may come up after the first ones).
    QVERIFY2(said.contains(QLatin1String("Preparing the index of the ")) && said.contains(QLatin1String(" of 6)")),
             qPrintable(said));
    QCOMPARE(quickCheck(databasePath()), QStringLiteral("ok"));
}

// A database of an earlier version, with its index by the bare site and without the
// text orders' indexes: the login page meets it as it was; the old index is removed
// and the new ones built after it, in that order, off the window's thread.
void TestStartup::anOldFileIsRewrittenOnlyAfterTheLoginPage()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    const QStringList textOrders{"logAlarm_bySite", "logAlarm_bySource", "logAlarm_byReason", "logAlarm_byInfo"};
    QStringList statements{QStringLiteral("CREATE INDEX logAlarm_site ON logAlarm (site)")};
    for (const QString &index : textOrders)
        statements << QStringLiteral("DROP INDEX %1").arg(index);
    alterDatabase(statements);
    const auto indexes = [] {
        QStringList names;
        QSqlQuery query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'logAlarm'"));
        while (query.next())
            names << query.value(0).toString();
        return names;
    };
    QStringList steps;
    QStringList atLogin;
    Startup startup;
    startup.login = [&](QString &userName) {
        steps << QStringLiteral("login page");
        atLogin = indexes();
        userName = QStringLiteral("guard");
        return true;
    };
    QStringList afterwards;
    startup.createMainWindow = [&](const SettingsFile &settingsFile) -> std::unique_ptr<QWidget> {
        auto built = std::make_unique<MainWindow>(settingsFile);
        auto *changes = built->findChild<LogIndexBuilder *>();
        if (!changes)
            return built;
        QObject::connect(changes, &LogIndexBuilder::built, built.get(), [&steps](const QString &name) {
            steps << name;
        });
        QObject::connect(changes, &LogIndexBuilder::finished, built.get(), [&, window = built.get()] {
            afterwards = indexes();
            window->close();
        });
        return built;
    };
    QCOMPARE(startup.run(), 0);
    QVERIFY2(atLogin.contains(QLatin1String("logAlarm_site")), qPrintable(atLogin.join(' ')));
    for (const QString &index : textOrders)
        QVERIFY2(!atLogin.contains(index), qPrintable(index));
    const QStringList inOrder = QStringList{QStringLiteral("login page"), QStringLiteral("logAlarm_site")} + textOrders;
    QCOMPARE(steps, inOrder);
    QVERIFY(!afterwards.contains(QLatin1String("logAlarm_site")));
    for (const QString &index : textOrders)
        QVERIFY2(afterwards.contains(index), qPrintable(index));
}

// The start's compaction of a small file left mostly free pages, and the truncation
// of its write-ahead log, run beside the login page: another connection's write
// lock held across the start keeps neither the page from coming nor the file from
// being compacted once it goes.
void TestStartup::aMostlyFreeFileIsCompactedWhileTheLoginPageIsUp()
{
    alterDatabase({QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                  "INSERT INTO logAlarm (datetime, site, source, reason, info) SELECT "
                                  "'01.02.2026 00:00:00', 'Site 1', 'Energ1', 'Alarm', printf('%0200d', i) FROM n"),
                   QStringLiteral("DELETE FROM logAlarm")});
    const QString holder = QStringLiteral("holder");
    auto closeHolder = qScopeGuard([&holder] { AppDatabase::close(holder); });
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
    other.setDatabaseName(databasePath());
    QVERIFY(other.open());
    QSqlQuery query(other);
    const auto freePages = [&query] {
        return query.exec(QStringLiteral("PRAGMA freelist_count")) && query.next() ? query.value(0).toLongLong() : -1;
    };
    QVERIFY(freePages() > 100);
    QVERIFY(query.exec(QStringLiteral("BEGIN IMMEDIATE")));

    bool compacted = false;
    bool truncated = false;
    Startup startup;
    startup.login = [&](QString &) {
        // The page is up while the lock is still held.
        query.finish();
        if (!query.exec(QStringLiteral("ROLLBACK")))
            return false;
        compacted = QTest::qWaitFor([&] { return freePages() == 0; }, WaitLimit::databaseReadMs);
        query.finish();
        const QString wal = databasePath() + QStringLiteral("-wal");
        truncated = QTest::qWaitFor([&wal] { return !QFileInfo::exists(wal) || QFileInfo(wal).size() == 0; },
                                    WaitLimit::databaseReadMs);
        return false;
    };
    QCOMPARE(startup.run(), 0);
    QVERIFY(compacted);
    QVERIFY(truncated);
}

void TestStartup::alterDatabase(const QStringList &statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(checkConnection));
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    AppDatabase::close(QLatin1String(checkConnection));
}

void TestStartup::unusableDatabaseEndsWithAMessage()
{
    QFETCH(int, file);
    QFETCH(QString, reason);
    if (file == ReadOnlyFolder && ::geteuid() == 0)
        QSKIP("Running as root, which writes into a read-only folder.");
    if (file == BrokenUsers) {
        alterDatabase({QStringLiteral("DROP TABLE users"),
                       QStringLiteral("CREATE TABLE users (id_user INTEGER PRIMARY KEY, name TEXT)")});
    } else if (file != ReadOnlyFolder) {
        QVERIFY(QFile::remove(databasePath()));
    }
    if (file == OlderSchema) {
        // A database of the first schema: accounts and rights only.
        alterDatabase({QStringLiteral("CREATE TABLE users (id_user INTEGER PRIMARY KEY, \"user\" TEXT)"),
                       QStringLiteral("CREATE TABLE rights (id_right INTEGER PRIMARY KEY)")});
    } else if (file != Missing && file != BrokenUsers && file != ReadOnlyFolder) {
        QFile written(databasePath());
        QVERIFY(written.open(QIODevice::WriteOnly));
        if (file == NotADatabase)
            QVERIFY(written.write(QByteArray("Velkor Palisor\n").repeated(400)) > 0);
    }
    const QByteArray before = readFile(databasePath());
    QSettings(m_dir->file(QStringLiteral("setting.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("LoggerOn"), true);
    if (file == ReadOnlyFolder) {
        // The lock file of an earlier start: the folder takes no new one.
        QVERIFY(writeText(m_dir->file(QStringLiteral(".station.lock")), QByteArray()));
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
        QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    const auto writable = qScopeGuard([this] {
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    Prompt::Script script;
    int loginRuns = 0;
    WindowBuilt built;
    Startup startup;
    startup.login = typedLogin(QStringLiteral("guard"), QStringLiteral("s3cret"), false, &loginRuns);
    startup.createMainWindow = recordingWindow(&built, 0);
    QCOMPARE(startup.run(), 1);

    QCOMPARE(loginRuns, 0);
    QCOMPARE(built.count, 0);
    QCOMPARE(script.shown().size(), 1);
    const Prompt::Shown shown = script.shown().first();
    QCOMPARE(shown.kind, Prompt::Kind::Critical);
    QCOMPARE(shown.title, QStringLiteral("Error"));
    QVERIFY2(shown.text.contains(databasePath()) && shown.text.contains(reason), qPrintable(shown.text));
    // The file is neither created nor changed.
    QCOMPARE(QFile::exists(databasePath()), file != Missing);
    QCOMPARE(readFile(databasePath()), before);
    QVERIFY(!QSqlDatabase::contains());
    if (file == ReadOnlyFolder) {
        QVERIFY2(shown.text.contains(m_dir->path() + QLatin1Char(' ')), qPrintable(shown.text));
        return; // nor does the folder take the text log
    }
    // The text log says why as well.
    const QList<QByteArray> lines = readFile(m_dir->file(QStringLiteral("Log.txt"))).split('\n');
    QVERIFY2(lines.value(1).startsWith("SystemError;Palisor;") && lines.value(1).contains(reason.toUtf8()),
             lines.value(1).constData());
}

void TestStartup::troubleIsSaidBeforeTheLogin_data()
{
    QTest::addColumn<int>("trouble");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("consequence");
    const QString settings = QStringLiteral("setting.ini");
    const QString noWorkspace = QStringLiteral("reopens no workspace");
    QTest::newRow("settings a FIFO") << int(SettingsFifo) << settings << "is a FIFO, not a regular file" << noWorkspace;
    QTest::newRow("settings unreadable") << int(SettingsUnreadable) << settings
                                         << "cannot be read: Permission denied" << noWorkspace;
    QTest::newRow("database read-only") << int(DatabaseReadOnly) << "velkor.db" << "is open read-only"
                                        << "the station shows what it holds but stores nothing in it";
}

// A FIFO in the settings' place would hang the start; an unreadable settings file
// would leave a station that reopens nothing and says nothing; a database the
// station may not write still lets the guard log in and watch, but stores nothing.
// Each is said, with the file and the cause, before the login page, the start goes
// on, and the file stays as it was.
void TestStartup::troubleIsSaidBeforeTheLogin()
{
    QFETCH(int, trouble);
    QFETCH(QString, file);
    QFETCH(QString, cause);
    QFETCH(QString, consequence);
    const QString path = m_dir->file(file);
    std::unique_ptr<ActingUser> user;
    switch (trouble) {
    case SettingsFifo:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case SettingsUnreadable:
        if (::geteuid() == 0)
            QSKIP("Running as root, which reads any file.");
        QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("LoggerOn"), true);
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        break;
    case DatabaseReadOnly:
        user = std::make_unique<ActingUser>(m_dir->path(), ActingUser::nobody);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        break;
    }
    const bool regularFile = QFileInfo(path).isFile();

    Prompt::Script script;
    QList<Prompt::Shown> shownAtLogin;
    Startup startup;
    startup.login = [&](QString &) {
        shownAtLogin = script.shown();
        return false;
    };
    QCOMPARE(startup.run(), 0);

    QCOMPARE(shownAtLogin.size(), 1);
    QCOMPARE(shownAtLogin.first().kind, Prompt::Kind::Warning);
    const QString text = shownAtLogin.first().text;
    QVERIFY2(text.contains(path + QLatin1Char(' ') + cause), qPrintable(text));
    QVERIFY2(text.contains(consequence), qPrintable(text));
    QCOMPARE(QFileInfo(path).isFile(), regularFile);
}

void TestStartup::secondStationOnTheFolderDoesNotStart_data()
{
    QTest::addColumn<bool>("ownProcess");
    QTest::newRow("second start in this process") << false;
    QTest::newRow("second station in a process of its own") << true;
}

// While a station runs on the folder, a second start on it says so, naming the
// folder, and ends before the login and the database, the first station's settings
// and text log left as they were; the first goes on.
void TestStartup::secondStationOnTheFolderDoesNotStart()
{
    QFETCH(bool, ownProcess);
    int secondExitCode = -2;
    int secondLoginRuns = 0;
    QList<Prompt::Shown> secondShown;
    QString secondOutput;
    int loginRuns = 0;
    WindowBuilt built;
    WindowBuilt secondBuilt;
    Startup first;
    const QStringList firstStationsFiles = {m_dir->file(QStringLiteral("setting.ini")),
                                            m_dir->file(QStringLiteral("Log.txt"))};
    QByteArrayList filesBefore;
    QByteArrayList filesAfter;
    first.login = [&](QString &userName) {
        ++loginRuns;
        for (const QString &file : firstStationsFiles)
            filesBefore << fileState(file);
        if (ownProcess) {
            StationProcess second(m_dir->path());
            secondExitCode = second.exitCode();
            secondOutput = second.output();
        } else {
            Prompt::Script script;
            Startup second;
            second.login = [&secondLoginRuns](QString &) { return ++secondLoginRuns, true; };
            second.createMainWindow = recordingWindow(&secondBuilt, 0);
            secondExitCode = second.run();
            secondShown = script.shown();
        }
        for (const QString &file : firstStationsFiles)
            filesAfter << fileState(file);
        userName = QStringLiteral("guard");
        return true;
    };
    first.createMainWindow = recordingWindow(&built, 0);
    QCOMPARE(first.run(), 0);

    QCOMPARE(loginRuns, 1);
    QCOMPARE(built.count, 1);
    QCOMPARE(secondExitCode, 1);
    QCOMPARE(filesAfter, filesBefore);
    QVERIFY2(filesBefore.first() != "none", "the first station made its settings file");
    const QString folder = m_dir->path();
    if (ownProcess) {
        QVERIFY2(!secondOutput.contains(QLatin1String("login")), qPrintable(secondOutput));
        QVERIFY2(secondOutput.startsWith(QLatin1String("prompt Another station already runs on the station folder ")
                                         + folder + QLatin1Char('.')),
                 qPrintable(secondOutput));
        return;
    }
    QCOMPARE(secondLoginRuns, 0);
    QCOMPARE(secondBuilt.count, 0);
    QCOMPARE(secondShown.size(), 1);
    QCOMPARE(secondShown.first().kind, Prompt::Kind::Critical);
    QVERIFY2(secondShown.first().text.contains(folder + QLatin1Char('.')), qPrintable(secondShown.first().text));
}

void TestStartup::folderIsFreeOnceItsStationHasGone_data()
{
    QTest::addColumn<bool>("crashed");
    QTest::newRow("station ended") << false;
    QTest::newRow("station crashed") << true;
}

// The folder is held by a station in another process; once it has gone, ended or
// killed, the next start runs: a crash leaves nothing behind that blocks it.
void TestStartup::folderIsFreeOnceItsStationHasGone()
{
    QFETCH(bool, crashed);
    auto station = std::make_unique<StationProcess>(m_dir->path());
    QVERIFY2(station->reachesLogin(), qPrintable(station->output()));

    int loginRuns = 0;
    {
        Prompt::Script script;
        Startup refused;
        refused.login = [&loginRuns](QString &) { return ++loginRuns, false; };
        QCOMPARE(refused.run(), 1);
        QCOMPARE(script.shown().size(), 1);
        QVERIFY2(script.shown().first().text.contains(m_dir->path()), qPrintable(script.shown().first().text));
    }
    QCOMPARE(loginRuns, 0);

    if (crashed)
        station->crash();
    else
        QCOMPARE(station->exitCode(), 0);
    station.reset();

    Prompt::Script script;
    Startup next;
    next.login = [&loginRuns](QString &) { return ++loginRuns, false; };
    QCOMPARE(next.run(), 0);
    QCOMPARE(loginRuns, 1);
    QVERIFY(script.shown().isEmpty());
}

// Exit ends the event loop with the window still shown; taking the units, links
// and maps apart takes a while, and the window is gone from the screen by then.
void TestStartup::exitTakesTheWindowOffTheScreenFirst()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    int loginRuns = 0;
    QPointer<QMainWindow> window;
    bool schedulerRan = false;
    bool visibleAtTeardown = true;
    Startup startup;
    startup.login = typedLogin(QStringLiteral("guard"), QStringLiteral("s3cret"), false, &loginRuns);
    startup.createMainWindow = [&](const SettingsFile &settingsFile) -> std::unique_ptr<QWidget> {
        auto built = std::make_unique<MainWindow>(settingsFile);
        window = built.get();
        auto *scheduler = built->findChild<QThread *>(QStringLiteral("TimerUnitThread"));
        schedulerRan = scheduler && scheduler->isRunning();
        if (scheduler) {
            // The scheduler stops first of the window's parts, the window's thread
            // waiting for it meanwhile.
            connect(
                scheduler, &QThread::finished, scheduler,
                [&window, &visibleAtTeardown] { visibleAtTeardown = window && window->isVisible(); },
                Qt::DirectConnection);
        }
        QMetaObject::invokeMethod(built.get(), "closeApplication", Qt::QueuedConnection);
        return built;
    };
    QCOMPARE(startup.run(), 0);
    QCOMPARE(loginRuns, 1);
    QVERIFY(schedulerRan);
    QVERIFY(!visibleAtTeardown);
    QVERIFY(window.isNull());
}

void TestStartup::folderAndItsFilesEndPrivate_data()
{
    QTest::addColumn<bool>("leftWide");
    QTest::newRow("fresh layout") << false;
    QTest::newRow("folder 0755 with 0644 files") << true;
}

// The folder holds every password hash and the logs: a start leaves it 0700 and the
// station's files in it 0600, those it makes (the write-ahead log and its shared
// memory, the lock, the text log) as those it found wider, and says once what it
// tightened; a file laid out by the installer keeps its mode.
void TestStartup::folderAndItsFilesEndPrivate()
{
    QFETCH(bool, leftWide);
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    QVERIFY(QFile::setPermissions(m_dir->file(QStringLiteral("DefaultParams.xml")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QSettings(m_dir->file(QStringLiteral("setting.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("LoggerOn"), true);
    if (leftWide) {
        QVERIFY(writeText(m_dir->file(QStringLiteral("Log.txt")), "SystemInfo;Palisor;App starting 2.6.9\n"));
        QVERIFY(writeText(m_dir->file(QStringLiteral("AutoSave.xml")), "<workspace/>\n"));
    }
    const QStringList laidOut = modesIn(m_dir->path()).keys();
    for (const QString &name : laidOut) {
        if (name != QLatin1String(".") && name != QLatin1String("DefaultParams.xml"))
            QCOMPARE(::chmod(QFile::encodeName(m_dir->file(name)).constData(), leftWide ? 0644 : 0600), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), leftWide ? 0755 : 0700), 0);

    QMap<QString, mode_t> modesAtLogin;
    for (int start = 0; start < 2; ++start) {
        Startup startup;
        startup.login = [&](QString &) {
            modesAtLogin = modesIn(m_dir->path());
            return false;
        };
        QCOMPARE(startup.run(), 0);
    }
    QCOMPARE(modesIn(m_dir->path()).value(QStringLiteral(".")), mode_t(0700));
    for (const char *name : {"velkor.db-wal", "velkor.db-shm", ".station.lock", "velkor.db-wal.owner", "Log.txt"})
        QVERIFY2(modesAtLogin.contains(QLatin1String(name)), name);
    for (auto file = modesAtLogin.cbegin(); file != modesAtLogin.cend(); ++file) {
        const mode_t expected = file.key() == QLatin1String("DefaultParams.xml") ? 0644
                                : file.key() == QLatin1String(".")              ? 0700
                                                                                 : 0600;
        QVERIFY2(file.value() == expected, qPrintable(QStringLiteral("%1 %2").arg(file.key()).arg(file.value(), 0, 8)));
    }
    const QList<QByteArray> said = linesContaining(readFile(m_dir->file(QStringLiteral("Log.txt"))), "made owner-only");
    QCOMPARE(said.size(), leftWide ? 1 : 0);
    if (leftWide) {
        QVERIFY2(said.first().contains("the folder (0755)") && said.first().contains("velkor.db (0644)")
                     && said.first().contains("setting.ini (0644)") && said.first().contains("AutoSave.xml (0644)"),
                 said.first().constData());
        QVERIFY2(!said.first().contains("DefaultParams"), said.first().constData());
    }
}

// A folder of another account cannot be made private: the station runs, and its
// status bar says that other accounts may read the folder, the cause in the tooltip.
void TestStartup::folderThatCannotBeMadePrivateIsInTheStatusBar()
{
    if (::geteuid() != 0)
        QSKIP("Needs a folder of another account the station may still write: the test must run as root.");
    const QByteArray folder = QFile::encodeName(m_dir->path());
    QCOMPARE(::chown(folder.constData(), ActingUser::nobody, ActingUser::nobody), 0);
    QCOMPARE(::chmod(folder.constData(), 0755), 0);
    QString shown;
    Startup startup;
    startup.login = [](QString &userName) {
        userName = QStringLiteral("guard");
        return true;
    };
    startup.createMainWindow = [&shown](const SettingsFile &) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<QMainWindow>();
        QTimer::singleShot(0, window.get(), [&shown, window = window.get()] {
            if (auto *label = window->findChild<QLabel *>(QStringLiteral("folderPrivacyStatus")))
                shown = label->text() + QLatin1Char('|') + label->toolTip();
            QCoreApplication::exit(0);
        });
        return window;
    };
    QCOMPARE(startup.run(), 0);
    QCOMPARE(::chown(folder.constData(), 0, 0), 0);
    QVERIFY2(shown.startsWith(QLatin1String("Station folder not private")), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("belongs to another account (user id 65534)")), qPrintable(shown));
}

// A text log another account left in the folder while it was open to all is not
// written on: it is put aside whole, the station starts a log of its own, and the
// text log and the status bar say so at that start alone.
void TestStartup::textLogOfAnotherAccountIsPutAsideAndSaidOnce()
{
    if (::geteuid() != 0)
        QSKIP("Needs a file of another account: the test must run as root to give one to uid 65534.");
    QSettings(m_dir->file(QStringLiteral("setting.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("LoggerOn"), true);
    const QString log = m_dir->file(QStringLiteral("Log.txt"));
    QVERIFY(writeText(log, "their line\n"));
    QCOMPARE(::chmod(QFile::encodeName(log).constData(), 0666), 0);
    QCOMPARE(::chown(QFile::encodeName(log).constData(), ActingUser::nobody, ActingUser::nobody), 0);

    QString shown;
    Startup first;
    first.login = [](QString &userName) {
        userName = QStringLiteral("guard");
        return true;
    };
    first.createMainWindow = [&shown](const SettingsFile &) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<QMainWindow>();
        QTimer::singleShot(0, window.get(), [&shown, window = window.get()] {
            if (auto *label = window->findChild<QLabel *>(QStringLiteral("folderPutAsideStatus")))
                shown = label->text() + QLatin1Char('|') + label->toolTip();
            QCoreApplication::exit(0);
        });
        return window;
    };
    QCOMPARE(first.run(), 0);
    Startup second;
    second.login = [](QString &) { return false; };
    QCOMPARE(second.run(), 0);

    const QStringList aside =
        QDir(m_dir->path()).entryList({QStringLiteral("Log.txt.of-account-65534-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(m_dir->file(aside.first())), QByteArray("their line\n"));
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(log).constData(), &status), 0);
    QCOMPARE(status.st_uid, ::geteuid());
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
    const QByteArray written = readFile(log);
    QVERIFY2(!written.contains("their line"), written.constData());
    QCOMPARE(linesContaining(written, "App starting").size(), 2);
    const QList<QByteArray> said = linesContaining(written, "put aside");
    QCOMPARE(said.size(), 1);
    const QString named = QStringLiteral("Log.txt (user id 65534) as %1").arg(aside.first());
    QVERIFY2(said.first().contains(named.toUtf8()), said.first().constData());
    QVERIFY2(shown.startsWith(QLatin1String("Files of other accounts in the station folder put aside|")),
             qPrintable(shown));
    QVERIFY2(shown.contains(named), qPrintable(shown));
}

// A database another account owns could hold accounts that account put there: it
// is put aside with its write-ahead log, whole, and the start ends saying where it
// is and how to put it back.
void TestStartup::databaseOfAnotherAccountIsPutAsideAndTheWayBackSaid()
{
    if (::geteuid() != 0)
        QSKIP("Needs a file of another account: the test must run as root to give one to uid 65534.");
    const QByteArray database = QFile::encodeName(databasePath());
    QCOMPARE(::chown(database.constData(), ActingUser::nobody, ActingUser::nobody), 0);
    QVERIFY(writeText(databasePath() + QLatin1String("-wal"), QByteArray()));
    const QByteArray before = readFile(databasePath());

    Prompt::Script script;
    Startup startup;
    int loginRuns = 0;
    startup.login = [&loginRuns](QString &) { return ++loginRuns, false; };
    QCOMPARE(startup.run(), 1);
    QCOMPARE(loginRuns, 0);
    const QStringList aside =
        QDir(m_dir->path()).entryList({QStringLiteral("velkor.db.of-account-65534-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(m_dir->file(aside.first())), before);
    const QString stamp = aside.first().mid(QStringLiteral("velkor.db").size());
    QVERIFY(QFileInfo::exists(m_dir->file(QLatin1String("velkor.db-wal") + stamp)));
    QVERIFY(!QFileInfo::exists(databasePath()));
    QVERIFY(!QFileInfo::exists(databasePath() + QLatin1String("-wal")));
    QCOMPARE(script.shown().size(), 1);
    const QString said = script.shown().first().text;
    QVERIFY2(said.contains(QStringLiteral("velkor.db (user id 65534) as %1").arg(aside.first()))
                 && said.contains(QLatin1String("rename it back while no station runs")),
             qPrintable(said));
}

// An operator removes the lock file of a running station (it looks stale): a start
// right after is refused all the same, the station makes the file anew within a few
// seconds, and a start after that is refused.
void TestStartup::lockFileRemovedWhileAStationRunsIsTakenBack()
{
    StationProcess station(m_dir->path());
    QVERIFY2(station.reachesLogin(), qPrintable(station.output()));
    const auto secondStartIsRefused = [] {
        Prompt::Script script;
        Startup second;
        second.login = [](QString &) { return false; };
        QCOMPARE(second.run(), 1);
        QCOMPARE(script.shown().size(), 1);
        QVERIFY2(script.shown().first().text.startsWith(QLatin1String("Another station already runs")),
                 qPrintable(script.shown().first().text));
    };
    const QString lockFile = m_dir->file(QStringLiteral(".station.lock"));
    QVERIFY(QFile::remove(lockFile));
    secondStartIsRefused();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lockFile), 30000);
    secondStartIsRefused();
    QCOMPARE(station.exitCode(), 0);
}

void TestStartup::settingsLinkToAFileNotSettingsIsNeverWritten_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("cause");
    QTest::newRow("the database") << "velkor.db" << QByteArray() << "is one of the station's own files";
    QTest::newRow("a journal") << "velkor.db.logUserAction.pending.damaged" << QByteArray("[\"x\"]\n")
                               << "is one of the station's own files";
    QTest::newRow("a workspace elsewhere") << "elsewhere/site.xml" << QByteArray("<?xml version=\"1.0\"?>\n<ws/>\n")
                                           << "holds no settings text";
}

// setting.ini was made a link, while the station was stopped, to a file that takes no
// settings: a start, login and Exit through the whole main window leave it as it was
// (the database whole), the start says why, and the status bar keeps saying it.
void TestStartup::settingsLinkToAFileNotSettingsIsNeverWritten()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, content);
    QFETCH(QString, cause);
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    QTemporaryDir elsewhere;
    const QString targetPath = target.startsWith(QLatin1String("elsewhere/"))
                                   ? elsewhere.filePath(target.mid(10))
                                   : m_dir->file(target);
    if (!content.isEmpty())
        QVERIFY(writeText(targetPath, content));
    const QByteArray before = readFile(targetPath);
    QVERIFY(QFile::link(targetPath, m_dir->file(QStringLiteral("setting.ini"))));

    Prompt::Script script;
    QString statusTip;
    int loginRuns = 0;
    Startup startup;
    startup.login = typedLogin(QStringLiteral("guard"), QStringLiteral("s3cret"), false, &loginRuns);
    startup.createMainWindow = [&statusTip](const SettingsFile &settingsFile) -> std::unique_ptr<QWidget> {
        auto built = std::make_unique<MainWindow>(settingsFile);
        if (auto *label = built->findChild<QLabel *>(QStringLiteral("settingsRefusalStatus")))
            statusTip = label->toolTip();
        QMetaObject::invokeMethod(built.get(), "closeApplication", Qt::QueuedConnection);
        return built;
    };
    QCOMPARE(startup.run(), 0);
    QCOMPARE(loginRuns, 1);

    QVERIFY2(statusTip.contains(cause), qPrintable(statusTip));
    QVERIFY(!script.shown().isEmpty());
    QVERIFY2(script.shown().first().text.contains(cause), qPrintable(script.shown().first().text));
    const QByteArray after = readFile(targetPath);
    QVERIFY2(!after.contains("[General]") && !after.contains("LoggerOn"), after.left(200).constData());
    if (target != QLatin1String("velkor.db"))
        QCOMPARE(after, before);
    QVERIFY(QFileInfo(m_dir->file(QStringLiteral("setting.ini"))).isSymLink());
    QCOMPARE(quickCheck(databasePath()), QStringLiteral("ok"));
}

// The settings are written on a thread of their own: a change saved in the same turn
// as Exit, with no event left for its answer, is on disk once the station has ended.
void TestStartup::aSettingSavedJustBeforeExitIsOnDisk()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    Prompt::Script script;
    Startup startup;
    startup.login = [](QString &userName) {
        userName = QStringLiteral("guard");
        return true;
    };
    startup.createMainWindow = [](const SettingsFile &settingsFile) -> std::unique_ptr<QWidget> {
        auto built = std::make_unique<MainWindow>(settingsFile);
        QTimer::singleShot(0, built.get(), [window = built.get()] {
            theConfiguration->smtpHost = QStringLiteral("relay.example");
            theConfiguration->saveSettings();
            window->close();
        });
        return built;
    };
    QCOMPARE(startup.run(), 0);
    QSettings stored(m_dir->file(QStringLiteral("setting.ini")), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("SmtpHost")).toString(), QStringLiteral("relay.example"));
    QVERIFY(!stored.value(QStringLiteral("geometry")).toByteArray().isEmpty());
}

// The tests, or with VELKOR_TEST_SECOND_STATION set, a second station on that folder.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QString folder = qEnvironmentVariable(secondStationFolder);
    if (!folder.isEmpty())
        return runSecondStation(folder);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
