#include "base/database/DatabaseFileWatch.h"

#include "base/database/DatabaseRescue.h"
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Diagnostics.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include <cerrno>

#include <dirent.h>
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
{
    m_timer.setInterval(Intervals::current().databaseCheckMs);
    connect(&m_timer, &QTimer::timeout, this, &DatabaseFileWatch::check);
    m_timer.start();
}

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
    const bool same = found && status.st_dev == m_opened.device && status.st_ino == m_opened.inode;
    if (same != m_lost) {
        if (m_lost && !m_notWritten.isEmpty())
            retryWriteBack();
        return same;
    }
    m_lost = !same;
    if (m_lost && deleted) {
        m_problem = tr("The database %1 was deleted while the station ran: nothing more is stored in it. New log "
                       "rows are kept in the journals beside it (%1.<table>.pending) and stored in the database of "
                       "the next start; supervision is impaired until then.")
                        .arg(m_path);
    } else if (m_lost) {
        m_problem = tr("The database %1 was replaced by another file while the station ran: nothing more is stored "
                       "in either. New log rows are kept in the journals beside it (%1.<table>.pending) and stored "
                       "in the database of the next start; supervision is impaired until then.")
                        .arg(m_path);
    } else {
        // Back at its name, the file takes its log again as SQLite writes it back.
        m_problem.clear();
        m_notWritten.clear();
        reportWarning(QStringLiteral("Database"),
                      tr("The database %1 is the file the station opened again: the rows kept meanwhile are "
                         "stored in it.")
                          .arg(m_path));
    }
    if (m_lost) {
        emit releasing();
        // A file with no name left is copied first; its log is written back after.
        // One renamed aside keeps its rows where it lies.
        const int names = namesLeft(m_opened);
        if (names == 0 || (names < 0 && deleted))
            startRescue();
        else if (const QString notWritten = writeBack(); !notWritten.isEmpty())
            m_problem += QLatin1Char(' ') + notWritten;
        reportWarning(QStringLiteral("Database"), m_problem);
    }
    emit changed(m_lost, m_problem);
    return same;
}

QString DatabaseFileWatch::writeBack()
{
    // TRUNCATE also empties the log beside the old name, so that no file put there
    // later meets it. Its first column says whether a reader kept it from completing.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    QString why;
    if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !query.next())
        why = query.lastError().text();
    else if (query.value(0).toInt() != 0)
        why = tr("another program reads it");
    if (why.isEmpty()) {
        m_notWritten.clear();
        return QString();
    }
    qWarning().noquote() << m_path << "write-back:" << why;
    m_notWritten = tr("The rows stored in it before cannot all be written back into the file yet (%1): the station "
                      "tries again every few seconds; until then they are kept in %2-wal, which must not be removed.")
                       .arg(why, m_path);
    return m_notWritten;
}

void DatabaseFileWatch::retryWriteBack()
{
    const QString said = m_notWritten;
    if (writeBack() == said)
        return;
    m_problem.replace(QLatin1Char(' ') + said, m_notWritten.isEmpty() ? QString() : QLatin1Char(' ') + m_notWritten);
    if (m_notWritten.isEmpty())
        reportWarning(QStringLiteral("Database"),
                      tr("The rows stored in the database %1 before it was moved are now written back into it.")
                          .arg(m_path));
    emit problemChanged(m_problem);
}

QString DatabaseFileWatch::beingCopied() const
{
    return tr("What it held (the history and the accounts) is being copied to %1.").arg(m_rescue->copyPath());
}

void DatabaseFileWatch::startRescue()
{
    m_rescue = new DatabaseRescue(QSqlDatabase::database(m_connection, false), m_path, this);
    connect(m_rescue, &DatabaseRescue::finished, this, &DatabaseFileWatch::rescued);
    m_problem += QLatin1Char(' ') + beingCopied();
}

void DatabaseFileWatch::completeRescue()
{
    if (m_rescue)
        m_rescue->complete();
}

void DatabaseFileWatch::rescued(const QString &copy, const QString &why)
{
    QString said = copy.isEmpty()
                       ? tr("What it held (the history and the accounts) could not be copied beside it (%1): it is "
                            "lost when the station ends.")
                             .arg(why)
                       : tr("What it held (the history and the accounts) was copied to %1: to keep it, rename that "
                            "file to %2 while no station runs.")
                             .arg(copy, m_path);
    if (const QString notWritten = writeBack(); !notWritten.isEmpty())
        said += QLatin1Char(' ') + notWritten;
    m_problem.replace(beingCopied(), said);
    m_rescue->deleteLater();
    m_rescue = nullptr;
    reportWarning(QStringLiteral("Database"), said);
    emit changed(m_lost, m_problem);
}
