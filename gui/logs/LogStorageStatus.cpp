/*
 * Condenses the state of several row queues, plus two facts handed in from outside, into one
 * status bar label. Each input is only stored, and then refresh() rebuilds the whole text from the
 * current state, so the inputs may arrive in any order and a condition that has ended drops out by
 * itself. Totals are summed over the queues first, and the phrases are chosen from those totals
 * afterwards.
 */
#include "gui/logs/LogStorageStatus.h"

#include "base/logtables/PendingRows.h"

#include <QStringList>

LogStorageStatus::LogStorageStatus(QWidget *parent)
    : FaultLabel(QString(), parent)
{
    hide();
}

void LogStorageStatus::watch(PendingRows *rows)
{
    // Each queue is to be watched once: a second call would add its rows to the totals again.
    m_watched.append(rows);
    connect(rows, &PendingRows::changed, this, &LogStorageStatus::refresh);
    // The queue may already hold rows, for which no further signal need come.
    refresh();
}

void LogStorageStatus::setMissingAdditions(const QStringList &names)
{
    m_missingAdditions = names;
    refresh();
}

void LogStorageStatus::setDatabaseProblem(const QString &problem)
{
    m_databaseProblem = problem;
    refresh();
}

void LogStorageStatus::refresh()
{
    int waiting = 0;
    bool refused = false;
    bool busy = false;
    int damaged = 0;
    int kept = 0;
    QStringList damagedFiles;
    QStringList keptIn;
    QStringList refusals;
    for (const QPointer<PendingRows> &rows : qAsConst(m_watched)) {
        // The QPointer turns null when its queue is destroyed, so a dead queue just stops
        // counting.
        if (!rows)
            continue;
        waiting += rows->waiting();
        // One refused queue decides the wording for the whole sum: 3 rows waiting in a busy queue
        // and 2 in a refused one read as 5 rows not being stored.
        refused = refused || rows->isRefused();
        busy = busy || rows->isBusy();
        if (rows->damagedLines() > 0) {
            damaged += rows->damagedLines();
            damagedFiles << rows->damagedFileName();
        }
        if (rows->keptDamagedLines() > 0) {
            kept += rows->keptDamagedLines();
            keptIn << tr("%1 (%2 does not take them)").arg(rows->fileName(), rows->damagedFileName());
        }
        if (!rows->refusal().isEmpty())
            refusals << QStringLiteral("%1 %2").arg(rows->fileName(), rows->refusal());
    }
    // Every phrase in words has its explanation in tips, added in the same order.
    QStringList words;
    QStringList tips;
    if (!m_databaseProblem.isEmpty()) {
        words << tr("The database file is gone: the logs are kept in journals beside it");
        tips << m_databaseProblem;
    }
    if (!refusals.isEmpty()) {
        words << tr("%n log journal(s) refused", nullptr, refusals.size());
        tips << tr("Left as they are; rows the database does not take wait in memory only: %1")
                    .arg(refusals.join(QStringLiteral("; ")));
    }
    // At most one of these three phrases is given, and a refusal outranks a busy database.
    if (waiting > 0 && refused) {
        words << tr("The log is not being stored: %n row(s) wait for the database", nullptr, waiting);
        tips << tr("The rows are shown and kept beside the database until it takes them again.");
    } else if (waiting > 0 && busy) {
        words << tr("%n log row(s) wait for the database, busy with other work", nullptr, waiting);
        tips << tr("Another task writes the database (an index being built, a clean-up); the rows are stored "
                   "once it is done.");
    } else if (waiting > 0) {
        words << tr("%n log row(s) of an earlier run are being stored", nullptr, waiting);
        tips << tr("The database did not take them before the station last ended; they are stored now.");
    }
    if (damaged > 0) {
        words << tr("%n damaged log line(s) set aside", nullptr, damaged);
        tips << tr("Lines that hold no log row were moved to %1.").arg(damagedFiles.join(QStringLiteral(", ")));
    }
    if (kept > 0) {
        words << tr("%n damaged log line(s) left in place", nullptr, kept);
        tips << tr("Lines that hold no log row stay in %1.").arg(keptIn.join(QStringLiteral(", ")));
    }
    if (!m_missingAdditions.isEmpty()) {
        words << tr("The logs are read slowly: the database lacks %n index(es) of this version", nullptr,
                    m_missingAdditions.size());
        tips << tr("The database could not take %1 at this start (open read-only, or locked by another program); "
                   "the next start that may write it makes them.")
                    .arg(m_missingAdditions.join(QStringLiteral(", ")));
    }
    if (words.isEmpty()) {
        hide();
        return;
    }
    // A wait alone is no fault: it is said without the fault's colour.
    const bool onlyWaiting = words.size() == 1 && waiting > 0 && busy && !refused;
    // With 4 rows waiting on a busy database the label stays plain; one damaged line besides makes
    // two phrases, and the fault is set.
    setFault(!onlyWaiting);
    setText(words.join(QStringLiteral("; ")));
    setToolTip(tips.join(QLatin1Char('\n')));
    show();
}
