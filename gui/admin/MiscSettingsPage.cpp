/*
 * Three day counts and one flag travel between the settings object and the form, driven by a table
 * that pairs each spin box with the setting it edits. Filling also records what every box then
 * shows, and storing or looking for shortened logs compares the boxes with that record, so fill()
 * has to run before either.
 */
#include "gui/admin/MiscSettingsPage.h"

#include "base/logtables/LogRetention.h"
#include "base/settings/Configuration.h"
#include "ui_SettingDlg.h"

#include <QCoreApplication>

#include <iterator>
#include <limits>

namespace {

using VelkorPalisor::Configuration;

// Each log's spin box and the setting it edits.
struct KeptDays
{
    QSpinBox *Ui::SettingDlg::*spin;
    qint32 Configuration::*days;
    const char *log;
};

// The position in this table is also the index into m_shownDays, so the two must keep the same
// order.
const KeptDays keptDays[] = {
    {&Ui::SettingDlg::spnAlarm, &Configuration::alKeepDays, QT_TRANSLATE_NOOP("SettingDlg", "the alarm log")},
    {&Ui::SettingDlg::spnUser, &Configuration::ulKeepDays, QT_TRANSLATE_NOOP("SettingDlg", "the user-action log")},
    {&Ui::SettingDlg::spnVoltage, &Configuration::vlKeepDays, QT_TRANSLATE_NOOP("SettingDlg", "the voltage log")},
};

} // namespace

MiscSettingsPage::MiscSettingsPage(Ui::SettingDlg &ui)
    : ui(ui)
{
    static_assert(std::size(keptDays) == LogCount, "one shown value per log");
    for (const KeptDays &kept : keptDays)
        (ui.*kept.spin)->setRange(LogRetention::MinimumKeepDays, std::numeric_limits<qint32>::max());
}

void MiscSettingsPage::fill(const Configuration &configuration)
{
    for (int index = 0; index < LogCount; ++index) {
        QSpinBox *spin = ui.*keptDays[index].spin;
        spin->setValue(configuration.*keptDays[index].days);
        // Read back from the box, not from the setting, because setValue() clamps: with a minimum
        // of 30, a stored 10 shows as 30, and recording 30 makes the untouched box count as
        // unchanged.
        m_shownDays[index] = spin->value();
    }
    ui.chkLoadLastFile->setChecked(configuration.loadLastFile);
}

void MiscSettingsPage::store(Configuration &configuration) const
{
    for (int index = 0; index < LogCount; ++index) {
        if (isChanged(index))
            configuration.*keptDays[index].days = (ui.*keptDays[index].spin)->value();
    }
    configuration.loadLastFile = ui.chkLoadLastFile->isChecked();
}

QStringList MiscSettingsPage::shortenedLogs(const Configuration &configuration) const
{
    QStringList logs;
    for (int index = 0; index < LogCount; ++index) {
        if (isShortened(index, configuration))
            logs << QCoreApplication::translate("SettingDlg", keptDays[index].log);
    }
    return logs;
}

void MiscSettingsPage::restoreShortenedLogs(const Configuration &configuration)
{
    for (int index = 0; index < LogCount; ++index) {
        // Back at its shown value the box counts as unchanged, so a later store() leaves that
        // setting alone.
        if (isShortened(index, configuration))
            (ui.*keptDays[index].spin)->setValue(m_shownDays[index]);
    }
}

bool MiscSettingsPage::isChanged(int index) const
{
    return (ui.*keptDays[index].spin)->value() != m_shownDays[index];
}

bool MiscSettingsPage::isShortened(int index, const Configuration &configuration) const
{
    // With 90 stored and shown, 60 is shortened while 120 is changed only.
    return isChanged(index) && (ui.*keptDays[index].spin)->value() < configuration.*keptDays[index].days;
}
