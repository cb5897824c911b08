#pragma once

#include "base/database/ConnectionThread.h"

#include <QObject>

// Compacts the application database when it is mostly free pages and the start left
// it so, its pages in use too many to rewrite before the login page
// (DatabaseUpkeep::tidyAtStart): on a thread and connection of its own while the
// station supervises, tens of seconds at millions of rows. Meanwhile a write of the
// station that meets its lock waits on disk as any refused write does. Deleting
// this object (Exit) stops the compaction at once; it is rolled back whole and
// done at a later start.
class LogCompaction : public QObject
{
    Q_OBJECT

public:
    explicit LogCompaction(QObject *parent = nullptr);

signals:
    // Nothing more is done: `compacted` says whether the file was compacted.
    void finished(bool compacted);

private:
    void compact();

    // Last, so that it goes first: its job may still answer this object.
    ConnectionThread m_compactor;
};
