#include "base/admin/UserActionLog.h"

#include "base/services/Clock.h"
#include "base/services/LogRetention.h"
#include "base/services/LogStamp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QtDebug>


namespace {

const QString tableName = QStringLiteral("logUserAction");

QString translate(const char *text)
{
    return QCoreApplication::translate("UserActionLogDlg", text);
}

void warn(const QSqlError &error, const char *what)
{
    qWarning().noquote() << "User action log:" << what << error.text();
}


} // namespace

UserActionLog::UserActionLog(QObject *parent)
    : QObject(parent)
    , m_model(new QSqlTableModel(this, QSqlDatabase::database()))
    , m_kept(QStringLiteral("logUserAction"), QStringLiteral("user action log rows"))
{
    m_model->setTable(tableName);
    m_model->setSort(KeyColumn, Qt::DescendingOrder);
    m_model->select();
    while (m_model->canFetchMore())
        m_model->fetchMore();
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_model->setHeaderData(DateTimeColumn, Qt::Horizontal, translate("Date/Time"));
    m_model->setHeaderData(UserColumn, Qt::Horizontal, translate("User"));
    m_model->setHeaderData(SubjectColumn, Qt::Horizontal, translate("Subject"));
    m_model->setHeaderData(InfoColumn, Qt::Horizontal, translate("Info"));

    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(Intervals::current().logRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &UserActionLog::flush);
    QSqlRecord record = m_model->record();
    record.setGenerated(KeyColumn, false);
    for (const QVariantList &kept : m_kept.readKept()) {
        for (int column = DateTimeColumn; column <= InfoColumn; ++column)
            record.setValue(column, kept.value(column - DateTimeColumn).toString());
        m_pending.append(record);
    }
    if (!m_pending.isEmpty()) {
        showPending();
        QTimer::singleShot(0, this, &UserActionLog::flush);
    }
}

UserActionLog::~UserActionLog()
{
    flush();
    m_kept.finish(m_pending.size());
}

bool UserActionLog::flush()
{
    if (!m_pending.isEmpty())
        submit();
    return m_pending.isEmpty();
}

QVariantList UserActionLog::keptRow(int index) const
{
    const QSqlRecord &record = m_pending.at(index);
    return {record.value(DateTimeColumn), record.value(UserColumn), record.value(SubjectColumn),
            record.value(InfoColumn)};
}

void UserActionLog::keepPending()
{
    showPending();
    m_kept.update(0, m_pending.size(), [this](int index) { return keptRow(index); });
    if (!m_retryTimer.isActive())
        m_retryTimer.start();
}

void UserActionLog::addRecord(const QString &subject, const QString &message, bool doSubmit)
{
    QSqlRecord record = m_model->record();
    record.setValue(DateTimeColumn, LogStamp::dayFirst(Clock::now()));
    record.setValue(UserColumn, m_userName);
    record.setValue(SubjectColumn, subject);
    record.setValue(InfoColumn, message);
    // The database assigns the key.
    record.setGenerated(KeyColumn, false);
    m_pending.append(record);
    if (doSubmit && !m_retryTimer.isActive())
        submit();
    else if (doSubmit)
        keepPending();
    else
        showPending();
}

void UserActionLog::addRecordList(const ActionMsgList &messageList)
{
    // Stored before they are shown: a burst that is stored costs the view one
    // fresh read, not one insertion per row.
    const QString now = LogStamp::dayFirst(Clock::now());
    QSqlRecord record = m_model->record();
    record.setGenerated(KeyColumn, false);
    record.setValue(UserColumn, m_userName);
    for (const auto &[subject, message] : messageList) {
        record.setValue(DateTimeColumn, now);
        record.setValue(SubjectColumn, subject);
        record.setValue(InfoColumn, message);
        m_pending.append(record);
    }
    if (m_retryTimer.isActive())
        keepPending();
    else
        submit();
}

void UserActionLog::showPending()
{
    while (m_pendingShown < m_pending.size())
        m_model->insertRecord(-1, m_pending.at(m_pendingShown++));
}

void UserActionLog::submit()
{
    // The rows are written here, in one transaction, rather than by the model's own
    // submission: that one marks each row written as it goes, so a failure part-way
    // or a failed commit would drop rows that never reached the file.
    m_retryTimer.stop();
    if (!m_pending.isEmpty()) {
        const bool wasFailing = m_kept.waiting() > 0;
        QSqlDatabase db = m_model->database();
        if (!db.transaction()) {
            if (!wasFailing)
                warn(db.lastError(), "rows kept pending, no transaction:");
            keepPending();
            return;
        }
        QSqlQuery insert(db);
        bool stored = insert.prepare(QStringLiteral(
            "INSERT INTO logUserAction (datetime, \"user\", subject, info) VALUES (?, ?, ?, ?)"));
        for (const QSqlRecord &record : qAsConst(m_pending)) {
            if (!stored)
                break;
            for (int column = DateTimeColumn; column <= InfoColumn; ++column)
                insert.bindValue(column - DateTimeColumn, record.value(column));
            stored = insert.exec();
        }
        if (!stored && !wasFailing)
            warn(insert.lastError(), "rows kept pending:");
        insert.finish();
        if (stored && !db.commit()) {
            if (!wasFailing)
                warn(db.lastError(), "rows kept pending, the commit failed:");
            stored = false;
        }
        if (!stored) {
            db.rollback();
            keepPending();
            return;
        }
        const int storedCount = m_pending.size();
        m_pending.clear();
        m_kept.update(storedCount, 0, [this](int index) { return keptRow(index); });
    }
    reselect();
}

void UserActionLog::reselect()
{
    m_model->select();
    m_pendingShown = 0;
    showPending();
}

void UserActionLog::clearLog(int days)
{
    LogRetention::deleteExpired(LogRetention::UserActionLogTable, days);
    // Rows still pending are audit rows not stored yet: they stay and are stored
    // with the clean-up's own line.
    reselect();
    addRecord(QStringLiteral("UserActionLog"), translate("Clear user action log"), true);
}
