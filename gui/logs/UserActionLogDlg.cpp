#include "gui/logs/UserActionLogDlg.h"

#include "base/alarmlog/AlarmLogReportRows.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/model/ViewportModel.h"
#include "base/settings/Configuration.h"
#include "base/useractionlog/UserActionQuery.h"
#include "gui/logs/ViewportScroller.h"
#include "gui/platform/report/DataSetInfo.h"
#include "gui/printing/ReportPrint.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_UserActionLogDlg.h"

#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QTableView>
#include <QTimer>

namespace {

const QString reportTemplate = QStringLiteral("UserActionLogReport.xml");
// setting.ini: the window's size as the user left it.
const QString sizeKey = QStringLiteral("UserActionLogDlgSize");
// Tall enough for a screenful of rows without scrolling at once.
constexpr int OpeningHeight = 560;
// How often a print looks whether its first piece is read.
constexpr int pieceWaitMs = 10;

} // namespace

UserActionLogDlg::UserActionLogDlg(const RightsGate &rights, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::UserActionLogDlg)
    , m_rights(rights)
    , m_log(new UserActionLog(this))
{
    ui->setupUi(this);
    btnClear = ui->btnClear;
    connect(ui->btnClear, &QToolButton::clicked, this, &UserActionLogDlg::clearAllLog);
    connect(ui->btnPrintPreview, &QToolButton::clicked, this, &UserActionLogDlg::print);
    connect(m_log, &UserActionLog::cleared, this, &UserActionLogDlg::clearAnswered);

    // The table shows the rows in view only, and the dialog's scroll bar spans the
    // log's rows: a table over every row keeps a header section per row. A header
    // click sorts the log's model, which the database orders.
    auto *viewport = new ViewportModel(this);
    viewport->setSourceModel(m_log->model());
    // A drag shows the rows it leaves until the page where it lands is read.
    viewport->setHeldRole(AlarmLogModel::StoredRole);
    new ViewportScroller(ui->tableLog, viewport, ui->scrollLog, this);
    ui->tableLog->hideColumn(UserActionLog::KeyColumn);
    ui->tableLog->hideColumn(UserActionLog::InfoColumn + 1);
    // The date and time are read whole ("14.12.2026 ..." says nothing): the column
    // follows its contents as rows come. The operator may still widen it.
    const auto fitDateColumn = [view = ui->tableLog] { view->resizeColumnToContents(UserActionLog::DateTimeColumn); };
    connect(viewport, &QAbstractItemModel::modelReset, this, fitDateColumn);
    connect(viewport, &QAbstractItemModel::rowsInserted, this, fitDateColumn);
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
    // The keyboard goes to the rows, never to a button that empties the log.
    ui->tableLog->setFocus(Qt::OtherFocusReason);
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

void UserActionLogDlg::clearAnswered(bool done, const QString &problem)
{
    if (!done)
        Prompt::warning(this, tr("Warning"), tr("The user-action log was not cleared: %1.").arg(problem));
}

void UserActionLogDlg::clearAllLog()
{
    // One clean-up at a time: the log shows the first one's outcome before another.
    if (m_log->isClearing())
        return;
    if (!m_rights.authorize(ClearLog, tr("clear the user-action log"), this))
        return;
    if (Prompt::question(this, tr("Warning"), tr("Realy clear all log?"), QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        m_log->clearLog(0);
}

void UserActionLogDlg::print()
{
    // One print at a time: the station answers while its preview is open.
    if (!ui->btnPrintPreview->isEnabled())
        return;
    ui->btnPrintPreview->setEnabled(false);
    // Rows still pending are printed too, counted once the writer has them in the
    // table, the window's thread never waiting for the disk; the report holds the
    // rows stored then, in the order shown: a line written or a sort made while
    // the preview is open moves nothing on its pages.
    const AlarmLogOrder order = m_log->model()->order();
    m_log->storeThen(this, [this, order] {
        m_log->countForPrint(this,
                             [this, order](int rows, qint64 upToKey) { printCounted(order, rows, upToKey); });
    });
}

void UserActionLogDlg::printCounted(const AlarmLogOrder &order, int rows, qint64 upToKey)
{
    if (rows < 0) {
        ui->btnPrintPreview->setEnabled(true);
        // A file gone is no lock: the operator is told where its history went.
        const DatabaseFileWatch *watch =
            DatabaseFileWatch::of(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false));
        Prompt::warning(this, tr("Print"),
                        watch && watch->isLost()
                            ? tr("The user-action log cannot be printed: its database file is gone. Nothing is "
                                 "printed. %1")
                                  .arg(watch->problem())
                            : tr("The rows of the user-action log to print could not be counted: the database "
                                 "cannot be read now (locked by another program, or damaged). Nothing is printed; "
                                 "see the text log."));
        return;
    }
    const UserActionQuery query(order, upToKey);
    m_printRows = std::make_unique<AlarmLogReportRows>(
        [query](const QString &connection, const AlarmLogRow *after, int first, int count) {
            const UserActionQuery through = query.through(connection);
            return after ? through.rows(after, count) : through.rowsAt(first, count);
        },
        rows);
    // Asked now; the report starts from the event loop, not inside this answer.
    m_printRows->isAtHand(0);
    QTimer::singleShot(0, this, &UserActionLogDlg::printWhenAtHand);
}

void UserActionLogDlg::printWhenAtHand()
{
    // The report lays out its first sheet at once: its first piece is read before,
    // on the print's reader, while the window goes on.
    if (!m_printRows->isAtHand(0)) {
        QTimer::singleShot(pieceWaitMs, this, &UserActionLogDlg::printWhenAtHand);
        return;
    }
    ReportPrint::run(reportTemplate, this, this, m_pdfSaves);
    m_printRows.reset();
    ui->btnPrintPreview->setEnabled(true);
}

void UserActionLogDlg::setDSInfo(DataSetInfo &dsInfo)
{
    dsInfo.recordCount = m_printRows ? m_printRows->recordCount() : 0;
}

void UserActionLogDlg::setRecordAtHand(int recNo, bool &atHand, int)
{
    atHand = !m_printRows || m_printRows->isAtHand(recNo);
}

void UserActionLogDlg::setValue(int recNo, QString paramName, QVariant &paramValue, int)
{
    // The report's fields, at the row's places (UserActionQuery).
    static const QHash<QString, QString AlarmLogRow::*> fields = {
        {QStringLiteral("datetime"), &AlarmLogRow::datetime},
        {QStringLiteral("user"), &AlarmLogRow::site},
        {QStringLiteral("subject"), &AlarmLogRow::source},
        {QStringLiteral("info"), &AlarmLogRow::reason},
    };
    const auto field = fields.constFind(paramName);
    if (!m_printRows || field == fields.constEnd())
        return;
    const AlarmLogRow *row = m_printRows->rowAt(recNo);
    paramValue = row ? row->**field : QString();
}
