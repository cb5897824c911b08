#include "base/alarmlog/StoredAlarmRows.h"


#include <algorithm>
#include <limits>

StoredAlarmRows::StoredAlarmRows(const AlarmLogFilter &filter, const AlarmLogOrder &order,
                                 ConnectionThread &pageReader, ConnectionThread &countReader)
    : m_filter(filter)
    , m_order(order)
    , m_pageReader(pageReader)
    , m_countReader(countReader)
    , m_state(std::make_shared<State>())
{
}

StoredAlarmRows::~StoredAlarmRows()
{
    *m_state->abandoned = true;
}

void StoredAlarmRows::read(int rows, QObject *context, FirstRows firstRows, std::function<void(int)> counted)
{
    const std::shared_ptr<State> state = m_state;
    const AlarmLogFilter filter = m_filter;
    const AlarmLogOrder order = m_order;
    ConnectionThread *countReader = &m_countReader;
    const QPointer<QObject> asker(context);
    m_pageReader.post(
        [=](const QString &connection) {
            const AlarmLogQuery query = state->planned(filter, order, connection);
            const qint64 upToKey = query.upToKey();
            // Without its bound the table was not read: nothing to count either.
            QVector<AlarmLogRow> first = upToKey < 0 ? QVector<AlarmLogRow>() : query.rows(nullptr, rows);
            ConnectionThread::answer(asker, [first = std::move(first), upToKey, firstRows]() mutable {
                firstRows(std::move(first), upToKey);
            });
            if (upToKey < 0)
                return;
            // Counted once the first page is read, which the count would slow down.
            countReader->post(
                [=](const QString &countConnection) {
                    const AlarmLogQuery counter = query.through(countConnection);
                    // A text order's walk is a sort that counts as it goes: the count
                    // then comes with every anchor noted, so that a drag made as soon
                    // as the scroll bar spans the window finds its page one range away.
                    const bool sorted = !order.byTime();
                    const int count = sorted ? state->walk(counter, rows, true)
                                             : counter.count([state] { return !*state->abandoned; });
                    {
                        const std::lock_guard<std::mutex> lock(state->mutex);
                        state->count = count;
                    }
                    ConnectionThread::answer(asker, [count, counted] { counted(count); });
                    if (!sorted && count > rows)
                        state->walk(counter, rows, false);
                },
                state->abandoned);
        },
        state->abandoned);
}

void StoredAlarmRows::rowsLater(int first, int count, const AlarmLogRow *previous, const AlarmLogRow *following,
                                QObject *context, AlarmLogAbandon abandon,
                                std::function<void(QVector<AlarmLogRow>)> rows)
{
    const std::shared_ptr<State> state = m_state;
    const AlarmLogFilter filter = m_filter;
    const AlarmLogOrder order = m_order;
    const std::optional<AlarmLogRow> before = previous ? std::optional<AlarmLogRow>(*previous) : std::nullopt;
    const std::optional<AlarmLogRow> after = following ? std::optional<AlarmLogRow>(*following) : std::nullopt;
    const QPointer<QObject> asker(context);
    m_pageReader.post(
        [=](const QString &connection) {
            if (*state->abandoned)
                return;
            const AlarmLogQuery query = state->planned(filter, order, connection);
            QVector<AlarmLogRow> page = before ? query.rows(&*before, count)
                                        : after ? query.rowsBefore(*after, count)
                                                : state->rowsAt(query, first, count);
            if (page.size() == count) {
                const std::lock_guard<std::mutex> lock(state->mutex);
                state->anchors.insert(first + count - 1, page.last());
            }
            ConnectionThread::answer(asker, [state, abandon, rows, page = std::move(page)]() mutable {
                if (!*abandon && !*state->abandoned)
                    rows(std::move(page));
            });
        },
        abandon);
}

void StoredAlarmRows::precedingLater(const AlarmLogRow &row, QObject *context, std::function<void(int)> counted)
{
    const AlarmLogFilter filter = m_filter;
    const AlarmLogOrder order = m_order;
    const std::shared_ptr<State> state = m_state;
    // A text order's place is found among the anchors its count notes, so it is
    // asked after the count, on the count reader: the page reader goes on serving
    // the view meanwhile. A place in time order is a range of the stamp's index,
    // asked on the page reader, idle once the first page is read.
    ConnectionThread &reader = order.byTime() ? m_pageReader : m_countReader;
    const QPointer<QObject> asker(context);
    reader.post(
        [=](const QString &connection) {
            const int place = state->preceding(state->planned(filter, order, connection), order, row);
            ConnectionThread::answer(asker, [state, place, counted] {
                if (!*state->abandoned)
                    counted(place);
            });
        },
        m_state->abandoned);
}

AlarmLogQuery StoredAlarmRows::State::planned(const AlarmLogFilter &filter, const AlarmLogOrder &order,
                                              const QString &connection)
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (!query)
        query.emplace(filter, order, AlarmLogQuery::newestKey(connection), connection);
    return query->through(connection);
}

int StoredAlarmRows::State::walk(const AlarmLogQuery &counter, int pageRows, bool sorted)
{
    QMap<int, AlarmLogRow> batch;
    const auto note = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        anchors.insert(batch);
        batch.clear();
    };
    const auto wanted = [pageRows](int index) { return (index + 1) % pageRows == 0; };
    const auto visit = [&](int index, const AlarmLogRow &row) {
        batch.insert(index, row);
        if (batch.size() >= 64)
            note();
        return true;
    };
    const int walked = sorted ? counter.walkSorted(wanted, visit) : counter.walk(nullptr, wanted, visit);
    note();
    return walked;
}

int StoredAlarmRows::State::preceding(const AlarmLogQuery &query, const AlarmLogOrder &order, const AlarmLogRow &row)
{
    std::optional<AlarmLogRow> anchor;
    int anchorIndex = -1;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Counted by its walk, a text order has an anchor at the end of every page.
        if (order.byTime() || count < 0)
            return query.countPreceding(row);
        const auto after = std::partition_point(anchors.cbegin(), anchors.cend(), [&](const AlarmLogRow &noted) {
            return order.precedes(noted, row);
        });
        if (after != anchors.cbegin()) {
            anchor = *std::prev(after);
            anchorIndex = std::prev(after).key();
        }
    }
    // Counting the window up to the row would take a step into the table per row
    // before it: millions of steps, where at most a page lies past the anchor.
    int past = 0;
    const int walked = query.walk(
        anchor ? &*anchor : nullptr, [](int) { return true; },
        [&](int, const AlarmLogRow &stored) {
            if (!order.precedes(stored, row))
                return false;
            ++past;
            return true;
        });
    return walked < 0 ? -1 : anchorIndex + 1 + past;
}

QVector<AlarmLogRow> StoredAlarmRows::State::rowsAt(const AlarmLogQuery &query, int first, int size)
{
    std::optional<AlarmLogRow> anchor;
    int anchorIndex = -1;
    int total = -1;
    {
        const std::lock_guard<std::mutex> lock(mutex);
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
