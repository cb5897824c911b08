#include "gui/logs/AlarmLogWidget.h"

#include "base/alarmlog/AlarmLogQuery.h"
#include "base/alarmlog/AlarmLogReportCount.h"
#include "base/alarmlog/AlarmLogReportRows.h"
#include "base/alarmlog/AlarmLogStore.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/LogIndexBuilder.h"
#include "base/diagnostics/Clock.h"
#include "base/model/ViewportModel.h"
#include "gui/logs/ViewportScroller.h"
#include "gui/platform/report/DataSetInfo.h"
#include "gui/printing/ReportPrint.h"
#include "gui/siteviews/PanelHeaderState.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_AlarmLogWidget.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSqlDatabase>
#include <QTimer>

namespace {

const QString settingsKey = QStringLiteral("AlarmLogWidgetState");
const QString reportTemplate = QStringLiteral("AlarmLogReport.xml");
constexpr int daysBeforeToday = 31;
constexpr int dateTimeWidth = 130;
constexpr int sourceWidth = 230;

} // namespace

AlarmLogWidget::AlarmLogWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::AlarmLogWidget>())
    , store(new AlarmLogStore(this))
{
    ui->setupUi(this);
    // The alarm log is never cleared by hand.
    ui->btnClear->hide();
    ui->btnClear->setEnabled(false);

    shownToday = Clock::today();
    shownFrom = shownToday.addDays(-daysBeforeToday);
    ui->dtpFrom->setDate(shownFrom);
    ui->dtpTo->setDate(shownToday);

    connect(ui->btnPrintPreview, &QToolButton::clicked, this, &AlarmLogWidget::print);
    connect(ui->btnCancelPrint, &QToolButton::clicked, this, &AlarmLogWidget::cancelPrint);
    connect(ui->btnOK, &QToolButton::clicked, this, &AlarmLogWidget::filtering);
    connect(ui->btnWaring, &QToolButton::clicked, this, &AlarmLogWidget::filtering);
    connect(ui->btnCritical, &QToolButton::clicked, this, &AlarmLogWidget::filtering);
    connect(ui->dtpFrom, &QDateEdit::dateChanged, this, &AlarmLogWidget::filtering);
    connect(ui->dtpTo, &QDateEdit::dateChanged, this, &AlarmLogWidget::filtering);

    AlarmLogModel *model = store->model();
    const char *const captions[] = {QT_TR_NOOP("Date/Time"), QT_TR_NOOP("Site"), QT_TR_NOOP("Source"),
                                    QT_TR_NOOP("Reason"), QT_TR_NOOP("Info")};
    for (int column = AlarmLogModel::DateTimeColumn; column <= AlarmLogModel::InfoColumn; ++column)
        model->setHeaderData(column, Qt::Horizontal, tr(captions[column - AlarmLogModel::DateTimeColumn]));

    // The database filters and orders the rows, so no proxy sits above the model.
    // The table shows only the rows in view, and its own scroll bar is replaced by
    // one spanning the model's rows: a table over every row keeps a header section
    // per row and copies them all when a count of millions of rows arrives, which
    // would stall the window. The viewport keeps nothing per row.
    auto *viewport = new ViewportModel(this);
    viewport->setSourceModel(model);
    // A drag shows the rows it leaves until the page where it lands is read.
    viewport->setHeldRole(AlarmLogModel::StoredRole);
    scroller = new ViewportScroller(ui->tableLog, viewport, ui->scrollLog, this);
    // The header's state holds its sections, so it is restored once they exist.
    QHeaderView *header = ui->tableLog->horizontalHeader();
    if (!PanelHeaderState::restore(*header, settingsKey)) {
        header->resizeSection(AlarmLogModel::DateTimeColumn, dateTimeWidth);
        header->resizeSection(AlarmLogModel::SourceColumn, sourceWidth);
    }
    ui->tableLog->setColumnHidden(AlarmLogModel::KeyColumn, true);
    // After the scroller's, so that the operator's moves are noted before it takes them.
    ui->tableLog->installEventFilter(this);
    ui->tableLog->viewport()->installEventFilter(this);
    ui->scrollLog->installEventFilter(this);
    connect(model, &QAbstractItemModel::modelReset, this, &AlarmLogWidget::placeCursorAtTop);
    connect(model, &AlarmLogModel::readingChanged, this, &AlarmLogWidget::showReading);
    watchDatabaseFile();
    filtering();
    showReading();
}

void AlarmLogWidget::watchDatabaseFile()
{
    const QSqlDatabase database = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    DatabaseFileWatch *watch = DatabaseFileWatch::of(database);
    if (!watch)
        return;
    if (watch->isLost())
        databaseGone = watch->problem();
    connect(watch, &DatabaseFileWatch::changed, this, [this](bool lost, const QString &problem) {
        databaseGone = lost ? problem : QString();
        showReading();
        // Back at its place, the file is read again with the rows kept meanwhile.
        if (!lost)
            store->reload();
    });
    connect(watch, &DatabaseFileWatch::problemChanged, this, [this](const QString &problem) {
        if (databaseGone.isEmpty())
            return;
        databaseGone = problem;
        showReading();
    });
}

void AlarmLogWidget::showReading()
{
    // The table is not left empty and silent while the database answers.
    const AlarmLogModel *model = store->model();
    QStringList said;
    // Said first: without the file, no window or order reads more than the rows kept
    // since, and the operator must learn where the rest of the history went.
    if (!databaseGone.isEmpty())
        said << tr("The database file is gone: the panel holds the rows it read before and those kept since, in "
                   "memory and in the journal (in italics); a new window or order shows only the latter. %1")
                    .arg(databaseGone);
    if (printCount)
        said << tr("Counting the rows to print...");
    else if (model->isReading())
        said << tr("Reading the alarm log...");
    else if (model->isCounting())
        said << tr("Counting the alarm log's rows...");
    else if (model->countFailed() && databaseGone.isEmpty())
        // Else the scroll bar spans the first rows only, as if they were the window.
        said << tr("The alarm log's rows could not be counted: the database cannot be read now (locked by another "
                   "program, or damaged). Only the first rows are shown; see the text log.");
    // An index built meanwhile is said beside the reading, which goes slower without it.
    if (!preparing.isEmpty())
        said << preparing;
    // The notice takes the room beside the filters, never more: a long one would widen
    // the panel, and the window with it past the screen. Its tip holds it whole.
    ui->lblReading->setText(said.join(QLatin1Char(' ')));
    ui->lblReading->setToolTip(ui->lblReading->text());
    ui->lblReading->setVisible(!said.isEmpty());
    ui->btnCancelPrint->setVisible(bool(printCount));

    // A new reading (another filter or sort) starts from the top; the end of the
    // window is known only once it is counted.
    if (model->isReading()) {
        endWhenCounted = false;
    } else if (endWhenCounted && !model->isCounting()) {
        endWhenCounted = false;
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(ui->tableLog, &end);
    }
}

void AlarmLogWidget::noteMove(const QEvent &event)
{
    const AlarmLogModel *model = store->model();
    const bool pending = model->isReading() || model->isCounting();
    if (event.type() == QEvent::KeyPress)
        endWhenCounted = pending && static_cast<const QKeyEvent &>(event).key() == Qt::Key_End;
    else if (event.type() == QEvent::MouseButtonPress || event.type() == QEvent::Wheel)
        endWhenCounted = false;
}

bool AlarmLogWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The scroller moves the rows (Home and End go to the log's first and last row).
    const QTableView *table = ui->tableLog;
    if (watched == table || watched == table->viewport() || watched == ui->scrollLog)
        noteMove(*event);
    return QWidget::eventFilter(watched, event);
}

void AlarmLogWidget::placeCursorAtTop()
{
    // Keys move the view from its current cell: without one, the first End or
    // PageDown would only go to the first row.
    const QHeaderView *header = ui->tableLog->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column)) {
            scroller->setCurrent(0, column, false);
            return;
        }
    }
}

AlarmLogWidget::~AlarmLogWidget()
{
    PanelHeaderState::save(*ui->tableLog->horizontalHeader(), settingsKey);
}

AlarmLogModel *AlarmLogWidget::tableModel() const
{
    return store->model();
}

PendingRows *AlarmLogWidget::pendingRows() const
{
    return store->pendingRows();
}

void AlarmLogWidget::watchIndexBuild(LogIndexBuilder *builder)
{
    connect(builder, &LogIndexBuilder::building, this, [this](int number, int total, const QString &serves) {
        preparing = tr("Preparing the index of %1 (%2 of %3); the log is read without it meanwhile, slower.")
                        .arg(serves, QString::number(number), QString::number(total));
        showReading();
    });
    connect(builder, &LogIndexBuilder::finished, this, [this] {
        preparing.clear();
        showReading();
    });
    connect(builder, &LogIndexBuilder::built, this, [this](const QString &name) {
        // Read again through the new index, when the reading shown would take it.
        const AlarmLogOrder &order = store->model()->order();
        if (name == AlarmLogQuery::indexName(AlarmLogModel::DateTimeColumn)
            || name == AlarmLogQuery::indexName(order.column))
            store->reload();
    });
}

void AlarmLogWidget::addRecord(QString site, QString source, QString reason, QString message)
{
    followToday();
    store->append(site, source, reason, message);
}

void AlarmLogWidget::afterTimer()
{
    followToday();
}

void AlarmLogWidget::reloadLog()
{
    store->reload();
}

void AlarmLogWidget::followToday()
{
    // Once a second is enough: a wave of rows would otherwise ask for the local
    // date once per row.
    const qint64 second = Clock::msecsSinceEpoch() / 1000;
    if (second == followedSecond)
        return;
    followedSecond = second;
    const QDate today = Clock::today();
    // A clock stepped back before the window's first day: a first day left where
    // the station put it goes back too, so that the rows stamped now show. That
    // only widens the window.
    if (today < shownFrom && ui->dtpFrom->date() == shownFrom) {
        shownFrom = today.addDays(-daysBeforeToday);
        ui->dtpFrom->setDate(shownFrom);
    }
    // Only a last day left where the station put it follows the calendar, and only
    // forward: a clock stepped back would otherwise cut off the rows of the days
    // it stepped over, shown until then, the newest among them.
    if (today <= shownToday)
        return;
    if (ui->dtpTo->date() == shownToday)
        ui->dtpTo->setDate(today);
    shownToday = today;
}

void AlarmLogWidget::filtering()
{
    AlarmLogFilter filter;
    filter.dateFrom = ui->dtpFrom->date();
    filter.dateTo = ui->dtpTo->date();
    filter.showOk = ui->btnOK->isChecked();
    filter.showWarning = ui->btnWaring->isChecked();
    filter.showCritical = ui->btnCritical->isChecked();
    // The model reads the log again through the new filter and judges the rows
    // written since by it.
    store->model()->setFilter(filter);
}

void AlarmLogWidget::print()
{
    // One print at a time: the event loop runs while the rows are stored and
    // counted and while a long report is laid out.
    ui->btnPrintPreview->setEnabled(false);
    // Every row shown is printed: those not stored yet are counted once the
    // writer has them in the table, the window's thread never waiting for the disk.
    const AlarmLogModel *model = store->model();
    store->storeThen(this, [this, filter = model->filter(), order = model->order()] {
        printCount = std::make_unique<AlarmLogReportCount>(filter, order);
        connect(printCount.get(), &AlarmLogReportCount::counted, this, &AlarmLogWidget::printCounted);
        showReading();
    });
}

void AlarmLogWidget::printCounted(int rows)
{
    if (rows < 0) {
        // A database gone, locked or damaged: an empty report would read as a log
        // without rows.
        printCount.release()->deleteLater();
        showReading();
        ui->btnPrintPreview->setEnabled(true);
        Prompt::warning(this, tr("Print"),
                        databaseGone.isEmpty()
                            ? tr("The rows of the alarm log to print could not be counted: the database cannot be "
                                 "read now (locked by another program, or damaged). Nothing is printed; see the "
                                 "text log.")
                            : tr("The alarm log cannot be printed: its database file is gone. Nothing is printed. %1")
                                  .arg(databaseGone));
        return;
    }
    reportRows = std::make_unique<AlarmLogReportRows>(printCount->query(), rows);
    // Not deleted under its own signal.
    printCount.release()->deleteLater();
    showReading();
    // The report is a child of the panel, so its preview shows above a locked station.
    QTimer::singleShot(0, this, [this] {
        ReportPrint::run(reportTemplate, this, this, m_pdfSaves);
        reportRows.reset();
        ui->btnPrintPreview->setEnabled(true);
    });
}

void AlarmLogWidget::cancelPrint()
{
    // The count is given up as its object goes.
    printCount.reset();
    showReading();
    ui->btnPrintPreview->setEnabled(true);
}

void AlarmLogWidget::setDSInfo(DataSetInfo &dsInfo)
{
    dsInfo.recordCount = reportRows ? reportRows->recordCount() : 0;
}

void AlarmLogWidget::setRecordAtHand(int recNo, bool &atHand, int)
{
    atHand = !reportRows || reportRows->isAtHand(recNo);
}

void AlarmLogWidget::setValue(int recNo, QString paramName, QVariant &paramValue, int)
{
    if (reportRows)
        reportRows->answer(recNo, paramName, paramValue);
}
