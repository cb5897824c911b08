#include "base/model/AlarmLogModel.h"

#include <QFont>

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
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const AlarmLogRow &row = rowAt(index.row());
    const bool stored = m_rows.size() - 1 - index.row() < m_firstWaiting;
    switch (role) {
    case StoredRole:
        return stored;
    case Qt::FontRole:
        if (stored)
            return QVariant();
        {
            QFont font;
            font.setItalic(true);
            return font;
        }
    case Qt::ToolTipRole:
        return stored ? QVariant() : QVariant(tr("Not stored yet: the database does not take the alarm log"));
    case Qt::DisplayRole:
    case Qt::EditRole:
        break;
    default:
        return QVariant();
    }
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

void AlarmLogModel::setRows(QVector<AlarmLogRow> oldestFirst, bool more)
{
    beginResetModel();
    m_rows = std::move(oldestFirst);
    m_firstWaiting = m_rows.size();
    m_more = more;
    endResetModel();
}

void AlarmLogModel::setOlderRows(OlderRows olderRows, int pageRows)
{
    m_olderRows = std::move(olderRows);
    m_pageRows = pageRows;
}

bool AlarmLogModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_more && m_olderRows && m_firstWaiting > 0;
}

void AlarmLogModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const QVector<AlarmLogRow> older = m_olderRows(m_rows.first().key, m_pageRows);
    m_more = older.size() >= m_pageRows;
    if (older.isEmpty())
        return;
    // Older rows go below every row held, where the model's rows end.
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + older.size() - 1);
    m_rows = older + m_rows;
    m_firstWaiting += older.size();
    endInsertRows();
}

void AlarmLogModel::addNewRows(const QVector<AlarmLogRow> &oldestFirst)
{
    if (oldestFirst.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, oldestFirst.size() - 1);
    const bool allStored = m_firstWaiting == m_rows.size();
    m_rows.append(oldestFirst);
    if (allStored) {
        while (m_firstWaiting < m_rows.size() && m_rows.at(m_firstWaiting).key != 0)
            ++m_firstWaiting;
    }
    endInsertRows();
}

void AlarmLogModel::markStored(const QVector<qint64> &keys)
{
    const int count = qMin(keys.size(), m_rows.size() - m_firstWaiting);
    if (count <= 0)
        return;
    for (int index = 0; index < count; ++index)
        m_rows[m_firstWaiting + index].key = keys.at(index);
    // Model rows run newest first: the rows just stored sit right above the older ones.
    const int lastRow = m_rows.size() - 1 - m_firstWaiting;
    m_firstWaiting += count;
    emit dataChanged(index(lastRow - count + 1, 0), index(lastRow, ColumnCount - 1));
}
