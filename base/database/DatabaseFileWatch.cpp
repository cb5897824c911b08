#include "base/database/DatabaseFileWatch.h"

#include "base/database/AppDatabase.h"
#include "base/database/ConnectionThread.h"
#include "base/database/DatabaseHold.h"
#include "base/database/DatabaseRescue.h"
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Diagnostics.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QtDebug>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// How many names the file opened as `opened` has left: none once it was deleted or
// replaced by a rename over it; one when it was renamed aside. Found among this
// process's open files, which SQLite holds open; -1 when it cannot be told.
int namesLeft(const DatabaseFileWatch::Identity &opened)
{
    DIR *descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return -1;
    int names = -1;
    while (const dirent *entry = ::readdir(descriptors)) {
        struct stat status {};
        if (::fstatat(::dirfd(descriptors), entry->d_name, &status, 0) == 0 && status.st_dev == opened.device
            && status.st_ino == opened.inode) {
            names = int(status.st_nlink);
            break;
        }
    }
    ::closedir(descriptors);
    return names;
}

// Whether a statement's failure says what the file holds rather than how it was
// reached: a lock, a lack of memory or of descriptors tells nothing of it.
bool tellsOfTheContent(int code)
{
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_ERROR:
    case SQLITE_EMPTY:
    case SQLITE_FORMAT:
        return true;
    default:
        return false;
    }
}

// On the hold's thread: what the file at `path` holds now, when it is no longer the
// database `id`; empty while it is, or when it cannot be told. Read through a
// connection made for this read alone, so that no page an earlier read kept stands
// for what the file holds now; it is the process's own, so its close drops no lock
// of the station's connections. The file's first bytes are read last, as they lie on
// the disk, so that a copy caught half-way is named by what it leaves there.
QString replacedContent(const QString &path, const QString &id)
{
    sqlite3 *db = nullptr;
    QString replacedBy;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, AppDatabase::busyTimeoutMs);
        sqlite3_stmt *statement = nullptr;
        if (!id.isEmpty()) {
            int code = sqlite3_prepare_v2(db, "SELECT id FROM databaseIdentity", -1, &statement, nullptr);
            if (code == SQLITE_OK)
                code = sqlite3_step(statement);
            const QString found = code == SQLITE_ROW
                                      ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)))
                                      : QString();
            if ((code == SQLITE_ROW && found != id) || (code != SQLITE_ROW && tellsOfTheContent(code)))
                replacedBy = QCoreApplication::translate("DatabaseFileWatch", "another database");
        }
        sqlite3_finalize(statement);
        sqlite3_file *file = nullptr;
        char header[16] = {};
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods) {
            const int read = file->pMethods->xRead(file, header, sizeof header, 0);
            if (read == SQLITE_IOERR_SHORT_READ || (read == SQLITE_OK && std::memcmp(header, "SQLite format 3", 16) != 0))
                replacedBy = QCoreApplication::translate("DatabaseFileWatch", "a file that is no database");
        }
    }
    sqlite3_close(db);
    return replacedBy;
}

// On the hold's thread: writes the log back into the file `db` holds, and empties the
// log (TRUNCATE), so that no file put at the old name later meets it. Why it could
// not, or empty.
QString checkpoint(sqlite3 *db)
{
    if (!db)
        return QStringLiteral("the station holds no connection of its own on it");
    const int code = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (code == SQLITE_BUSY)
        return QCoreApplication::translate("DatabaseFileWatch", "another program reads it");
    return code == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
}

// A file overwritten in place holds another content now: the old log must never be
// written into it, which SQLite would do at the close of the last connection.
void neverWriteBackAtClose(sqlite3 *db)
{
    if (db)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

} // namespace

DatabaseFileWatch::Identity DatabaseFileWatch::Identity::of(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino, true};
}

DatabaseFileWatch::DatabaseFileWatch(const QString &path, const Identity &opened, const QString &connection,
                                     QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_opened(opened)
    , m_connection(connection)
    , m_hold(std::make_unique<DatabaseHold>(path))
{
    // Held only when it is the very file the station opened.
    if (!m_hold->isHeld() || Identity::of(path) != opened) {
        qWarning().noquote() << m_path << "is not held off the window's thread:"
                             << (m_hold->failure().isEmpty() ? QStringLiteral("it changed") : m_hold->failure());
        m_hold.reset();
    }
    m_timer.setInterval(Intervals::current().databaseCheckMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (check())
            checkContent();
    });
    m_timer.start();
}

DatabaseFileWatch::~DatabaseFileWatch() = default;

DatabaseFileWatch *DatabaseFileWatch::of(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    return driver ? driver->findChild<DatabaseFileWatch *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool DatabaseFileWatch::check()
{
    struct stat status {};
    const bool found = ::stat(QFile::encodeName(m_path).constData(), &status) == 0;
    const bool deleted = !found && errno == ENOENT;
    const bool same =
        !m_overwritten && found && status.st_dev == m_opened.device && status.st_ino == m_opened.inode;
    if (same != m_lost) {
        if (m_lost && !m_notWritten.isEmpty())
            writeBack();
        return same;
    }
    if (same)
        cameBack();
    else
        lose(deleted ? Loss::Deleted : Loss::Replaced);
    return same;
}

void DatabaseFileWatch::lose(Loss loss)
{
    m_lost = true;
    *m_lostFlag = true;
    const QString kept = tr("New log rows are kept in the journals beside it (%1.<table>.pending) and stored in the "
                            "database of the next start; supervision is impaired until then.")
                             .arg(m_path);
    switch (loss) {
    case Loss::Deleted:
        m_problem = tr("The database %1 was deleted while the station ran: nothing more is stored in it.").arg(m_path);
        break;
    case Loss::Replaced:
        m_problem = tr("The database %1 was replaced by another file while the station ran: nothing more is stored "
                       "in either.")
                        .arg(m_path);
        break;
    case Loss::Overwritten:
        m_problem = tr("The database %1 was overwritten in place by %2 while the station ran: nothing more is stored "
                       "in it, and the rows it held since its last write-back (in %1-wal) are never written into "
                       "the file now there.")
                        .arg(m_path, m_overwrittenBy);
        break;
    }
    m_problem += QLatin1Char(' ') + kept;
    // A file with no name left is copied first; its log is written back after. One
    // renamed aside keeps its rows where it lies; one overwritten holds another
    // content, which the old log must not reach.
    const int names = loss == Loss::Overwritten ? 1 : namesLeft(m_opened);
    m_rescueDue = names == 0 || (names < 0 && loss == Loss::Deleted);
    if (m_rescueDue) {
        m_copyPath = DatabaseRescue::copyPathBeside(m_path);
        m_rescuing = true;
        m_problem += QLatin1Char(' ') + beingCopied();
    }
    if (loss == Loss::Overwritten) {
        neverWriteBackAtClose(ConnectionThread::engine(QSqlDatabase::database(m_connection, false)));
        if (m_hold)
            m_hold->post(&neverWriteBackAtClose);
    }
    reportWarning(QStringLiteral("Database"), m_problem);
    emit changed(m_lost, m_problem);
    // Every thread is told before anything waits; the last to let go hands the
    // turn back here.
    const QPointer<QObject> guard(this);
    ReleaseTurn turn(nullptr, [this, guard](void *) { ConnectionThread::answer(guard, [this] { released(); }); });
    emit releasing(turn);
}

void DatabaseFileWatch::cameBack()
{
    // Back at its name, the file takes its log again as SQLite writes it back.
    m_lost = false;
    *m_lostFlag = false;
    m_problem.clear();
    m_notWritten.clear();
    // A copy whose turn had not come is no longer needed; one under way ends.
    if (m_rescueDue) {
        m_rescueDue = false;
        m_rescuing = false;
    }
    reportWarning(QStringLiteral("Database"),
                  tr("The database %1 is the file the station opened again: the rows kept meanwhile are "
                     "stored in it.")
                      .arg(m_path));
    emit changed(m_lost, m_problem);
}

void DatabaseFileWatch::released()
{
    if (!m_lost)
        return;
    if (m_rescueDue)
        rescue();
    else if (!m_overwritten)
        writeBack();
}

void DatabaseFileWatch::checkContent()
{
    if (!m_hold || m_checking || m_lost)
        return;
    m_checking = true;
    const QPointer<QObject> guard(this);
    m_hold->post([this, guard, path = m_path, id = m_hold->id()](sqlite3 *) {
        const QString replacedBy = replacedContent(path, id);
        ConnectionThread::answer(guard, [this, replacedBy] { contentChecked(replacedBy); });
    });
}

void DatabaseFileWatch::contentChecked(const QString &replacedBy)
{
    m_checking = false;
    if (replacedBy.isEmpty()) {
        emit contentConfirmed();
        return;
    }
    // A name that moved meanwhile is told as such.
    if (!check())
        return;
    m_overwritten = true;
    m_overwrittenBy = replacedBy;
    lose(Loss::Overwritten);
}

void DatabaseFileWatch::rescue()
{
    m_rescueDue = false;
    if (!m_hold) {
        rescued(QStringLiteral("the station holds no connection of its own on it"));
        return;
    }
    const QPointer<QObject> guard(this);
    m_hold->post([this, guard, target = m_copyPath](sqlite3 *connection) {
        const QString why = DatabaseRescue::copy(connection, target, [this, guard](int copied, int total) {
            ConnectionThread::answer(guard, [this, copied, total] { emit rescueProgress(copied, total); });
        });
        ConnectionThread::answer(guard, [this, why] { rescued(why); });
    });
}

QString DatabaseFileWatch::beingCopied() const
{
    return tr("What it held (the history and the accounts) is being copied to %1.").arg(m_copyPath);
}

void DatabaseFileWatch::rescued(const QString &why)
{
    const QString said = why.isEmpty()
                             ? tr("What it held (the history and the accounts) was copied to %1: to keep it, rename "
                                  "that file to %2 while no station runs.")
                                   .arg(m_copyPath, m_path)
                             : tr("What it held (the history and the accounts) could not be copied beside it (%1): it "
                                  "is lost when the station ends.")
                                   .arg(why);
    m_rescuing = false;
    m_problem.replace(beingCopied(), said);
    reportWarning(QStringLiteral("Database"), said);
    emit changed(m_lost, m_problem);
    writeBack();
}

void DatabaseFileWatch::writeBack()
{
    if (m_writingBack)
        return;
    if (!m_hold) {
        writtenBack(checkpoint(nullptr));
        return;
    }
    m_writingBack = true;
    const QPointer<QObject> guard(this);
    m_hold->post([this, guard](sqlite3 *connection) {
        const QString why = checkpoint(connection);
        ConnectionThread::answer(guard, [this, why] { writtenBack(why); });
    });
}

QString DatabaseFileWatch::notWrittenText(const QString &why) const
{
    return tr("The rows stored in it before cannot all be written back into the file yet (%1): the station "
              "tries again every few seconds; until then they are kept in %2-wal, which must not be removed.")
        .arg(why, m_path);
}

void DatabaseFileWatch::writtenBack(const QString &why)
{
    m_writingBack = false;
    // Back at its name meanwhile: SQLite writes the log back as ever.
    if (!m_lost)
        return;
    if (!why.isEmpty())
        qWarning().noquote() << m_path << "write-back:" << why;
    const QString said = m_notWritten;
    m_notWritten = why.isEmpty() ? QString() : notWrittenText(why);
    if (m_notWritten == said)
        return;
    if (said.isEmpty())
        m_problem += QLatin1Char(' ') + m_notWritten;
    else
        m_problem.replace(QLatin1Char(' ') + said,
                          m_notWritten.isEmpty() ? QString() : QLatin1Char(' ') + m_notWritten);
    if (m_notWritten.isEmpty())
        reportWarning(QStringLiteral("Database"),
                      tr("The rows stored in the database %1 before it was moved are now written back into it.")
                          .arg(m_path));
    else
        reportWarning(QStringLiteral("Database"), m_notWritten);
    emit problemChanged(m_problem);
}

void DatabaseFileWatch::finishBeforeClose()
{
    m_timer.stop();
    if (!m_hold)
        return;
    // A copy whose turn has not come yet (the others still letting go) is made now,
    // and the log written back after it, as the answers would have had it.
    if (m_rescueDue)
        rescue();
    if (m_lost && !m_overwritten)
        m_hold->post([](sqlite3 *connection) { checkpoint(connection); });
    m_hold->finish();
    m_hold.reset();
}
