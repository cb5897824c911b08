#pragma once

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
};

// The rows of the alarm log in memory, newest (highest key) first, in the table's
// column order: key, datetime, site, source, reason, info. Rows come from whoever
// stores them, shown as soon as they happen: a row the database has not taken yet
// (always among the newest) has no key, reads false in StoredRole and is shown in
// italics with a tooltip saying so, until markStored gives it its key. A burst of
// new rows is announced as one insertion at the top, so that a filter and a view
// above do their work once per burst, not once per row.
//
// The model need not hold every stored row: it starts with the newest and fetches
// older ones a page at a time when a view scrolls to its end (canFetchMore and
// fetchMore, through the function its owner gives), so that a table of millions of
// rows costs the start and the memory one page.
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

    // Older stored rows than the key, `count` at most, oldest first; fewer when the
    // table holds no more.
    using OlderRows = std::function<QVector<AlarmLogRow>(qint64 belowKey, int count)>;

    // Replaces every row; `oldestFirst` in ascending key order, all stored. `more`:
    // the table holds older rows, which fetchMore asks `olderRows` for.
    void setRows(QVector<AlarmLogRow> oldestFirst, bool more = false);
    void setOlderRows(OlderRows olderRows, int pageRows);
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Puts new rows, oldest first, above the others; rows not stored yet (key 0)
    // come after every stored one.
    void addNewRows(const QVector<AlarmLogRow> &oldestFirst);
    // The oldest rows not stored yet are stored now, with these keys in order.
    void markStored(const QVector<qint64> &keys);

private:
    const AlarmLogRow &rowAt(int row) const { return m_rows.at(m_rows.size() - 1 - row); }

    // Oldest first, so that new rows are appended; row 0 of the model is the last.
    QVector<AlarmLogRow> m_rows;
    // Index in m_rows of the oldest row not stored yet; m_rows.size() when none.
    int m_firstWaiting = 0;
    QVector<QVariant> m_captions;
    OlderRows m_olderRows;
    int m_pageRows = 0;
    bool m_more = false;
};
