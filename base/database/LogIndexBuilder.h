#pragma once

#include "base/database/AppDatabase.h"
#include "base/database/ConnectionThread.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

struct sqlite3;

// Makes the long changes of a database kept from an earlier version
// (AppDatabase::laterChanges(): an index of old removed, the indexes it lacks
// built), one after the other on a thread and connection of its own, while the
// station supervises: tens of seconds each at ten million rows. Meanwhile the logs
// are read without them, slower, and a write of the station that meets the build's
// lock waits on disk as any refused write does. What each change wrote is copied
// from the write-ahead log into the database on that thread as it ends, so that
// neither a commit of the station nor the close at Exit copies a log of gigabytes
// on the window's thread. Deleting this object (Exit) stops the change under way at
// once; it is rolled back whole and made again at the next start. So does the
// database file let go under the station (DatabaseFileWatch): the builder then
// waits no more for readers to leave the log, and changes nothing more.
class LogIndexBuilder : public QObject
{
    Q_OBJECT

public:
    explicit LogIndexBuilder(QObject *parent = nullptr);
    ~LogIndexBuilder() override;

    // The changes not made yet, by their index's name.
    const QStringList &pending() const { return m_pending; }

signals:
    // The `number`th of `total` changes is being made; `serves` says what for.
    void building(int number, int total, const QString &serves);
    // A change is in the database; `name` is its index's, as AppDatabase names it.
    void built(const QString &name);
    // Nothing more is changed, and what was is out of the write-ahead log: pending()
    // names what could not be.
    void finished();

private:
    void buildNext();
    // On the builder's thread, after the last change: empties the write-ahead log,
    // again while a reader of older rows holds it, until it is empty, Exit comes or
    // the file is let go.
    void emptyWriteAheadLog(const QString &connection);

    QVector<AppDatabase::LaterIndex> m_changes;
    int m_next = 0;
    QStringList m_pending;
    // The builder's connection while it copies the write-ahead log, which only an
    // interruption stops at once.
    std::atomic<sqlite3 *> m_copying{nullptr};
    // Last, so that it goes first: its job may still answer this object.
    ConnectionThread m_builder;
};
