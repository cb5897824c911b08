#pragma once

#include "base/database/ConnectionThread.h"
#include "gui/printing/PdfSaves.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class RptFieldObject;
class VoltageLog;

namespace QtCharts {
class QChart;
class QChartView;
}

// The chart of one energizer's battery voltage or one fence zone's output voltage of
// a site over a range of days, from the voltage log, with the site's link markers as
// drops to 0 V; printed on a page built in code with the chart turned a quarter turn.
// Built for one double click on a summary row, run modally and deleted after. The
// samples are read off the window's thread: the chart says "Reading..." meanwhile,
// and a window closed first abandons the read.
class VChartDlg : public QDialog
{
    Q_OBJECT

public:
    // The samples come from `voltageLog`; without one the chart shows none.
    explicit VChartDlg(QWidget *parent = nullptr, VoltageLog *voltageLog = nullptr);
    ~VChartDlg() override;

    // How the report's "Save as PDF" saves and audits; the station hands its own.
    void setPdfSaves(const PdfSaves &pdfSaves) { m_pdfSaves = pdfSaves; }

    // prepareChart, then runs the window.
    void showChart(const QDateTime &firstDay, const QDateTime &lastDay, int energizer, int sector,
                   const QString &caption, const QString &host);
    // Stores the values, lays the window out, builds its chart and reads its samples.
    void prepareChart(const QDateTime &firstDay, const QDateTime &lastDay, int energizer, int sector,
                      const QString &caption, const QString &host);
    // Fills `chart` (the window's own or a printed page's) from the stored values.
    void buildChart(QtCharts::QChart *chart);

    QtCharts::QChart *chart() const { return m_chart.get(); }
    // "From <first day> to <the day after the last>", as the printed page shows it.
    QString periodText() const { return m_periodText; }
    QString titleText() const { return m_titleText; }
    // Whether the samples are still being read.
    bool isReading() const { return m_reading != nullptr; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void print();
    void setValueImage(int recNo, QString paramName, QImage &paramValue, int reportPage);
    void setChart(RptFieldObject &fieldObject, QtCharts::QChart &chart);

private:
    void samplesRead(const QVector<QPointF> &samples);
    void abandonReading();

    QPointer<VoltageLog> m_voltageLog;
    std::unique_ptr<QtCharts::QChart> m_chart;
    QtCharts::QChartView *m_view = nullptr;
    int m_energizer = 0;
    int m_sector = -1;
    QString m_host;
    QString m_caption;
    QDateTime m_firstDay;
    QDateTime m_lastDay;
    QString m_periodText;
    QString m_titleText;
    PdfSaves m_pdfSaves;
    QVector<QPointF> m_samples;
    // Set to give up the samples being read; null while none are.
    ConnectionThread::Abandon m_reading;
};
