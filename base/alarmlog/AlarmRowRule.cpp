/*
 * Lets a statement on logAlarm call AlarmLogFilter::accepts as a function of the engine. install()
 * has to succeed on a connection before a statement holding term() is prepared there, and that
 * statement binds the list from values() to the three placeholders in order. For each row asked,
 * rowShown() rebuilds the filter from those three values and judges the five column texts with it.
 */
#include "base/alarmlog/AlarmRowRule.h"

#include "base/alarmlog/AlarmLogFilter.h"
#include "base/database/ConnectionThread.h"

#include <QtDebug>

#include <sqlite3.h>

namespace {

const char functionName[] = "velkor_alarm_row_shown";
// datetime, site, source, reason, info, then values().
constexpr int argumentCount = 8;

// Bits of the one integer that carries the levels: ok and critical without warning is 1 | 4 = 5.
enum Level { ShowOk = 1, ShowWarning = 2, ShowCritical = 4 };

QString text(sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return QString();
    // The text is fetched before its length: fetching may convert the value to UTF-8, and the byte
    // count has to be that of the converted text.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QString::fromUtf8(bytes, sqlite3_value_bytes(value));
}

QDate day(sqlite3_value *value)
{
    return sqlite3_value_type(value) == SQLITE_NULL ? QDate() : QDate::fromJulianDay(sqlite3_value_int64(value));
}

void rowShown(sqlite3_context *context, int, sqlite3_value **arguments)
{
    AlarmLogFilter filter;
    filter.dateFrom = day(arguments[5]);
    filter.dateTo = day(arguments[6]);
    const int levels = sqlite3_value_int(arguments[7]);
    filter.showOk = levels & ShowOk;
    filter.showWarning = levels & ShowWarning;
    filter.showCritical = levels & ShowCritical;
    const bool shown = filter.accepts(text(arguments[0]), text(arguments[1]), text(arguments[2]), text(arguments[3]),
                                      text(arguments[4]));
    sqlite3_result_int(context, shown ? 1 : 0);
}

} // namespace

bool AlarmRowRule::install(const QSqlDatabase &database)
{
    sqlite3 *engine = ConnectionThread::engine(database);
    if (!engine)
        return false;
    // Known already when a call of it compiles. Defining it again would fail while
    // a statement of the connection is under way, and is not needed.
    const QByteArray probe =
        QByteArrayLiteral("SELECT ") + functionName + "(" + QByteArray("NULL,").repeated(argumentCount - 1) + "NULL)";
    // The probe is compiled but not run; if compiling fails the statement stays null, which
    // finalize accepts.
    sqlite3_stmt *statement = nullptr;
    const bool known = sqlite3_prepare_v2(engine, probe.constData(), int(probe.size()), &statement, nullptr)
                       == SQLITE_OK;
    sqlite3_finalize(statement);
    if (known)
        return true;
    // The deterministic flag promises the engine equal answers for equal arguments, so the rule
    // may depend on nothing but the row and the bound filter.
    if (sqlite3_create_function_v2(engine, functionName, argumentCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &rowShown, nullptr, nullptr, nullptr)
        != SQLITE_OK) {
        qWarning().noquote() << "Alarm log rule not installed:" << sqlite3_errmsg(engine);
        return false;
    }
    return true;
}

QString AlarmRowRule::term()
{
    return QStringLiteral("%1(datetime, site, source, reason, info, ?, ?, ?)").arg(QLatin1String(functionName));
}

QVariantList AlarmRowRule::values(const AlarmLogFilter &filter)
{
    // An invalid date is bound as NULL, which day() above turns back into an invalid date.
    const auto day = [](const QDate &date) {
        return date.isValid() ? QVariant(date.toJulianDay()) : QVariant(QVariant::LongLong);
    };
    const int levels =
        (filter.showOk ? ShowOk : 0) | (filter.showWarning ? ShowWarning : 0) | (filter.showCritical ? ShowCritical : 0);
    return {day(filter.dateFrom), day(filter.dateTo), levels};
}
