#include "base/services/AlarmLogStore.h"

#include "base/services/AlarmLogQuery.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace {

AlarmLogRow rowOf(const QVariantList &values, qint64 key, quint64 serial)
{
    return {key, values.at(0).toString(), values.at(1).toString(), values.at(2).toString(), values.at(3).toString(),
            values.at(4).toString(), serial};
}

// The rows of the log as the table held them at the first job: the newest key
// stored then holds the query to them, so that the rows stored later come to the model as new rows
// only. Everything is read by the readers' threads: the first page and the pages
// a view asks for by the page reader, the count by the count reader (so that a long
// count never holds a page), which then walks the window in its order and notes
// the row that ends each page (an anchor): a page anywhere is then one range of an
// index from its anchor, and before the walk has come there, a walk from the
// nearest anchor or end. Every job of a reading is given up when the reading is.
class StoredAlarmRows : public AlarmLogPages
{
public:
    StoredAlarmRows(const AlarmLogFilter &filter, const AlarmLogOrder &order, DatabaseReader &pageReader,
                    DatabaseReader &countReader)
        : m_filter(filter)
        , m_order(order)
        , m_pageReader(pageReader)
        , m_countReader(countReader)
        , m_state(std::make_shared<State>())
    {
    }
    ~StoredAlarmRows() override { *m_state->abandoned = true; }

    void read(int rows, QObject *context, FirstRows firstRows, std::function<void(int)> counted) override
    {
        const std::shared_ptr<State> state = m_state;
        const AlarmLogFilter filter = m_filter;
        const AlarmLogOrder order = m_order;
        DatabaseReader *countReader = &m_countReader;
        m_pageReader.post(
            [=](const QString &connection) {
                const AlarmLogQuery query = state->planned(filter, order, connection);
                const qint64 upToKey = query.upToKey();
                // Without its bound the table was not read: nothing to count either.
                QVector<AlarmLogRow> first = upToKey < 0 ? QVector<AlarmLogRow>() : query.rows(nullptr, rows);
                QMetaObject::invokeMethod(context, [first = std::move(first), upToKey, firstRows]() mutable {
                    firstRows(std::move(first), upToKey);
                });
                if (upToKey < 0)
                    return;
                // Counted once the first page is read, which the count would slow down.
                countReader->post(
                    [=](const QString &countConnection) {
                        const AlarmLogQuery counter = query.through(countConnection);
                        const int count = counter.count([state] { return !*state->abandoned; });
                        {
                            QMutexLocker lock(&state->mutex);
                            state->count = count;
                        }
                        QMetaObject::invokeMethod(context, [count, counted] { counted(count); });
                        if (count > rows)
                            state->walk(counter, rows);
                    },
                    state->abandoned);
            },
            state->abandoned);
    }

    void rowsLater(int first, int count, const AlarmLogRow *previous, const AlarmLogRow *following,
                   QObject *context, AlarmLogAbandon abandon, std::function<void(QVector<AlarmLogRow>)> rows) override
    {
        const std::shared_ptr<State> state = m_state;
        const AlarmLogFilter filter = m_filter;
        const AlarmLogOrder order = m_order;
        const std::optional<AlarmLogRow> before = previous ? std::optional<AlarmLogRow>(*previous) : std::nullopt;
        const std::optional<AlarmLogRow> after = following ? std::optional<AlarmLogRow>(*following) : std::nullopt;
        m_pageReader.post(
            [=](const QString &connection) {
                if (*state->abandoned)
                    return;
                const AlarmLogQuery query = state->planned(filter, order, connection);
                QVector<AlarmLogRow> page = before ? query.rows(&*before, count)
                                            : after ? query.rowsBefore(*after, count)
                                                    : state->rowsAt(query, first, count);
                if (page.size() == count) {
                    QMutexLocker lock(&state->mutex);
                    state->anchors.insert(first + count - 1, page.last());
                }
                QMetaObject::invokeMethod(context, [state, abandon, rows, page = std::move(page)]() mutable {
                    if (!*abandon && !*state->abandoned)
                        rows(std::move(page));
                });
            },
            abandon);
    }

    void precedingLater(const AlarmLogRow &row, QObject *context, std::function<void(int)> counted) override
    {
        const AlarmLogFilter filter = m_filter;
        const AlarmLogOrder order = m_order;
        const std::shared_ptr<State> state = m_state;
        // On the page reader, idle once the first page is read: a count over a
        // text order may take a second at a million rows.
        m_pageReader.post(
            [=](const QString &connection) {
                const int place = state->planned(filter, order, connection).countPreceding(row);
                QMetaObject::invokeMethod(context, [state, place, counted] {
                    if (!*state->abandoned)
                        counted(place);
                });
            },
            m_state->abandoned);
    }

private:
    // What the readers found, shared by their jobs while they are under way.
    struct State
    {
        // Set on the window's thread when the reading is overtaken.
        const DatabaseReader::Abandon abandoned = DatabaseReader::abandonFlag();
        QMutex mutex;
        // Planned once, by the first job (the others follow it on the page reader).
        std::optional<AlarmLogQuery> query;
        int count = -1;
        // The row at each index noted so far.
        QMap<int, AlarmLogRow> anchors;

        // Held to the rows stored when the first job ran.
        AlarmLogQuery planned(const AlarmLogFilter &filter, const AlarmLogOrder &order, const QString &connection)
        {
            QMutexLocker lock(&mutex);
            if (!query)
                query.emplace(filter, order, AlarmLogQuery::newestKey(connection), connection);
            return query->through(connection);
        }

        // Notes the row that ends each page of `pageRows`, a batch at a time.
        void walk(const AlarmLogQuery &counter, int pageRows)
        {
            QMap<int, AlarmLogRow> batch;
            const auto note = [&] {
                QMutexLocker lock(&mutex);
                anchors.insert(batch);
                batch.clear();
            };
            counter.walk(
                nullptr, [pageRows](int index) { return (index + 1) % pageRows == 0; },
                [&](int index, const AlarmLogRow &row) {
                    batch.insert(index, row);
                    if (batch.size() >= 64)
                        note();
                    return true;
                });
            note();
        }

        // `size` rows from the `first`th on, from the nearest row noted before them or
        // from the nearer end.
        QVector<AlarmLogRow> rowsAt(const AlarmLogQuery &query, int first, int size)
        {
            std::optional<AlarmLogRow> anchor;
            int anchorIndex = -1;
            int total = -1;
            {
                QMutexLocker lock(&mutex);
                total = count;
                auto below = anchors.lowerBound(first);
                if (below != anchors.begin()) {
                    --below;
                    anchor = *below;
                    anchorIndex = below.key();
                }
            }
            const int fromEnd = total < 0 ? std::numeric_limits<int>::max() : total - first - size;
            const int fromAnchor = anchor ? first - anchorIndex - 1 : first;
            if (fromEnd < fromAnchor) {
                const int end = std::min(first + size, total);
                return query.rowsFromEnd(total - end, end - first);
            }
            if (!anchor)
                return query.rowsAt(first, size);
            if (fromAnchor == 0)
                return query.rows(&*anchor, size);
            QVector<AlarmLogRow> rows;
            query.walk(
                &*anchor, [fromAnchor](int index) { return index >= fromAnchor; },
                [&](int, const AlarmLogRow &row) {
                    rows.append(row);
                    return rows.size() < size;
                });
            return rows;
        }
    };

    AlarmLogFilter m_filter;
    AlarmLogOrder m_order;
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
