#pragma once

#include "base/database/ConnectionThread.h"
#include "base/database/LaterTables.h"

#include <QObject>
#include <QString>
#include <QTimer>

// How long the lock's login is held back after refused attempts: none after none,
// then 1 s doubling up to a minute, until an attempt succeeds. The count and the
// time of the last refusal are kept in the application database, one row for each
// system account the station runs under: a station killed and started again goes
// on waiting where it stopped instead of starting again at 1 s. Every refusal
// counts, whatever name was typed, so that trying one name after another gains
// nothing. While the station runs the wait is measured on the monotonic clock; a
// start measures what is left of it on the wall clock, never longer than the wait
// itself (a clock set back does not lock the operator out).
//
// A refusal or a success holds the login back, or lets it go, at once; the row is
// written on a writer thread of this object's own, with the durability of the
// logs (a commit synced to the disk), so that a write lock held by another
// connection never holds the window. A count the database does not take waits in
// memory and is offered again after a pause, the latest count only; the text log
// says when it starts waiting and when it is stored at last.
class UnlockBackOff : public QObject
{
    Q_OBJECT

public:
    // The table, which a database from before it gets at a start that may write it
    // (AppDatabase), or else at its first refusal.
    static constexpr const char *TableStatement = LaterTables::UnlockBackOff;

    // Reads the row of `account` (the station's system account when empty) from the
    // default connection, whose file the writer thread writes.
    explicit UnlockBackOff(const QString &account = QString(), QObject *parent = nullptr);
    // A count not stored by now is said to be lost for the next start.
    ~UnlockBackOff() override;

    // The wait after `failures` refused attempts in a row.
    static int waitMs(int failures);

    int failures() const { return m_failures; }
    // How long the next attempt is still held back; 0 when it may be made now.
    qint64 remainingMs() const;
    void countRefusal();
    // An attempt succeeded: the next refusal waits 1 s again.
    void clear();
    // Whether the count as it stands is not in the database yet.
    bool isWaitingToBeStored() const { return m_storedChange != m_change; }

signals:
    // The count as it stands is in the database.
    void stored();

private:
    // The count as it stands, for the writer thread.
    struct Row
    {
        QString account;
        int failures;
        qint64 lastRefused;
        quint64 change;
    };
    // Hands the count as it stands to the writer thread, unless a write is under way:
    // its answer hands over what changed meanwhile.
    void store();
    // On the writer thread: whether `row` was written; the database's reason when not.
    static bool write(const Row &row, const QString &connection, QString &problem);
    void answered(quint64 change, bool written, const QString &problem);

    QString m_account;
    int m_failures = 0;
    // On the monotonic clock.
    qint64 m_nextAttemptMs = 0;
    // On the wall clock, as stored.
    qint64 m_lastRefusedMs = 0;
    // Counts every change of the count; the last one stored, and whether one is with
    // the writer thread.
    quint64 m_change = 0;
    quint64 m_storedChange = 0;
    bool m_writing = false;
    // The database refused the latest attempt: said once, until it takes the count.
    bool m_refused = false;
    QTimer m_retry;
    // Last, so that it goes first: no write answers into a half-destroyed object.
    ConnectionThread m_writer;
};
