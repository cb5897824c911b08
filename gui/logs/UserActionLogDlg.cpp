#include "gui/logs/UserActionLogDlg.h"

#include "base/settings/Configuration.h"
#include "gui/platform/report/DataSetInfo.h"
#include "gui/printing/ReportPrint.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_UserActionLogDlg.h"

#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSqlTableModel>
#include <QTableView>
#include <QTimer>

namespace {

const QString reportTemplate = QStringLiteral("UserActionLogReport.xml");
// setting.ini: the window's size as the user left it.
const QString sizeKey = QStringLiteral("UserActionLogDlgSize");
// Tall enough for a screenful of rows without scrolling at once.
constexpr int OpeningHeight = 560;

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

void UserActionLogDlg::showLog()
{
    // Before the dialog is shown, so that it is centred at its opening size.
    if (!m_sized) {
        m_sized = true;
        // Who and what are short words: read whole, they leave Info the rest.
        for (int column : {UserActionLog::UserColumn, UserActionLog::SubjectColumn})
            ui->tableLog->resizeColumnToContents(column);
        resize(openingSize());
    }
    show();
    raise();
    activateWindow();
}

QSize UserActionLogDlg::openingSize() const
{
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QSize available = screen ? screen->availableGeometry().size() * 9 / 10 : QSize(1200, 800);
    QSize wanted = VelkorPalisor::Configuration::openSettings()->value(sizeKey).toSize();
    if (!wanted.isValid()) {
        // Every shown column as wide as its header and the rows the view has read,
        // the Info texts included, which the stretched last column would cut.
        // sizeHintForColumn is public on the item view, protected on the table view.
        const QAbstractItemView *view = ui->tableLog;
        const QHeaderView *header = ui->tableLog->horizontalHeader();
        int columns = view->frameWidth() * 2 + view->verticalScrollBar()->sizeHint().width();
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            if (!header->isSectionHidden(column))
                columns += qMax(view->sizeHintForColumn(column), header->sectionSizeHint(column));
        }
        const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
        wanted = QSize(qMax(width(), columns + margins.left() + margins.right()), qMax(height(), OpeningHeight));
    }
    return wanted.boundedTo(available).expandedTo(minimumSizeHint());
}

void UserActionLogDlg::showEvent(QShowEvent *event)
{
    setWindowModality(Qt::NonModal);
    // The base centres the dialog on its owner.
    QDialog::showEvent(event);
}

void UserActionLogDlg::hideEvent(QHideEvent *event)
{
    if (m_sized)
        VelkorPalisor::Configuration::openSettings()->setValue(sizeKey, size());
    QDialog::hideEvent(event);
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
    // One print at a time: the station answers while its preview is open.
    if (m_reportFields.pinned())
        return;
    // The table reads a long log in pages as the view scrolls; the report holds
    // every row, not only those read so far, as they are now: a line written or a
    // table read afresh while the preview is open moves nothing on its pages.
    while (m_proxy->canFetchMore(QModelIndex()))
        m_proxy->fetchMore(QModelIndex());
    m_reportFields.pin();
    QTimer::singleShot(0, this, [this] {
        ReportPrint::run(reportTemplate, this, this, m_pdfSaves);
        m_reportFields.release();
    });
}

void UserActionLogDlg::setDSInfo(DataSetInfo &dsInfo)
{
    dsInfo.recordCount = m_reportFields.recordCount();
}

void UserActionLogDlg::setValue(int recNo, QString paramName, QVariant &paramValue, int)
{
    m_reportFields.answer(recNo, paramName, paramValue);
}
