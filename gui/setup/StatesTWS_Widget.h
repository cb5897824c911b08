#pragma once

#include "gui/setup/SensorStatesPanel.h"

#include <memory>

namespace Ui {
class StatesTWS_Widget;
}

// The state panel of the taut-wire sensor units with their sensors.
class StatesTWS_Widget : public SensorStatesPanel
{
    Q_OBJECT

public:
    StatesTWS_Widget(QAbstractItemModel *model, QWidget *parent = nullptr);
    ~StatesTWS_Widget() override;

private:
    std::unique_ptr<Ui::StatesTWS_Widget> ui;
};
