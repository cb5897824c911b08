#include "base/database/DatabaseRescue.h"

#include "base/database/ConnectionThread.h"
#include "base/diagnostics/Clock.h"
#include "base/files/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QUrl>

#include <sqlite3.h>

namespace {

const QLatin1String rescuedInfix(".rescued-");

// Pages copied at each step: some 8 MB at the usual page size, a few hundredths of a
// second, so that link events never wait long behind the copy.
constexpr int pagesPerStep = 2048;

} // namespace

// Nothing but the copy's own steps writes into the old file once it has no name, so
// the steps, each in a read transaction of its own, add up to one state of it, page
// for page (a log of the old file read into the copy later changes nothing).
DatabaseRescue::DatabaseRescue(const QSqlDatabase &db, const QString &path, QObject *parent)
    : QObject(parent)
    , m_target(path + rescuedInfix + Clock::now().toString(QStringLiteral("yyyyMMdd-hhmmss")))
{
    m_steps.setInterval(0);
    connect(&m_steps, &QTimer::timeout, this, [this] { step(pagesPerStep); });
    const QString why = start(ConnectionThread::engine(db));
    if (why.isEmpty())
        m_steps.start();
    else
        QTimer::singleShot(0, this, [this, why] { finish(why); });
}

QString DatabaseRescue::start(sqlite3 *source)
{
    if (!source)
        return QStringLiteral("the connection is not SQLite's");
    if (QFileInfo::exists(m_target))
        return QStringLiteral("%1 exists").arg(m_target);
    const QByteArray uri = QUrl::fromLocalFile(m_target).toString(QUrl::FullyEncoded).toUtf8() + "?mode=rwc";
    m_made = sqlite3_open_v2(uri.constData(), &m_copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                             nullptr)
             == SQLITE_OK;
    if (m_made)
        m_backup = sqlite3_backup_init(m_copy, "main", source, "main");
    if (m_backup)
        return QString();
    return m_copy ? QString::fromUtf8(sqlite3_errmsg(m_copy)) : QStringLiteral("out of memory");
}

DatabaseRescue::~DatabaseRescue()
{
    blockSignals(true);
    complete();
}

void DatabaseRescue::complete()
{
    if (!m_backup)
        return;
    step(-1);
    // Only a write lock on the old file, which nobody can open any more, keeps it.
    if (m_backup)
        finish(QStringLiteral("the database stayed locked"));
}

void DatabaseRescue::step(int pages)
{
    const int stepped = sqlite3_backup_step(m_backup, pages);
    if (stepped == SQLITE_OK || stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED)
        return;
    const bool done = sqlite3_backup_finish(m_backup) == SQLITE_OK && stepped == SQLITE_DONE;
    m_backup = nullptr;
    finish(done ? QString() : QString::fromUtf8(sqlite3_errmsg(m_copy)));
}

void DatabaseRescue::finish(const QString &why)
{
    m_steps.stop();
    if (m_backup)
        sqlite3_backup_finish(m_backup);
    m_backup = nullptr;
    QString failure = why;
    if (m_copy && sqlite3_close(m_copy) != SQLITE_OK && failure.isEmpty())
        failure = QStringLiteral("the copy cannot be closed");
    m_copy = nullptr;
    if (failure.isEmpty() && !RegularFile::syncFolderOf(m_target))
        failure = QStringLiteral("its folder cannot be synced");
    if (!failure.isEmpty() && m_made)
        QFile::remove(m_target);
    emit finished(failure.isEmpty() ? m_target : QString(), failure);
}

QStringList DatabaseRescue::copiesBeside(const QString &path)
{
    const QFileInfo database(path);
    QStringList copies;
    const QFileInfoList found = database.dir().entryInfoList({database.fileName() + rescuedInfix + QLatin1Char('*')},
                                                             QDir::Files, QDir::Name | QDir::Reversed);
    for (const QFileInfo &file : found)
        copies << file.absoluteFilePath();
    return copies;
}
