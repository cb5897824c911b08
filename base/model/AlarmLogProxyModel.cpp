#include "base/model/AlarmLogProxyModel.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <initializer_list>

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

// The day of a "dd.MM.yyyy hh:mm:ss" stamp; invalid unless date and time both
// read. The station's own stamps are read digit by digit: Qt's date parser makes
// a local date and time of each part, a time-zone file lookup each, and a wave of
// rows is filtered when it arrives and again when it is stored. Any other form
// goes to that parser, which judges it as before.
QDate stampDay(const QString &stamp)
{
    if (stamp.size() == 19 && stamp.at(2) == QLatin1Char('.') && stamp.at(5) == QLatin1Char('.')
        && stamp.at(10) == QLatin1Char(' ') && stamp.at(13) == QLatin1Char(':') && stamp.at(16) == QLatin1Char(':')) {
        const int day = digitsAt(stamp, 0, 2);
        const int month = digitsAt(stamp, 3, 2);
        const int year = digitsAt(stamp, 6, 4);
        const int hour = digitsAt(stamp, 11, 2);
        const int minute = digitsAt(stamp, 14, 2);
        const int second = digitsAt(stamp, 17, 2);
        if (day >= 0 && month >= 0 && year >= 0 && hour >= 0 && minute >= 0 && second >= 0)
            return QTime::isValid(hour, minute, second) ? QDate(year, month, day) : QDate();
    }
    const int space = stamp.indexOf(QLatin1Char(' '));
    if (space < 0 || !QTime::fromString(stamp.mid(space + 1), QStringLiteral("hh:mm:ss")).isValid())
        return QDate();
    return QDate::fromString(stamp.left(space), QStringLiteral("dd.MM.yyyy"));
}

bool containsAny(const QString &text, std::initializer_list<QLatin1String> words)
{
    return std::any_of(words.begin(), words.end(), [&](QLatin1String word) { return text.contains(word); });
}

} // namespace

AlarmLogProxyModel::AlarmLogProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool AlarmLogProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    auto text = [&](int column) { return source->index(sourceRow, column, sourceParent).data().toString(); };

    const QDate day = stampDay(text(1).trimmed());
    if (isEarlier(day, dateFrom) || isEarlier(dateTo, day))
        return false;
    if (text(3).contains(QLatin1String("Timer")))
        return true;
    if (containsAny(text(4), {QLatin1String("On"), QLatin1String("Off")}))
        return true;
    const QString state = text(5);
    if (containsAny(state, {QLatin1String("sensor"), QLatin1String("Fail"), QLatin1String("Ready"),
                            QLatin1String("Alarm"), QLatin1String("Maintenance"), QLatin1String("Inactive")}))
        return true;
    return (showOk && state.contains(QLatin1String("OK")))
           || (showWarning && state.contains(QLatin1String("Warning")))
           || (showCritical && state.contains(QLatin1String("Critical")));
}
