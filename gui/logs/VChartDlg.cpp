#include "gui/logs/VChartDlg.h"

#include "base/logtables/VoltageLog.h"
#include "gui/platform/report/ReportEngine.h"
#include "gui/platform/report/ReportPreview.h"
#include "gui/platform/report/RptBandObject.h"
#include "gui/platform/report/RptFieldObject.h"
#include "gui/platform/report/RptPageObject.h"
#include "gui/printing/ReportPrint.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

using namespace QtCharts;

namespace {

constexpr int hoursOfADay = 24;
constexpr double batteryAxisMax = 20;
constexpr double outputAxisMax = 10000;
// The printed page, in the report's page units.
constexpr int titleHeight = 100;
constexpr int periodBottom = 139;
constexpr int imageTop = -10;
constexpr int imageRightMargin = 151;
constexpr int dateLabelAngle = -90;
constexpr qreal printedTimeLabelPoints = 7;
constexpr int printedTimeLabelAngle = 90;

RptFieldObject *textField(const QString &name, const QRect &rect, const QString &text, int pointSize)
{
    auto *field = new RptFieldObject;
    field->name = name;
    field->fieldType = RptFieldObject::Text;
    field->rect = rect;
    field->value = text;
    field->font.setBold(true);
    field->font.setPointSize(pointSize);
    field->alignment = Qt::AlignCenter;
    field->setBorderColor(Qt::white);
    field->autoHeight = false;
    field->textWrap = true;
    return field;
}

} // namespace

VChartDlg::VChartDlg(QWidget *parent, VoltageLog *voltageLog)
    : QDialog(parent)
    , m_voltageLog(voltageLog)
    , m_chart(std::make_unique<QChart>())
{
    setObjectName(QStringLiteral("VChartDlg"));
    setWindowTitle(tr("Dialog"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/diagramm.png")));
    resize(595, 516);
}

VChartDlg::~VChartDlg()
{
    abandonReading();
    // The view's scene would delete the chart with itself: the window owns it.
    if (m_view)
        m_view->scene()->removeItem(m_chart.get());
}

void VChartDlg::showEvent(QShowEvent *event)
{
    setWindowModality(Qt::NonModal);
    // The base centres the dialog on its owner.
    QDialog::showEvent(event);
}

void VChartDlg::hideEvent(QHideEvent *event)
{
    // Closed, not merely minimised with the station.
    if (!event->spontaneous())
        abandonReading();
    QDialog::hideEvent(event);
}

void VChartDlg::abandonReading()
{
    if (m_reading)
        *m_reading = true;
    m_reading.reset();
}

void VChartDlg::showChart(const QDateTime &firstDay, const QDateTime &lastDay, int energizer, int sector,
                          const QString &caption, const QString &host)
{
    prepareChart(firstDay, lastDay, energizer, sector, caption, host);
    exec();
}

void VChartDlg::prepareChart(const QDateTime &firstDay, const QDateTime &lastDay, int energizer, int sector,
                             const QString &caption, const QString &host)
{
    m_firstDay = firstDay;
    m_lastDay = lastDay;
    m_energizer = energizer;
    m_sector = sector;
    m_caption = caption;
    m_host = host;
    resize(1200, 600);
    abandonReading();
    m_samples.clear();
    if (m_voltageLog) {
        m_reading = ConnectionThread::abandonFlag();
        m_voltageLog->readSamples(m_host, m_firstDay.date(), m_lastDay.date(), m_energizer, m_sector, this, m_reading,
                                  [this](const QVector<QPointF> &samples) { samplesRead(samples); });
    }
    m_chart->removeAllSeries();
    for (QAbstractAxis *axis : m_chart->axes())
        m_chart->removeAxis(axis);
    buildChart(m_chart.get());

    if (m_view)
        return;
    m_view = new QChartView(m_chart.get(), this);
    m_view->setRenderHint(QPainter::Antialiasing);
    auto *printButton = new QPushButton(QStringLiteral("Print"), this);
    auto *closeButton = new QPushButton(QStringLiteral("Close"), this);
    connect(printButton, &QPushButton::clicked, this, &VChartDlg::print);
    connect(closeButton, &QPushButton::clicked, this, &VChartDlg::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(printButton);
    buttons->addWidget(closeButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
}

void VChartDlg::buildChart(QChart *chart)
{
    const bool singleDay = m_firstDay == m_lastDay;
    const QDateTime end = m_lastDay.addDays(1);
    const QString dayFormat = QStringLiteral("yyyy-MM-dd");
    const QString from = m_firstDay.toString(dayFormat);
    // The period names the days of the fields; only the axis runs on to the last
    // day's end, the next midnight.
    m_periodText = tr("From %1 to %2").arg(from, m_lastDay.toString(dayFormat));
    const QString shownPeriod = singleDay ? from : m_periodText;

    QString caption = m_caption;
    caption.remove(QString::number(m_energizer) + QLatin1Char(' '));
    const bool battery = m_sector == VoltageLog::BatterySector;
    m_titleText = (battery ? QStringLiteral("Battery Voltage diagram (") : QStringLiteral("Output Voltage diagram ("))
        + caption + QStringLiteral(") ") + shownPeriod;
    setWindowTitle(m_titleText);

    auto *series = new QLineSeries(chart);
    series->replace(m_samples);
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setTitle(isReading() ? tr("Reading...") : m_titleText);

    auto *timeAxis = new QDateTimeAxis(chart);
    if (singleDay) {
        timeAxis->setTickCount(hoursOfADay + 1);
        timeAxis->setFormat(QStringLiteral("hh"));
        timeAxis->setTitleText(QStringLiteral("Hour"));
    } else {
        // One tick per midnight from the first day to the end of the last.
        timeAxis->setTickCount(int(m_firstDay.daysTo(m_lastDay)) + 2);
        timeAxis->setFormat(QStringLiteral("d/MM"));
        timeAxis->setTitleText(QStringLiteral("Date"));
        // A month of dates does not fit level across its ticks and would be elided.
        timeAxis->setLabelsAngle(dateLabelAngle);
    }
    timeAxis->setRange(m_firstDay, end);
    chart->addAxis(timeAxis, Qt::AlignBottom);
    series->attachAxis(timeAxis);

    auto *valueAxis = new QValueAxis(chart);
    valueAxis->setLabelFormat(QStringLiteral("%i"));
    valueAxis->setTitleText(battery ? QStringLiteral("Battery Voltage") : QStringLiteral("Output Voltage"));
    valueAxis->setRange(0, battery ? batteryAxisMax : outputAxisMax);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    series->attachAxis(valueAxis);
}

void VChartDlg::samplesRead(const QVector<QPointF> &samples)
{
    m_reading.reset();
    m_samples = samples;
    if (auto *series = qobject_cast<QLineSeries *>(m_chart->series().value(0)))
        series->replace(m_samples);
    m_chart->setTitle(m_titleText);
}

void VChartDlg::print()
{
    ReportEngine report(this);
    auto *page = new RptPageObject;
    report.addPage(page);
    const int width = page->width();
    const int height = page->height();
    auto *band = new RptBandObject(RptBandObject::ReportTitle, height);
    band->name = QStringLiteral("ReportTitle");
    page->addBand(band);
    band->addField(textField(QStringLiteral("field1"), QRect(QPoint(0, 0), QPoint(width - 1, titleHeight - 1)),
                             QStringLiteral("Voltage Diagram"), 22));
    band->addField(textField(QStringLiteral("field2"),
                             QRect(QPoint(0, titleHeight), QPoint(width - 1, periodBottom)), m_periodText, 14));
    auto *image = new RptFieldObject;
    image->name = QStringLiteral("image");
    image->fieldType = RptFieldObject::Diagram;
    image->rect = QRect(QPoint(0, imageTop), QPoint(width - imageRightMargin, height - 1));
    image->alignment = Qt::AlignCenter;
    image->setBorderColor(Qt::white);
    image->autoHeight = false;
    // Turned a quarter turn, so that the chart's time axis runs along the page's height.
    image->rotate = RptFieldObject::Rotate270;
    band->addField(image);

    connect(&report, &ReportEngine::setValueImage, this, &VChartDlg::setValueImage);
    connect(&report, &ReportEngine::setChart, this, &VChartDlg::setChart);
    ReportPrint::attachPrompts(report, m_pdfSaves);
    ReportPreview::exec(report, true, false, QString());
}

void VChartDlg::setValueImage(int, QString paramName, QImage &paramValue, int)
{
    if (paramName == QLatin1String("image") && m_view)
        paramValue = m_view->grab().toImage();
}

void VChartDlg::setChart(RptFieldObject &fieldObject, QChart &chart)
{
    buildChart(&chart);
    // The field is turned: the chart's width runs along the field's height.
    chart.resize(fieldObject.rect.height(), fieldObject.rect.width());
    // A page is narrower than the window: a smaller label still fits its tick, and
    // turned against the page's quarter turn it reads level on paper.
    for (QAbstractAxis *axis : chart.axes(Qt::Horizontal)) {
        QFont font = axis->labelsFont();
        font.setPointSizeF(printedTimeLabelPoints);
        axis->setLabelsFont(font);
        axis->setLabelsAngle(printedTimeLabelAngle);
    }
    // Laid out now, as a view's event loop would: the page paints the chart at once.
    // The second pass measures the labels in the space the first one gave them.
    chart.layout()->activate();
    chart.layout()->invalidate();
    chart.layout()->activate();
}
