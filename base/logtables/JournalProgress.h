#pragma once

#include "base/database/LaterTables.h"

#include <QString>

class QSqlDatabase;
class RegularFile;

// How far the lines of a journal of log rows are done (stored, or set aside): a
// mark in the application database, written in the transaction that stores the
// lines' rows, so that a crash at any point neither stores a row twice nor skips
// one. The mark names its journal by file name and holds the journal's bytes just
// before its offset: a journal made anew once the old one went (whose mark may
// outlive it when the database did not take its removal) does not hold them, and
// is read from its start.
class JournalProgress
{
public:
    // The marks' table, which a database from before it gets at a start that may
    // write it (AppDatabase), or else with its first mark.
    static constexpr const char *TableStatement = LaterTables::JournalProgress;

    explicit JournalProgress(const QString &journal);

    // Within a transaction open on `db`: every line of `file` before `offset` is done.
    bool record(QSqlDatabase &db, RegularFile &file, qint64 offset, QString &problem) const;
    // Where the lines not done yet start: after the mark, or 0 when no mark fits `file`.
    qint64 resumeAt(QSqlDatabase &db, RegularFile &file) const;
    // The journal is gone: so goes its mark.
    void forget(QSqlDatabase &db) const;

private:
    QString m_journal;
};
