#include "base/logtables/LogUpkeep.h"

#include "base/database/DatabaseUpkeep.h"
#include "base/database/LogCompaction.h"
#include "base/database/LogIndexBuilder.h"
#include "base/logtables/LogRetention.h"

#include <QSqlDatabase>

LogUpkeep::LogUpkeep(QObject *parent)
    : QObject(parent)
    , m_indexes(new LogIndexBuilder(this))
    , m_retention(new LogRetention(this))
{
    connect(m_indexes, &LogIndexBuilder::finished, this, &LogUpkeep::compactIfDue);
    // A clean-up the index build held back runs once it is done, not an hour later.
    connect(m_indexes, &LogIndexBuilder::finished, m_retention, &LogRetention::retryFailed);
}

// A file left mostly free, too large to compact before the login page, is
// compacted once the indexes, which take the same lock, are built.
void LogUpkeep::compactIfDue()
{
    if (!DatabaseUpkeep::compactionDue(QSqlDatabase::database()))
        return;
    auto *compaction = new LogCompaction(this);
    connect(compaction, &LogCompaction::finished, compaction, &QObject::deleteLater);
}
