#pragma once

#include "gui/setup/TautWireSetupDlg.h"

namespace Ui {
class SetupDlgTWS;
}

// The set-up of the taut-wire sensor units (31 sensors each).
class SetupDlgTWS : public TautWireSetupDlg
{
    Q_OBJECT

public:
    explicit SetupDlgTWS(const RightsGate &rights, QWidget *parent = nullptr);
    ~SetupDlgTWS() override;

private:
    Ui::SetupDlgTWS *ui;
};
