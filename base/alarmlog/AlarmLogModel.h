#pragma once

#include "base/alarmlog/AlarmLogFilter.h"
#include "base/alarmlog/AlarmLogRow.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Set by whoever gives a reading up, from any thread: the reader then neither
// starts it nor finishes a statement of it, and its answer never comes.
using AlarmLogAbandon = std::shared_ptr<std::atomic<bool>>;

// The stored rows of one filter in one order, as the table held them at one
// moment (rows stored since are not among them), read a page at a time. That
// moment is the reader's, not the caller's: rows stored between the call to read()
// and its first answer are among them, and the first answer says which by the
// newest key it holds. Every
// reading is made where the window's thread need not wait: each answer comes later,
// in the event loop of `context`'s thread, unless `context` or this object is gone
// by then.
class AlarmLogPages
{
public:
    virtual ~AlarmLogPages() = default;
    // Reads the first `rows` rows with the newest key the table held (every row of
    // a key up to it is among the rows; -1 when the table cannot be read), and how
    // many rows there are (-1 when the table cannot be read). The answers may come
    // in either order.
    using FirstRows = std::function<void(QVector<AlarmLogRow> rows, qint64 upToKey)>;
    virtual void read(int rows, QObject *context, FirstRows firstRows, std::function<void(int)> counted) = 0;
    // Reads at most `count` rows from the `first`th on, unless `abandon` is set
    // first. The row just before them (`previous`) or just after them
    // (`following`), when known, lets the reader go on from it.
    virtual void rowsLater(int first, int count, const AlarmLogRow *previous, const AlarmLogRow *following,
                           QObject *context, AlarmLogAbandon abandon,
                           std::function<void(QVector<AlarmLogRow>)> rows) = 0;
    // How many rows precede `row`, a row newer than all of them (-1 when the table
    // cannot be read).
    virtual void precedingLater(const AlarmLogRow &row, QObject *context, std::function<void(int)> counted) = 0;
};

// The rows of the alarm log the panel shows, in the table's column order (key,
// datetime, site, source, reason, info) and in the panel's order. The database
// filters and orders the log (the reader its owner gives): the model knows how
// many rows pass, so that a view's scroll bar spans them all, and has the pages
// a view shows read as it asks for them, keeping the last few, so that a table of
// millions of rows costs a few pages, whatever the filter, the order and the place
// shown. A header click (sort) and a new filter read the log again.
//
// A page is never read on the window's thread: a row not in memory shows empty
// at once, its page is asked of the reader, and its rows show when they come. A
// page asked for and no longer near the place asked for last (the view dragged
// on) is given up. The model keeps nothing per row: a count of millions of rows
// is taken in one step.
//
// A reading never holds the window's thread: until its first page is read the
// model shows the new rows only (isReading()); the first page then shows, and
// while the rows are counted (isCounting()) the model holds the rows read so far,
// growing to the whole window when the count comes.
//
// New rows, shown as soon as they happen, are judged by the same filter and take
// their place in the order among the stored ones (which stay as the table held
// them at the last reading); under a text order, a row whose place only a count of
// the database can tell shows when that count, made off the window's thread,
// comes. A row the database has not taken yet has no key,
// reads false in StoredRole and is shown in italics with a tooltip saying so,
// until markStored gives it its key. A burst of new rows is announced as few
// insertions as its places allow (one at the top under the default order), so
// that a filter and a view above do their work once per burst, not once per row.
class AlarmLogModel : public QAbstractTableModel, public AlarmLogColumns
{
    Q_OBJECT

public:
    // Whether the database holds the row (bool).
    static constexpr int StoredRole = Qt::UserRole + 1;
    // Pages kept in memory, besides the first and the last one.
    static constexpr int keptPages = 16;

    explicit AlarmLogModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    // The stored rows that pass the filter, in the order, as the table holds them now.
    using Reader =
        std::function<std::unique_ptr<AlarmLogPages>(const AlarmLogFilter &filter, const AlarmLogOrder &order)>;
    void setReader(Reader reader, int pageRows);

    // Reads every row of a log without a filter, the new ones included, where
    // setFilter() would read those of the filter (the user-action log's rows in
    // the alarm log's row, a column at the same place each).
    void readEveryRow();
    // What the tooltip of a row not stored yet says.
    void setNotStoredTip(const QString &tip) { m_notStoredTip = tip; }

    const AlarmLogFilter &filter() const { return m_filter; }
    const AlarmLogOrder &order() const { return m_order; }
    // Both read the log again; the model reads nothing before it has a filter, so
    // that its owner sets the order and the filter with one reading.
    void setFilter(const AlarmLogFilter &filter);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Reads the log again, without the rows not stored yet.
    void reload();
    // Whether the first page of the last reading is still awaited.
    bool isReading() const { return m_reading; }
    // Whether the count of the last reading is still awaited (the rows shown are
    // then the first page and the new rows).
    bool isCounting() const { return m_counting; }
    // Whether the count of the last reading failed (the database locked or
    // damaged): the rows shown are then only the first page and the new rows.
    bool countFailed() const { return m_countFailed; }
    // Whether pages asked for are still awaited.
    bool isFetching() const { return !m_asked.isEmpty(); }

    // Puts new rows (stored or not) that pass the filter in their places.
    void addNewRows(QVector<AlarmLogRow> rows);
    // Rows not stored yet are stored now: each of `stored` names one by its serial
    // and gives its key.
    void markStored(const QVector<AlarmLogRow> &stored);

signals:
    // isReading() or isCounting() changed.
    void readingChanged();
    // A new reading began (a filter, a sort, a reload): the new rows shown before
    // are gone from the model, and their owner puts back those it still holds
    // that the database has not taken (addNewRows), judged by the new filter.
    void readingStarted();

private:
    // A row added since the last reading, after `place` stored rows.
    struct NewRow
    {
        AlarmLogRow row;
        int place;
    };

    // The row shown at `row`; null while its page is read, or when the database no
    // longer gives it.
    const AlarmLogRow *rowAt(int row) const;
    // The stored row at `index` when its page is in memory; otherwise null, and the
    // page is asked for when `ask` says so.
    const AlarmLogRow *storedRow(int index, bool ask = true) const;
    const QVector<AlarmLogRow> *pageInMemory(int page) const;
    void askFor(int page) const;
    void pageRead(int page, const AlarmLogAbandon &asked, QVector<AlarmLogRow> rows);
    // Where stored row `index` is shown, among the new rows.
    int shownRow(int index) const;
    int lastPage() const { return (m_storedCount - 1) / m_pageRows; }
    void giveUpPages();
    // How many stored rows precede a new row; none when only a count of the
    // database can tell, which is then asked for (the row waits in m_unplaced).
    std::optional<int> placeOf(const AlarmLogRow &row);
    void placeCounted(quint64 reading, const AlarmLogRow &row, int place);
    void firstRowsRead(QVector<AlarmLogRow> rows, qint64 upToKey);
    // Whether the database had stored `row` by the moment the stored rows are of.
    bool amongStored(const AlarmLogRow &row) const { return row.key != 0 && row.key <= m_upToKey; }
    // New rows that markStored found among the stored ones leave the view.
    void dropNewRowsAmongStored();
    void countRead(int count);
    // The new rows, out of the model, to be put in their places again.
    QVector<AlarmLogRow> takeNewRows();

    QVector<QVariant> m_captions;
    Reader m_reader;
    int m_pageRows = 1;
    AlarmLogFilter m_filter;
    bool m_hasFilter = false;
    bool m_everyRow = false;
    QString m_notStoredTip;
    AlarmLogOrder m_order;
    std::unique_ptr<AlarmLogPages> m_stored;
    // Stored rows shown: the count once read, the first page's rows until then.
    int m_storedCount = 0;
    // Names the last reading, whose answers alone are taken.
    quint64 m_readingNumber = 0;
    bool m_reading = false;
    bool m_counting = false;
    bool m_countFailed = false;
    // The newest key among the stored rows, once the first page says it.
    qint64 m_upToKey = -1;
    // A count that came before the first page.
    std::optional<int> m_earlyCount;
    mutable QCache<int, QVector<AlarmLogRow>> m_pages;
    // The first and the last page, once read: new rows take their places beside them.
    QHash<int, QVector<AlarmLogRow>> m_ends;
    // The pages asked of the reader and not come yet.
    mutable QHash<int, AlarmLogAbandon> m_asked;
    // In the order; their places never decrease.
    QVector<NewRow> m_new;
    // The place of a new row by its order value (all new rows are newer than the
    // stored ones, so the value alone decides), as found by the database.
    QHash<QString, int> m_placeOfValue;
    // New rows that passed, not shown until the database tells their place, in the
    // order they came; and the order values whose place is being counted.
    QVector<AlarmLogRow> m_unplaced;
    QSet<QString> m_valuesCounted;
};
