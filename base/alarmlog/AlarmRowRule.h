#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

struct AlarmLogFilter;

// The rule that judges a new alarm row (AlarmLogFilter::accepts), made a function of
// the database engine, so that the stored rows are judged by the very same code: a
// count or a walk of ten million rows asks it once a row, where the same rule
// written out in SQL took a few dozen of the engine's text operations a row (about
// four fifths of a count's time). The filter's window and levels are bound to each
// statement, so that one function serves every filter.
namespace AlarmRowRule {

// Makes the function known to the connection `database` unless it already is (a
// connection keeps it until it closes); false when it cannot be.
bool install(const QSqlDatabase &database);
// The term that asks it of the columns of logAlarm, with a placeholder for each of
// values(), in their order.
QString term();
QVariantList values(const AlarmLogFilter &filter);

} // namespace AlarmRowRule
