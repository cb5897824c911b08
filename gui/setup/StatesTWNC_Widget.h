#pragma once

#include "gui/setup/SensorStatesPanel.h"

#include <memory>

namespace Ui {
class StatesTWNC_Widget;
}

// The state panel of the taut-wire node controllers with their nodes.
class StatesTWNC_Widget : public SensorStatesPanel
{
    Q_OBJECT

public:
    StatesTWNC_Widget(QAbstractItemModel *model, QWidget *parent = nullptr);
    ~StatesTWNC_Widget() override;

private:
    std::unique_ptr<Ui::StatesTWNC_Widget> ui;
};
