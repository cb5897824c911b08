/*
 * Fills a table of voltage figures for one site and hands its rows on to a chart or a report.
 * prepareDiagram() sets the kind, the captions and the list of sites, then calls loadData(), which
 * empties the table and starts a reading whose answer comes back later through a callback to
 * showSummaries(). Each load has its own abandon flag, raised by a newer load, by closing and by
 * destruction. The site and days are recorded when a load starts, and chartRequest() and
 * setValue() use that record rather than the fields, which may have been edited since.
 */
#include "gui/logs/VoltageDiagrammsDlg.h"

#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/diagnostics/Clock.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/logs/VChartDlg.h"
#include "gui/platform/report/DataSetInfo.h"
#include "gui/printing/ReportPrint.h"
#include "ui_VoltageDiagrammsDlg.h"

#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QTableWidgetItem>

namespace {

const QString reportTemplate = QStringLiteral("VoltageLogReport.xml");
// Counted back from the end date: an end of 28 March gives a start of 1 March.
constexpr int defaultRangeDays = 27;
// One width per table column; the constructor's loop reads exactly four.
const int columnWidths[] = {250, 120, 120, 120};

QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // Without the editable flag a double click starts no cell editor and is left to open the
    // chart.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

VoltageDiagrammsDlg::VoltageDiagrammsDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::VoltageDiagrammsDlg)
    , m_voltageLog(new VoltageLog(this))
{
    ui->setupUi(this);
    for (int column = 0; column < 4; ++column)
        ui->tableWidget->setColumnWidth(column, columnWidths[column]);
    connect(ui->btnRefresh, &QToolButton::clicked, this, &VoltageDiagrammsDlg::loadData);
    connect(ui->btnPrintPreview, &QToolButton::clicked, this, &VoltageDiagrammsDlg::print);
    // Only the end date drives the other field; a start picked by hand stays until the end
    // changes.
    connect(ui->dtpEnd, &QDateEdit::dateChanged, this, &VoltageDiagrammsDlg::dateChanged);
    connect(ui->tableWidget, &QTableWidget::cellDoubleClicked, this, &VoltageDiagrammsDlg::cellDoubleClicked);
}

VoltageDiagrammsDlg::~VoltageDiagrammsDlg()
{
    // Must come before the delete, since it still hides a label of ui. The log is a child object
    // and goes later, with the QObject base.
    abandonReading();
    delete ui;
}

void VoltageDiagrammsDlg::hideEvent(QHideEvent *event)
{
    // Closed, not merely minimised with the station.
    if (!event->spontaneous())
        abandonReading();
    QDialog::hideEvent(event);
}

void VoltageDiagrammsDlg::abandonReading()
{
    // Raising the flag tells the reading to stop. Dropping the pointer afterwards makes
    // isReading() false and leaves the next load to take a fresh flag, so the old one stays
    // raised. With no reading under way only the label is hidden.
    if (m_reading)
        *m_reading = true;
    m_reading.reset();
    ui->lblReading->hide();
}

void VoltageDiagrammsDlg::showEvent(QShowEvent *event)
{
    setWindowModality(Qt::NonModal);
    // The base centres the dialog on its owner.
    QDialog::showEvent(event);
}

void VoltageDiagrammsDlg::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter are kept from QDialog, which would press the default button. Other keys,
    // Escape among them, go to the base.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // The field has taken its text as a date by now.
    QWidget *focused = focusWidget();
    if (focused == ui->dtpStart || focused == ui->dtpEnd)
        loadData();
}

void VoltageDiagrammsDlg::showDiagram(TreeModel *model, int kind)
{
    prepareDiagram(model, kind);
    // No loop of its own: one left waiting beneath another window's would keep the
    // diagram, and every window run after it, from showing again.
    show();
    // show() does nothing for a window already open, so it is also brought to the front.
    raise();
    activateWindow();
}

void VoltageDiagrammsDlg::prepareDiagram(TreeModel *model, int kind)
{
    // Both are set before loadData() runs at the end, which reads them to pick the site's state
    // row and the kind of summaries.
    m_model = model;
    m_kind = kind;
    // These texts are the reports' own and stay untranslated.
    if (kind == VoltageLog::Outputs) {
        setWindowTitle(QStringLiteral("Output voltage diagram"));
        setWindowIcon(QIcon(QStringLiteral(":/icons/if_caution_high_voltage_92571.png")));
        m_captions = QStringList{QStringLiteral("Energizer/Sector"), QStringLiteral("MaxOutputVoltage"),
                                 QStringLiteral("MinOutputVoltage"), QStringLiteral("AvgOutputVoltage")};
    } else {
        setWindowTitle(QStringLiteral("Battery voltage diagram"));
        setWindowIcon(QIcon(QStringLiteral(":/icons/if_battery-charging-100_9197.png")));
        m_captions = QStringList{QStringLiteral("Energizer"), QStringLiteral("MaxBatteryVoltage"),
                                 QStringLiteral("MinBatteryVoltage"), QStringLiteral("AvgBatteryVoltage")};
    }
    // A new day moves the start with it; on the same day the operator's start stays.
    ui->dtpEnd->setDate(Clock::today());
    ui->tableWidget->setHorizontalHeaderLabels(m_captions);

    // The combo box and m_units are cleared and filled in step, because loadData() uses the
    // entry's index to find the unit. The first entry added becomes the current one, so each
    // preparation loads the first site.
    ui->cmbSite->clear();
    m_units.clear();
    if (theDataCenter) {
        for (ControlUnitAbstract *unit : theDataCenter->unitsOfType(ControlUnitAbstract::QX5)) {
            m_units.append(unit);
            ui->cmbSite->addItem(unit->siteName());
        }
    }
    loadData();
}

void VoltageDiagrammsDlg::dateChanged(QDate date)
{
    ui->dtpStart->setDate(date.addDays(-defaultRangeDays));
}

void VoltageDiagrammsDlg::loadData()
{
    // The earlier reading is given up before the table is emptied, so that its rows do not land
    // among those of the new load.
    abandonReading();
    ui->tableWidget->setRowCount(0);
    m_loadedHost.clear();
    const int entry = ui->cmbSite->currentIndex();
    // The index is -1 while the list is empty, and the guarded pointer is null once its unit has
    // been destroyed; either way the table stays empty.
    ControlUnitAbstract *unit = entry >= 0 && entry < m_units.size() ? m_units.at(entry).data() : nullptr;
    if (!unit || !m_model)
        return;
    if (!listedStateOf(unit))
        return;

    m_loadedHost = unit->host();
    m_loadedFrom = ui->dtpStart->date();
    m_loadedTo = ui->dtpEnd->date();
    const auto kind = m_kind == VoltageLog::Outputs ? VoltageLog::Outputs : VoltageLog::Battery;
    m_reading = ConnectionThread::abandonFlag();
    ui->lblReading->show();
    // The site is looked at again when the answer comes: it may have gone meanwhile.
    QPointer<ControlUnitAbstract> reading = unit;
    m_voltageLog->readSummaries(m_loadedHost, m_loadedFrom, m_loadedTo, kind, this, m_reading,
                                [this, reading](const QVector<VoltageLog::Summary> &summaries) {
                                    // The reading has ended by itself, so the flag is dropped
                                    // without being raised. If the site is no longer listed, the
                                    // table stays empty.
                                    m_reading.reset();
                                    ui->lblReading->hide();
                                    if (const Node *siteState = listedStateOf(reading))
                                        showSummaries(summaries, siteState);
                                });
}

const Node *VoltageDiagrammsDlg::listedStateOf(ControlUnitAbstract *unit) const
{
    // The site's state row through its unit, and only while it is one of the model's
    // sites: the registry and the state tree need not list the sites alike.
    const Node *siteState = unit ? unit->stateNode() : nullptr;
    if (!siteState || !m_model || siteState->parent() != m_model->rootNode() || !siteState->isListed())
        return nullptr;
    return siteState;
}

void VoltageDiagrammsDlg::showSummaries(const QVector<VoltageLog::Summary> &summaries, const Node *siteState)
{
    const bool outputs = m_kind == VoltageLog::Outputs;
    // Outputs are shown as whole numbers, battery voltages with one decimal: 12.34 becomes 12.3.
    const int decimals = outputs ? 0 : 1;
    for (const VoltageLog::Summary &summary : summaries) {
        // Energizers are numbered from 1 and child rows from 0, so energizer 1 is child 0. Missing
        // or disabled ones get no row.
        const Node *energizer = siteState->child(summary.energizer - 1);
        if (!energizer || !energizer->enabled)
            continue;
        QString caption = energizer->data(0).toString();
        if (outputs)
            caption += QStringLiteral(", ") + tr("Sector %1").arg(summary.sector + 1);
        QTableWidgetItem *captionItem = readOnlyItem(caption);
        captionItem->setIcon(QIcon(QStringLiteral(":/icons/energizer.png")));
        captionItem->setData(Qt::UserRole, summary.energizer);
        QTableWidgetItem *maximumItem = readOnlyItem(QString::number(summary.maximum, 'f', decimals));
        // The sector travels in the second column's item, raised by one so that 0 can mean
        // battery. chartRequest() takes the one off again: sector 0 is stored as 1 and comes back
        // as 0, while a battery row comes back as -1.
        maximumItem->setData(Qt::UserRole, outputs ? summary.sector + 1 : 0);

        const int row = ui->tableWidget->rowCount();
        ui->tableWidget->insertRow(row);
        ui->tableWidget->setItem(row, 0, captionItem);
        ui->tableWidget->setItem(row, 1, maximumItem);
        ui->tableWidget->setItem(row, 2, readOnlyItem(QString::number(summary.minimum, 'f', decimals)));
        ui->tableWidget->setItem(row, 3, readOnlyItem(QString::number(summary.average, 'f', decimals)));
    }
}

VoltageDiagrammsDlg::ChartRequest VoltageDiagrammsDlg::chartRequest(int row) const
{
    ChartRequest request;
    const QTableWidgetItem *captionItem = ui->tableWidget->item(row, 0);
    const QTableWidgetItem *sectorItem = ui->tableWidget->item(row, 1);
    // A row outside the table has no items; the request then keeps its null host, which
    // cellDoubleClicked() tests for.
    if (!captionItem || !sectorItem)
        return request;
    request.first = m_loadedFrom;
    request.last = m_loadedTo;
    request.energizer = captionItem->data(Qt::UserRole).toInt();
    request.sector = sectorItem->data(Qt::UserRole).toInt() - 1;
    request.caption = captionItem->text();
    request.host = m_loadedHost;
    return request;
}

void VoltageDiagrammsDlg::cellDoubleClicked(int row, int)
{
    const ChartRequest request = chartRequest(row);
    if (request.host.isNull())
        return;
    VChartDlg chart(parentWidget(), m_voltageLog);
    chart.setPdfSaves(m_pdfSaves);
    chart.showChart(request.first.startOfDay(), request.last.startOfDay(), request.energizer, request.sector,
                    request.caption, request.host);
}

void VoltageDiagrammsDlg::print()
{
    ReportPrint::run(reportTemplate, this, this, m_pdfSaves);
}

void VoltageDiagrammsDlg::setDSInfo(DataSetInfo &dsInfo)
{
    // One record per table row, which is why setValue() can use recNo directly as the row.
    dsInfo.recordCount = ui->tableWidget->rowCount();
}

void VoltageDiagrammsDlg::setValue(int recNo, QString paramName, QVariant &paramValue, int)
{
    // A name that matches no branch, or whose number is out of range, leaves paramValue as it was.
    if (paramName == QLatin1String("logname")) {
        paramValue = windowTitle();
    } else if (paramName == QLatin1String("period")) {
        const QString format = QStringLiteral("dd MMM yyyy");
        paramValue = tr("From %1 to %2").arg(m_loadedFrom.toString(format), m_loadedTo.toString(format));
    } else if (paramName.size() == 4 && paramName.startsWith(QLatin1String("col"))) {
        // The digit counts from 1: "col1" gives column 0. "col0" gives -1 and a non-digit gives
        // -2, and both fail the range check.
        const int column = paramName.at(3).digitValue() - 1;
        if (column >= 0 && column < m_captions.size())
            paramValue = m_captions.at(column);
    } else if (paramName.size() == 6 && paramName.startsWith(QLatin1String("value"))) {
        // "value3" reads column 2, the minimum, as the text shown in the table, so the printout
        // has the same rounding.
        const int column = paramName.at(5).digitValue() - 1;
        const QTableWidgetItem *item = column >= 0 && column < 4 ? ui->tableWidget->item(recNo, column) : nullptr;
        if (item)
            paramValue = item->text();
    }
}
