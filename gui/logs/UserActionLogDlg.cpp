#include "gui/logs/UserActionLogDlg.h"

#include "gui/common/RightsGate.h"
#include "gui/common/Prompt.h"
#include "gui/common/ReportPrint.h"
#include "gui/platform/report/DataSetInfo.h"
#include "ui_UserActionLogDlg.h"

#include <QSortFilterProxyModel>
#include <QSqlTableModel>

namespace {

const QString reportTemplate = QStringLiteral("UserActionLogReport.xml");

// Report field -> column of the view.
const QHash<QString, int> reportColumns = {
    {QStringLiteral("datetime"), UserActionLog::DateTimeColumn},
    {QStringLiteral("user"), UserActionLog::UserColumn},
    {QStringLiteral("subject"), UserActionLog::SubjectColumn},
    {QStringLiteral("info"), UserActionLog::InfoColumn},
};

} // namespace

UserActionLogDlg::UserActionLogDlg(const RightsGate &rights, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::UserActionLogDlg)
    , m_rights(rights)
    , m_log(new UserActionLog(this))
    , m_proxy(new QSortFilterProxyModel(this))
    , m_reportFields(m_proxy, reportColumns)
{
    ui->setupUi(this);
    btnClear = ui->btnClear;
    connect(ui->btnClear, &QToolButton::clicked, this, &UserActionLogDlg::clearAllLog);
    connect(ui->btnPrintPreview, &QToolButton::clicked, this, &UserActionLogDlg::print);

    m_proxy->setSourceModel(m_log->model());
    ui->tableLog->setModel(m_proxy);
    ui->tableLog->hideColumn(UserActionLog::KeyColumn);
    // The date and time are read whole ("14.12.2026 ..." says nothing): the column
    // follows its contents as rows come. The operator may still widen it.
    const auto fitDateColumn = [view = ui->tableLog] { view->resizeColumnToContents(UserActionLog::DateTimeColumn); };
    connect(m_proxy, &QAbstractItemModel::modelReset, this, fitDateColumn);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, fitDateColumn);
    fitDateColumn();
}

UserActionLogDlg::~UserActionLogDlg()
{
    delete ui;
}

int UserActionLogDlg::showLog()
{
    return exec();
}

void UserActionLogDlg::showEvent(QShowEvent *event)
{
    setWindowModality(Qt::NonModal);
    // The base centres the dialog on its owner.
    QDialog::showEvent(event);
}

void UserActionLogDlg::addRecord(QString subject, QString message, bool doSubmit)
{
    m_log->addRecord(subject, message, doSubmit);
}

void UserActionLogDlg::addRecord(QString subject, QString message)
{
    m_log->addRecord(subject, message, true);
}

void UserActionLogDlg::addRecordList(ActionMsgList messageList)
{
    m_log->addRecordList(messageList);
}

void UserActionLogDlg::clearLog(int days)
{
    if (!m_log->clearLog(days))
        Prompt::warning(this, tr("Warning"), tr("The user-action log was not cleared: see the text log."));
}

void UserActionLogDlg::clearAllLog()
{
    if (!m_rights.authorize(ClearLog, tr("clear the user-action log"), this))
        return;
    if (Prompt::question(this, tr("Warning"), tr("Realy clear all log?"), QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        clearLog(0);
}

void UserActionLogDlg::print()
{
    ReportPrint::runLater(reportTemplate, this, m_pdfSaves);
}

void UserActionLogDlg::setDSInfo(DataSetInfo &dsInfo)
{
    // The table reads a long log in pages as the view scrolls; the report holds
    // every row, not only those read so far.
    while (m_proxy->canFetchMore(QModelIndex()))
        m_proxy->fetchMore(QModelIndex());
    dsInfo.recordCount = m_reportFields.recordCount();
}

void UserActionLogDlg::setValue(int recNo, QString paramName, QVariant &paramValue, int)
{
    m_reportFields.answer(recNo, paramName, paramValue);
}
