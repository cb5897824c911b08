#include "base/useractionlog/StoredUserActions.h"

#include "base/useractionlog/UserActionQuery.h"

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <optional>

struct StoredUserActions::Reading
{
    const ConnectionThread::Abandon abandoned = ConnectionThread::abandonFlag();
    // The newest key when the first job ran; set by it, before it posts the count.
    std::atomic<qint64> upToKey{-1};
    // The rows up to that key, once counted; -1 until then.
    std::atomic<int> count{-1};
};

namespace {

using Reading = StoredUserActions::Reading;
// A job of a reading: reads through the connection it is given, and returns what
// to do with the rows on the window's thread.
using Job = std::function<std::function<void()>(const QString &connection)>;

// Posts `job` to `reader`, unless `abandon` is set first; its answer runs on the
// window's thread unless the reading or `abandon` is given up by then, or
// `context` is gone.
void ask(ConnectionThread &reader, const std::shared_ptr<Reading> &reading, const QPointer<QObject> &context,
         const ConnectionThread::Abandon &abandon, Job job)
{
    reader.post(
        [reading, context, abandon, job = std::move(job)](const QString &connection) {
            if (*reading->abandoned)
                return;
            ConnectionThread::answer(context, [reading, abandon, answer = job(connection)] {
                if (!*reading->abandoned && !*abandon)
                    answer();
            });
        },
        abandon);
}

// `count` rows from the `first`th on, counted off from the nearer end of the `total`
// rows (from the first while they are not counted yet).
QVector<AlarmLogRow> rowsAt(const UserActionQuery &query, int total, int first, int count)
{
    const int fromEnd = total - first - count;
    if (total < 0 || fromEnd >= first)
        return query.rowsAt(first, count);
    return query.rowsFromEnd(std::max(0, fromEnd), std::min(count, total - first));
}

} // namespace

StoredUserActions::StoredUserActions(const AlarmLogOrder &order, ConnectionThread &pageReader,
                                     ConnectionThread &countReader)
    : m_order(order)
    , m_pageReader(pageReader)
    , m_countReader(countReader)
    , m_reading(std::make_shared<Reading>())
{
}

StoredUserActions::~StoredUserActions()
{
    *m_reading->abandoned = true;
}

void StoredUserActions::read(int rows, QObject *context, FirstRows firstRows, std::function<void(int)> counted)
{
    const std::shared_ptr<Reading> reading = m_reading;
    const QPointer<QObject> asker(context);
    ConnectionThread *countReader = &m_countReader;
    ask(m_pageReader, reading, asker, reading->abandoned,
        [reading, asker, countReader, order = m_order, rows, firstRows, counted](const QString &connection) {
            const qint64 upToKey = UserActionQuery::newestKey(connection);
            reading->upToKey = upToKey;
            // Without its bound the table was not read: nothing to count either.
            QVector<AlarmLogRow> first;
            if (upToKey >= 0) {
                first = UserActionQuery(order, upToKey, connection).rows(nullptr, rows);
                ask(*countReader, reading, asker, reading->abandoned,
                    [reading, upToKey, counted](const QString &counting) {
                        const int count = UserActionQuery({}, upToKey, counting).count();
                        reading->count = count;
                        return [count, counted] { counted(count); };
                    });
            }
            return std::function<void()>([first = std::move(first), upToKey, firstRows]() mutable {
                firstRows(std::move(first), upToKey);
            });
        });
}

void StoredUserActions::rowsLater(int first, int count, const AlarmLogRow *previous, const AlarmLogRow *following,
                                  QObject *context, AlarmLogAbandon abandon,
                                  std::function<void(QVector<AlarmLogRow>)> rows)
{
    // From a neighbour read before, the page is the next range of the order.
    const std::optional<AlarmLogRow> neighbour = previous    ? std::optional<AlarmLogRow>(*previous)
                                                 : following ? std::optional<AlarmLogRow>(*following)
                                                             : std::nullopt;
    const bool fromAbove = previous != nullptr;
    ask(m_pageReader, m_reading, context, abandon,
        [reading = m_reading, order = m_order, neighbour, fromAbove, first, count, rows](const QString &connection) {
            // After the first job, on this reader: the bound is set.
            const UserActionQuery query(order, reading->upToKey, connection);
            QVector<AlarmLogRow> page = !neighbour ? rowsAt(query, reading->count, first, count)
                                        : fromAbove ? query.rows(&*neighbour, count)
                                                    : query.rowsBefore(*neighbour, count);
            return std::function<void()>([rows, page = std::move(page)]() mutable { rows(std::move(page)); });
        });
}

void StoredUserActions::precedingLater(const AlarmLogRow &row, QObject *context, std::function<void(int)> counted)
{
    // After the count, on its reader: the page reader goes on serving the view.
    ask(m_countReader, m_reading, context, m_reading->abandoned,
        [reading = m_reading, order = m_order, row, counted](const QString &connection) {
            const int place = UserActionQuery(order, reading->upToKey, connection).countPreceding(row);
            return std::function<void()>([place, counted] { counted(place); });
        });
}
