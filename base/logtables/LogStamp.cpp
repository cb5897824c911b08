#include "base/logtables/LogStamp.h"

#include "base/diagnostics/Clock.h"

#include <QDateTime>

QString LogStamp::format(Format format, const QDateTime &time)
{
    return time.toString(format == DayFirst ? QStringLiteral("dd.MM.yyyy hh:mm:ss ")
                                            : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString LogStamp::yearFirstSql(Format format)
{
    if (format == YearFirst)
        return QStringLiteral("datetime");
    // Characters 7-10 (year), 4-5 (month), 1-2 (day) and 12-19 (time), from 1.
    return QStringLiteral("(substr(datetime, 7, 4) || '-' || substr(datetime, 4, 2) || '-' || "
                          "substr(datetime, 1, 2) || ' ' || substr(datetime, 12, 8))");
}

const QString &SecondStamp::now()
{
    const qint64 ms = Clock::msecsSinceEpoch();
    // Floored, so that a clock before the epoch still changes second on the second.
    const qint64 second = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    if (second != m_second) {
        m_second = second;
        m_stamp = LogStamp::format(m_format, QDateTime::fromMSecsSinceEpoch(second * 1000));
    }
    return m_stamp;
}
