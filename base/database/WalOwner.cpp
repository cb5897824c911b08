#include "base/database/WalOwner.h"

#include "base/database/CompanionFile.h"
#include "base/database/DatabaseFileState.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/DatabasePages.h"
#include "base/database/WalOwnerRecord.h"
#include "base/database/WalStateNotes.h"
#include "base/database/WalTrial.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QtDebug>

#include <unistd.h>

namespace {

// One row, written once: the id stays with the file through copies and moves.
const char identityTable[] = "CREATE TABLE IF NOT EXISTS databaseIdentity "
                             "(only INTEGER PRIMARY KEY CHECK (only = 1), id TEXT NOT NULL)";

QString translate(const char *text)
{
    return QCoreApplication::translate("AppDatabase", text);
}

QString ownerFile(const QString &path)
{
    return path + QStringLiteral("-wal.owner");
}

// The database file as it lies now, read before any connection opens it.
struct FileNow
{
    DatabaseFileState state;
    QString id;
    quint64 device = 0;
    quint64 inode = 0;
    bool known = false;

    static FileNow of(const QString &path)
    {
        FileNow file;
        const DatabaseFileWatch::Identity identity = DatabaseFileWatch::Identity::of(path);
        const DatabasePages pages(path);
        file.state = pages.state();
        file.id = pages.id();
        file.device = quint64(identity.device);
        file.inode = quint64(identity.inode);
        file.known = identity.valid && file.state.isKnown();
        return file;
    }
};

enum class Verdict { Belongs, NotOnTop, TryIt };

// What the owner record settles of the log `log` beside the file `file`; `why` says
// why a log is not on top of the file.
Verdict judge(const WalHeader &log, const WalOwnerRecord &record, const FileNow &file, QString &why)
{
    if (record.form != WalOwnerRecord::Current || !file.known || file.id.isEmpty() || record.id != file.id)
        return Verdict::TryIt;
    const bool sameFile = record.device == file.device && record.inode == file.inode;
    if (!record.run.valid || record.run.lineage() != log.lineage()) {
        if (!sameFile)
            return Verdict::TryIt;
        why = translate("its owner record names this very file and another log, so it is the log of another "
                        "database put in place of this one's");
        return Verdict::NotOnTop;
    }
    if (record.run.sameRun(log) && record.states.contains(file.state))
        return sameFile ? Verdict::Belongs : Verdict::TryIt;
    if (record.earlier.contains(file.state) && !record.states.contains(file.state)) {
        why = translate("the database file is a copy of an earlier state than the one the log was written on top of, "
                        "as the log's owner record tells: a copy put back after the log was written");
        return Verdict::NotOnTop;
    }
    // SQLite begins a later run only once every frame of the run before is written
    // back: the file already holds what an earlier run adds, and the earlier frames
    // would overwrite later pages.
    if (qint32(log.checkpoints - record.run.checkpoints) < 0) {
        why = translate("it is an earlier run of the log than the one the station last wrote, whose rows the "
                        "database file took before that later run began");
        return Verdict::NotOnTop;
    }
    return Verdict::TryIt;
}

// The log beside `path` renamed aside; its index goes with it.
QString setAside(const QString &path, CompanionFile &log, CompanionFile &index, const QString &why, bool &refused)
{
    QString error;
    const QString aside = log.putAside(QStringLiteral("foreign"), error);
    if (aside.isEmpty()) {
        refused = true;
        return translate("The database %1 cannot be opened: its write-ahead log %2 was not written on top of it (%3) "
                         "and cannot be set aside (%4). Move it away while no station runs.")
            .arg(path, log.path(), why, error);
    }
    // The log's index describes the log set aside; SQLite makes a new one.
    if (index.isOwn())
        QFile::remove(index.path());
    return translate("The write-ahead log beside the database %1 was not read into it: %2. The log was set aside "
                     "unread as %3, and the database was opened as it stands, without the rows that log holds. To "
                     "read them in, stop the station, put back as %1 the database file the log was written on top "
                     "of, rename %3 to %4, and start the station again.")
        .arg(path, why, aside, log.path());
}

// Decides on the log `log` (a regular file of this account) beside `path`: empty
// when it is read in, else what was done.
QString judgeLog(const QString &path, CompanionFile &log, CompanionFile &index, CompanionFile &owner, bool &refused)
{
    const WalHeader header = WalHeader::parse(log.readAt(0, WalHeader::size));
    // SQLite reads no frame of a log whose header or first frame is not of one run.
    if (!header.valid || !header.ownsFrame(log.readAt(WalHeader::size, WalHeader::frameHeaderSize)))
        return QString();
    const WalOwnerRecord record
        = owner.isOpen() ? WalOwnerRecord::parse(owner.readAt(0, WalOwnerRecord::maxBytes + 1)) : WalOwnerRecord();
    owner.close();
    const FileNow file = FileNow::of(path);
    QString why;
    const Verdict verdict = judge(header, record, file, why);
    if (verdict == Verdict::Belongs)
        return QString();
    if (verdict == Verdict::TryIt) {
        QString trialWhy;
        const WalTrial::Outcome outcome = WalTrial::run(path, log, file.id, trialWhy);
        if (outcome == WalTrial::Fits)
            return QString();
        why = outcome == WalTrial::DoesNotFit
                  ? translate("its owner record does not settle whose it is, and tried on the side it does not fit "
                              "the database file (%1)")
                        .arg(trialWhy)
                  : translate("its owner record does not settle whose it is, and it could not be tried on the side "
                              "(%1)")
                        .arg(trialWhy);
    }
    return setAside(path, log, index, why, refused);
}

} // namespace

QString WalOwner::idInFile(const QString &path)
{
    // The file's own pages alone: a connection that may write would read the log into
    // the database at its close, before it is known whose the log is; a read-only one
    // would still take the id from the log's pages, which name the database the log
    // was written for, not the one here. record() names an id only once the file's
    // own pages hold it.
    return DatabasePages(path).id();
}

QString WalOwner::admitLog(const QString &path, bool &refused)
{
    refused = false;
    CompanionFile log(path + QStringLiteral("-wal"));
    CompanionFile index(path + QStringLiteral("-shm"), CompanionFile::LookOnly);
    CompanionFile owner(ownerFile(path));
    QStringList said;
    for (CompanionFile *file : {&log, &index, &owner}) {
        if (!file->isPresent() || file->isOwn())
            continue;
        QString why;
        const QString aside = file->putAside(QStringLiteral("aside"), why);
        if (!aside.isEmpty()) {
            said << translate("%1 beside the database %2: it was neither followed nor read, and was put aside as %3.")
                        .arg(file->path(), file->refusal(), aside);
        } else if (file != &owner) {
            // SQLite would follow it, wait on it or fail on it.
            refused = true;
            return translate("The database %1 cannot be opened: %2 beside it %3 and cannot be put aside (%4). Move it "
                             "away while no station runs.")
                .arg(path, file->path(), file->refusal(), why);
        } else {
            // The record is not read; the next one is saved in its place.
            said << translate("%1 beside the database %2: it was neither followed nor read (it cannot be put aside: "
                              "%3).")
                        .arg(file->path(), file->refusal(), why);
        }
    }
    // A log that a connection shares now (another program holding the database open)
    // is the one that connection reads and writes: it is no crash's log to judge.
    if (log.isOpen() && !index.isLocked()) {
        const QString verdict = judgeLog(path, log, index, owner, refused);
        if (refused)
            return verdict;
        if (!verdict.isEmpty())
            said << verdict;
    }
    return said.join(QLatin1Char(' '));
}

void WalOwner::record(const QSqlDatabase &db, const QString &path, const QString &startNotice)
{
    auto *notes = new WalStateNotes(path, startNotice, db.driver());
    // A folder the station may not write holds no log of this run either.
    if (::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) != 0
        || ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return;
    const DatabaseFileWatch::Identity identity = DatabaseFileWatch::Identity::of(path);
    if (!identity.valid)
        return;
    QString id = idInFile(path);
    QSqlQuery query(db);
    if (id.isEmpty()) {
        // A database of an earlier version, or one just installed. The id goes into
        // the file's own pages at once: a crash before the log is written back would
        // otherwise leave an owner record naming an id the file does not hold yet.
        if (!query.exec(QLatin1String(identityTable))
            || !query.exec(QStringLiteral("INSERT OR IGNORE INTO databaseIdentity (only, id) VALUES (1, '%1')")
                               .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)))
            || !query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
            qWarning().noquote() << path << query.lastError().text();
        query.finish();
        id = idInFile(path);
    }
    // A write that changes nothing begins the log's run now, so that the record
    // names it before any row goes into it.
    if (id.isEmpty() || !query.exec(QStringLiteral("UPDATE databaseIdentity SET id = id"))) {
        qWarning().noquote() << path << query.lastError().text();
        return;
    }
    query.finish();
    WalOwnerRecord record;
    {
        const CompanionFile found(ownerFile(path));
        if (found.isOpen())
            record = WalOwnerRecord::parse(found.readAt(0, WalOwnerRecord::maxBytes + 1));
    }
    // The states of this database's earlier runs stay known; another's are dropped.
    if (record.form != WalOwnerRecord::Current || record.id != id)
        record = WalOwnerRecord();
    record.form = WalOwnerRecord::Current;
    record.device = quint64(identity.device);
    record.inode = quint64(identity.inode);
    record.id = id;
    notes->follow(db, record);
}

QString WalOwner::startNotice(const QSqlDatabase &db)
{
    const WalStateNotes *notes = WalStateNotes::of(db);
    return notes ? notes->startNotice() : QString();
}
