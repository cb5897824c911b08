#pragma once

#include "gui/setup/TautWireSetupDlg.h"

namespace Ui {
class SetupDlgTWNC;
}

// The set-up of the taut-wire node controllers (63 TW nodes each).
class SetupDlgTWNC : public TautWireSetupDlg
{
    Q_OBJECT

public:
    explicit SetupDlgTWNC(const RightsGate &rights, QWidget *parent = nullptr);
    ~SetupDlgTWNC() override;

private:
    Ui::SetupDlgTWNC *ui;
};
