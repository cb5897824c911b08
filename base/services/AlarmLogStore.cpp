#include "base/services/AlarmLogStore.h"

#include "base/services/AlarmLogQuery.h"

#include <QSqlDatabase>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace {

AlarmLogRow rowOf(const QVariantList &values, qint64 key, quint64 serial)
{
    return {key, values.at(0).toString(), values.at(1).toString(), values.at(2).toString(), values.at(3).toString(),
            values.at(4).toString(), serial};
}

// The rows of the log as the table holds them now: the newest key stored holds
// the query to them, so that the rows stored later come to the model as new rows
// only. The first page and then the count are read by the readers' threads (the
// count on a thread of its own, so that a long count never holds the first page of
// the next reading), and so is the place of a new row among them; the pages a view
// asks for later, each a range of an index, are read here, on the window's thread.
class StoredAlarmRows : public AlarmLogPages
{
public:
    StoredAlarmRows(const AlarmLogFilter &filter, const AlarmLogOrder &order, DatabaseReader &pageReader,
                    DatabaseReader &countReader)
        : m_filter(filter)
        , m_order(order)
        , m_upToKey(AlarmLogQuery::newestKey())
        , m_pageReader(pageReader)
        , m_countReader(countReader)
        , m_state(std::make_shared<State>())
    {
    }
    ~StoredAlarmRows() override { m_state->abandoned = true; }

    void read(int rows, QObject *context, std::function<void(QVector<AlarmLogRow>)> firstRows,
              std::function<void(int)> counted) override
    {
        const AlarmLogFilter filter = m_filter;
        const AlarmLogOrder order = m_order;
        const qint64 upToKey = m_upToKey;
        const std::shared_ptr<State> state = m_state;
        DatabaseReader *countReader = &m_countReader;
        m_pageReader.post([=](const QString &connection) {
            // A reading overtaken by another before its turn is not read.
            if (state->abandoned)
                return;
            const AlarmLogQuery query(filter, order, upToKey, connection);
            QVector<AlarmLogRow> first = query.rows(nullptr, rows);
            const AlarmLogQuery here = query.through(QLatin1String(QSqlDatabase::defaultConnection));
            QMetaObject::invokeMethod(context, [state, here, first = std::move(first), firstRows]() mutable {
                state->query.emplace(here);
                firstRows(std::move(first));
            });
            // Counted once the first page is read, which the count would slow down.
            countReader->post([=](const QString &countConnection) {
                // Given up when overtaken, or when the station goes.
                const int count = query.through(countConnection).count(
                    [state, countReader] { return !state->abandoned && !countReader->isClosing(); });
                QMetaObject::invokeMethod(context, [state, count, counted] {
                    state->count = count;
                    counted(count);
                });
            });
        });
    }
    QVector<AlarmLogRow> after(const AlarmLogRow &row, int count) const override
    {
        return query().rows(&row, count);
    }
    QVector<AlarmLogRow> before(const AlarmLogRow &row, int count) const override
    {
        return query().rowsBefore(row, count);
    }
    QVector<AlarmLogRow> at(int offset, int count) const override
    {
        // Counted off from the nearer end, once the end is known.
        const int total = m_state->count;
        if (total < 0 || offset <= total / 2)
            return query().rowsAt(offset, count);
        const int end = std::min(offset + count, total);
        return query().rowsFromEnd(total - end, end - offset);
    }
    void precedingLater(const AlarmLogRow &row, QObject *context, std::function<void(int)> counted) override
    {
        const AlarmLogFilter filter = m_filter;
        const AlarmLogOrder order = m_order;
        const qint64 upToKey = m_upToKey;
        const std::shared_ptr<State> state = m_state;
        // On the page reader, idle once the first page is read: a count over a
        // text order may take a second at a million rows.
        m_pageReader.post([=](const QString &connection) {
            if (state->abandoned)
                return;
            const int place = AlarmLogQuery(filter, order, upToKey, connection).countPreceding(row);
            QMetaObject::invokeMethod(context, [state, place, counted] {
                if (!state->abandoned)
                    counted(place);
            });
        });
    }

private:
    // What the readers found, kept by their answers while they are under way.
    struct State
    {
        // Set on the window's thread, read by the readers'.
        std::atomic<bool> abandoned{false};
        // Set and read on the window's thread only.
        std::optional<AlarmLogQuery> query;
        int count = -1;
    };

    // The model asks for pages only after the first one came, with the query.
    const AlarmLogQuery &query() const
    {
        if (!m_state->query)
            m_state->query.emplace(m_filter, m_order, m_upToKey);
        return *m_state->query;
    }

    AlarmLogFilter m_filter;
    AlarmLogOrder m_order;
    qint64 m_upToKey;
    DatabaseReader &m_pageReader;
    DatabaseReader &m_countReader;
    std::shared_ptr<State> m_state;
};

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
    , m_countReader(QStringLiteral("alarm log counter"))
    , m_pageReader(QStringLiteral("alarm log reader"))
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &AlarmLogStore::endOfTurn);
    connect(&m_writer, &LogRowWriter::stored, this, &AlarmLogStore::rowsStored);
    connect(&m_writer, &LogRowWriter::earlierRowsStored, this, &AlarmLogStore::reload);
    m_model->setReader(
        [this](const AlarmLogFilter &filter, const AlarmLogOrder &order) -> std::unique_ptr<AlarmLogPages> {
            return std::make_unique<StoredAlarmRows>(filter, order, m_pageReader, m_countReader);
        },
        pageRows);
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
