#include "base/services/AlarmLogStore.h"

#include <QDateTime>
#include <algorithm>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {

const QString selectRows = QStringLiteral("SELECT \"key\", datetime, site, source, reason, info FROM logAlarm ");

AlarmLogRow rowOf(const QVariantList &values)
{
    return {0, values.at(0).toString(), values.at(1).toString(), values.at(2).toString(), values.at(3).toString(),
            values.at(4).toString()};
}

// At most `count` stored rows below `belowKey` (all when it is 0), oldest first.
QVector<AlarmLogRow> storedRows(qint64 belowKey, int count)
{
    QVector<AlarmLogRow> rows;
    QSqlQuery select(QSqlDatabase::database());
    select.setForwardOnly(true);
    select.prepare(selectRows + (belowKey > 0 ? QStringLiteral("WHERE \"key\" < ? ") : QString())
                   + QStringLiteral("ORDER BY \"key\" DESC LIMIT ?"));
    if (belowKey > 0)
        select.addBindValue(belowKey);
    select.addBindValue(count);
    if (!select.exec()) {
        qWarning().noquote() << "Alarm log not read:" << select.lastError().text();
        return rows;
    }
    while (select.next()) {
        rows.append({select.value(0).toLongLong(), select.value(1).toString(), select.value(2).toString(),
                     select.value(3).toString(), select.value(4).toString(), select.value(5).toString()});
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

} // namespace

RowShape AlarmLogStore::shape()
{
    return RowShape(QStringLiteral("logAlarm"), {{QStringLiteral("datetime"), RowShape::Text},
                                                  {QStringLiteral("site"), RowShape::Text},
                                                  {QStringLiteral("source"), RowShape::Text},
                                                  {QStringLiteral("reason"), RowShape::Text},
                                                  {QStringLiteral("info"), RowShape::Text}});
}

AlarmLogStore::AlarmLogStore(QObject *parent)
    : QObject(parent)
    , m_model(new AlarmLogModel(this))
    , m_writer(shape(), QStringLiteral("alarm log rows"))
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &AlarmLogStore::endOfTurn);
    connect(&m_writer, &LogRowWriter::stored, this, &AlarmLogStore::markStored);
    connect(&m_writer, &LogRowWriter::earlierRowsStored, this, &AlarmLogStore::reload);
    m_model->setOlderRows(storedRows, pageRows);
    reload();
}

AlarmLogStore::~AlarmLogStore()
{
    // The writer stores what waits as it goes, after the model is no longer shown.
    m_writer.disconnect(this);
}

void AlarmLogStore::append(const QString &site, const QString &source, const QString &reason,
                           const QString &message)
{
    m_writer.append({m_stamp.now(), site, source, reason, message});
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void AlarmLogStore::endOfTurn()
{
    showNew();
    m_writer.storeOrKeep();
}

void AlarmLogStore::showNew()
{
    const QVector<QVariantList> &waiting = m_writer.waitingRows();
    if (m_shown >= waiting.size())
        return;
    QVector<AlarmLogRow> rows;
    rows.reserve(waiting.size() - m_shown);
    for (int index = m_shown; index < waiting.size(); ++index)
        rows.append(rowOf(waiting.at(index)));
    m_model->addNewRows(rows);
    m_shown = waiting.size();
}

bool AlarmLogStore::flush()
{
    m_flushTimer.stop();
    showNew();
    return m_writer.store();
}

void AlarmLogStore::markStored(const QVector<qint64> &keys)
{
    m_model->markStored(keys);
    m_shown = qMax(0, m_shown - keys.size());
}

void AlarmLogStore::reload()
{
    QVector<AlarmLogRow> rows = storedRows(0, pageRows);
    const bool more = rows.size() >= pageRows;
    m_model->setRows(std::move(rows), more);
    // Rows the database has not taken are still shown, newest on top.
    QVector<AlarmLogRow> waiting;
    for (int index = 0; index < m_shown; ++index)
        waiting.append(rowOf(m_writer.waitingRows().at(index)));
    m_model->addNewRows(waiting);
}

void AlarmLogStore::loadBackTo(const QDate &first)
{
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    while (m_model->canFetchMore(QModelIndex())) {
        const QModelIndex oldest = m_model->index(m_model->rowCount() - 1, AlarmLogModel::DateTimeColumn);
        const QDate day = QDateTime::fromString(oldest.data().toString().trimmed(), format).date();
        if (day.isValid() && day < first)
            return;
        m_model->fetchMore(QModelIndex());
    }
}
