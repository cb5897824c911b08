#include "gui/app/Startup.h"

#include "base/admin/Accounts.h"
#include "base/database/AppDatabase.h"
#include "base/database/ConnectionThread.h"
#include "base/database/DatabaseUpkeep.h"
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Diagnostics.h"
#include "base/diagnostics/Logger.h"
#include "base/files/AppPaths.h"
#include "base/files/StationFolderLock.h"
#include "base/model/MetaTypes.h"
#include "base/settings/SettingsFile.h"
#include "gui/app/MainWindow.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/session/CurrentUser.h"
#include "gui/stationwindows/Prompt.h"
#include "gui/widgets/FaultLabel.h"

#include <QApplication>
#include <QMainWindow>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTextCodec>
#include <QThread>
#include <QtDebug>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

const char *const sourceName = "Palisor";

QString translate(const char *text)
{
    return QCoreApplication::translate("Startup", text);
}

bool runLoginPage(QString &userName)
{
    CommonDlg dialog;
    userName = dialog.login();
    return dialog.result() == QDialog::Accepted;
}

std::unique_ptr<QWidget> buildMainWindow(const SettingsFile &settingsFile)
{
    return std::make_unique<MainWindow>(settingsFile);
}

bool loggerSwitchedOn(const SettingsFile &settingsFile)
{
    return settingsFile.open()->value(QStringLiteral("LoggerOn"), false).toBool();
}

// A settings file the station refuses is said before anything else: the station
// then supervises what an operator opens, not what the file would have reopened.
void announceRefusedSettings(Logger &logger, const SettingsFile &settingsFile)
{
    const QString problem = settingsFile.problem();
    if (problem.isEmpty())
        return;
    qWarning().noquote() << problem;
    logger.write(Logger::SystemError, QLatin1String(sourceName), problem);
    Prompt::warning(nullptr, translate("Settings"),
                    problem + QLatin1Char('\n')
                        + translate("The station starts with its default settings: it reopens no workspace, and "
                                    "changes of the settings are not kept until the file is mended."));
}

// A database the station cannot write still serves the login and the views: the
// start goes on, and the operator knows that nothing is stored until it is mended.
void announceUnwritableDatabase(Logger &logger, const QString &databasePath)
{
    const QString problem = AppDatabase::writeProblem(databasePath);
    if (problem.isEmpty())
        return;
    qWarning().noquote() << problem;
    logger.write(Logger::SystemError, QLatin1String(sourceName), problem);
    Prompt::warning(nullptr, translate("Database"), problem);
}

// A second station on the folder would replay the first one's journal of pending
// rows into the same database: it says so and does not start, before it has read or
// written anything of the folder (the first station's settings and text log are its
// own). So does a start that cannot take the lock for any other cause than a file
// system without locks.
bool refuseUnheldFolder(StationFolderLock::Outcome outcome, const StationFolderLock &lock)
{
    if (outcome != StationFolderLock::Outcome::Refused)
        return false;
    qWarning().noquote() << lock.problem();
    Prompt::critical(nullptr, translate("Error"), lock.problem());
    return true;
}

// A folder that takes no lock at all (a network or unusual file system) still
// serves: the text log says at once, and the status bar all along, that a second
// station could start on it.
void announceUnlockedFolder(Logger &logger, const StationFolderLock &lock)
{
    if (lock.problem().isEmpty())
        return;
    qWarning().noquote() << lock.problem();
    logger.write(Logger::SystemError, QLatin1String(sourceName), lock.problem());
}

// What of other accounts was put aside, and how to use it again; empty when nothing was.
QString putAsideText(const AppPaths::Privacy &privacy)
{
    if (privacy.putAside.isEmpty())
        return QString();
    return translate("Files of other accounts stood at the station's names in the station folder %1 and are not "
                     "used: put aside %2. The station makes its own in their place; to use one again, give it to "
                     "the station's account and rename it back while no station runs.")
        .arg(AppPaths::appDir(), privacy.putAside.join(QStringLiteral(", ")));
}

// Said once, in one line: the next start finds nothing more to tighten.
void announcePrivacy(Logger &logger, const AppPaths::Privacy &privacy)
{
    if (const QString text = putAsideText(privacy); !text.isEmpty()) {
        qWarning().noquote() << text;
        logger.write(Logger::SystemError, QLatin1String(sourceName), text);
    }
    if (!privacy.tightened.isEmpty()) {
        const QString text = translate("The station folder %1 was open to other accounts: made owner-only: %2.")
                                 .arg(AppPaths::appDir(), privacy.tightened.join(QStringLiteral(", ")));
        qInfo().noquote() << text;
        logger.write(Logger::SystemInfo, QLatin1String(sourceName), text);
    }
    if (!privacy.problem.isEmpty()) {
        qWarning().noquote() << privacy.problem;
        logger.write(Logger::SystemError, QLatin1String(sourceName), privacy.problem);
    }
}

// A lasting fault of the station folder in the status bar, its cause in the tooltip;
// an empty cause takes it away.
void showFolderFault(QWidget *window, const QString &name, const QString &text, const QString &cause)
{
    auto *mainWindow = qobject_cast<QMainWindow *>(window);
    if (!mainWindow)
        return;
    auto *label = mainWindow->findChild<FaultLabel *>(name);
    if (cause.isEmpty()) {
        delete label;
        return;
    }
    if (!label) {
        label = new FaultLabel(text, mainWindow);
        label->setObjectName(name);
        mainWindow->statusBar()->addPermanentWidget(label, 3);
    }
    label->setToolTip(cause);
}

// The running station keeps the folder's lock from the start on: a lock file removed
// or replaced is taken back, said in the text log.
void watchFolderLock(StationFolderLock &lock)
{
    QObject::connect(&lock, &StationFolderLock::takenBack,
                     [](const QString &message) { reportWarning(QLatin1String(sourceName), message); });
    QObject::connect(&lock, &StationFolderLock::notTakenBack,
                     [](const QString &problem) { reportWarning(QLatin1String(sourceName), problem); });
    lock.watch(std::chrono::milliseconds(Intervals::current().folderLockCheckMs));
}

// One that cannot be taken back is in the status bar until it is.
void showLostFolderLock(StationFolderLock &lock, QWidget *window)
{
    const QString name = QStringLiteral("folderLockLost");
    const QString text = translate("Station folder's lock lost: a second station could start on it");
    QObject::connect(&lock, &StationFolderLock::takenBack, window,
                     [=] { showFolderFault(window, name, text, QString()); });
    QObject::connect(&lock, &StationFolderLock::notTakenBack, window,
                     [=](const QString &problem) { showFolderFault(window, name, text, problem); });
}

void showFolderFaults(const StationFolderLock &lock, const AppPaths::Privacy &privacy, QWidget *window)
{
    showFolderFault(window, QStringLiteral("folderLockStatus"),
                    translate("Station folder not locked: a second station could start on it"), lock.problem());
    showFolderFault(window, QStringLiteral("folderPrivacyStatus"),
                    translate("Station folder not private: other accounts may read it"), privacy.problem);
    showFolderFault(window, QStringLiteral("folderPutAsideStatus"),
                    translate("Files of other accounts in the station folder put aside"), putAsideText(privacy));
}

// Called by the engine while another connection holds the lock the upkeep needs (a
// log writer's commit, a reader the truncation waits for): the upkeep waits for it as
// long as log rows would, unless the station goes.
constexpr int upkeepPauseMs = 20;
int waitUnlessClosing(void *upkeep, int calls)
{
    if (static_cast<const ConnectionThread *>(upkeep)->isClosing()
        || calls >= Intervals::current().logLockWaitMs / upkeepPauseMs)
        return 0;
    QThread::msleep(upkeepPauseMs);
    return 1;
}

// The start's compaction of a small, mostly free file and the truncation of the
// write-ahead log, on a thread and connection of their own while the login page is
// up: either can take seconds on a slow disk. The thread goes once they are done;
// Exit stops them at once, the compaction rolled back whole.
void tidyOffTheWindowsThread(std::unique_ptr<ConnectionThread> &upkeep, QObject *owner)
{
    // The rest of the run's connection keeps the log as short as the upkeep does.
    QSqlQuery limit;
    if (!limit.exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(DatabaseUpkeep::WalSizeLimitBytes)))
        qWarning().noquote() << limit.lastError().text();
    upkeep = std::make_unique<ConnectionThread>(QStringLiteral("start-up upkeep"), ConnectionThread::Access::Writes);
    ConnectionThread *thread = upkeep.get();
    const QPointer<QObject> context(owner);
    upkeep->post([thread, context, &upkeep](const QString &connection) {
        const QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (sqlite3 *engine = ConnectionThread::engine(db))
            sqlite3_busy_handler(engine, &waitUnlessClosing, thread);
        if (db.isOpen())
            DatabaseUpkeep::tidyAtStart(db);
        ConnectionThread::answer(context, [&upkeep] { upkeep.reset(); });
    });
}

} // namespace

// The station's code is a static library: its embedded icons and images are linked
// in only when something names them.
void Startup::initResources()
{
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(ui_images);
    Q_INIT_RESOURCE(xyz_images);
}

int Startup::main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication application(argc, argv);
    initResources();
    return Startup().run();
}

Startup::Startup()
    : login(runLoginPage)
    , createMainWindow(buildMainWindow)
{
}

int Startup::run()
{
    // Set before the log and the window exist: both carry the version.
    QCoreApplication::setApplicationName(QStringLiteral("Velkor Palisor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor Ltd"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.9"));
    MetaTypes::registerSiteTreeTypes();

    // Every file the station makes in its folder holds what only its own account may
    // read or lock (password hashes, logs, the database's write lock in -shm): made
    // owner-only by the process's mask, once, rather than by each writer (SQLite,
    // the text log, the journals, the safe save), any of which a new writer would
    // forget. A file saved elsewhere as new is owner-only too; one replaced keeps
    // its mode.
    ::umask(077);

    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);

    // The first thing done with the folder; held until the run returns, when the
    // window and its journal replay have gone.
    StationFolderLock folderLock(AppPaths::appDir());
    if (refuseUnheldFolder(folderLock.tryLock(), folderLock))
        return 1;
    const AppPaths::Privacy privacy = AppPaths::makeFolderPrivate();
    // Where a settings save may write is fixed now, for the whole run.
    const SettingsFile settingsFile;
    // Lives until the window has gone: theLogger must stay valid while it exists.
    Logger logger(AppPaths::file(QStringLiteral("/Log.txt")), 2, QString());
    logger.setEnabled(loggerSwitchedOn(settingsFile));
    logger.write(Logger::SystemInfo, QLatin1String(sourceName),
                 QStringLiteral("App starting ") + QCoreApplication::applicationVersion());
    announceUnlockedFolder(logger, folderLock);
    announcePrivacy(logger, privacy);
    watchFolderLock(folderLock);
    announceRefusedSettings(logger, settingsFile);

    const QString databasePath = AppPaths::file(QStringLiteral("/velkor.db"));
    const QString databaseProblem = AppDatabase::open(databasePath);
    if (!databaseProblem.isEmpty()) {
        qWarning().noquote() << databaseProblem;
        logger.write(Logger::SystemError, QLatin1String(sourceName), databaseProblem);
        // A database of another account was put aside just now: the way back is said with it.
        const QString putAside = putAsideText(privacy);
        const QString wayBack = putAside.isEmpty() ? QString() : putAside + QLatin1Char('\n');
        Prompt::critical(nullptr, translate("Error"),
                         databaseProblem + QLatin1Char('\n') + wayBack
                             + translate("The station cannot start without it."));
        AppDatabase::close();
        return 1;
    }
    // No login could succeed, and none should look like a wrong password.
    if (const QString problem = Accounts::tableProblem(); !problem.isEmpty()) {
        const QString text = translate("The user accounts in %1 cannot be read: %2").arg(databasePath, problem);
        qWarning().noquote() << text;
        logger.write(Logger::SystemError, QLatin1String(sourceName), text);
        Prompt::critical(nullptr, translate("Error"),
                         text + QLatin1Char('\n') + translate("The station cannot start without them."));
        AppDatabase::close();
        return 1;
    }

    announceUnwritableDatabase(logger, databasePath);
    // Stopped before the database closes, if still at work.
    std::unique_ptr<ConnectionThread> upkeep;
    QObject upkeepOwner;
    tidyOffTheWindowsThread(upkeep, &upkeepOwner);
    {
        QSqlQuery query;
        // A committed log row must survive a power cut.
        if (!query.exec(QStringLiteral("PRAGMA synchronous = FULL")))
            qWarning().noquote() << query.lastError().text();
    }
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF8"));

    QString userName;
    if (!login(userName)) {
        upkeep.reset();
        AppDatabase::close();
        return 0;
    }
    currentUserName = userName;
    int exitCode = 0;
    {
        std::unique_ptr<QWidget> window = createMainWindow(settingsFile);
        showFolderFaults(folderLock, privacy, window.get());
        showLostFolderLock(folderLock, window.get());
        window->show();
        exitCode = QApplication::exec();
        // Taking the units, links and maps apart takes a while: the window leaves
        // the screen first, not after. No events are handled any more.
        window->hide();
    }
    upkeep.reset();
    AppDatabase::close();
    return exitCode;
}
