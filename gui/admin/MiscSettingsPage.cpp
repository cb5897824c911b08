#include "gui/admin/MiscSettingsPage.h"

#include "base/services/Configuration.h"
#include "base/services/LogRetention.h"
#include "ui_SettingDlg.h"

MiscSettingsPage::MiscSettingsPage(Ui::SettingDlg &ui)
    : ui(ui)
{
    ui.spnUser->setMinimum(LogRetention::MinimumUserLogKeepDays);
}

void MiscSettingsPage::fill(const VelkorPalisor::Configuration &configuration)
{
    ui.spnAlarm->setValue(configuration.alKeepDays);
    ui.spnUser->setValue(configuration.ulKeepDays);
    ui.spnVoltage->setValue(configuration.vlKeepDays);
    ui.chkLoadLastFile->setChecked(configuration.loadLastFile);
}

void MiscSettingsPage::store(VelkorPalisor::Configuration &configuration) const
{
    configuration.alKeepDays = ui.spnAlarm->value();
    configuration.ulKeepDays = ui.spnUser->value();
    configuration.vlKeepDays = ui.spnVoltage->value();
    configuration.loadLastFile = ui.chkLoadLastFile->isChecked();
}
