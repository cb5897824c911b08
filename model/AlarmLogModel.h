#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <QVector>

// One stored row of the alarm log, as the table logAlarm holds it.
struct AlarmLogRow
{
    qint64 key = 0;
    QString datetime; // "dd.MM.yyyy hh:mm:ss " with its trailing blank
    QString site;
    QString source;
    QString reason;
    QString info;
};

// The rows of the alarm log in memory, newest (highest key) first, in the table's
// column order: key, datetime, site, source, reason, info. Rows come only from the
// database, through whoever stores them; a burst of new rows is announced as one
// insertion at the top, so that a filter and a view above do their work once per
// burst, not once per row.
class AlarmLogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { KeyColumn, DateTimeColumn, SiteColumn, SourceColumn, ReasonColumn, InfoColumn, ColumnCount };

    explicit AlarmLogModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    // Replaces every row; `oldestFirst` in ascending key order.
    void setRows(QVector<AlarmLogRow> oldestFirst);
    // Puts rows just stored, oldest first, above the others.
    void addNewRows(const QVector<AlarmLogRow> &oldestFirst);

private:
    const AlarmLogRow &rowAt(int row) const { return m_rows.at(m_rows.size() - 1 - row); }

    // Oldest first, so that new rows are appended; row 0 of the model is the last.
    QVector<AlarmLogRow> m_rows;
    QVector<QVariant> m_captions;
};
