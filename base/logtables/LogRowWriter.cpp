#include "base/logtables/LogRowWriter.h"

#include "base/diagnostics/Clock.h"
#include "base/logtables/DatabaseFileWatch.h"

#include <QSqlDatabase>
#include <QtDebug>

#include <utility>

LogRowWriter::LogRowWriter(const RowShape &shape, const QString &what, QObject *parent)
    : QObject(parent)
    , m_shape(shape)
    , m_what(what)
    , m_journal(shape, what)
{
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(Intervals::current().logRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &LogRowWriter::store);
    connect(&m_journal, &PendingRows::replayFinished, this, &LogRowWriter::replayFinished);
    m_journal.startReplay();
}

LogRowWriter::~LogRowWriter()
{
    const bool replaying = behindEarlierRows();
    m_journal.stopReplay();
    // Behind an earlier run's rows not all stored, the rows stay behind them on
    // disk; stored out of order rather than lost when the disk does not take them.
    if (replaying && m_journal.keep(m_rows, m_kept))
        m_kept = m_rows.size();
    else
        store();
    m_journal.finish(m_rows.size(), m_kept);
}

void LogRowWriter::append(const QVariantList &row)
{
    m_rows.append(m_shape.conform(row));
}

bool LogRowWriter::store()
{
    m_retryTimer.stop();
    if (m_rows.isEmpty())
        return true;
    if (behindEarlierRows()) {
        keep(false);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database();
    // A database deleted or replaced under the station takes no more rows: they
    // would go into a file nobody reads again, or into another station's file.
    if (DatabaseFileWatch *watch = DatabaseFileWatch::of(db); watch && !watch->check()) {
        keep(true);
        m_retryTimer.start();
        return false;
    }
    QVector<qint64> keys;
    QString problem;
    // Rows kept on disk are marked stored there in the same transaction: a crash
    // before the file goes then stores none of them again.
    const auto markKept = [this](QSqlDatabase &inTransaction, QString &why) {
        return m_journal.markStored(inTransaction, why);
    };
    if (!m_shape.insert(db, m_rows, &keys, problem, markKept)) {
        if (!m_refused)
            qWarning().noquote() << QStringLiteral("Log: %1 not stored: %2").arg(m_what, problem);
        keep(true);
        m_retryTimer.start();
        return false;
    }
    const bool wereKept = m_kept > 0;
    const QVector<QVariantList> rows = std::exchange(m_rows, {});
    m_kept = 0;
    m_refused = false;
    if (wereKept)
        m_journal.keptStored();
    m_journal.setWaiting(0, 0, false);
    emit stored(rows, keys);
    return true;
}

void LogRowWriter::storeOrKeep()
{
    if (m_retryTimer.isActive() || behindEarlierRows())
        keep(m_refused);
    else
        store();
}

bool LogRowWriter::behindEarlierRows() const
{
    return m_journal.isReplaying() || m_journal.isReplayCutShort();
}

void LogRowWriter::keep(bool refused)
{
    if (m_journal.keep(m_rows, m_kept))
        m_kept = m_rows.size();
    m_refused = refused;
    m_journal.setWaiting(m_rows.size(), m_kept, refused);
}

void LogRowWriter::replayFinished()
{
    // The rows of this run follow those of the earlier one.
    store();
    emit earlierRowsStored();
}
