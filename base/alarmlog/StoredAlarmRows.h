#pragma once

#include "base/alarmlog/AlarmLogFilter.h"
#include "base/alarmlog/AlarmLogModel.h"
#include "base/alarmlog/AlarmLogQuery.h"
#include "base/database/ConnectionThread.h"

#include <mutex>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

// The rows of the alarm log for one filter and one order, as the table held them
// at the first job: the newest key stored then holds the query to them, so that
// the rows stored later come to the model as new rows only. Everything is read by
// the readers' threads: the first page and the pages a view asks for by the page
// reader, the count by the count reader (so that a long count never holds a page),
// which then walks the window in its order and notes the row that ends each page
// (an anchor): a page anywhere is then one range of an index from its anchor, and
// before the walk has come there, a walk from the nearest anchor or end. A text
// order is counted by its walk, a pass over the window sorted (AlarmLogQuery::
// walkSorted): its own index would take a step into the table per row walked, so
// that a drag far into the window would wait seconds for the walk. Every job
// of a reading is given up when the reading is.
//
// Who touches what:
// - The window's thread makes this object, calls its three methods (each only
//   posts a job, with copies of the filter and the order) and destroys it, which
//   sets State::abandoned. The members of this class are the window's thread's
//   alone.
// - The jobs share one State through a shared pointer, so that it outlives this
//   object while a job still runs. The page reader's jobs plan the query (the
//   first one, once), read pages, note the anchor after each full page and read
//   State::count; the count reader's job writes State::count and notes anchors as
//   it walks. Everything in State but `abandoned` (an atomic flag) is read and
//   written under State::mutex only, a batch of anchors at a time.
// - Answers go back to the window's thread (ConnectionThread::answer): they run
//   there, never on a reader's thread, and an answer of a reading given up
//   meanwhile is dropped there (a page's own abandon flag, or State::abandoned),
//   as is an answer for a `context` gone meanwhile (a model deleted while the
//   readers, which may outlive it, still read for it).
class StoredAlarmRows : public AlarmLogPages
{
public:
    StoredAlarmRows(const AlarmLogFilter &filter, const AlarmLogOrder &order, ConnectionThread &pageReader,
                    ConnectionThread &countReader);
    ~StoredAlarmRows() override;

    void read(int rows, QObject *context, FirstRows firstRows, std::function<void(int)> counted) override;
    void rowsLater(int first, int count, const AlarmLogRow *previous, const AlarmLogRow *following,
                   QObject *context, AlarmLogAbandon abandon, std::function<void(QVector<AlarmLogRow>)> rows) override;
    void precedingLater(const AlarmLogRow &row, QObject *context, std::function<void(int)> counted) override;

private:
    // What the readers found, shared by their jobs while they are under way.
    struct State
    {
        // Set on the window's thread when the reading is overtaken.
        const ConnectionThread::Abandon abandoned = ConnectionThread::abandonFlag();
        // A standard mutex: ThreadSanitizer sees it, where QMutex waits in ways it cannot.
        std::mutex mutex;
        // Planned once, by the first job (the others follow it on the page reader).
        std::optional<AlarmLogQuery> query;
        // Written by the count reader; -1 until then.
        int count = -1;
        // The row at each index noted so far, by either reader.
        QMap<int, AlarmLogRow> anchors;

        // Held to the rows stored when the first job ran.
        AlarmLogQuery planned(const AlarmLogFilter &filter, const AlarmLogOrder &order, const QString &connection);
        // Notes the row that ends each page of `pageRows`, a batch at a time (on the
        // count reader), through AlarmLogQuery::walkSorted when `sorted`: the rows
        // walked, -1 when the walk failed or was given up.
        int walk(const AlarmLogQuery &counter, int pageRows, bool sorted);
        // How many rows precede `row`, newer than all of them: from the last anchor
        // before it once a text order is counted, else counted whole (-1 on failure).
        int preceding(const AlarmLogQuery &query, const AlarmLogOrder &order, const AlarmLogRow &row);
        // `size` rows from the `first`th on, from the nearest row noted before them or
        // from the nearer end (on the page reader).
        QVector<AlarmLogRow> rowsAt(const AlarmLogQuery &query, int first, int size);
    };

    AlarmLogFilter m_filter;
    AlarmLogOrder m_order;
    ConnectionThread &m_pageReader;
    ConnectionThread &m_countReader;
    std::shared_ptr<State> m_state;
};
