#include "gui/admin/MiscSettingsPage.h"

#include "base/services/Configuration.h"
#include "base/services/LogRetention.h"
#include "ui_SettingDlg.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

using VelkorPalisor::Configuration;

// Each log's spin box and the setting it edits.
struct KeptDays
{
    QSpinBox *Ui::SettingDlg::*spin;
    qint32 Configuration::*days;
    const char *log;
};

const KeptDays keptDays[] = {
    {&Ui::SettingDlg::spnAlarm, &Configuration::alKeepDays, QT_TRANSLATE_NOOP("SettingDlg", "the alarm log")},
    {&Ui::SettingDlg::spnUser, &Configuration::ulKeepDays, QT_TRANSLATE_NOOP("SettingDlg", "the user-action log")},
    {&Ui::SettingDlg::spnVoltage, &Configuration::vlKeepDays, QT_TRANSLATE_NOOP("SettingDlg", "the voltage log")},
};

bool isShortened(const Ui::SettingDlg &ui, const KeptDays &kept, const Configuration &configuration)
{
    const QSpinBox *spin = ui.*kept.spin;
    return spin->value() < std::min(int(configuration.*kept.days), spin->maximum());
}

} // namespace

MiscSettingsPage::MiscSettingsPage(Ui::SettingDlg &ui)
    : ui(ui)
{
    for (const KeptDays &kept : keptDays)
        (ui.*kept.spin)->setMinimum(LogRetention::MinimumKeepDays);
}

void MiscSettingsPage::fill(const Configuration &configuration)
{
    for (const KeptDays &kept : keptDays)
        (ui.*kept.spin)->setValue(configuration.*kept.days);
    ui.chkLoadLastFile->setChecked(configuration.loadLastFile);
}

void MiscSettingsPage::store(Configuration &configuration) const
{
    for (const KeptDays &kept : keptDays)
        configuration.*kept.days = (ui.*kept.spin)->value();
    configuration.loadLastFile = ui.chkLoadLastFile->isChecked();
}

QStringList MiscSettingsPage::shortenedLogs(const Configuration &configuration) const
{
    QStringList logs;
    for (const KeptDays &kept : keptDays) {
        if (isShortened(ui, kept, configuration))
            logs << QCoreApplication::translate("SettingDlg", kept.log);
    }
    return logs;
}

void MiscSettingsPage::restoreShortenedLogs(const Configuration &configuration)
{
    for (const KeptDays &kept : keptDays) {
        if (isShortened(ui, kept, configuration))
            (ui.*kept.spin)->setValue(configuration.*kept.days);
    }
}
