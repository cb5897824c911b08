#pragma once

#include "base/logtables/VoltageLog.h"
#include "gui/printing/PdfSaves.h"

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class ControlUnitAbstract;
class Node;
class TreeModel;
struct DataSetInfo;

namespace Ui {
class VoltageDiagrammsDlg;
}

// The voltage summary window: per energizer (battery) or per energizer and fence
// zone (outputs) of one energizer-controller site, the highest, lowest and average
// voltage over a range of days, printed through the report engine; a double click
// on a row opens its chart. Built once, hidden, by the main window; it owns the
// voltage log, which samples whether or not the window is open.
//
// A site is its control unit (its controller's host); the chart and the printout of
// a table use the site and the days the table was loaded with.
class VoltageDiagrammsDlg : public QDialog
{
    Q_OBJECT

public:
    // What a summary row's chart shows.
    struct ChartRequest
    {
        QDate first;
        QDate last;
        int energizer = 0;
        int sector = VoltageLog::BatterySector;
        QString caption;
        QString host;
    };

    explicit VoltageDiagrammsDlg(QWidget *parent = nullptr);
    ~VoltageDiagrammsDlg() override;

    // How the report's "Save as PDF" saves and audits; the station hands its own.
    void setPdfSaves(const PdfSaves &pdfSaves) { m_pdfSaves = pdfSaves; }

    VoltageLog *voltageLog() const { return m_voltageLog; }

    // Fills the window for `kind` (VoltageLog::Kind) from the energizer-controller
    // sites of the registry whose state rows hang in `model`, then shows it, or brings
    // it up again, without a loop of its own.
    void showDiagram(TreeModel *model, int kind);
    // showDiagram without showing the window.
    void prepareDiagram(TreeModel *model, int kind);
    // The chart of summary row `row`; a null host when there is no such row.
    ChartRequest chartRequest(int row) const;
    // Whether the summaries asked for last are still being read.
    bool isReading() const { return m_reading != nullptr; }

protected:
    // Non-modal on every show, also under exec().
    void showEvent(QShowEvent *event) override;
    // Return in a date field shows the days it names; Return never presses Close.
    void keyPressEvent(QKeyEvent *event) override;
    // A closed window abandons its reading.
    void hideEvent(QHideEvent *event) override;

private slots:
    void loadData();
    void dateChanged(QDate date);
    void cellDoubleClicked(int row, int column);
    void print();
    void setDSInfo(DataSetInfo &dsInfo);
    void setValue(int recNo, QString paramName, QVariant &paramValue, int reportPage);

private:
    // The state row of `unit`'s site while it is one the model lists; null otherwise.
    const Node *listedStateOf(ControlUnitAbstract *unit) const;
    // Shows the summaries read for the site whose state row is `siteState`.
    void showSummaries(const QVector<VoltageLog::Summary> &summaries, const Node *siteState);
    // Gives up the reading under way, if any.
    void abandonReading();

    Ui::VoltageDiagrammsDlg *ui;
    VoltageLog *m_voltageLog;
    QPointer<TreeModel> m_model;
    int m_kind = VoltageLog::Battery;
    QStringList m_captions;
    // The units behind the entries of cmbSite, in entry order.
    QVector<QPointer<ControlUnitAbstract>> m_units;
    // What the table shows: the site and the days it was loaded with.
    QString m_loadedHost;
    QDate m_loadedFrom;
    QDate m_loadedTo;
    PdfSaves m_pdfSaves;
    // Set to give up the summaries being read; null while none are.
    ConnectionThread::Abandon m_reading;
};
