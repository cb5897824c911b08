#pragma once

#include <QString>

class QDateTime;

// The stamps of the station's log tables as they are stored in column `datetime`.
// The alarm log and the user-action log keep the day first, with a final blank
// (rows written by earlier versions read the same); the voltage log keeps the year
// first, so that its text order is time order.
class LogStamp
{
public:
    enum Format {
        DayFirst, // "dd.MM.yyyy hh:mm:ss " (20 characters)
        YearFirst // "yyyy-MM-dd hh:mm:ss" (19 characters)
    };

    static QString format(Format format, const QDateTime &time);
    static QString dayFirst(const QDateTime &time) { return format(DayFirst, time); }
    static QString yearFirst(const QDateTime &time) { return format(YearFirst, time); }

    // An SQL expression that reads column `datetime` of a table stamped in `format`
    // as "yyyy-MM-dd hh:mm:ss", the form SQLite's date functions and text order use.
    static QString yearFirstSql(Format format);
};

// The stamp of the current second by the station's clock, made once per second:
// a wave of rows from every site would otherwise convert the same second to local
// time (a time-zone file lookup each) thousands of times.
class SecondStamp
{
public:
    explicit SecondStamp(LogStamp::Format format)
        : m_format(format)
    {
    }
    const QString &now();

private:
    LogStamp::Format m_format;
    qint64 m_second = -1;
    QString m_stamp;
};
