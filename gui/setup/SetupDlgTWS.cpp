/*
 * Binds the shared taut-wire set-up dialog to ControlUnitTWS units and the twsStatesModel tree.
 */
#include "gui/setup/SetupDlgTWS.h"

#include "base/comms/ControlUnitTWS.h"
#include "gui/siteviews/SiteTrees.h"
#include "ui_SetupDlgTWS.h"

SetupDlgTWS::SetupDlgTWS(const RightsGate &rights, QWidget *parent)
    : TautWireSetupDlg(ControlUnitAbstract::TWS, twsStatesModel, &TautWireSetupDlg::buildUnit<ControlUnitTWS>, rights,
                       parent)
    , ui(new Ui::SetupDlgTWS)
{
    ui->setupUi(this);
    // Must follow setupUi, since until then the form's pointers handed to the base class here lead
    // to no widgets.
    setUpDialog({ui->cbTWsystem, ui->btnAddTW, ui->btnRemove, ui->edtIPAddress, ui->edtName, ui->btnSetIP,
                 ui->chTWSensorsEnable, ui->chkAlarmSensorMode, ui->tableWidget, ui->btnClose,
                 ui->spnPort});
}

SetupDlgTWS::~SetupDlgTWS()
{
    delete ui;
}
