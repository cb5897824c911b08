#pragma once

#include <QDate>
#include <QString>
#include <Qt>

struct AlarmLogRow;

// Which rows of the alarm log the panel shows: the rows of a window of days (both
// ends included) and, among the alarm rows, the levels asked for. Scheduled
// commands ("Timer"), switching ("On", "Off"), sensor states, failures, link
// losses and returns always pass within the window (passTerms), and so does every
// row the station wrote about itself (StationAlarmRow). Every text test is
// case-sensitive, a substring test but for the link reasons, matched whole; a
// stamp that does not read as "dd.MM.yyyy hh:mm:ss" (stampDay) has no date, which
// counts as earlier than every date. The database judges the stored rows by the
// same code (AlarmRowRule).
struct AlarmLogFilter
{
    QDate dateFrom;
    QDate dateTo;
    bool showOk = true;
    bool showWarning = true;
    bool showCritical = true;

    bool accepts(const QString &datetime, const QString &site, const QString &source, const QString &reason,
                 const QString &info) const;
    bool accepts(const AlarmLogRow &row) const;

    // One way for a row of the window to pass: its `field` holds `word` (Contains)
    // or is it (Equals), and `level` is shown (Always: whatever the levels).
    struct PassTerm
    {
        enum Field { Source, Reason, Info } field;
        enum Match { Contains, Equals } match;
        QLatin1String word;
        enum Level { Always, Ok, Warning, Critical } level;
    };
    // Every way, in the order tried.
    static const PassTerm passTerms[15];
    // Whether the levels asked for let the terms of `level` pass a row.
    bool shows(PassTerm::Level level) const;

    // A stamp: `stampLayout` at its start (its letters ASCII digits, its other
    // characters as they are), then nothing but the characters of `stampBlanks`.
    static const QLatin1String stampLayout;
    static const char stampBlanks[6];
    // The numbers of the layout, each within its bounds; a day within its month.
    struct StampField
    {
        int from;
        int digits;
        int least;
        int most;
    };
    enum StampFieldName { Day, Month, Year, Hour, Minute, Second };
    static const StampField stampFields[6];
    // The day of a stamp by that rule, naming a second of the calendar; invalid
    // when it does not.
    static QDate stampDay(const QString &stamp);
};

// The order the panel shows the log in: by one column, rows that tie in the order
// they were written (by key) in the same direction. The Date/Time column orders by
// time (year first), not by the text, and so does the hidden key column, the
// panel's default (newest first); a stamp the database holds as NULL (another
// program wrote the row) lies below every stamp, as in the database's order. A row
// not stored yet counts as newer than every stored one. The same order as
// AlarmLogQuery's ORDER BY, so that rows read from the database and rows written
// since take their places among each other.
struct AlarmLogOrder
{
    int column = 0; // AlarmLogColumns::Column
    Qt::SortOrder order = Qt::DescendingOrder;

    // Whether `a` is shown above `b`.
    bool precedes(const AlarmLogRow &a, const AlarmLogRow &b) const;
    // The text a row is ordered by, before its key.
    QString orderText(const AlarmLogRow &row) const;
    bool byTime() const;
    // A stamp rearranged year first as the database reads it for the order:
    // characters 7-10, 4-5, 1-2 and 12-19 of the stored text, what there is of them,
    // counted as the database counts them, by code point; null for a null stamp.
    static QString yearFirst(const QString &stamp);
};
