#include "base/logtables/LogRetention.h"

#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Diagnostics.h"
#include "base/logtables/LogStamp.h"
#include "base/settings/Configuration.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include <algorithm>
#include <cstdlib>
#include <utility>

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

constexpr qint64 msecsPerDay = qint64(24) * 60 * 60 * 1000;

// The stamp before which a clean-up keeping `days` deletes the rows, in the year-first form.
QString cutOffStamp(const QDateTime &now, int days)
{
    return LogStamp::yearFirst(now.addDays(-(qint64(days) + 1)));
}

} // namespace

LogRetention::LogRetention(QObject *parent)
    : QObject(parent)
{
    const ClockReading start = readClocks();
    m_last = start;
    rebase(start, tr("the station started at %1").arg(start.wall.toString(Qt::ISODate)));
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
        // year-first form, which each table's stamp index serves; julianday() is NULL
        // for a stamp that is no date, which therefore stays.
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

bool LogRetention::isDue(const QDate &today, int keepDays, const QDate &lastClear)
{
    if (!lastClear.isValid() || lastClear > today)
        return true;
    // Once a day at most: with 0 days kept every tick would pass the test and empty
    // the log again, with an audit line each time.
    return lastClear.daysTo(today) >= std::max(keepDays, MinimumKeepDays);
}

void LogRetention::afterTimer()
{
    if (!theConfiguration)
        return;
    const ClockReading now = readClocks();
    watchClocks(now);
    const bool trusted = clockTrusted(now);
    const QDate today = now.wall.date();
    QStringList waiting;
    for (const LogTable &table : logTables) {
        // A stored 0 (or less) keeps a day all the same: the clean-up never empties a
        // log; only its Clear, with its own right, does.
        const int keepDays = std::max(MinimumKeepDays, int(theConfiguration->*table.keepDays));
        QDate &lastClear = theConfiguration->*table.lastClear;
        if (!isDue(today, keepDays, lastClear))
            continue;
        if (!trusted) {
            waiting << QString::fromLatin1(table.table);
            continue;
        }
        // Set before the rows go: a failing statement is only a warning, and the next
        // attempt comes after the kept number of days.
        lastClear = today;
        clearLog(table.log, keepDays);
    }
    setWaiting(waiting);
}

LogRetention::ClockReading LogRetention::readClocks()
{
    return {Clock::now(), Clock::bootMsecs(), Clock::monotonicMsecs()};
}

void LogRetention::watchClocks(const ClockReading &now)
{
    const ClockReading last = std::exchange(m_last, now);
    // The wall clock against the boot clock since the day began to be counted: NTP
    // slews both alike, so only a step (by hand, by NTP at boot, a clock set wrong)
    // shows here, in either direction.
    const qint64 drift = m_base.wall.msecsTo(now.wall) - (now.bootMs - m_base.bootMs);
    if (std::abs(drift) > ClockSlackMs) {
        const QDateTime expected = last.wall.addMSecs(now.bootMs - last.bootMs);
        rebase(now, tr("the clock was set from %1 to %2")
                        .arg(expected.toString(Qt::ISODate), now.wall.toString(Qt::ISODate)));
        return;
    }
    // The boot clock runs on in suspend, the monotonic one does not: the machine slept.
    const qint64 slept = (now.bootMs - last.bootMs) - (now.monotonicMs - last.monotonicMs);
    if (slept > ClockSlackMs) {
        rebase(now, tr("the machine slept %1 minutes and woke at %2")
                        .arg(slept / 60000)
                        .arg(now.wall.toString(Qt::ISODate)));
    }
}

void LogRetention::rebase(const ClockReading &now, const QString &event)
{
    m_base = now;
    m_baseEvent = event;
}

bool LogRetention::clockTrusted(const ClockReading &now) const
{
    return now.bootMs - m_base.bootMs >= msecsPerDay;
}

void LogRetention::setWaiting(const QStringList &tables)
{
    QString reason;
    if (!tables.isEmpty()) {
        // In the wall clock's terms, which ran alike with the boot clock since then.
        const QString until = m_base.wall.addMSecs(msecsPerDay).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        reason = tr("Clean-up of %1 waits until %2: %3. Rows stored before that are removed only after the "
                    "station has counted a full day since, with the clock running alike.")
                     .arg(tables.join(QStringLiteral(", ")), until, m_baseEvent);
    }
    if (reason == m_waitReason)
        return;
    m_waitReason = reason;
    if (!reason.isEmpty())
        reportWarning(QStringLiteral("LogRetention"), reason);
    emit waitChanged(reason);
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
                          .arg(action, QString::fromLatin1(table.table), QString::number(removed));
    emit writeUserActionLog(QString::fromLatin1(table.auditSubject), outcome);
}
