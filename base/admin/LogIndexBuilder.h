#pragma once

#include "base/admin/AppDatabase.h"
#include "base/logtables/DatabaseReader.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Builds the indexes the application database lacks (AppDatabase::missingIndexes()),
// one after the other on a thread and connection of its own, while the station
// supervises: tens of seconds each at ten million rows. Meanwhile the logs are read
// without them, slower, and a write of the station that meets the build's lock waits
// on disk as any refused write does. Deleting this object (Exit) stops the build under
// way at once; it is rolled back whole and built again at the next start.
class LogIndexBuilder : public QObject
{
    Q_OBJECT

public:
    explicit LogIndexBuilder(QObject *parent = nullptr);

    // The indexes not built yet.
    const QStringList &pending() const { return m_pending; }

signals:
    // The `number`th of `total` indexes is being built; `serves` says what for.
    void building(int number, int total, const QString &serves);
    // An index is in the database; `name` as AppDatabase names it.
    void built(const QString &name);
    // Nothing more is built: pending() names what could not be.
    void finished();

private:
    void buildNext();

    QVector<AppDatabase::LaterIndex> m_indexes;
    int m_next = 0;
    QStringList m_pending;
    // Last, so that it goes first: its job may still answer this object.
    DatabaseReader m_builder;
};
