#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>

// The rows of one log table that the application database has not taken yet, kept
// on disk beside it ("velkor.db.<table>.pending" for the database file of the
// default connection open when this object is made; one JSON array per line, each
// append synced) so that neither a database that refuses writes nor the end of the
// program loses them; the next start offers them to the database again. The owner
// (the table's store) keeps its waiting rows oldest first and reports after every
// attempt what is left; this object keeps the file in step and says on its signal,
// in the Qt warning output and in the text log when rows start and stop waiting.
//
// A row can be stored twice when the program dies between the database's commit and
// the removal of the file: a repeated log row is preferred to a lost one.
class PendingRows : public QObject
{
    Q_OBJECT

public:
    using RowAt = std::function<QVariantList(int index)>;

    // `what` names the rows in messages ("alarm log rows").
    PendingRows(const QString &table, const QString &what, QObject *parent = nullptr);

    // Empty when no database was open: rows then wait in memory only.
    QString fileName() const { return m_fileName; }
    // Rows left in the file by an earlier run, oldest first; they count as kept and
    // waiting.
    // Lines that cannot be read (the last one cut by a power failure) are skipped
    // and reported.
    QVector<QVariantList> readKept();
    // After an attempt: `stored` rows were taken from the front of the owner's
    // waiting rows, `waiting` still wait (`rowAt` gives them by index, oldest first).
    void update(int stored, int waiting, const RowAt &rowAt);
    // The owner goes: rows still waiting are reported as kept for the next start,
    // or as lost when the file could not take them.
    void finish(int waiting);

    int waiting() const { return m_waiting; }
    // How many of the waiting rows, from the oldest, the file holds.
    int kept() const { return m_kept; }

signals:
    // 0 once every row is stored.
    void waitingChanged(int waiting);

private:
    bool append(int from, int to, const RowAt &rowAt);
    bool rewrite(int count, const RowAt &rowAt);

    QString m_table;
    QString m_what;
    QString m_fileName;
    int m_kept = 0;
    int m_waiting = 0;
    bool m_fileFailing = false;
};
