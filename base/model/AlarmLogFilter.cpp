#include "base/model/AlarmLogFilter.h"

#include "base/model/AlarmLogModel.h"

#include <QStringView>
#include <QTime>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// An invalid date counts as earlier than every valid one.
bool isEarlier(const QDate &a, const QDate &b)
{
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && b.isValid();
    return a < b;
}

// The number written by the two or four digits at `from`; -1 when one is no digit.
int digitsAt(const QString &text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

template <size_t N>
bool containsAny(const QString &text, const QLatin1String (&words)[N])
{
    return std::any_of(std::begin(words), std::end(words), [&](QLatin1String word) { return text.contains(word); });
}

// Text order as the database's: by code point (UTF-16 puts the surrogates of the
// characters past U+FFFF below U+E000..U+FFFF, UTF-8 and SQLite above them).
int compareTexts(QStringView a, QStringView b)
{
    const int common = std::min(a.size(), b.size());
    for (int i = 0; i < common; ++i) {
        const ushort x = a.at(i).unicode();
        const ushort y = b.at(i).unicode();
        if (x == y)
            continue;
        auto rank = [](ushort unit) {
            if (unit < 0xD800)
                return int(unit);
            return unit < 0xE000 ? unit + 0x2000 : unit - 0x800;
        };
        return rank(x) < rank(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Two stamps in the order of their texts rearranged year first. Stamps of full
// length compare piece by piece, the pieces of equal length, without building the
// rearranged texts: a wave of new rows is ordered on arrival.
int compareTimes(const QString &a, const QString &b)
{
    // The pieces lie in the first 19 characters, the same by code unit and by code
    // point when none of them is half of a character past U+FFFF.
    const auto plain = [](const QString &stamp) {
        return stamp.size() >= 19
               && std::none_of(stamp.cbegin(), stamp.cbegin() + 19, [](QChar c) { return c.isSurrogate(); });
    };
    if (!plain(a) || !plain(b))
        return compareTexts(AlarmLogOrder::yearFirst(a), AlarmLogOrder::yearFirst(b));
    const QStringView x(a);
    const QStringView y(b);
    for (const auto &[from, count] : {std::pair{6, 4}, std::pair{3, 2}, std::pair{0, 2}, std::pair{11, 8}}) {
        const QStringView pieceX = x.mid(from, count);
        const QStringView pieceY = y.mid(from, count);
        if (pieceX != pieceY)
            return compareTexts(pieceX, pieceY);
    }
    return 0;
}

const QString &textOf(const AlarmLogRow &row, int column)
{
    switch (column) {
    case AlarmLogModel::SiteColumn:
        return row.site;
    case AlarmLogModel::SourceColumn:
        return row.source;
    case AlarmLogModel::ReasonColumn:
        return row.reason;
    case AlarmLogModel::InfoColumn:
        return row.info;
    default:
        return row.datetime;
    }
}

} // namespace

const QLatin1String AlarmLogFilter::linkReasons[3] = {QLatin1String("Link lost"), QLatin1String("Link not established"),
                                                      QLatin1String("Link restored")};
const QLatin1String AlarmLogFilter::alwaysShown[6] = {QLatin1String("sensor"),      QLatin1String("Fail"),
                                                      QLatin1String("Ready"),       QLatin1String("Alarm"),
                                                      QLatin1String("Maintenance"), QLatin1String("Inactive")};

// One rule for the rows arriving now and the rows stored (AlarmLogQuery asks the
// database the same): the text begins with "dd.MM.yyyy hh:mm:ss" in ASCII digits
// naming a second of the calendar (years 1 to 9999) and goes on with ASCII white
// space only (the station writes one blank). Anything else, a blank before it, a
// sign, a digit of another script, has no date. Read digit by digit: Qt's date
// parser makes a local date and time of each part, and a wave of rows is judged
// when it arrives.
QDate AlarmLogFilter::stampDay(const QString &stamp)
{
    if (stamp.size() < 19 || stamp.at(2) != QLatin1Char('.') || stamp.at(5) != QLatin1Char('.')
        || stamp.at(10) != QLatin1Char(' ') || stamp.at(13) != QLatin1Char(':') || stamp.at(16) != QLatin1Char(':'))
        return QDate();
    for (int i = 19; i < stamp.size(); ++i) {
        const ushort c = stamp.at(i).unicode();
        if (c != ' ' && (c < '\t' || c > '\r'))
            return QDate();
    }
    const int day = digitsAt(stamp, 0, 2);
    const int month = digitsAt(stamp, 3, 2);
    const int year = digitsAt(stamp, 6, 4);
    const int hour = digitsAt(stamp, 11, 2);
    const int minute = digitsAt(stamp, 14, 2);
    const int second = digitsAt(stamp, 17, 2);
    if (day < 0 || month < 0 || year < 1 || hour < 0 || minute < 0 || second < 0
        || !QTime::isValid(hour, minute, second))
        return QDate();
    return QDate(year, month, day);
}

bool AlarmLogFilter::accepts(const QString &datetime, const QString &source, const QString &reason,
                             const QString &info) const
{
    const QDate day = stampDay(datetime);
    if (isEarlier(day, dateFrom) || isEarlier(dateTo, day))
        return false;
    if (source.contains(QLatin1String("Timer")))
        return true;
    if (reason.contains(QLatin1String("On")) || reason.contains(QLatin1String("Off")))
        return true;
    if (std::find(std::begin(linkReasons), std::end(linkReasons), reason) != std::end(linkReasons))
        return true;
    if (containsAny(info, alwaysShown))
        return true;
    return (showOk && info.contains(QLatin1String("OK"))) || (showWarning && info.contains(QLatin1String("Warning")))
           || (showCritical && info.contains(QLatin1String("Critical")));
}

bool AlarmLogFilter::accepts(const AlarmLogRow &row) const
{
    return accepts(row.datetime, row.source, row.reason, row.info);
}

QString AlarmLogOrder::yearFirst(const QString &stamp)
{
    const auto pieces = {std::pair{6, 4}, std::pair{3, 2}, std::pair{0, 2}, std::pair{11, 8}};
    const char separators[] = {'-', '-', ' ', 0};
    QString key;
    key.reserve(19);
    const bool surrogates = std::any_of(stamp.cbegin(), stamp.cend(), [](QChar c) { return c.isSurrogate(); });
    if (!surrogates) {
        int piece = 0;
        for (const auto &[from, count] : pieces) {
            key.append(stamp.midRef(from, count));
            if (separators[piece])
                key.append(QLatin1Char(separators[piece]));
            ++piece;
        }
        return key;
    }
    // A character past U+FFFF is one character to the database, two code units here.
    const QVector<uint> points = stamp.toUcs4();
    int piece = 0;
    for (const auto &[from, count] : pieces) {
        const int end = std::min(from + count, int(points.size()));
        for (int i = from; i < end; ++i)
            key.append(QString::fromUcs4(&points.at(i), 1));
        if (separators[piece])
            key.append(QLatin1Char(separators[piece]));
        ++piece;
    }
    return key;
}

QString AlarmLogOrder::orderText(const AlarmLogRow &row) const
{
    return byTime() ? yearFirst(row.datetime) : textOf(row, column);
}

bool AlarmLogOrder::byTime() const
{
    return column < AlarmLogModel::SiteColumn || column >= AlarmLogModel::ColumnCount;
}

bool AlarmLogOrder::precedes(const AlarmLogRow &a, const AlarmLogRow &b) const
{
    int compared = byTime() ? compareTimes(a.datetime, b.datetime) : compareTexts(textOf(a, column), textOf(b, column));
    if (compared == 0) {
        // Not stored yet: newer than every stored row, in the order written.
        const qint64 keyA = a.key > 0 ? a.key : std::numeric_limits<qint64>::max();
        const qint64 keyB = b.key > 0 ? b.key : std::numeric_limits<qint64>::max();
        if (keyA != keyB)
            compared = keyA < keyB ? -1 : 1;
        else if (a.key <= 0 && a.serial != b.serial)
            compared = a.serial < b.serial ? -1 : 1;
    }
    return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
}
