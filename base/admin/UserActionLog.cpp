#include "base/admin/UserActionLog.h"

#include "base/diagnostics/Clock.h"
#include "base/logtables/LogRetention.h"
#include "base/logtables/LogStamp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QSqlTableModel>

namespace {

const QString tableName = QStringLiteral("logUserAction");

QString translate(const char *text)
{
    return QCoreApplication::translate("UserActionLogDlg", text);
}

} // namespace

RowShape UserActionLog::shape()
{
    return RowShape(tableName, {{QStringLiteral("datetime"), RowShape::Text},
                                {QStringLiteral("user"), RowShape::Text},
                                {QStringLiteral("subject"), RowShape::Text},
                                {QStringLiteral("info"), RowShape::Text}});
}

UserActionLog::UserActionLog(QObject *parent)
    : QObject(parent)
    , m_model(new QSqlTableModel(this, QSqlDatabase::database()))
    , m_writer(shape(), QStringLiteral("user action log rows"))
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
    // Stored rows come back from the table, in its order.
    connect(&m_writer, &LogRowWriter::stored, this, &UserActionLog::reselect);
    connect(&m_writer, &LogRowWriter::earlierRowsStored, this, &UserActionLog::reselect);
}

UserActionLog::~UserActionLog()
{
    // The writer stores what waits as it goes, after the model is no longer shown.
    m_writer.disconnect(this);
}

bool UserActionLog::flush()
{
    const bool stored = m_writer.store();
    showPending();
    return stored;
}

void UserActionLog::addRecord(const QString &subject, const QString &message, bool doSubmit)
{
    // The database assigns the key.
    m_writer.append({LogStamp::dayFirst(Clock::now()), m_userName, subject, message});
    if (doSubmit)
        submit();
    else
        showPending();
}

void UserActionLog::addRecordList(const ActionMsgList &messageList)
{
    // Stored before they are shown: a burst that is stored costs the view one
    // fresh read, not one insertion per row.
    const QString now = LogStamp::dayFirst(Clock::now());
    for (const auto &[subject, message] : messageList)
        m_writer.append({now, m_userName, subject, message});
    submit();
}

void UserActionLog::submit()
{
    m_writer.storeOrKeep();
    // The model shows stored rows by reading the whole table again: the window
    // waits for the commit, as it did before the writer had a thread.
    m_writer.waitForBatch();
    showPending();
}

void UserActionLog::showPending()
{
    const QVector<QVariantList> &pending = m_writer.waitingRows();
    if (m_pendingShown >= pending.size())
        return;
    QSqlRecord record = m_model->record();
    record.setGenerated(KeyColumn, false);
    for (; m_pendingShown < pending.size(); ++m_pendingShown) {
        const QVariantList &row = pending.at(m_pendingShown);
        for (int column = DateTimeColumn; column <= InfoColumn; ++column)
            record.setValue(column, row.at(column - DateTimeColumn));
        m_model->insertRecord(-1, record);
    }
}

void UserActionLog::reselect()
{
    m_model->select();
    m_pendingShown = 0;
    showPending();
}

bool UserActionLog::clearLog(int days)
{
    const bool done = LogRetention::deleteExpired(LogRetention::UserActionLogTable, days) >= 0;
    // Rows still pending are audit rows not stored yet: they stay and are stored
    // with the clean-up's own line.
    reselect();
    addRecord(QStringLiteral("UserActionLog"),
              done ? translate("Clear user action log") : translate("Clear user action log: failed, see the text log"),
              true);
    return done;
}
