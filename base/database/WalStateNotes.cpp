#include "base/database/WalStateNotes.h"

#include "base/database/DatabasePages.h"
#include "base/files/SafeSaveFile.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QtDebug>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

WalStateNotes::WalStateNotes(const QString &path, const QString &startNotice, QObject *driver)
    : QObject(driver)
    , m_path(path)
    , m_startNotice(startNotice)
{
    setObjectName(QStringLiteral("walStateNotes"));
}

WalStateNotes *WalStateNotes::of(const QSqlDatabase &db)
{
    return db.driver()
               ? db.driver()->findChild<WalStateNotes *>(QStringLiteral("walStateNotes"), Qt::FindDirectChildrenOnly)
               : nullptr;
}

void WalStateNotes::follow(const QSqlDatabase &db, const WalOwnerRecord &record)
{
    m_connection = DatabasePages::engine(db);
    if (!m_connection)
        return;
    m_record = record;
    // Saved whatever the record held: the file, or where it lies, may be new to it.
    if (!noteRun()) {
        m_record.noteState(
            DatabaseFileState::ofOpenFile(DatabasePages::fileOf(m_connection, SQLITE_FCNTL_FILE_POINTER)));
        save();
    }
    // The hook goes with the connection: SQLite never calls it after the close.
    sqlite3_wal_hook(m_connection, &WalStateNotes::committed, this);
}

int WalStateNotes::committed(void *self, sqlite3 *connection, const char *name, int frames)
{
    auto *notes = static_cast<WalStateNotes *>(self);
    notes->noteRun();
    if (frames >= checkpointFrames) {
        int written = 0;
        if (sqlite3_wal_checkpoint_v2(connection, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, &written) == SQLITE_OK
            && written > 0)
            notes->noteState();
    }
    return SQLITE_OK;
}

bool WalStateNotes::noteRun()
{
    sqlite3_file *log = DatabasePages::fileOf(m_connection, SQLITE_FCNTL_JOURNAL_POINTER);
    QByteArray bytes(WalHeader::size, Qt::Uninitialized);
    if (!log || log->pMethods->xRead(log, bytes.data(), WalHeader::size, 0) != SQLITE_OK)
        return false;
    const WalHeader header = WalHeader::parse(bytes);
    if (!header.valid || (m_record.run.valid && m_record.run.sameRun(header)))
        return false;
    m_record.beginRun(header,
                      DatabaseFileState::ofOpenFile(DatabasePages::fileOf(m_connection, SQLITE_FCNTL_FILE_POINTER)));
    save();
    return true;
}

void WalStateNotes::noteState()
{
    const DatabaseFileState state
        = DatabaseFileState::ofOpenFile(DatabasePages::fileOf(m_connection, SQLITE_FCNTL_FILE_POINTER));
    if (!state.isKnown() || m_record.states.contains(state))
        return;
    m_record.noteState(state);
    save();
}

void WalStateNotes::save()
{
    SafeSaveFile file(m_path + QStringLiteral("-wal.owner"));
    const QString why = file.saveWhole(m_record.text());
    if (why.isEmpty())
        return;
    // A record left naming an earlier run of the log would have the next start set
    // this log aside as another's: without a record, the log is tried instead.
    qWarning().noquote() << file.path() << why;
    if (::unlink(QFile::encodeName(file.path()).constData()) != 0 && errno != ENOENT)
        qWarning().noquote() << file.path() << QString::fromLocal8Bit(std::strerror(errno));
}
