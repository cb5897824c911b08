#pragma once

#include "base/model/AlarmLogFilter.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// One row of the alarm log, as the table logAlarm holds it.
struct AlarmLogRow
{
    qint64 key = 0; // 0 while the database has not taken the row
    QString datetime; // "dd.MM.yyyy hh:mm:ss " with its trailing blank
    QString site;
    QString source;
    QString reason;
    QString info;
    // Names a row not stored yet, so that its key finds it once it is.
    quint64 serial = 0;
};
Q_DECLARE_TYPEINFO(AlarmLogRow, Q_MOVABLE_TYPE);

// The rows of the alarm log the panel shows, in the table's column order (key,
// datetime, site, source, reason, info) and in the panel's order. The database
// filters and orders the log (the reader its owner gives): the model holds the
// first page of the answer and reads the next one when a view scrolls to its end
// (canFetchMore and fetchMore), so that a table of millions of rows costs one page,
// whatever the filter and the order. A header click (sort) and a new filter read
// the first page again.
//
// New rows, shown as soon as they happen, take their place in the order among the
// rows read; one that falls past them while the database holds more is left to the
// page that brings it. A row the database has not taken yet has no key, reads
// false in StoredRole and is shown in italics with a tooltip saying so, until
// markStored gives it its key. A burst of new rows is announced as few insertions
// as its places allow (one at the top under the default order), so that a filter
// and a view above do their work once per burst, not once per row.
class AlarmLogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { KeyColumn, DateTimeColumn, SiteColumn, SourceColumn, ReasonColumn, InfoColumn, ColumnCount };
    // Whether the database holds the row (bool).
    static constexpr int StoredRole = Qt::UserRole + 1;

    explicit AlarmLogModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    // At most `count` stored rows that pass the filter, in the order, after `after`
    // (from the first when null).
    using Reader = std::function<QVector<AlarmLogRow>(const AlarmLogFilter &filter, const AlarmLogOrder &order,
                                                      const AlarmLogRow *after, int count)>;
    void setReader(Reader reader, int pageRows);

    const AlarmLogFilter &filter() const { return m_filter; }
    const AlarmLogOrder &order() const { return m_order; }
    // Both read the first page again; the model reads nothing before it has a
    // filter, so that its owner sets the order and the filter with one reading.
    void setFilter(const AlarmLogFilter &filter);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Reads the first page again, without the rows not stored yet.
    void reload();

    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Puts new rows (stored or not) in their places.
    void addNewRows(QVector<AlarmLogRow> rows);
    // Rows not stored yet are stored now: each of `stored` names one by its serial
    // and gives its key.
    void markStored(const QVector<AlarmLogRow> &stored);

private:
    QVector<AlarmLogRow> m_rows; // in the order shown
    QVector<QVariant> m_captions;
    Reader m_reader;
    int m_pageRows = 0;
    AlarmLogFilter m_filter;
    bool m_hasFilter = false;
    AlarmLogOrder m_order;
    // The last row read from the database: the next page starts after it.
    AlarmLogRow m_lastRead;
    bool m_more = false;
};
