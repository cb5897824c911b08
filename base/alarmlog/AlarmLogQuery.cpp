#include "base/alarmlog/AlarmLogQuery.h"

#include "base/alarmlog/AlarmRowRule.h"
#include "base/database/ConnectionThread.h"
#include "base/logtables/LogStamp.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

const QString selectRows = QStringLiteral("SELECT \"key\", datetime, site, source, reason, info FROM logAlarm");

// The first and the last second of a day as the stamp reads year first; written
// out, so that the year 9999 is not followed by a year 10000. A day past the last
// year a stamp can name lies after every stamp: a year of five digits would sort
// as text below the years of four.
QString afterEveryStamp()
{
    return QStringLiteral("%1-12-31 24:00:00").arg(AlarmLogFilter::stampFields[AlarmLogFilter::Year].most);
}

bool pastEveryStamp(const QDate &day)
{
    return day.year() > AlarmLogFilter::stampFields[AlarmLogFilter::Year].most;
}

QString dayStart(const QDate &day)
{
    if (pastEveryStamp(day))
        return afterEveryStamp();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString dayEnd(const QDate &day)
{
    return pastEveryStamp(day) ? afterEveryStamp() : dayStart(day) + QStringLiteral(" 23:59:59");
}

// A statement given up (its reading was overtaken, or the station goes) is no fault.
void warnUnlessInterrupted(const char *what, const QSqlQuery &query)
{
    if (!ConnectionThread::wasInterrupted(query.lastError().nativeErrorCode()))
        qWarning().noquote() << what << query.lastError().text();
}

} // namespace

AlarmLogQuery::AlarmLogQuery(const AlarmLogFilter &filter, const AlarmLogOrder &order, qint64 upToKey,
                             const QString &connection)
    : m_filter(filter)
    , m_order(order)
    , m_upToKey(upToKey)
    , m_connection(connection)
{
    AlarmRowRule::install(database());
    m_window = windowKind();
}

// Which index serves which sort over which kind of window, which of the window's
// bounds a statement writes, and how a page goes on from a row. Every expression
// but the one of the route's index is kept out of the indexes (a unary plus), so
// that SQLite ranges that index and no other.
const AlarmLogQuery::Route AlarmLogQuery::routes[4] = {
    // sort      window            index         window's bounds       next page                 NULL stamps
    {Sort::Time, Window::Dated,   Index::Stamp, Bounds::PageStandsIn, NextPage::TiesThenBeyond, NullStamps::None},
    {Sort::Time, Window::Undated, Index::Stamp, Bounds::Window,       NextPage::TiesThenBeyond, NullStamps::Lowest},
    // A narrow window sorted: the order's value kept out of its own index.
    {Sort::Text, Window::Narrow,  Index::Stamp, Bounds::Window,       NextPage::InOne,          NullStamps::None},
    {Sort::Text, Window::Wide,    Index::Order, Bounds::Window,       NextPage::TiesThenBeyond, NullStamps::None},
};

const AlarmLogQuery::Route &AlarmLogQuery::route() const
{
    const Sort sort = m_order.byTime() ? Sort::Time : Sort::Text;
    const Route *found = std::find_if(std::begin(routes), std::end(routes), [&](const Route &route) {
        return route.sort == sort && route.window == m_window;
    });
    Q_ASSERT(found != std::end(routes));
    return *found;
}

AlarmLogQuery AlarmLogQuery::through(const QString &connection) const
{
    AlarmLogQuery query(*this);
    query.m_connection = connection;
    AlarmRowRule::install(query.database());
    return query;
}

QString AlarmLogQuery::stampSql()
{
    return LogStamp::yearFirstSql(LogStamp::DayFirst);
}

QString AlarmLogQuery::orderSql(int column)
{
    switch (column) {
    case AlarmLogModel::SiteColumn:
        return QStringLiteral("ifnull(site, '')");
    case AlarmLogModel::SourceColumn:
        return QStringLiteral("ifnull(source, '')");
    case AlarmLogModel::ReasonColumn:
        return QStringLiteral("ifnull(reason, '')");
    case AlarmLogModel::InfoColumn:
        return QStringLiteral("ifnull(info, '')");
    default:
        return stampSql();
    }
}

QString AlarmLogQuery::orderValue() const
{
    const Route &way = route();
    const QString value = orderSql(way.sort == Sort::Time ? int(AlarmLogModel::DateTimeColumn) : m_order.column);
    // The stamp's index is the time order's own.
    const bool ownIndex = way.sort == Sort::Time ? way.index == Index::Stamp : way.index == Index::Order;
    return ownIndex ? value : QLatin1Char('+') + value;
}

QString AlarmLogQuery::orderBound(const AlarmLogRow &row) const
{
    // A missing text is ordered as an empty one; bound as null, it would match
    // nothing. (A NULL stamp is compared as such: nullStamp().)
    const QString value = m_order.orderText(row);
    return value.isNull() ? QStringLiteral("") : value;
}

bool AlarmLogQuery::nullStamp(const AlarmLogRow &row) const
{
    return route().sort == Sort::Time && row.datetime.isNull();
}

AlarmLogQuery::Sides AlarmLogQuery::standingIn(Sides compared) const
{
    return route().bounds == Bounds::PageStandsIn ? compared : NoSide;
}

QString AlarmLogQuery::windowClause(Index index, Sides setElsewhere, QVariantList &values) const
{
    QStringList terms;
    // The window's range of the stamp, so that a statement reads no more of an index
    // than the window; the rule then judges each row of it. A window without a first
    // day passes the rows without a date, whose stamps lie anywhere, and a window
    // without a last day passes no date.
    if (m_filter.dateFrom.isValid()) {
        if (!m_filter.dateTo.isValid())
            return QStringLiteral("0");
        const QString stamp = stampSql();
        // A unary plus keeps SQLite from reading the window through the stamp's index.
        const QString bounded = index == Index::Stamp ? stamp : QLatin1Char('+') + stamp;
        // One bound a side: SQLite ranges its index by one of them only.
        if (!(setElsewhere & UpperSide)) {
            terms << bounded + QStringLiteral(" <= ?");
            values << dayEnd(m_filter.dateTo);
        }
        if (!(setElsewhere & LowerSide)) {
            terms << bounded + QStringLiteral(" >= ?");
            values << dayStart(m_filter.dateFrom);
        }
    }
    terms << AlarmRowRule::term();
    values << AlarmRowRule::values(m_filter);
    return terms.join(QStringLiteral(" AND "));
}

AlarmLogQuery::Window AlarmLogQuery::windowKind() const
{
    if (m_order.byTime())
        return m_filter.dateFrom.isValid() ? Window::Dated : Window::Undated;
    if (!m_filter.dateTo.isValid())
        return Window::Narrow;
    // Each way, by the index it needs (the order's own, or the stamp's for the window).
    QSqlQuery query(database());
    query.setForwardOnly(true);
    QStringList present;
    if (query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'logAlarm'"))) {
        while (query.next())
            present << query.value(0).toString();
    }
    if (!present.contains(indexName(m_order.column)))
        return Window::Narrow;
    if (!present.contains(indexName(AlarmLogModel::DateTimeColumn)))
        return Window::Wide;
    // A page in the order's index steps into the table for about plannedPageRows *
    // table / window rows, a page of the window sorted passes the window once, in
    // the order of the table: the order's index is cheaper once the window holds
    // more than the square root of stepsPerSortedRow * plannedPageRows * table. The
    // table's rows are told by its keys, the window counted up to that bound. One
    // extreme a statement: SQLite finds min() or max() alone at an end of the table,
    // both of them together by reading every row.
    if (!query.exec(QStringLiteral("SELECT ifnull((SELECT max(\"key\") FROM logAlarm) - (SELECT min(\"key\") FROM "
                                   "logAlarm) + 1, 0)"))
        || !query.next())
        return Window::Narrow;
    const double table = double(query.value(0).toLongLong());
    const qint64 bound = qint64(std::ceil(std::sqrt(stepsPerSortedRow * plannedPageRows * table)));
    query.finish();
    // The window's range of the stamp's index is size enough for a choice: its
    // stamps are not checked here (a page checks each of the window's rows).
    const QString stamp = stampSql();
    QString range = stamp + QStringLiteral(" <= ?");
    if (m_filter.dateFrom.isValid())
        range += QStringLiteral(" AND %1 >= ?").arg(stamp);
    query.prepare(
        QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM logAlarm WHERE %1 LIMIT %2)").arg(range).arg(bound + 1));
    query.addBindValue(dayEnd(m_filter.dateTo));
    if (m_filter.dateFrom.isValid())
        query.addBindValue(dayStart(m_filter.dateFrom));
    if (!query.exec() || !query.next())
        return Window::Narrow;
    return query.value(0).toLongLong() > bound ? Window::Wide : Window::Narrow;
}

QString AlarmLogQuery::indexName(int column)
{
    switch (column) {
    case AlarmLogModel::SiteColumn:
        return QStringLiteral("logAlarm_bySite");
    case AlarmLogModel::SourceColumn:
        return QStringLiteral("logAlarm_bySource");
    case AlarmLogModel::ReasonColumn:
        return QStringLiteral("logAlarm_byReason");
    case AlarmLogModel::InfoColumn:
        return QStringLiteral("logAlarm_byInfo");
    default:
        return QStringLiteral("logAlarm_stamp");
    }
}

QVector<AlarmLogQuery::Keyset> AlarmLogQuery::continuation(Direction direction, const AlarmLogRow *from) const
{
    if (!from || route().next == NextPage::InOne)
        return {{from, Keyset::Either}};
    // The NULL stamps lie below every value: reached last going down, and from
    // one of them going up, every stamp lies beyond.
    const bool down = !ascending(direction);
    if (nullStamp(*from) && down)
        return {{from, Keyset::Ties}};
    if (nullStamp(*from))
        return {{from, Keyset::Ties}, {from, Keyset::Beyond}};
    if (down && route().nullStamps == NullStamps::Lowest)
        return {{from, Keyset::Ties}, {from, Keyset::Beyond}, {from, Keyset::Unstamped}};
    return {{from, Keyset::Ties}, {from, Keyset::Beyond}};
}

AlarmLogQuery::Start AlarmLogQuery::start(Direction direction, const Keyset &keyset) const
{
    const QString dir = ascending(direction) ? QStringLiteral("ASC") : QStringLiteral("DESC");
    const QString beyond = ascending(direction) ? QStringLiteral(">") : QStringLiteral("<");
    const QString value = orderValue();
    const QString byKey = QStringLiteral(" ORDER BY \"key\" %1").arg(dir);
    const QString byValue = QStringLiteral(" ORDER BY %1 %2, \"key\" %2").arg(value, dir);
    if (!keyset.row)
        return {QString(), {}, byValue, NoSide};
    const AlarmLogRow &row = *keyset.row;
    const QString text = orderBound(row);
    const bool isNull = nullStamp(row);
    switch (keyset.part) {
    case Keyset::Ties:
        if (isNull)
            return {QStringLiteral("%1 IS NULL AND \"key\" %2 ?").arg(value, beyond), {row.key}, byKey, NoSide};
        return {QStringLiteral("%1 = ? AND \"key\" %2 ?").arg(value, beyond), {text, row.key}, byKey, BothSides};
    case Keyset::Beyond:
        // From a NULL stamp (upwards only: continuation()), beyond an empty text: a
        // stamp read year first holds its dashes and blank whatever it holds, so
        // the range of the index starts past the NULL stamps.
        return {QStringLiteral("%1 %2 ?").arg(value, beyond), {isNull ? QStringLiteral("") : text}, byValue,
                ascending(direction) ? LowerSide : UpperSide};
    case Keyset::Either:
        return {QStringLiteral("(%1 %2 ? OR (%1 = ? AND \"key\" %2 ?))").arg(value, beyond), {text, text, row.key},
                byValue, NoSide};
    case Keyset::Unstamped:
        return {QStringLiteral("%1 IS NULL").arg(value), {}, byKey, NoSide};
    }
    return {};
}

QString AlarmLogQuery::pageStatement(Direction direction, const Keyset &keyset, QVariantList &values,
                                     const QString &select) const
{
    const Start from = start(direction, keyset);
    QStringList terms{windowClause(route().index, standingIn(from.compared), values)};
    if (m_upToKey >= 0) {
        // Kept out of the index: the page's range is the order's.
        terms << QStringLiteral("+\"key\" <= ?");
        values << m_upToKey;
    }
    if (!from.terms.isEmpty()) {
        terms << from.terms;
        values << from.values;
    }
    return (select.isEmpty() ? selectRows : select) + QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "))
           + from.order;
}

QVector<AlarmLogRow> AlarmLogQuery::page(Direction direction, const AlarmLogRow *from, int count, int offset) const
{
    QVector<AlarmLogRow> rows;
    // One statement a part, until the page is full.
    for (const Keyset &part : continuation(direction, from)) {
        QVariantList values;
        QString statement = pageStatement(direction, part, values) + QStringLiteral(" LIMIT ?");
        values << count - rows.size();
        if (!from) {
            statement += QStringLiteral(" OFFSET ?");
            values << offset;
        }
        rows += select(statement, values);
        if (rows.size() >= count)
            break;
    }
    return rows;
}

QString AlarmLogQuery::countStatement(QVariantList &values) const
{
    // Counted in the window's range of the stamp's index, whatever the order.
    QStringList terms{windowClause(Index::Stamp, NoSide, values)};
    if (m_upToKey >= 0) {
        terms << QStringLiteral("+\"key\" <= ?");
        values << m_upToKey;
    }
    return QStringLiteral("SELECT count(*) FROM logAlarm WHERE ") + terms.join(QStringLiteral(" AND "));
}

int AlarmLogQuery::count() const
{
    QVariantList values;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(countStatement(values));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next()) {
        warnUnlessInterrupted("Alarm log not counted:", query);
        return -1;
    }
    return query.value(0).toInt();
}

int AlarmLogQuery::count(const std::function<bool()> &goOn) const
{
    const QDate from = m_filter.dateFrom;
    const QDate to = m_filter.dateTo;
    // A window without a first day also holds the rows without a date: counted whole.
    if (!from.isValid() || !to.isValid() || from > to)
        return goOn() ? count() : -1;
    // The pieces hold the window's rows once each: a valid stamp lies within its day.
    const qint64 days = from.daysTo(to) + 1;
    const qint64 pieceDays = (days + countPieces - 1) / countPieces;
    AlarmLogQuery piece(*this);
    piece.m_filter.dateFrom = piece.m_filter.dateTo = from;
    QVariantList values;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(piece.countStatement(values))) {
        warnUnlessInterrupted("Alarm log not counted:", query);
        return -1;
    }
    qint64 total = 0;
    for (QDate first = from; first <= to; first = first.addDays(pieceDays)) {
        if (!goOn())
            return -1;
        piece.m_filter.dateFrom = first;
        piece.m_filter.dateTo = std::min(first.addDays(pieceDays - 1), to);
        values.clear();
        piece.countStatement(values);
        for (int index = 0; index < values.size(); ++index)
            query.bindValue(index, values.at(index));
        if (!query.exec() || !query.next()) {
            warnUnlessInterrupted("Alarm log not counted:", query);
            return -1;
        }
        total += query.value(0).toLongLong();
        query.finish();
    }
    return int(total);
}

int AlarmLogQuery::countPreceding(const AlarmLogRow &row) const
{
    // Newer than every row here: the rows of the same value precede it when the
    // order ascends, and follow it when it descends.
    const bool up = m_order.order == Qt::AscendingOrder;
    QVariantList values;
    QStringList terms{windowClause(route().index, standingIn(up ? UpperSide : LowerSide), values)};
    if (m_upToKey >= 0) {
        terms << QStringLiteral("+\"key\" <= ?");
        values << m_upToKey;
    }
    const QString value = orderValue();
    if (nullStamp(row)) {
        // Every stamp lies beyond an empty text (start()).
        terms << value + (up ? QStringLiteral(" IS NULL") : QStringLiteral(" > ''"));
    } else if (up) {
        // The NULL stamps lie below every value.
        terms << (route().nullStamps == NullStamps::Lowest ? QStringLiteral("(%1 <= ? OR %1 IS NULL)")
                                                           : QStringLiteral("%1 <= ?"))
                     .arg(value);
        values << orderBound(row);
    } else {
        terms << value + QStringLiteral(" > ?");
        values << orderBound(row);
    }
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT count(*) FROM logAlarm WHERE ") + terms.join(QStringLiteral(" AND ")));
    for (const QVariant &bound : values)
        query.addBindValue(bound);
    if (!query.exec() || !query.next()) {
        warnUnlessInterrupted("Alarm log not counted:", query);
        return -1;
    }
    return query.value(0).toInt();
}

QVector<QPair<QString, QVariantList>> AlarmLogQuery::walkStatements(const AlarmLogRow *from) const
{
    QVector<QPair<QString, QVariantList>> statements;
    for (const Keyset &part : continuation(Forward, from)) {
        QVariantList values;
        const QString statement = pageStatement(Forward, part, values);
        statements.append({statement, values});
    }
    return statements;
}

int AlarmLogQuery::walk(const AlarmLogRow *from, const std::function<bool(int)> &wanted,
                        const std::function<bool(int, const AlarmLogRow &)> &visit) const
{
    return step(walkStatements(from), wanted, visit);
}

int AlarmLogQuery::walkSorted(const std::function<bool(int)> &wanted,
                              const std::function<bool(int, const AlarmLogRow &)> &visit) const
{
    // The window read as a narrow one is: through the stamp's index, then sorted.
    AlarmLogQuery sorted(*this);
    if (!m_order.byTime())
        sorted.m_window = Window::Narrow;
    // Only the key and the order's column, in their places: the sort then holds a
    // few bytes a row.
    QStringList columns{QStringLiteral("\"key\""), QStringLiteral("datetime"), QStringLiteral("site"),
                        QStringLiteral("source"), QStringLiteral("reason"), QStringLiteral("info")};
    const int kept = m_order.byTime() ? int(AlarmLogModel::DateTimeColumn) : m_order.column;
    for (int column = AlarmLogModel::DateTimeColumn; column < columns.size(); ++column) {
        if (column != kept)
            columns[column] = QStringLiteral("NULL");
    }
    QVariantList values;
    const QString select = QStringLiteral("SELECT %1 FROM logAlarm").arg(columns.join(QStringLiteral(", ")));
    const QString statement = sorted.pageStatement(Forward, {nullptr, Keyset::Either}, values, select);
    return step({{statement, values}}, wanted, visit);
}

int AlarmLogQuery::step(const QVector<QPair<QString, QVariantList>> &statements,
                        const std::function<bool(int)> &wanted,
                        const std::function<bool(int, const AlarmLogRow &)> &visit) const
{
    sqlite3 *engine = ConnectionThread::engine(database());
    if (!engine)
        return -1;
    const auto text = [](sqlite3_stmt *statement, int column) {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column)) : QString();
    };
    int index = 0;
    for (const auto &[sql, values] : statements) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(engine, utf8.constData(), int(utf8.size()), &statement, nullptr) != SQLITE_OK) {
            qWarning().noquote() << "Alarm log not walked:" << sqlite3_errmsg(engine);
            sqlite3_finalize(statement);
            return -1;
        }
        for (int bound = 0; bound < values.size(); ++bound) {
            const QVariant &value = values.at(bound);
            if (value.type() == QVariant::String) {
                const QByteArray bytes = value.toString().toUtf8();
                sqlite3_bind_text(statement, bound + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            } else if (value.isNull()) {
                // A filter's missing day (AlarmRowRule::values()).
                sqlite3_bind_null(statement, bound + 1);
            } else {
                sqlite3_bind_int64(statement, bound + 1, value.toLongLong());
            }
        }
        int stepped = SQLITE_ROW;
        bool goOn = true;
        while (goOn && (stepped = sqlite3_step(statement)) == SQLITE_ROW) {
            if (wanted(index)) {
                const AlarmLogRow row{sqlite3_column_int64(statement, 0), text(statement, 1), text(statement, 2),
                                      text(statement, 3), text(statement, 4), text(statement, 5), 0};
                goOn = visit(index, row);
            }
            ++index;
        }
        const bool failed = goOn && stepped != SQLITE_DONE;
        if (failed && stepped != SQLITE_INTERRUPT)
            qWarning().noquote() << "Alarm log not walked:" << sqlite3_errmsg(engine);
        sqlite3_finalize(statement);
        if (failed)
            return -1;
        if (!goOn)
            break;
    }
    return index;
}

QStringList AlarmLogQuery::plan(const AlarmLogRow *after) const
{
    QStringList steps;
    for (const Keyset &part : continuation(Forward, after)) {
        QVariantList values;
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ")
                      + pageStatement(Forward, part, values) + QStringLiteral(" LIMIT 1"));
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            steps << query.lastError().text();
        while (query.next())
            steps << query.value(3).toString();
    }
    return steps;
}

qint64 AlarmLogQuery::newestKey(const QString &connection, const QString &table)
{
    QSqlQuery query(QSqlDatabase::database(connection));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT max(\"key\") FROM %1").arg(table)) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

QVector<AlarmLogRow> AlarmLogQuery::select(const QString &statement, const QVariantList &values) const
{
    return readRows(m_connection, statement, values, "Alarm log not read:");
}

QVector<AlarmLogRow> AlarmLogQuery::readRows(const QString &connection, const QString &statement,
                                             const QVariantList &values, const char *failure)
{
    QVector<AlarmLogRow> rows;
    QSqlQuery query(QSqlDatabase::database(connection));
    query.setForwardOnly(true);
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        warnUnlessInterrupted(failure, query);
        return rows;
    }
    const auto text = [&query](int column) { return query.value(column).toString(); };
    while (query.next())
        rows.append({query.value(0).toLongLong(), text(1), text(2), text(3), text(4), text(5), 0});
    return rows;
}
