/*
 * Binds the shared taut-wire set-up dialog to ControlUnitTWNC units and the twncStatesModel tree.
 */
#include "gui/setup/SetupDlgTWNC.h"

#include "base/comms/ControlUnitTWNC.h"
#include "gui/siteviews/SiteTrees.h"
#include "ui_SetupDlgTWNC.h"

SetupDlgTWNC::SetupDlgTWNC(const RightsGate &rights, QWidget *parent)
    : TautWireSetupDlg(ControlUnitAbstract::TWNC, twncStatesModel, &TautWireSetupDlg::buildUnit<ControlUnitTWNC>,
                       rights, parent)
    , ui(new Ui::SetupDlgTWNC)
{
    ui->setupUi(this);
    // Must follow setupUi, which creates the widgets whose pointers are passed on here for the
    // base class to work with.
    setUpDialog({ui->cbTWsystem, ui->btnAddTW, ui->btnRemove, ui->edtIPAddress, ui->edtName, ui->btnSetIP,
                 ui->chTWSensorsEnable, ui->chkAlarmSensorMode, ui->tableWidget, ui->btnClose,
                 ui->spnPort});
}

SetupDlgTWNC::~SetupDlgTWNC()
{
    delete ui;
}
