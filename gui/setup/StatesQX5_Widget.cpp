/*
 * Shows the device states in a tree view and prints them, each through a filter proxy of its own.
 * The view's proxy reads either the tree model directly or ungroupProxy for the flat table, and
 * filtering() switches between the two from the buttons. Rows changed in place reach the view
 * through invalidate(), which puts refilter() off to a later turn of the event loop. print() gives
 * printProxy its rows for the length of one report, and setDSInfo() and setValue() answer from
 * them. The header layout is restored in the constructor and saved in the destructor.
 */
#include "gui/setup/StatesQX5_Widget.h"

#include "base/model/AlarmStatesProxyModel.h"
#include "base/model/UngroupProxyModel.h"
#include "gui/platform/report/DataSetInfo.h"
#include "gui/printing/ReportPrint.h"
#include "gui/siteviews/PanelHeaderState.h"
#include "gui/siteviews/TreeExpansion.h"
#include "ui_StatesQX5_Widget.h"

#include <QHeaderView>
#include <QMenu>

namespace {

// The constructor reads the header layout under this key and the destructor writes it, so another
// value would lose the layouts already saved.
const QString settingsKey = QStringLiteral("AlarmStatesWidgetState");
const QString reportTemplate = QStringLiteral("AlarmStateReport.xml");
constexpr int nameColumn = 0;
constexpr int ipColumn = 11;
constexpr int tableNameWidth = 120;

// Report field -> column of the flat device list.
const QHash<QString, int> reportColumns = {
    {QStringLiteral("ip"), ipColumn},     {QStringLiteral("name"), nameColumn},  {QStringLiteral("state"), 1},
    {QStringLiteral("duration"), 7},      {QStringLiteral("attemts"), 8},        {QStringLiteral("lastTry"), 9},
    {QStringLiteral("sector1"), 2},       {QStringLiteral("sector2"), 4},
};

// Pairs of column and width, used when no saved layout could be restored; a column not listed
// keeps the header's own default width.
const QList<QPair<int, int>> defaultWidths = {{0, 200}, {1, 80}, {2, 90}, {3, 80}, {4, 90}, {5, 80}, {9, 120}};

} // namespace

StatesQX5_Widget::StatesQX5_Widget(QAbstractItemModel *model, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::StatesQX5_Widget>())
    , model(model)
    , viewProxy(new AlarmStatesProxyModel(this))
    , printProxy(new AlarmStatesProxyModel(this))
    , ungroupProxy(new UngroupProxyModel(this))
    , reportFields(printProxy, reportColumns)
{
    ui->setupUi(this);
    viewProxy->setSourceModel(model);
    ungroupProxy->setSourceModel(model);
    ui->statesAlarmTree->setModel(viewProxy);
    expansion = new TreeExpansion(ui->statesAlarmTree);

    QHeaderView *header = ui->statesAlarmTree->header();
    if (!PanelHeaderState::restore(*header, settingsKey)) {
        for (const auto &[column, width] : defaultWidths)
            header->resizeSection(column, width);
    }
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, &StatesQX5_Widget::slotCustomMenuRequested);

    refilterTimer.setSingleShot(true);
    refilterTimer.setInterval(0);
    connect(&refilterTimer, &QTimer::timeout, this, &StatesQX5_Widget::refilter);

    connect(ui->btnShowAllAlarms, &QToolButton::clicked, this, &StatesQX5_Widget::filtering);
    connect(ui->btnShowCurrentWorkSpaceAlarm, &QToolButton::clicked, this, &StatesQX5_Widget::filtering);
    connect(ui->btnShowTable, &QToolButton::clicked, this, &StatesQX5_Widget::filtering);
    connect(ui->btnPrintPreview, &QToolButton::clicked, this, &StatesQX5_Widget::print);
    // Runs after the header is restored, because it moves the IP column according to the order it
    // finds: a layout saved with IP in front is turned back when the table button is off.
    filtering();
}

StatesQX5_Widget::~StatesQX5_Widget()
{
    // The tree is a child widget, deleted later by the QWidget destructor, so its header still
    // exists here.
    PanelHeaderState::save(*ui->statesAlarmTree->header(), settingsKey);
}

void StatesQX5_Widget::invalidate()
{
    if (!refilterTimer.isActive())
        refilterTimer.start();
}

void StatesQX5_Widget::refilter()
{
    // filtering() calls this directly; a pass still waiting from invalidate() is dropped here
    // instead of filtering a second time.
    refilterTimer.stop();
    viewProxy->invalidate();
}

void StatesQX5_Widget::filtering()
{
    QHeaderView *header = ui->statesAlarmTree->header();
    if (ui->btnShowTable->isChecked()) {
        if (viewProxy->sourceModel() != ungroupProxy) {
            viewProxy->nodeProxy = ungroupProxy;
            viewProxy->setSourceModel(ungroupProxy);
        }
        // Only while the user has not put another column first.
        if (header->logicalIndex(0) == nameColumn) {
            header->showSection(ipColumn);
            // moveSection() takes visual positions. With the columns in model order, position 11
            // goes to 0 and the name to 1; the way back recognises this by logicalIndex(0) being
            // 11.
            header->moveSection(ipColumn, 0);
            header->resizeSection(nameColumn, tableNameWidth);
        }
    } else {
        if (viewProxy->sourceModel() != model) {
            viewProxy->nodeProxy = nullptr;
            viewProxy->setSourceModel(model);
        }
        if (header->logicalIndex(0) == ipColumn)
            header->moveSection(0, ipColumn);
        header->hideSection(ipColumn);
    }
    ui->statesAlarmTree->setRootIsDecorated(!ui->btnShowTable->isChecked());
    viewProxy->filter = ui->btnShowCurrentWorkSpaceAlarm->isChecked() ? workspaceName : QString();
    // A checked button hides the rows that are OK, so the flag is its inverse.
    viewProxy->showOk = !ui->btnShowAllAlarms->isChecked();
    // Filters at once and not through invalidate(), so that the rows are settled before the
    // expansion starts.
    refilter();
    expansion->start();
}

void StatesQX5_Widget::print()
{
    // Every enabled device of every site, whatever the buttons show.
    printProxy->nodeProxy = ungroupProxy;
    // filtering() sets filter and showOk on viewProxy alone, so the buttons do not reach the
    // printed rows.
    printProxy->setSourceModel(ungroupProxy);
    ReportPrint::run(reportTemplate, this, this, m_pdfSaves);
    // The report has read its rows: a filter left attached would filter every
    // device's change each second for a report no longer shown.
    printProxy->setSourceModel(nullptr);
}

void StatesQX5_Widget::setDSInfo(DataSetInfo &dsInfo)
{
    // reportFields reads printProxy, which has rows only while print() keeps a source model
    // attached.
    dsInfo.recordCount = reportFields.recordCount();
}

void StatesQX5_Widget::setValue(int recNo, QString paramName, QVariant &paramValue, int)
{
    reportFields.answer(recNo, paramName, paramValue);
}

void StatesQX5_Widget::slotCustomMenuRequested(QPoint pos)
{
    QHeaderView *header = ui->statesAlarmTree->header();
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu lives on the heap and deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QAbstractItemModel *shown = ui->statesAlarmTree->model();
    for (int column = 0; column < shown->columnCount(); ++column) {
        // The IP column is recognised by its caption and not by ipColumn: a changed caption would
        // bring it into this menu.
        const QString text = shown->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // The IP column follows the tree/table switch alone.
        if (text == QLatin1String("IP"))
            continue;
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(column));
        connect(action, &QAction::triggered, header,
                [header, column](bool checked) { header->setSectionHidden(column, !checked); });
    }
    menu->popup(header->mapToGlobal(pos));
}
