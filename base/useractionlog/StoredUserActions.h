#pragma once

#include "base/alarmlog/AlarmLogModel.h"
#include "base/database/ConnectionThread.h"

#include <memory>

// The rows of the user-action log in one order, as the table held them at the
// first job: the newest key stored then holds the query to them, so that the rows
// stored later come to the model as new rows only. Everything is read by the
// readers' threads: the first page and the pages a view asks for by the page
// reader, each next page a range of the order from its neighbour read before; the
// count, and the place of a new row under a text order (a scan of the table), by
// the count reader, so that they never hold a page. Answers come on the window's
// thread (ConnectionThread::answer); those of a reading given up, and those for a
// context gone meanwhile, are dropped there.
//
// The window's thread makes this object, calls its methods (each only posts a
// job) and destroys it, which gives up every job of its reading. The jobs share
// the reading's bound through a shared pointer: set on the page reader by the
// first job, read by the later ones, the count reader's among them, which the
// first job posts.
class StoredUserActions : public AlarmLogPages
{
public:
    StoredUserActions(const AlarmLogOrder &order, ConnectionThread &pageReader, ConnectionThread &countReader);
    ~StoredUserActions() override;

    void read(int rows, QObject *context, FirstRows firstRows, std::function<void(int)> counted) override;
    void rowsLater(int first, int count, const AlarmLogRow *previous, const AlarmLogRow *following,
                   QObject *context, AlarmLogAbandon abandon, std::function<void(QVector<AlarmLogRow>)> rows) override;
    void precedingLater(const AlarmLogRow &row, QObject *context, std::function<void(int)> counted) override;

    struct Reading;

private:
    const AlarmLogOrder m_order;
    ConnectionThread &m_pageReader;
    ConnectionThread &m_countReader;
    const std::shared_ptr<Reading> m_reading;
};
