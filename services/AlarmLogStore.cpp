/*
 * Collects alarm log rows in memory and writes them to the table logAlarm in bursts. append() only
 * queues a row and starts a timer, so alarms raised in one turn of the event loop share one
 * flush(). Rows reach the model only once they are stored and have their key; refused rows stay
 * queued in order and are retried. m_failing limits the warnings to the first failure of a series.
 */
#include "services/AlarmLogStore.h"

#include "services/Clock.h"
#include "services/LogStamp.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {

// Pause before rows the database refused are offered again when no new burst comes.
constexpr int retryPauseMs = 1000;

} // namespace

AlarmLogStore::AlarmLogStore(QObject *parent)
    : QObject(parent)
    , m_model(new AlarmLogModel(this))
{
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &AlarmLogStore::flush);
    reload();
}

AlarmLogStore::~AlarmLogStore()
{
    flush();
}

void AlarmLogStore::append(const QString &site, const QString &source, const QString &reason,
                           const QString &message)
{
    // The key stays 0 until the insert supplies it, but the time is taken now, so a delayed write
    // keeps the moment of the alarm.
    m_pending.append({0, LogStamp::dayFirst(Clock::now()), site, source, reason, message});
    // At the end of this turn, also when a retry was due later.
    if (!m_flushTimer.isActive() || m_flushTimer.interval() != 0)
        m_flushTimer.start(0);
}

bool AlarmLogStore::flush()
{
    m_flushTimer.stop();
    if (m_pending.isEmpty())
        return true;

    QSqlDatabase db = QSqlDatabase::database();
    // Inside a transaction another writer holds open on this connection, the rows
    // join it rather than ending it.
    const bool ownTransaction = db.transaction();
    int stored = 0;
    {
        // The inner block ends the query before the commit, so its statement is no longer open by
        // then.
        QSqlQuery insert(db);
        if (insert.prepare(QStringLiteral(
                "INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES (?, ?, ?, ?, ?)"))) {
            // Stops at the first refused row, so later ones cannot overtake it. With 5 queued and
            // the third refused, stored is 2: those two are committed and shown, and three wait
            // for the retry.
            for (; stored < m_pending.size(); ++stored) {
                AlarmLogRow &row = m_pending[stored];
                insert.addBindValue(row.datetime);
                insert.addBindValue(row.site);
                insert.addBindValue(row.source);
                insert.addBindValue(row.reason);
                insert.addBindValue(row.info);
                if (!insert.exec())
                    break;
                row.key = insert.lastInsertId().toLongLong();
            }
        }
        if (stored < m_pending.size() && !m_failing)
            qWarning().noquote() << "Alarm log row not stored:" << insert.lastError().text();
    }
    if (ownTransaction && !db.commit()) {
        if (!m_failing)
            qWarning().noquote() << "Alarm log rows not stored:" << db.lastError().text();
        db.rollback();
        // After a failed commit no row counts as stored, so the whole queue stays; the keys
        // already filled in are overwritten by the next successful insert.
        stored = 0;
    }
    if (stored > 0) {
        m_model->addNewRows(m_pending.mid(0, stored));
        m_pending.remove(0, stored);
    }

    if (!m_pending.isEmpty()) {
        if (!m_failing)
            qWarning("Alarm log rows are kept in memory until the database takes them");
        m_failing = true;
        m_flushTimer.start(retryPauseMs);
        return false;
    }
    if (m_failing)
        qInfo("Alarm log rows kept in memory are stored");
    m_failing = false;
    return true;
}

void AlarmLogStore::reload()
{
    QVector<AlarmLogRow> rows;
    QSqlQuery select(QSqlDatabase::database());
    select.setForwardOnly(true);
    if (select.exec(QStringLiteral(
            "SELECT \"key\", datetime, site, source, reason, info FROM logAlarm ORDER BY \"key\""))) {
        while (select.next()) {
            rows.append({select.value(0).toLongLong(), select.value(1).toString(), select.value(2).toString(),
                         select.value(3).toString(), select.value(4).toString(), select.value(5).toString()});
        }
    } else {
        qWarning().noquote() << "Alarm log not read:" << select.lastError().text();
    }
    // This also runs after a failed query, which leaves the model empty. The ascending key order
    // setRows() expects comes from the ORDER BY.
    m_model->setRows(std::move(rows));
}
