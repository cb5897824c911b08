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

// The day of a "dd.MM.yyyy hh:mm:ss" stamp; invalid unless date and time both
// read. The two are read apart: as one local date and time, every row of a large
// batch would pay a time-zone lookup for a day it does not need.
QDate stampDay(const QString &stamp)
{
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
