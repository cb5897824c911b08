#include "base/services/AlarmLogStore.h"

#include "base/services/Clock.h"
#include "base/services/LogStamp.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {

QVariantList toVariants(const AlarmLogRow &row)
{
    return {row.datetime, row.site, row.source, row.reason, row.info};
}

} // namespace

AlarmLogStore::AlarmLogStore(QObject *parent)
    : QObject(parent)
    , m_model(new AlarmLogModel(this))
    , m_kept(QStringLiteral("logAlarm"), QStringLiteral("alarm log rows"))
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &AlarmLogStore::endOfTurn);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(Intervals::current().logRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &AlarmLogStore::flush);
    for (const QVariantList &kept : m_kept.readKept()) {
        m_pending.append({0, kept.value(0).toString(), kept.value(1).toString(), kept.value(2).toString(),
                          kept.value(3).toString(), kept.value(4).toString()});
    }
    reload();
    if (!m_pending.isEmpty())
        m_flushTimer.start();
}

AlarmLogStore::~AlarmLogStore()
{
    flush();
    m_kept.finish(m_pending.size());
}

void AlarmLogStore::append(const QString &site, const QString &source, const QString &reason,
                           const QString &message)
{
    m_pending.append({0, m_stamp.now(), site, source, reason, message});
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void AlarmLogStore::endOfTurn()
{
    if (m_retryTimer.isActive())
        afterAttempt(0);
    else
        flush();
}

void AlarmLogStore::showNew()
{
    if (m_shown < m_pending.size())
        m_model->addNewRows(m_pending.mid(m_shown));
    m_shown = m_pending.size();
}

bool AlarmLogStore::flush()
{
    m_flushTimer.stop();
    m_retryTimer.stop();
    showNew();
    if (m_pending.isEmpty())
        return true;

    QSqlDatabase db = QSqlDatabase::database();
    // Inside a transaction another writer holds open on this connection, the rows
    // join it rather than ending it.
    const bool ownTransaction = db.transaction();
    int stored = 0;
    QVector<qint64> keys;
    {
        QSqlQuery insert(db);
        if (insert.prepare(QStringLiteral(
                "INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES (?, ?, ?, ?, ?)"))) {
            for (; stored < m_pending.size(); ++stored) {
                const AlarmLogRow &row = m_pending.at(stored);
                insert.addBindValue(row.datetime);
                insert.addBindValue(row.site);
                insert.addBindValue(row.source);
                insert.addBindValue(row.reason);
                insert.addBindValue(row.info);
                if (!insert.exec())
                    break;
                keys.append(insert.lastInsertId().toLongLong());
            }
        }
        if (stored < m_pending.size() && !m_failing)
            qWarning().noquote() << "Alarm log row not stored:" << insert.lastError().text();
    }
    if (ownTransaction && !db.commit()) {
        if (!m_failing)
            qWarning().noquote() << "Alarm log rows not stored:" << db.lastError().text();
        db.rollback();
        stored = 0;
    }
    if (stored > 0) {
        keys.resize(stored);
        m_model->markStored(keys);
        m_pending.remove(0, stored);
        m_shown -= stored;
    }
    afterAttempt(stored);
    return m_pending.isEmpty();
}

void AlarmLogStore::afterAttempt(int stored)
{
    showNew();
    m_kept.update(stored, m_pending.size(), [this](int index) { return toVariants(m_pending.at(index)); });
    m_failing = !m_pending.isEmpty();
    if (m_failing && !m_retryTimer.isActive())
        m_retryTimer.start();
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
    m_model->setRows(std::move(rows));
    // Rows the database has not taken are still shown, newest on top.
    m_model->addNewRows(m_pending.mid(0, m_shown));
}
