/*
 * Builds the form, then hands its tree and four buttons to SensorStatesPanel; setupUi() must come
 * first, as it creates them.
 */
#include "gui/setup/StatesTWNC_Widget.h"

#include "ui_StatesTWNC_Widget.h"

StatesTWNC_Widget::StatesTWNC_Widget(QAbstractItemModel *model, QWidget *parent)
    : SensorStatesPanel(model, QStringLiteral("StatesTWNC_Widget"), parent)
    , ui(std::make_unique<Ui::StatesTWNC_Widget>())
{
    ui->setupUi(this);
    setUpPanel({ui->sensorStatesTree, ui->btnShowAllAlarms, ui->btnShowCurrentWorkSpaceAlarm, ui->btnShowTable,
                ui->btnPrintPreview});
}

// Defined here, where the form class that unique_ptr deletes is complete.
StatesTWNC_Widget::~StatesTWNC_Widget() = default;
