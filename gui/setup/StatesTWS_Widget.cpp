/*
 * Creates the form's widgets and passes the tree and buttons on to setUpPanel() of the base, in
 * that order.
 */
#include "gui/setup/StatesTWS_Widget.h"

#include "ui_StatesTWS_Widget.h"

StatesTWS_Widget::StatesTWS_Widget(QAbstractItemModel *model, QWidget *parent)
    : SensorStatesPanel(model, QStringLiteral("SensorStatesWidgetState"), parent)
    , ui(std::make_unique<Ui::StatesTWS_Widget>())
{
    ui->setupUi(this);
    setUpPanel({ui->sensorStatesTree, ui->btnShowAllAlarms, ui->btnShowCurrentWorkSpaceAlarm, ui->btnShowTable,
                ui->btnPrintPreview});
}

// Defaulted here because unique_ptr needs the complete form class to delete it.
StatesTWS_Widget::~StatesTWS_Widget() = default;
