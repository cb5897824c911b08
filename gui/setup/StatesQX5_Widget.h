#pragma once

#include "base/alarmlog/ReportTableFields.h"
#include "gui/printing/PdfSaves.h"

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <memory>

struct DataSetInfo;
class AlarmStatesProxyModel;
class QAbstractItemModel;
class TreeExpansion;
class UngroupProxyModel;

namespace Ui {
class StatesQX5_Widget;
}

// The energizer state panel: the energizers and I/O cards of the energizer-controller
// sites, as a tree with one row per site or as one flat table of every device (the
// site's IP column brought to the front), narrowed on request to active alarms and to
// the current workspace; disabled devices are never shown. Its header offers a menu
// to hide and show columns, and it prints the state of every enabled device.
class StatesQX5_Widget : public QWidget
{
    Q_OBJECT

public:
    StatesQX5_Widget(QAbstractItemModel *model, QWidget *parent = nullptr);
    ~StatesQX5_Widget() override;

    // How the report's "Save as PDF" saves and audits; the station hands its own.
    void setPdfSaves(const PdfSaves &pdfSaves) { m_pdfSaves = pdfSaves; }

    // Filters the rows again after the model's rows changed in place. Calls made in
    // one turn of the event loop (a tick's refresh of every site, a set-up dialog
    // enabling devices one by one) filter once, on the next turn.
    void invalidate();

    // Caption of the current workspace, for the current-workspace filter.
    QString workspaceName;

public slots:
    // Applies the buttons and workspaceName to the view.
    void filtering();

private slots:
    void print();
    void setDSInfo(DataSetInfo &dsInfo);
    void setValue(int recNo, QString paramName, QVariant &paramValue, int reportPage);
    void slotCustomMenuRequested(QPoint pos);

private:
    void refilter();

    std::unique_ptr<Ui::StatesQX5_Widget> ui;
    QPointer<QAbstractItemModel> model;
    AlarmStatesProxyModel *viewProxy;
    AlarmStatesProxyModel *printProxy;
    UngroupProxyModel *ungroupProxy;
    TreeExpansion *expansion = nullptr;
    ReportTableFields reportFields;
    QTimer refilterTimer;
    PdfSaves m_pdfSaves;
};
