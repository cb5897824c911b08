/*
 * Holds the loaded part of a database log and serves it to views. The reader fills m_rows a page
 * at a time: reload replaces them, fetchMore appends what follows m_lastRead, and m_more tells
 * whether another page may come. addNewRows merges fresh rows between these, and markStored later
 * fills in their keys. The merge finds places by bisection, so every path must leave m_rows sorted
 * by m_order. A reload without both a reader and a filter leaves the table empty.
 */
#include "base/model/AlarmLogModel.h"

#include <QFont>
#include <QHash>

#include <algorithm>

// Captions are looked up by section number, so their order must follow the Column enum;
// setHeaderData may replace them.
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
    const AlarmLogRow &row = m_rows.at(index.row());
    const bool stored = row.key != 0;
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

// Reads nothing by itself: rows appear with the next setFilter, reload or changed sort.
void AlarmLogModel::setReader(Reader reader, int pageRows)
{
    m_reader = std::move(reader);
    m_pageRows = pageRows;
}

void AlarmLogModel::setFilter(const AlarmLogFilter &filter)
{
    m_filter = filter;
    m_hasFilter = true;
    reload();
}

void AlarmLogModel::sort(int column, Qt::SortOrder order)
{
    // Columns past the table's order by key, as the hidden key column does.
    column = column > KeyColumn && column < ColumnCount ? column : int(KeyColumn);
    // A view asks twice for one sort it is told to make.
    if (column == m_order.column && order == m_order.order)
        return;
    m_order.column = column;
    m_order.order = order;
    reload();
}

void AlarmLogModel::reload()
{
    const bool reads = m_reader && m_hasFilter;
    beginResetModel();
    m_rows = reads ? m_reader(m_filter, m_order, nullptr, m_pageRows) : QVector<AlarmLogRow>();
    // A full page is taken to mean that more may follow: with 100 rows a page, 99 rows end the
    // reading, while exactly 100 cost one further read, which comes back empty and ends it in
    // fetchMore.
    m_more = reads && m_rows.size() >= m_pageRows;
    m_lastRead = m_rows.isEmpty() ? AlarmLogRow() : m_rows.last();
    endResetModel();
}

bool AlarmLogModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_more;
}

void AlarmLogModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const QVector<AlarmLogRow> next = m_reader(m_filter, m_order, &m_lastRead, m_pageRows);
    // A view that hears of the new rows may ask for more at once: nothing more
    // until these are in.
    m_more = false;
    if (next.isEmpty())
        return;
    // Rows written since the last page that fall past it were left out: the page
    // brings them from the database, so every row after the last one read is new.
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + next.size() - 1);
    m_rows += next;
    m_lastRead = next.last();
    endInsertRows();
    m_more = next.size() >= m_pageRows;
}

void AlarmLogModel::addNewRows(QVector<AlarmLogRow> rows)
{
    const auto precedes = [this](const AlarmLogRow &a, const AlarmLogRow &b) { return m_order.precedes(a, b); };
    // The loop below relies on this order: a run is a stretch of neighbours, and once one row
    // falls past the last one read, so do all after it.
    std::stable_sort(rows.begin(), rows.end(), precedes);
    // Each run of new rows that falls between the same two rows read goes in as one
    // insertion, from the top down.
    auto next = rows.cbegin();
    while (next != rows.cend()) {
        // Needs m_rows sorted by the same comparison. A row equal to one already held goes below
        // it.
        const int place = int(std::upper_bound(m_rows.cbegin(), m_rows.cend(), *next, precedes) - m_rows.cbegin());
        // Past the rows read, the database's next page brings the row.
        if (place == m_rows.size() && m_more)
            break;
        auto end = next + 1;
        // With rows of 10:00 and 09:00 held, newest first, new rows of 09:40 and 09:20 both belong
        // at place 1 and go in together as rows 1 to 2; one of 08:30 sorts past 09:00 and ends the
        // run.
        while (end != rows.cend() && (place == m_rows.size() || precedes(*end, m_rows.at(place))))
            ++end;
        const int count = int(end - next);
        beginInsertRows(QModelIndex(), place, place + count - 1);
        // Opens the gap with blank rows and then overwrites them, so the rows below shift once per
        // run.
        m_rows.insert(place, count, AlarmLogRow());
        std::copy(next, end, m_rows.begin() + place);
        endInsertRows();
        next = end;
    }
}

void AlarmLogModel::markStored(const QVector<AlarmLogRow> &stored)
{
    QHash<quint64, qint64> keyOfSerial;
    keyOfSerial.reserve(stored.size());
    for (const AlarmLogRow &row : stored)
        keyOfSerial.insert(row.serial, row.key);
    int first = -1;
    int last = -1;
    for (int index = 0; index < m_rows.size() && !keyOfSerial.isEmpty(); ++index) {
        AlarmLogRow &row = m_rows[index];
        if (row.key != 0)
            continue;
        const auto found = keyOfSerial.constFind(row.serial);
        if (found == keyOfSerial.constEnd())
            continue;
        row.key = *found;
        // Each serial is used up by its first match, so the loop can stop as soon as none is left.
        keyOfSerial.erase(found);
        first = first < 0 ? index : first;
        last = index;
    }
    // One signal covers the whole span: with rows 2 and 5 changed it names 2 to 5, and every
    // column, since font and tooltip change in each cell.
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}
