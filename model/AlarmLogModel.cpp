/*
 * Serves the alarm log as a flat, read-only table with editable column captions. Rows are stored
 * in ascending key order but read back to front through rowAt(), so the newest shows on top
 * without moving older ones. Views stay in step because m_rows changes only between the begin and
 * end calls of a reset or an insertion.
 */
#include "model/AlarmLogModel.h"

AlarmLogModel::AlarmLogModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_captions{QStringLiteral("key"),   QStringLiteral("datetime"), QStringLiteral("site"),
                 QStringLiteral("source"), QStringLiteral("reason"),  QStringLiteral("info")}
{
}

int AlarmLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int AlarmLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AlarmLogModel::data(const QModelIndex &index, int role) const
{
    // An index outside the current rows ends here, before rowAt() could reach past the vector.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const AlarmLogRow &row = rowAt(index.row());
    switch (index.column()) {
    case KeyColumn:
        return row.key;
    case DateTimeColumn:
        return row.datetime;
    case SiteColumn:
        return row.site;
    case SourceColumn:
        return row.source;
    case ReasonColumn:
        return row.reason;
    case InfoColumn:
        return row.info;
    default:
        return QVariant();
    }
}

QVariant AlarmLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount
        && (role == Qt::DisplayRole || role == Qt::EditRole))
        return m_captions.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool AlarmLogModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_captions[section] = value;
    emit headerDataChanged(orientation, section, section);
    return true;
}

void AlarmLogModel::setRows(QVector<AlarmLogRow> oldestFirst)
{
    beginResetModel();
    m_rows = std::move(oldestFirst);
    endResetModel();
}

void AlarmLogModel::addNewRows(const QVector<AlarmLogRow> &oldestFirst)
{
    if (oldestFirst.isEmpty())
        return;
    // The announced range is in model rows, not vector positions: adding 2 rows to 5 announces
    // rows 0 to 1, while the vector fills positions 5 and 6. Row 0 then reads position 6, and the
    // former top row becomes row 2.
    beginInsertRows(QModelIndex(), 0, oldestFirst.size() - 1);
    m_rows.append(oldestFirst);
    endInsertRows();
}
