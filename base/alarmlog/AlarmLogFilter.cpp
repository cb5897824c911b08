#include "base/alarmlog/AlarmLogFilter.h"

#include "base/alarmlog/AlarmLogRow.h"
#include "base/model/StationAlarmRow.h"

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
    // A stamp another program left NULL lies below every text, as the database's
    // index holds it.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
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
    case AlarmLogColumns::SiteColumn:
        return row.site;
    case AlarmLogColumns::SourceColumn:
        return row.source;
    case AlarmLogColumns::ReasonColumn:
        return row.reason;
    case AlarmLogColumns::InfoColumn:
        return row.info;
    default:
        return row.datetime;
    }
}

} // namespace

const AlarmLogFilter::PassTerm AlarmLogFilter::passTerms[15] = {
    {PassTerm::Source, PassTerm::Contains, QLatin1String("Timer"), PassTerm::Always},
    {PassTerm::Reason, PassTerm::Contains, QLatin1String("On"), PassTerm::Always},
    {PassTerm::Reason, PassTerm::Contains, QLatin1String("Off"), PassTerm::Always},
    // The reasons a site's link writes; their info holds the system's error text.
    {PassTerm::Reason, PassTerm::Equals, QLatin1String("Link lost"), PassTerm::Always},
    {PassTerm::Reason, PassTerm::Equals, QLatin1String("Link not established"), PassTerm::Always},
    {PassTerm::Reason, PassTerm::Equals, QLatin1String("Link restored"), PassTerm::Always},
    {PassTerm::Info, PassTerm::Contains, QLatin1String("sensor"), PassTerm::Always},
    {PassTerm::Info, PassTerm::Contains, QLatin1String("Fail"), PassTerm::Always},
    {PassTerm::Info, PassTerm::Contains, QLatin1String("Ready"), PassTerm::Always},
    {PassTerm::Info, PassTerm::Contains, QLatin1String("Alarm"), PassTerm::Always},
    {PassTerm::Info, PassTerm::Contains, QLatin1String("Maintenance"), PassTerm::Always},
    {PassTerm::Info, PassTerm::Contains, QLatin1String("Inactive"), PassTerm::Always},
    {PassTerm::Info, PassTerm::Contains, QLatin1String("OK"), PassTerm::Ok},
    {PassTerm::Info, PassTerm::Contains, QLatin1String("Warning"), PassTerm::Warning},
    {PassTerm::Info, PassTerm::Contains, QLatin1String("Critical"), PassTerm::Critical},
};

// The station writes one blank after the seconds; a tab or a line end after them
// still leaves the date readable.
const QLatin1String AlarmLogFilter::stampLayout("dd.MM.yyyy hh:mm:ss");
const char AlarmLogFilter::stampBlanks[6] = {' ', '\t', '\n', '\v', '\f', '\r'};
// In the order of StampFieldName; years 1 to 9999, the days of the month checked
// by the calendar.
const AlarmLogFilter::StampField AlarmLogFilter::stampFields[6] = {{0, 2, 1, 31},  {3, 2, 1, 12},  {6, 4, 1, 9999},
                                                                   {11, 2, 0, 23}, {14, 2, 0, 59}, {17, 2, 0, 59}};

// One rule for the rows arriving now and the rows stored (the database runs this
// code on them: AlarmRowRule): a blank before the stamp, a sign, a digit of another script
// has no date. Read digit by digit: Qt's date parser makes a local date and time
// of each part, and a wave of rows is judged when it arrives.
QDate AlarmLogFilter::stampDay(const QString &stamp)
{
    const int length = stampLayout.size();
    if (stamp.size() < length)
        return QDate();
    for (int i = 0; i < length; ++i) {
        const char expected = stampLayout.at(i).toLatin1();
        if (!QChar::isLetter(uint(expected)) && stamp.at(i) != QLatin1Char(expected))
            return QDate();
    }
    const auto isBlank = [](QChar c) {
        return std::find(std::begin(stampBlanks), std::end(stampBlanks), c.unicode()) != std::end(stampBlanks);
    };
    if (!std::all_of(stamp.cbegin() + length, stamp.cend(), isBlank))
        return QDate();
    int values[std::size(stampFields)];
    for (std::size_t field = 0; field < std::size(stampFields); ++field) {
        const StampField &bounds = stampFields[field];
        values[field] = digitsAt(stamp, bounds.from, bounds.digits);
        if (values[field] < bounds.least || values[field] > bounds.most)
            return QDate();
    }
    return QDate(values[Year], values[Month], values[Day]);
}

bool AlarmLogFilter::shows(PassTerm::Level level) const
{
    switch (level) {
    case PassTerm::Ok:
        return showOk;
    case PassTerm::Warning:
        return showWarning;
    case PassTerm::Critical:
        return showCritical;
    case PassTerm::Always:
        break;
    }
    return true;
}

bool AlarmLogFilter::accepts(const QString &datetime, const QString &site, const QString &source,
                             const QString &reason, const QString &info) const
{
    const QDate day = stampDay(datetime);
    if (isEarlier(day, dateFrom) || isEarlier(dateTo, day))
        return false;
    if (StationAlarmRow::isStationRow(site, source))
        return true;
    const QString *fields[] = {&source, &reason, &info};
    return std::any_of(std::begin(passTerms), std::end(passTerms), [&](const PassTerm &term) {
        const QString &text = *fields[term.field];
        return shows(term.level) && (term.match == PassTerm::Equals ? text == term.word : text.contains(term.word));
    });
}

bool AlarmLogFilter::accepts(const AlarmLogRow &row) const
{
    return accepts(row.datetime, row.site, row.source, row.reason, row.info);
}

QString AlarmLogOrder::yearFirst(const QString &stamp)
{
    if (stamp.isNull())
        return QString();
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
    return column < AlarmLogColumns::SiteColumn || column >= AlarmLogColumns::ColumnCount;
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
