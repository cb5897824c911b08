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
#include <QVector>
#include <QtDebug>

#include <algorithm>
#include <cstdlib>

namespace {

using VelkorPalisor::Configuration;

struct LogTable
{
    LogRetention::Log log;
    const char *table;
    LogStamp::Format stampFormat;
    qint32 Configuration::*keepDays;
    QDate Configuration::*lastClear;
    // The log in the operator's words (translated in the context "LogRetention").
    const char *operatorName;
    const char *auditSubject;
    // The audit message, translated in the context of the log's window.
    const char *translationContext;
    const char *auditMessage;
};

const LogTable logTables[] = {
    {LogRetention::AlarmLogTable, "logAlarm", LogStamp::DayFirst, &Configuration::alKeepDays,
     &Configuration::alLastClear, QT_TRANSLATE_NOOP("LogRetention", "the alarm log"), "AlarmLog", "AlarmLogWidget",
     QT_TRANSLATE_NOOP("AlarmLogWidget", "Clear log alarm")},
    {LogRetention::UserActionLogTable, "logUserAction", LogStamp::DayFirst, &Configuration::ulKeepDays,
     &Configuration::ulLastClear, QT_TRANSLATE_NOOP("LogRetention", "the user-action log"), "UserActionLog",
     "UserActionLogDlg", QT_TRANSLATE_NOOP("UserActionLogDlg", "Clear user action log")},
    {LogRetention::VoltageLogTable, "logVoltage", LogStamp::YearFirst, &Configuration::vlKeepDays,
     &Configuration::vlLastClear, QT_TRANSLATE_NOOP("LogRetention", "the voltage log"), "VoltageLog",
     "VoltageDiagrammsDlg", QT_TRANSLATE_NOOP("VoltageDiagrammsDlg", "Clear log voltage")},
};

const LogTable &tableOf(LogRetention::Log log)
{
    for (const LogTable &table : logTables) {
        if (table.log == log)
            return table;
    }
    return logTables[0];
}

const LogTable *tableNamed(const QString &name)
{
    for (const LogTable &table : logTables) {
        if (name == QLatin1String(table.table))
            return &table;
    }
    return nullptr;
}

int keepDaysOf(const LogTable &table)
{
    // A stored 0 (or less) keeps a day all the same: the clean-up never empties a
    // log; only its Clear, with its own right, does.
    return std::max(LogRetention::MinimumKeepDays, int(theConfiguration->*table.keepDays));
}

QString operatorNames(const QList<int> &logs)
{
    QStringList names;
    for (const int log : logs)
        names << QCoreApplication::translate("LogRetention", tableOf(LogRetention::Log(log)).operatorName);
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return QCoreApplication::translate("LogRetention", "%1 and %2").arg(names.join(QStringLiteral(", ")), last);
}

QString minuteText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

} // namespace

LogRetention::LogRetention(QObject *parent)
    : QObject(parent)
{
    // cleared() may reach a receiver queued.
    qRegisterMetaType<LogRetention::Log>();
    connect(&m_cleaner, &LogCleaner::finished, this, &LogRetention::takeOutcomes);
}

LogRetention::~LogRetention() = default;

int LogRetention::deleteExpired(Log log, int days, QSqlDatabase db, QString *problem)
{
    const LogTable &table = tableOf(log);
    const QString tableName = QString::fromLatin1(table.table);
    QSqlQuery query(db);
    bool deleted;
    if (days <= 0) {
        deleted = query.exec(QStringLiteral("DELETE FROM %1").arg(tableName));
    } else {
        // A row goes when it is more than `days` + 1 days old. Compared as text in the
        // year-first form, which each table's stamp index serves; julianday() is NULL
        // for a stamp that is no date, which therefore stays.
        const QString stamp = LogStamp::yearFirstSql(table.stampFormat);
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 < ? AND julianday(%2) IS NOT NULL").arg(tableName, stamp));
        query.addBindValue(LogStamp::yearFirst(Clock::now().addDays(-(qint64(days) + 1))));
        deleted = query.exec();
    }
    const int removed = deleted ? query.numRowsAffected() : -1;
    if (!deleted) {
        qWarning().noquote() << "Clean-up of" << tableName << "failed:" << query.lastError().text();
        if (problem)
            *problem = LogCleaner::operatorCause(query.lastError(), db);
    }
    // The AUTOINCREMENT counter restarts after the highest key left, at 1 when empty;
    // the record of when rows were stored comes down with it (a database without
    // that record has nothing to lower).
    query.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
    query.addBindValue(tableName);
    const bool reset = query.exec();
    if (!reset) {
        qWarning().noquote() << "Key counter of" << tableName << "not reset:" << query.lastError().text();
        if (problem && deleted)
            *problem = LogCleaner::operatorCause(query.lastError(), db);
    }
    RetentionWitness::forgetKeysAbove(db, tableName);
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
    reviewWaits();
    tellWaits();
    if (m_cleaner.isRunning())
        return;
    const qint64 nowMs = Clock::bootMsecs();
    const QDateTime wall = Clock::now();
    QVector<LogCleaner::Log> logs;
    bool anyDue = false;
    for (const LogTable &table : logTables) {
        const int keepDays = keepDaysOf(table);
        const bool due = isDue(wall.date(), keepDays, theConfiguration->*table.lastClear)
                         && nowMs >= m_retryAtMs.value(table.log, nowMs);
        anyDue = anyDue || due;
        logs.append({QString::fromLatin1(table.table), table.stampFormat, keepDays, due});
    }
    if (!anyDue && m_passed && nowMs - m_lastPassMs < CountEveryMs)
        return;
    m_passed = true;
    m_lastPassMs = nowMs;
    m_passDate = wall.date();
    m_cleaner.run({wall, {Clock::bootId(), nowMs, Clock::monotonicMsecs()}}, logs);
}

void LogRetention::retryFailed()
{
    for (auto wait = m_waits.cbegin(); wait != m_waits.cend(); ++wait) {
        if (wait->cause == Wait::Failed)
            m_retryAtMs.remove(wait.key());
    }
}

void LogRetention::reviewWaits()
{
    const QDate today = Clock::today();
    for (auto wait = m_waits.begin(); wait != m_waits.end();) {
        const LogTable &table = tableOf(Log(wait.key()));
        const int keepDays = keepDaysOf(table);
        if (!isDue(today, keepDays, theConfiguration->*table.lastClear)) {
            // Days kept raised, or a clean-up date set by hand: nothing waits now.
            m_retryAtMs.remove(wait.key());
            wait = m_waits.erase(wait);
            continue;
        }
        // Measured with other days kept: measured again at once.
        if (wait->keepDays != keepDays && wait->cause != Wait::Failed)
            m_retryAtMs.remove(wait.key());
        ++wait;
    }
}

void LogRetention::takeOutcomes(const LogCleaner::Outcomes &outcomes, const QString &begunAgain)
{
    const qint64 nowMs = Clock::bootMsecs();
    if (!begunAgain.isEmpty()) {
        m_begunAgain = begunAgain;
        reportWarning(QStringLiteral("LogRetention"),
                      tr("The station's record of when it stored the rows of its logs could not be true (%1): it "
                         "was begun again, and no row is removed before the station has counted the days kept "
                         "since storing it.")
                          .arg(begunAgain));
    }
    for (const LogCleaner::Outcome &outcome : outcomes) {
        const LogTable *table = tableNamed(outcome.table);
        if (!table)
            continue;
        const Log log = table->log;
        const int keepDays = keepDaysOf(*table);
        if (outcome.failed) {
            m_retryAtMs.insert(log, nowMs + RetryAfterMs);
            m_waits.insert(log, {Wait::Failed, nowMs + RetryAfterMs, keepDays, outcome.problem});
            // Once until it succeeds: it is tried again every few minutes.
            if (!m_failureSaid.contains(log))
                audit(log, -1, outcome.problem);
            m_failureSaid.insert(log);
            continue;
        }
        m_failureSaid.remove(log);
        if (outcome.removed > 0)
            emit cleared(log);
        if (outcome.removed > 0 || !outcome.heldBack)
            audit(log, outcome.removed, QString());
        if (!outcome.heldBack) {
            theConfiguration->*table->lastClear = m_passDate;
            m_retryAtMs.remove(log);
            m_waits.remove(log);
            continue;
        }
        // Again when the first rows held back may go, and at least every hour, as
        // the rows behind them come of age.
        m_retryAtMs.insert(log, nowMs + std::max(outcome.heldForMs, RetentionWitness::MarkEveryMs));
        m_waits.insert(log, {outcome.recordTooYoung ? Wait::RecordTooYoung : Wait::ClockAhead,
                             RetentionWitness::plus(m_lastPassMs, outcome.heldForMs), keepDays, QString()});
    }
    tellWaits();
    emit passFinished();
}

void LogRetention::audit(Log log, qint64 removed, const QString &problem)
{
    const LogTable &table = tableOf(log);
    const QString action = QCoreApplication::translate(table.translationContext, table.auditMessage);
    const QString outcome =
        removed < 0 ? QCoreApplication::translate("LogRetention", "%1: failed, %2; tried again within the hour")
                          .arg(action, problem)
                    : QCoreApplication::translate("LogRetention", "%1: rows removed from %2: %3")
                          .arg(action, QString::fromLatin1(table.table), QString::number(removed));
    emit writeUserActionLog(QString::fromLatin1(table.auditSubject), outcome);
}

QString LogRetention::waitText(Wait::Cause cause) const
{
    if (cause == Wait::RecordTooYoung && !m_begunAgain.isEmpty()) {
        return tr("the station's record of when it stored the rows of this database could not be true (%1) and "
                  "was begun again at this start; the station removes no row before it has itself counted the days "
                  "kept since storing it")
            .arg(m_begunAgain);
    }
    if (cause == Wait::RecordTooYoung) {
        return tr("this database records when the station stored its rows only since the station first ran on it "
                  "with this version, or began that record again; the station removes no row before it has itself "
                  "counted the days kept since storing it");
    }
    return tr("rows the clock calls older than the days kept were stored more recently than that as the station "
              "itself counts (the clock may be set ahead, or have been); they are removed once the station has "
              "counted the days kept since storing them");
}

void LogRetention::tellWaits()
{
    // The dates follow the wall clock when it is set, not the milliseconds it
    // drifts from the boot clock.
    const qint64 offsetMs = Clock::msecsSinceEpoch() - Clock::bootMsecs();
    if (std::abs(offsetMs - m_wallOffsetMs) > ClockStepMs)
        m_wallOffsetMs = offsetMs;
    // Logs that wait alike are named together, the soonest first.
    QMap<QPair<QString, int>, QList<int>> alike;
    for (auto wait = m_waits.cbegin(); wait != m_waits.cend(); ++wait) {
        const QDateTime until = QDateTime::fromMSecsSinceEpoch(RetentionWitness::plus(wait->untilBootMs, m_wallOffsetMs));
        alike[qMakePair(minuteText(until), int(wait->cause))] << wait.key();
    }
    QStringList reasons;
    QString failedSummary;
    for (auto group = alike.cbegin(); group != alike.cend(); ++group) {
        const QString names = operatorNames(group.value());
        const QString &until = group.key().first;
        const Wait &first = m_waits[group.value().first()];
        if (first.cause != Wait::Failed) {
            reasons << tr("Clean-up of %1 waits until %2: %3.").arg(names, until, waitText(first.cause));
            continue;
        }
        reasons << tr("Clean-up of %1 failed, %2; it is tried again at %3.").arg(names, first.problem, until);
        if (failedSummary.isEmpty())
            failedSummary = tr("Clean-up of %1 failed; tried again at %2").arg(names, until);
    }
    // A failure first; the waits are in the tip.
    QString summary = failedSummary;
    if (summary.isEmpty() && m_waits.size() == 1)
        summary = tr("Clean-up of %1 waits until %2").arg(operatorNames(m_waits.keys()), alike.firstKey().first);
    else if (summary.isEmpty() && !m_waits.isEmpty())
        summary = tr("Clean-up of %1 logs waits until %2").arg(m_waits.size()).arg(alike.firstKey().first);
    const QString reason = reasons.join(QLatin1Char(' '));
    if (reason == m_waitReason && summary == m_waitSummary)
        return;
    m_waitSummary = summary;
    m_waitReason = reason;
    if (!reason.isEmpty())
        reportWarning(QStringLiteral("LogRetention"), reason);
    emit waitChanged(summary, reason);
}
