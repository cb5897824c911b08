#pragma once

#include "base/database/DatabaseFileState.h"
#include "base/database/WalHeader.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The owner record "velkor.db-wal.owner" as text: which database file the log beside
// it was written on top of. Lines of words, each line ended:
//   velkor-wal-owner 2
//   file <device> <inode>          the file the station had open
//   id <id>                        the id that file holds (table databaseIdentity)
//   log <checkpoints> <salt1> <salt2>   the run of the log noted last (WalHeader)
//   state <size> <digest>          a state of the file under that run, one a line
//   earlier <size> <digest>        states under earlier runs, newest first
// Earlier versions wrote one line, "<device> <inode> <id>" or "<device> <inode>".
struct WalOwnerRecord
{
    enum Form {
        Missing,
        // Empty, cut, binary, over-long, a field out of its shape: it tells nothing.
        Unreadable,
        Earlier,
        Current,
    };
    static constexpr int maxBytes = 4096;
    static constexpr int maxStates = 8;
    static constexpr int maxEarlier = 16;

    Form form = Missing;
    quint64 device = 0;
    quint64 inode = 0;
    QString id;
    // The run of the log noted last; invalid when the record names none.
    WalHeader run;
    QVector<DatabaseFileState> states;
    QVector<DatabaseFileState> earlier;

    static WalOwnerRecord parse(const QByteArray &bytes);
    QByteArray text() const;

    // A new run of the log has begun on the file in `state`: the states of the run
    // before become earlier ones.
    void beginRun(const WalHeader &header, const DatabaseFileState &state);
    // The file is in `state` under the same run (a checkpoint wrote frames back).
    void noteState(const DatabaseFileState &state);
};
