#pragma once

#include <QString>
#include <QtGlobal>

// One row of the alarm log, as the table logAlarm holds it.
struct AlarmLogRow
{
    qint64 key = 0; // 0 while the database has not taken the row
    QString datetime; // "dd.MM.yyyy hh:mm:ss " with its trailing blank
    QString site;
    QString source;
    QString reason;
    QString info;
    // Names a row not stored yet, so that its key finds it once it is.
    quint64 serial = 0;
};
Q_DECLARE_TYPEINFO(AlarmLogRow, Q_MOVABLE_TYPE);

// The alarm log's columns in the table's order, the hidden key column first. They
// sit below the model so that the filter and the order, which the model holds, can
// name a column without reaching up to it; the model shows them under its own name.
struct AlarmLogColumns
{
    enum Column { KeyColumn, DateTimeColumn, SiteColumn, SourceColumn, ReasonColumn, InfoColumn, ColumnCount };
};
