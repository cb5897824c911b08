#include "base/services/AlarmLogStore.h"

#include "base/services/AlarmLogQuery.h"

#include <algorithm>
#include <memory>

namespace {

AlarmLogRow rowOf(const QVariantList &values, qint64 key, quint64 serial)
{
    return {key, values.at(0).toString(), values.at(1).toString(), values.at(2).toString(), values.at(3).toString(),
            values.at(4).toString(), serial};
}

// The rows of the log as the table holds them now: the newest key stored holds
// the query to them, so that the rows stored later come to the model as new rows
// only, and the count is read once.
class StoredAlarmRows : public AlarmLogPages
{
public:
    StoredAlarmRows(const AlarmLogFilter &filter, const AlarmLogOrder &order)
        : m_query(filter, order, AlarmLogQuery::newestKey())
        , m_count(m_query.count())
    {
    }

    int count() const override { return m_count; }
    QVector<AlarmLogRow> after(const AlarmLogRow &row, int count) const override { return m_query.rows(&row, count); }
    QVector<AlarmLogRow> before(const AlarmLogRow &row, int count) const override
    {
        return m_query.rowsBefore(row, count);
    }
    QVector<AlarmLogRow> at(int offset, int count) const override
    {
        // Counted off from the nearer end.
        if (offset <= m_count / 2)
            return m_query.rowsAt(offset, count);
        const int end = std::min(offset + count, m_count);
        return m_query.rowsFromEnd(m_count - end, end - offset);
    }
    int preceding(const AlarmLogRow &row) const override { return m_query.countPreceding(row); }

private:
    AlarmLogQuery m_query;
    int m_count;
};

std::unique_ptr<AlarmLogPages> storedRows(const AlarmLogFilter &filter, const AlarmLogOrder &order)
{
    return std::make_unique<StoredAlarmRows>(filter, order);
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
    connect(&m_writer, &LogRowWriter::stored, this, &AlarmLogStore::rowsStored);
    connect(&m_writer, &LogRowWriter::earlierRowsStored, this, &AlarmLogStore::reload);
    m_model->setReader(storedRows, pageRows);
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

AlarmLogRow AlarmLogStore::waitingRow(int index) const
{
    return rowOf(m_writer.waitingRows().at(index), 0, m_oldestSerial + quint64(index));
}

void AlarmLogStore::showNew()
{
    const int waiting = m_writer.waitingCount();
    if (m_shown >= waiting)
        return;
    QVector<AlarmLogRow> rows;
    rows.reserve(waiting - m_shown);
    for (int index = m_shown; index < waiting; ++index)
        rows.append(waitingRow(index));
    m_model->addNewRows(std::move(rows));
    m_shown = waiting;
}

bool AlarmLogStore::flush()
{
    m_flushTimer.stop();
    showNew();
    return m_writer.store();
}

void AlarmLogStore::rowsStored(const QVector<QVariantList> &rows, const QVector<qint64> &keys)
{
    // The rows already shown get their keys; those stored before the end of their
    // turn (a retry that fired first) are shown now, stored.
    QVector<AlarmLogRow> shown;
    QVector<AlarmLogRow> unseen;
    for (int index = 0; index < rows.size() && index < keys.size(); ++index) {
        AlarmLogRow row = rowOf(rows.at(index), keys.at(index), m_oldestSerial + quint64(index));
        (index < m_shown ? shown : unseen).append(std::move(row));
    }
    m_model->markStored(shown);
    m_model->addNewRows(std::move(unseen));
    m_shown = qMax(0, m_shown - int(rows.size()));
    m_oldestSerial += quint64(rows.size());
}

void AlarmLogStore::reload()
{
    m_model->reload();
    showWaiting();
}

void AlarmLogStore::showWaiting()
{
    // Rows the database has not taken are still shown, in their places.
    QVector<AlarmLogRow> waiting;
    waiting.reserve(m_shown);
    for (int index = 0; index < m_shown; ++index)
        waiting.append(waitingRow(index));
    m_model->addNewRows(std::move(waiting));
}
