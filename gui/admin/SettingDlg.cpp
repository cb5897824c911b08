/*
 * Runs several settings pages as one form: all are filled from the shared settings object, and on
 * acceptance all are stored, saved once and waited for. The accept() here normally only starts the
 * save; the base class's accept() ends the dialog after the last awaited answer. Two markers, the
 * connection for the password's answer and a flag for the settings file, tell whether a save is
 * under way, and while one is set both accepting and rejecting do nothing.
 */
#include "gui/admin/SettingDlg.h"

#include "base/settings/Configuration.h"
#include "gui/admin/AlarmConditionsPage.h"
#include "gui/admin/MailSettingsPage.h"
#include "gui/admin/MiscSettingsPage.h"
#include "gui/admin/VisualAlarmsPage.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_SettingDlg.h"

SettingDlg::SettingDlg(const RightsGate &rights, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SettingDlg)
    , m_right(this, rights, EditWorkspace, tr("change the settings"))
{
    // The form's widgets must exist before the pages are built, since their constructors already
    // configure them.
    ui->setupUi(this);
    m_miscPage = std::make_unique<MiscSettingsPage>(*ui);
    m_mailPage = new MailSettingsPage(*ui, this);
    connect(m_mailPage, &MailSettingsPage::writeUserActionLog, this, &SettingDlg::writeUserActionLog);
    m_conditionsPage = new AlarmConditionsPage(*ui, this);
    m_visualAlarmsPage = new VisualAlarmsPage(*ui, this);
    // This page applies edits of sound alarms at once instead of waiting for OK, so it needs a
    // check of its own before each of them.
    m_visualAlarmsPage->setApplyCheck([this] { return m_right.holds(); });
    connect(ui->btnSendTest, &QPushButton::clicked, this, &SettingDlg::sendTest);
    // Both slots are virtual, so naming the base class still reaches the overrides below.
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

SettingDlg::~SettingDlg()
{
    // The mail tab goes first: it stops a test message still under way (its thread
    // aborts the waits) before the form goes.
    delete m_mailPage;
    delete ui;
}

void SettingDlg::showEvent(QShowEvent *event)
{
    // exec() marks the dialog modal before showing it, so a modality set any earlier would be
    // overwritten.
    setWindowModality(Qt::NonModal);
    QDialog::showEvent(event);
}

int SettingDlg::execSettings()
{
    if (!m_right.gate().authorize(EditWorkspace, tr("change the settings"), parentWidget()))
        return -1;
    if (!theConfiguration)
        return QDialog::Rejected;
    m_miscPage->fill(*theConfiguration);
    m_mailPage->fill(*theConfiguration);
    m_conditionsPage->fill(*theConfiguration);
    m_visualAlarmsPage->fill(*theConfiguration);
    return exec();
}

void SettingDlg::accept()
{
    if (isSaving())
        return;
    if (!theConfiguration) {
        QDialog::accept();
        return;
    }
    // The order matters: the right is asked for first, and a refusal of either leaves before
    // anything is stored or the buttons are disabled.
    if (!m_right.holds() || !retentionAllowed())
        return;
    ui->btnOK->setEnabled(false);
    ui->btnCancel->setEnabled(false);
    storeAndSave();
}

bool SettingDlg::retentionAllowed()
{
    QStringList logs = m_miscPage->shortenedLogs(*theConfiguration);
    if (logs.isEmpty())
        return true;
    const QString last = logs.takeLast();
    // One log stands alone, two read "the alarm log and the voltage log", and three put a comma
    // between the first two.
    const QString named = logs.isEmpty() ? last : tr("%1 and %2").arg(logs.join(QStringLiteral(", ")), last);
    if (m_right.gate().authorize(ClearLog, tr("keep %1 fewer days").arg(named), this))
        return true;
    m_miscPage->restoreShortenedLogs(*theConfiguration);
    return false;
}

void SettingDlg::reject()
{
    // Escape and the window's close button arrive here too, so disabling btnCancel alone would not
    // keep the dialog open during a save.
    if (!isSaving())
        QDialog::reject();
}

void SettingDlg::storeAndSave()
{
    VelkorPalisor::Configuration &configuration = *theConfiguration;
    // Both snapshots have to be taken before the pages write into the same object, or there would
    // be no difference left to find.
    const QVariantMap before = configuration.savedValues();
    const QString passwordBefore = configuration.smtpPassword;
    m_mailPage->store(configuration);
    m_miscPage->store(configuration);
    m_visualAlarmsPage->store(configuration);
    m_conditionsPage->store(configuration);
    const QVariantMap after = configuration.savedValues();
    QStringList changed;
    for (auto value = after.cbegin(); value != after.cend(); ++value) {
        if (before.value(value.key()) != value.value())
            changed << value.key();
    }
    // The keys only: the values may name the mail account.
    emit writeUserActionLog(QStringLiteral("Settings"), changed.isEmpty()
                                                            ? tr("Settings saved")
                                                            : tr("Settings changed: %1").arg(changed.join(QStringLiteral(", "))));
    // The secret store is waited for, and spoken of, only for a password set,
    // changed or removed here: an OK that left it alone says nothing about the store.
    m_passwordChange = configuration.smtpPassword == passwordBefore ? PasswordChange::None
                       : configuration.smtpPassword.isEmpty()      ? PasswordChange::Removed
                                                                   : PasswordChange::Set;
    // Presumed kept, so that a save which awaits no password answer ends without a warning about
    // the store.
    m_passwordPersisted = true;
    if (m_passwordChange != PasswordChange::None)
        m_awaitedSave = connect(&configuration, &VelkorPalisor::Configuration::smtpPasswordSaved, this,
                                &SettingDlg::passwordSaved);
    // The connection and this flag are both in place before saveSettings() runs: an answer given
    // during that call is not missed, and a password answer alone cannot close the dialog early.
    m_settingsAwaited = true;
    configuration.saveSettings();
    configuration.whenSettingsSaved(this, [this](const QString &problem) { settingsSaved(problem); });
}

bool SettingDlg::isSaving() const
{
    return m_awaitedSave || m_settingsAwaited;
}

void SettingDlg::settingsSaved(const QString &problem)
{
    m_settingsAwaited = false;
    m_settingsSaved = problem.isEmpty();
    closeWhenSaved();
}

void SettingDlg::passwordSaved(bool persisted)
{
    disconnect(m_awaitedSave);
    // The connection doubles as the pending marker, so it is emptied before closeWhenSaved() looks
    // at it.
    m_awaitedSave = {};
    m_passwordPersisted = persisted;
    closeWhenSaved();
}

void SettingDlg::closeWhenSaved()
{
    // The answers may come in either order: the first one returns here, the second one goes on.
    if (isSaving())
        return;
    ui->btnOK->setEnabled(true);
    ui->btnCancel->setEnabled(true);
    if (!m_settingsSaved)
        Prompt::warning(this, tr("Warning"), tr("The settings could not be saved."));
    if (!m_passwordPersisted && m_passwordChange == PasswordChange::Set)
        Prompt::warning(this, tr("Warning"),
                        tr("The desktop's secret store cannot be reached: the SMTP password is kept only "
                           "until the program ends."));
    else if (!m_passwordPersisted && m_passwordChange == PasswordChange::Removed)
        Prompt::warning(this, tr("Warning"),
                        tr("The desktop's secret store cannot be reached: the SMTP password removed here stays in "
                           "it, and the next start may read it back."));
    // The base version is called directly, as the override would begin another save. A failed save
    // is reported but does not keep the dialog open.
    QDialog::accept();
}

void SettingDlg::sendTest()
{
    m_mailPage->sendTest();
}
