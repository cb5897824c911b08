#include "base/services/LogRetention.h"

#include "base/services/Clock.h"
#include "base/services/Configuration.h"
#include "base/services/Diagnostics.h"
#include "base/services/LogStamp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include <algorithm>
#include <iterator>

namespace {

using VelkorPalisor::Configuration;

struct LogTable
{
    LogRetention::Log log;
    const char *table;
    LogStamp::Format stampFormat;
    qint32 Configuration::*keepDays;
    QDate Configuration::*lastClear;
    const char *auditSubject;
    // The audit message, translated in the context of the log's window.
    const char *translationContext;
    const char *auditMessage;
};

const LogTable logTables[] = {
    {LogRetention::AlarmLogTable, "logAlarm", LogStamp::DayFirst, &Configuration::alKeepDays,
     &Configuration::alLastClear, "AlarmLog", "AlarmLogWidget", QT_TRANSLATE_NOOP("AlarmLogWidget", "Clear log alarm")},
    {LogRetention::UserActionLogTable, "logUserAction", LogStamp::DayFirst, &Configuration::ulKeepDays,
     &Configuration::ulLastClear, "UserActionLog", "UserActionLogDlg",
     QT_TRANSLATE_NOOP("UserActionLogDlg", "Clear user action log")},
    {LogRetention::VoltageLogTable, "logVoltage", LogStamp::YearFirst, &Configuration::vlKeepDays,
     &Configuration::vlLastClear, "VoltageLog", "VoltageDiagrammsDlg",
     QT_TRANSLATE_NOOP("VoltageDiagrammsDlg", "Clear log voltage")},
};

const LogTable &tableOf(LogRetention::Log log)
{
    for (const LogTable &table : logTables) {
        if (table.log == log)
            return table;
    }
    return logTables[0];
}

constexpr qint64 msecsPerDay = 24 * 60 * 60 * 1000;

// The stamp before which a clean-up keeping `days` deletes the rows, in the year-first form.
QString cutOffStamp(const QDateTime &now, int days)
{
    return LogStamp::yearFirst(now.addDays(-(qint64(days) + 1)));
}

} // namespace

LogRetention::LogRetention(QObject *parent)
    : QObject(parent)
{
    const ClockReading start{Clock::now(), Clock::monotonicMsecs()};
    std::fill(std::begin(m_lastClean), std::end(m_lastClean), start);
    // cleared() may reach a receiver queued.
    qRegisterMetaType<LogRetention::Log>();
}

int LogRetention::deleteExpired(Log log, int days)
{
    const LogTable &table = tableOf(log);
    const QString tableName = QString::fromLatin1(table.table);
    QSqlQuery query(QSqlDatabase::database());
    bool deleted;
    if (days <= 0) {
        deleted = query.exec(QStringLiteral("DELETE FROM %1").arg(tableName));
    } else {
        // A row goes when it is more than `days` + 1 days old. Compared as text in the
        // year-first form, which the voltage log's stamp index serves; julianday() is
        // NULL for a stamp that is no date, which therefore stays.
        const QString stamp = LogStamp::yearFirstSql(table.stampFormat);
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 < ? AND julianday(%2) IS NOT NULL").arg(tableName, stamp));
        query.addBindValue(cutOffStamp(Clock::now(), days));
        deleted = query.exec();
    }
    const int removed = deleted ? query.numRowsAffected() : -1;
    if (!deleted)
        qWarning().noquote() << "Clean-up of" << tableName << "failed:" << query.lastError().text();
    // The AUTOINCREMENT counter restarts after the highest key left, at 1 when empty.
    query.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
    query.addBindValue(tableName);
    const bool reset = query.exec();
    if (!reset)
        qWarning().noquote() << "Key counter of" << tableName << "not reset:" << query.lastError().text();
    return reset ? removed : -1;
}

bool LogRetention::isDue(const QDateTime &now, int keepDays, const QDate &lastClear)
{
    if (now.time().hour() != 0 || now.time().minute() != 0)
        return false;
    const QDate today = now.date();
    // Once a day at most: with 0 days kept every tick of the minute would pass the
    // test and empty the log again, with an audit line each time.
    if (lastClear == today)
        return false;
    return !lastClear.isValid() || lastClear.daysTo(today) >= keepDays;
}

void LogRetention::afterTimer()
{
    if (!theConfiguration)
        return;
    const ClockReading now{Clock::now(), Clock::monotonicMsecs()};
    for (const LogTable &table : logTables) {
        // A stored 0 (or less) keeps a day all the same: the midnight clean-up never
        // empties a log; only its Clear, with its own right, does.
        const int keepDays = std::max(MinimumKeepDays, int(theConfiguration->*table.keepDays));
        QDate &lastClear = theConfiguration->*table.lastClear;
        QDate &lastTried = m_lastTried[table.log];
        if (lastTried == now.wall.date() || !isDue(now.wall, keepDays, lastClear))
            continue;
        lastTried = now.wall.date();
        const QString jump = clockJump(table.log, keepDays, now);
        if (!jump.isEmpty()) {
            // The date stays: the clean-up comes at the first midnight the clock allows.
            reportWarning(QStringLiteral("LogRetention"), jump);
            continue;
        }
        // Set before the rows go: a failing statement is only a warning, and the next
        // attempt comes after the kept number of days.
        lastClear = now.wall.date();
        m_lastClean[table.log] = now;
        clearLog(table.log, keepDays);
    }
}

QString LogRetention::clockJump(Log log, int keepDays, const ClockReading &now) const
{
    const QString tableName = QString::fromLatin1(tableOf(log).table);
    const ClockReading &lastClean = m_lastClean[log];
    const qint64 aheadMs = lastClean.wall.msecsTo(now.wall) - (now.monotonicMs - lastClean.monotonicMs);
    if (aheadMs > msecsPerDay) {
        return tr("Clean-up of %1 skipped: the clock shows %2, %3 hours ahead of the time counted since %4. "
                  "It may have been set wrong; the rows stay until the clock is set right or the station "
                  "is restarted.")
            .arg(tableName, now.wall.toString(Qt::ISODate))
            .arg(aheadMs / (60 * 60 * 1000))
            .arg(lastClean.wall.toString(Qt::ISODate));
    }
    const QString newest = newestStamp(log);
    const QString cutOff = cutOffStamp(now.wall, keepDays);
    if (!newest.isEmpty() && cutOff > newest) {
        return tr("Clean-up of %1 skipped: it would delete every dated row, the newest of them stamped %2, "
                  "since the clock shows %3. It may have been set wrong; the rows stay until newer ones "
                  "are stored.")
            .arg(tableName, newest, now.wall.toString(Qt::ISODate));
    }
    return QString();
}

QString LogRetention::newestStamp(Log log)
{
    const LogTable &table = tableOf(log);
    const QString stamp = LogStamp::yearFirstSql(table.stampFormat);
    QSqlQuery query(QSqlDatabase::database());
    if (!query.exec(QStringLiteral("SELECT MAX(%2) FROM %1 WHERE julianday(%2) IS NOT NULL")
                        .arg(QString::fromLatin1(table.table), stamp))
        || !query.next()) {
        qWarning().noquote() << "Newest row of" << table.table << "not read:" << query.lastError().text();
        return QString();
    }
    return query.value(0).toString();
}

void LogRetention::clearLog(Log log, int days)
{
    const LogTable &table = tableOf(log);
    const int removed = deleteExpired(log, days);
    emit cleared(log);
    const QString action = QCoreApplication::translate(table.translationContext, table.auditMessage);
    const QString outcome =
        removed < 0 ? QCoreApplication::translate("LogRetention", "%1: failed, see the text log").arg(action)
                    : QCoreApplication::translate("LogRetention", "%1: rows removed from %2: %3")
                          .arg(action, QString::fromLatin1(table.table))
                          .arg(removed);
    emit writeUserActionLog(QString::fromLatin1(table.auditSubject), outcome);
}
