/*
 * Serves the alarm log to Qt views as one flat table: stored rows are read page by page on demand,
 * and rows that arrived since are merged between them by the current order. A new filter or a
 * changed order ends in reload, which starts a numbered reading; its first page and its total
 * count come back through callbacks in either order, and answers to an older reading are dropped.
 * Views pull cells through data, which finds the row in memory or asks for its page and stays
 * empty until pageRead reports the change. addNewRows places a new row by comparing it with rows
 * in memory, or parks it in m_unplaced until a count or the last page settles its place.
 */
#include "base/alarmlog/AlarmLogModel.h"

#include <QFont>
#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

// The captions must stand in column order, since headerData and setHeaderData index them by
// section. They serve until setHeaderData replaces them.
AlarmLogModel::AlarmLogModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_captions{QStringLiteral("key"),   QStringLiteral("datetime"), QStringLiteral("site"),
                 QStringLiteral("source"), QStringLiteral("reason"),  QStringLiteral("info")}
    , m_notStoredTip(tr("Not stored yet: the database does not take the alarm log"))
    , m_pages(keptPages)
{
}

int AlarmLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_storedCount + m_new.size();
}

int AlarmLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AlarmLogModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    // A null row is a stored one whose page is not in memory. rowAt has asked for that page by
    // now, and the dataChanged in pageRead makes the view come back for the cells.
    const AlarmLogRow *shown = rowAt(index.row());
    if (!shown)
        return QVariant();
    const AlarmLogRow &row = *shown;
    // Key 0 marks a row the database has not confirmed; markStored replaces it with the real key,
    // which ends the italics and the tooltip.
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
        return stored ? QVariant() : QVariant(m_notStoredTip);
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

// Starts no read: the reader is first called by the next reload. The page size is kept at 1 or
// more because storedRow divides by it, and it must not change while pages are in memory, as their
// numbers count in that size.
void AlarmLogModel::setReader(Reader reader, int pageRows)
{
    m_reader = std::move(reader);
    m_pageRows = qMax(1, pageRows);
}

void AlarmLogModel::setFilter(const AlarmLogFilter &filter)
{
    m_filter = filter;
    m_hasFilter = true;
    m_everyRow = false;
    reload();
}

// Sets m_hasFilter too, as reload and addNewRows do nothing useful without it; m_everyRow then
// makes addNewRows skip the filter test.
void AlarmLogModel::readEveryRow()
{
    m_hasFilter = m_everyRow = true;
    reload();
}

// The column is normalised before the comparison, so two different columns that both mean the key
// count as the same sort and cause no second read. Before a filter is set the order is still
// remembered, and the reload reads nothing.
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

// Raising the shared flag tells the holder of a request that its page is no longer wanted;
// pageRead checks the same flag and drops an answer that comes anyway. Whoever calls this must be
// inside a model reset, as shown rows lose their data.
void AlarmLogModel::giveUpPages()
{
    for (const AlarmLogAbandon &asked : qAsConst(m_asked))
        *asked = true;
    m_asked.clear();
    m_pages.clear();
    m_ends.clear();
}

void AlarmLogModel::reload()
{
    beginResetModel();
    giveUpPages();
    m_new.clear();
    m_unplaced.clear();
    m_placeOfValue.clear();
    m_valuesCounted.clear();
    m_storedCount = 0;
    m_upToKey = -1;
    m_earlyCount.reset();
    // The callbacks below carry this number. A later reload raises it, so a slow answer for the
    // former filter or order cannot fill the present table.
    const quint64 reading = ++m_readingNumber;
    m_stored = m_reader && m_hasFilter ? m_reader(m_filter, m_order) : nullptr;
    m_reading = m_counting = m_stored != nullptr;
    m_countFailed = false;
    endResetModel();
    emit readingStarted();
    emit readingChanged();
    if (!m_stored)
        return;
    m_stored->read(
        m_pageRows, this,
        [this, reading](QVector<AlarmLogRow> rows, qint64 upToKey) {
            if (reading == m_readingNumber)
                firstRowsRead(std::move(rows), upToKey);
        },
        [this, reading](int count) {
            if (reading == m_readingNumber)
                countRead(count);
        });
}

// Hands back the placed and the waiting rows and forgets all that was known of their places,
// because those were counted against stored rows about to change. Call it between beginResetModel
// and endResetModel: rowCount drops here without a removal signal. Clearing m_valuesCounted lets
// the same values be counted again.
QVector<AlarmLogRow> AlarmLogModel::takeNewRows()
{
    QVector<AlarmLogRow> rows;
    rows.reserve(m_new.size());
    for (const NewRow &added : qAsConst(m_new))
        rows.append(added.row);
    rows += m_unplaced;
    m_new.clear();
    m_unplaced.clear();
    m_placeOfValue.clear();
    m_valuesCounted.clear();
    return rows;
}

void AlarmLogModel::firstRowsRead(QVector<AlarmLogRow> rows, qint64 upToKey)
{
    if (!m_reading)
        return;
    // The new rows shown meanwhile take their places among the stored ones, but
    // those the database had stored by the moment it read are among them already.
    beginResetModel();
    m_upToKey = upToKey;
    QVector<AlarmLogRow> added = takeNewRows();
    added.erase(std::remove_if(added.begin(), added.end(), [this](const AlarmLogRow &row) { return amongStored(row); }),
                added.end());
    giveUpPages();
    const int read = rows.size();
    m_ends.insert(0, std::move(rows));
    m_reading = false;
    // The count came before the rows. With 100 rows read and a count of 250 the table gets 250
    // rows at once; a failed count of -1 leaves the 100 that were read and sets m_countFailed.
    if (m_earlyCount) {
        m_storedCount = std::max(*m_earlyCount, read);
        m_counting = false;
        m_countFailed = *m_earlyCount < 0;
    } else {
        m_storedCount = read;
        // A first page short of a page is the whole window.
        m_counting = read >= m_pageRows;
    }
    endResetModel();
    // Only after the reset has ended, since addNewRows announces its own insertions and these may
    // not be nested in a reset.
    addNewRows(std::move(added));
    emit readingChanged();
}

// The count may overtake the first page; it is then put aside for firstRowsRead. A count no larger
// than the rows already read, a failed one included, leaves the table's size as it is.
void AlarmLogModel::countRead(int count)
{
    if (m_reading) {
        m_earlyCount = count;
        return;
    }
    if (!m_counting)
        return;
    m_counting = false;
    m_countFailed = count < 0;
    if (count > m_storedCount) {
        // A new row placed after the rows read so far may belong among the rows
        // counted beyond them: the new rows are placed again.
        const bool placedAtTheEnd = std::any_of(m_new.cbegin(), m_new.cend(),
                                                [this](const NewRow &added) { return added.place >= m_storedCount; });
        if (placedAtTheEnd) {
            beginResetModel();
            QVector<AlarmLogRow> added = takeNewRows();
            m_storedCount = count;
            endResetModel();
            addNewRows(std::move(added));
        } else {
            // Every new row precedes the rows counted beyond those read.
            m_placeOfValue.clear();
            const int first = m_storedCount + m_new.size();
            // With 100 rows read, 3 new ones and a count of 250, rows 103 to 252 are inserted: the
            // 150 stored rows not read yet.
            beginInsertRows(QModelIndex(), first, first + count - m_storedCount - 1);
            m_storedCount = count;
            endInsertRows();
        }
        // New rows at the end of the order take their places beside it.
        askFor(lastPage());
    }
    emit readingChanged();
}

// With new rows at places 0 and 2 the table shows new, stored 0, stored 1, new. For row 2 the
// search passes one new row (0 + 0 < 2) and stops at the second (2 + 1 = 3), which is not row 2,
// so the answer is stored row 2 - 1 = 1.
const AlarmLogRow *AlarmLogModel::rowAt(int row) const
{
    // New row i is shown at its place + i: those shown before `row` are counted
    // by halving, their places + indexes rising.
    const NewRow *first = m_new.constData();
    const NewRow *end = first + m_new.size();
    const NewRow *next =
        std::partition_point(first, end, [&](const NewRow &added) { return added.place + (&added - first) < row; });
    const int before = int(next - first);
    if (next != end && next->place + before == row)
        return &next->row;
    return storedRow(row - before);
}

// At 100 rows a page, index 250 is row 50 of page 2. placeOf passes `ask` as false, so that
// placing a new row looks only at what is in memory and starts no page read.
const AlarmLogRow *AlarmLogModel::storedRow(int index, bool ask) const
{
    if (index < 0 || index >= m_storedCount)
        return nullptr;
    const int page = index / m_pageRows;
    const QVector<AlarmLogRow> *rows = pageInMemory(page);
    if (!rows) {
        if (ask)
            askFor(page);
        return nullptr;
    }
    const int inPage = index % m_pageRows;
    return inPage < rows->size() ? &rows->at(inPage) : nullptr;
}

// The end pages are held apart from the cache, which evicts the pages least recently used. A
// pointer into a cached page holds only until a later insertion evicts it.
const QVector<AlarmLogRow> *AlarmLogModel::pageInMemory(int page) const
{
    const auto end = m_ends.constFind(page);
    return end != m_ends.constEnd() ? &*end : m_pages.object(page);
}

// Called from data for each cell a view paints, so a page already asked for is not asked for
// again. It is const for that reason, and the cast below lets the answer change the model.
void AlarmLogModel::askFor(int page) const
{
    if (!m_stored || m_asked.contains(page))
        return;
    // Pages asked for far from this one are no longer looked at: given up. The last
    // page, asked for its new rows, stays asked.
    for (auto asked = m_asked.begin(); asked != m_asked.end();) {
        if (std::abs(asked.key() - page) > 1 && asked.key() != lastPage()) {
            **asked = true;
            asked = m_asked.erase(asked);
        } else {
            ++asked;
        }
    }
    const int first = page * m_pageRows;
    // The last page may be short: with 250 stored rows and pages of 100, page 2 starts at 200 and
    // holds 50.
    const int size = std::min(m_pageRows, m_storedCount - first);
    // From a neighbour in memory, the page is the next range of an index.
    const QVector<AlarmLogRow> *previous = pageInMemory(page - 1);
    const QVector<AlarmLogRow> *following = pageInMemory(page + 1);
    // A previous page that is not full does not end right before this one, so its last row would
    // be the wrong starting point.
    const AlarmLogRow *before = previous && previous->size() == m_pageRows ? &previous->last() : nullptr;
    const AlarmLogRow *after = following && !following->isEmpty() ? &following->first() : nullptr;
    AlarmLogAbandon abandon = std::make_shared<std::atomic<bool>>(false);
    // Entered before the request goes out, because pageRead drops an answer whose page is not
    // listed here.
    m_asked.insert(page, abandon);
    auto *self = const_cast<AlarmLogModel *>(this);
    const quint64 reading = m_readingNumber;
    m_stored->rowsLater(first, size, before, after, self, abandon,
                        [self, reading, page, abandon](QVector<AlarmLogRow> rows) {
                            if (reading == self->m_readingNumber)
                                self->pageRead(page, abandon, std::move(rows));
                        });
}

void AlarmLogModel::pageRead(int page, const AlarmLogAbandon &asked, QVector<AlarmLogRow> rows)
{
    const auto current = m_asked.constFind(page);
    // A page given up and asked for again has a new flag. Comparing the pointers keeps the answer
    // to the first request from being taken for the second.
    if (current == m_asked.constEnd() || *current != asked || *asked)
        return;
    m_asked.erase(current);
    const int first = page * m_pageRows;
    const int size = rows.size();
    // placeOf compares new rows with the very first and last stored rows, so their pages stay in
    // memory until the pages are given up, out of the cache's reach.
    if (page == 0 || page == lastPage())
        m_ends.insert(page, std::move(rows));
    else
        m_pages.insert(page, new QVector<AlarmLogRow>(std::move(rows)));
    if (size > 0)
        emit dataChanged(index(shownRow(first), 0), index(shownRow(first + size - 1), ColumnCount - 1));
    // New rows waiting beside the end of the order take their places now.
    if (page == lastPage() && !m_unplaced.isEmpty())
        addNewRows(std::exchange(m_unplaced, {}));
}

// With new rows at places 0 and 2, stored row 1 shows at 1 + 1 = 2 and stored row 2 at 2 + 2 = 4.
int AlarmLogModel::shownRow(int index) const
{
    // New row i, at its place p, shows before stored row p.
    const auto after = std::partition_point(m_new.cbegin(), m_new.cend(),
                                            [index](const NewRow &added) { return added.place <= index; });
    return index + int(after - m_new.cbegin());
}

// A place is the number of stored rows shown before the new one; no value means a count was asked
// for and the row has to wait. The cheap answers come first: before the first row, after the last,
// inside a page in memory. With no stored rows, as while the first page is being read or without a
// reader, the answer is 0, so m_stored is not touched when null.
std::optional<int> AlarmLogModel::placeOf(const AlarmLogRow &row)
{
    const auto precedes = [this](const AlarmLogRow &a, const AlarmLogRow &b) { return m_order.precedes(a, b); };
    const AlarmLogRow *first = storedRow(0, false);
    if (m_storedCount == 0 || (first && precedes(row, *first)))
        return 0;
    const AlarmLogRow *last = storedRow(m_storedCount - 1, false);
    if (last && !precedes(row, *last))
        return m_storedCount;
    // Within a page in memory.
    QList<int> pages = m_pages.keys();
    pages += m_ends.keys();
    for (int number : qAsConst(pages)) {
        const QVector<AlarmLogRow> &page = *pageInMemory(number);
        // The row must fall between the first and last rows of one page, as a gap between pages
        // could hide unread rows. If 40 rows of page 3 do not come after it, at 100 a page, its
        // place is 340.
        if (!page.isEmpty() && !precedes(row, page.first()) && precedes(row, page.last()))
            return number * m_pageRows + int(std::upper_bound(page.cbegin(), page.cend(), row, precedes) - page.cbegin());
    }
    // Rows of equal order text share one count: the first asks for it, later ones wait on
    // m_valuesCounted, and once it is answered they find it in m_placeOfValue.
    const QString value = m_order.orderText(row);
    const auto known = m_placeOfValue.constFind(value);
    if (known != m_placeOfValue.constEnd())
        return *known;
    if (!m_valuesCounted.contains(value)) {
        m_valuesCounted.insert(value);
        const quint64 reading = m_readingNumber;
        m_stored->precedingLater(row, this, [this, reading, row](int place) { placeCounted(reading, row, place); });
    }
    return std::nullopt;
}

void AlarmLogModel::placeCounted(quint64 reading, const AlarmLogRow &row, int place)
{
    if (reading != m_readingNumber)
        return;
    const QString value = m_order.orderText(row);
    m_valuesCounted.remove(value);
    // A count that failed puts the rows at the end.
    m_placeOfValue.insert(value, place < 0 ? m_storedCount : std::min(place, m_storedCount));
    QVector<AlarmLogRow> placed;
    const auto waiting = std::stable_partition(m_unplaced.begin(), m_unplaced.end(), [&](const AlarmLogRow &unplaced) {
        return m_order.orderText(unplaced) != value;
    });
    std::move(waiting, m_unplaced.end(), std::back_inserter(placed));
    m_unplaced.erase(waiting, m_unplaced.end());
    addNewRows(std::move(placed));
}



// Takes rows in any order, drops those the filter refuses, and shows those whose place is known.
// Without a filter the rows are dropped, as no table is being shown yet.
void AlarmLogModel::addNewRows(QVector<AlarmLogRow> rows)
{
    if (!m_hasFilter)
        return;
    if (!m_everyRow) {
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [this](const AlarmLogRow &row) { return !m_filter.accepts(row); }),
                   rows.end());
    }
    const auto precedes = [this](const AlarmLogRow &a, const AlarmLogRow &b) { return m_order.precedes(a, b); };
    std::stable_sort(rows.begin(), rows.end(), precedes);
    // Each row's place among the stored rows and among the new rows already shown.
    QVector<QPair<int, int>> places;
    places.reserve(rows.size());
    int kept = 0;
    for (int index = 0; index < rows.size(); ++index) {
        const AlarmLogRow row = rows.at(index);
        const std::optional<int> place = placeOf(row);
        if (!place) {
            m_unplaced.append(row);
            continue;
        }
        // The rows with a place are moved to the front, over entries already handled, so that
        // `rows` and `places` keep the same indexes.
        rows[kept++] = row;
        const auto after = std::upper_bound(m_new.cbegin(), m_new.cend(), row,
                                            [&](const AlarmLogRow &a, const NewRow &b) { return precedes(a, b.row); });
        places.append({*place, int(after - m_new.cbegin())});
    }
    rows.resize(kept);
    // Rows of the same places go in as one insertion, from the top down.
    int inserted = 0;
    for (int next = 0; next < rows.size();) {
        int end = next + 1;
        while (end < rows.size() && places.at(end) == places.at(next))
            ++end;
        // The second number was taken before this batch changed m_new, so the rows inserted so far
        // are added. A row with 5 stored and 2 earlier new rows before it, after 2 insertions,
        // goes to index 4 of m_new and is shown at row 9.
        const int index = places.at(next).second + inserted;
        const int shownAt = places.at(next).first + index;
        beginInsertRows(QModelIndex(), shownAt, shownAt + (end - next) - 1);
        m_new.insert(index, end - next, NewRow());
        for (int i = next; i < end; ++i)
            m_new[index + i - next] = {rows.at(i), places.at(i).first};
        endInsertRows();
        inserted += end - next;
        next = end;
    }
}

// Gives new rows the keys they got in the database, matched by serial. They keep their places and
// stay among the new rows, unless the reading turns out to hold them already.
void AlarmLogModel::markStored(const QVector<AlarmLogRow> &stored)
{
    QHash<quint64, qint64> keyOfSerial;
    keyOfSerial.reserve(stored.size());
    for (const AlarmLogRow &row : stored)
        keyOfSerial.insert(row.serial, row.key);
    int first = -1;
    int last = -1;
    // Each match is taken out of the hash, so the walk ends as soon as the last confirmed row is
    // found.
    for (int index = 0; index < m_new.size() && !keyOfSerial.isEmpty(); ++index) {
        AlarmLogRow &row = m_new[index].row;
        if (row.key != 0)
            continue;
        const auto found = keyOfSerial.constFind(row.serial);
        if (found == keyOfSerial.constEnd())
            continue;
        row.key = *found;
        keyOfSerial.erase(found);
        const int shownAt = m_new.at(index).place + index;
        first = first < 0 ? shownAt : first;
        last = shownAt;
    }
    if (first >= 0)
        emit dataChanged(this->index(first, 0), this->index(last, ColumnCount - 1));
    for (AlarmLogRow &row : m_unplaced) {
        if (row.key == 0)
            row.key = keyOfSerial.value(row.serial);
    }
    dropNewRowsAmongStored();
}

void AlarmLogModel::dropNewRowsAmongStored()
{
    // A row stored while the reader read is told stored only now, after its page.
    m_unplaced.erase(std::remove_if(m_unplaced.begin(), m_unplaced.end(),
                                    [this](const AlarmLogRow &row) { return amongStored(row); }),
                     m_unplaced.end());
    // From the bottom up, so a removal does not shift the indexes still to be visited. The stored
    // count stays as it is: the stored copy of the row remains shown and only the new one goes.
    for (int index = m_new.size() - 1; index >= 0; --index) {
        if (!amongStored(m_new.at(index).row))
            continue;
        const int shownAt = m_new.at(index).place + index;
        beginRemoveRows(QModelIndex(), shownAt, shownAt);
        m_new.remove(index);
        endRemoveRows();
    }
}
