#pragma once

#include <QObject>

class LogIndexBuilder;
class LogRetention;

// The log database's upkeep while the station runs, in the order its steps share
// the database's write lock: the indexes a database of an earlier version lacks are
// built first; once they are, a file left mostly free is compacted and a clean-up
// the build held back is tried again. The logs' midnight clean-up takes the ticks.
// What becomes of each step is told by whoever shows the station's storage.
class LogUpkeep : public QObject
{
    Q_OBJECT

public:
    explicit LogUpkeep(QObject *parent = nullptr);

    LogIndexBuilder *indexes() const { return m_indexes; }
    LogRetention *retention() const { return m_retention; }

private:
    void compactIfDue();

    LogIndexBuilder *m_indexes;
    LogRetention *m_retention;
};
