#pragma once

#include "gui/session/WindowRight.h"

#include <QDialog>

#include <memory>

class AlarmConditionsPage;
class MailSettingsPage;
class MiscSettingsPage;
class VisualAlarmsPage;

namespace Ui {
class SettingDlg;
}

// The application settings dialog. Each tab page is a small class of its own that
// fills itself from the settings object and stores itself back; the dialog runs
// them together: everything is written, and the settings saved once, only when the
// dialog is accepted, and nothing when it is cancelled. Accepting stores and saves
// at once, then keeps the dialog open, its buttons disabled, until setting.ini is
// written and, when the form set, changed or removed the SMTP password, the secret
// store has answered for it, so the dialog itself shows when either could not keep
// what was accepted. A form that left the password alone says nothing of the store.
//
// Accepting asks for `edit_workspace` again (the dialog stays usable while the station
// runs, and the right may have gone meanwhile: a refusal closes it), and keeping any
// log fewer days than now needs `clear_log` as well, since it empties that log sooner.
class SettingDlg : public QDialog
{
    Q_OBJECT

public:
    explicit SettingDlg(const RightsGate &rights, QWidget *parent = nullptr);
    ~SettingDlg() override;

    // Fills the form from theConfiguration, runs the dialog until it is accepted or
    // rejected and, when accepted, writes the form back, saves and audits which keys
    // changed. Returns the dialog's result, or -1 when the logged-in user may not
    // change the settings (`edit_workspace`): the dialog is then never shown.
    int execSettings();

signals:
    void writeUserActionLog(QString subject, QString message);

public slots:
    void accept() override;
    // Ignored while an accepted form is being saved: the settings are written already.
    void reject() override;

protected:
    // Non-modal while it runs: the station's other windows keep taking input.
    void showEvent(QShowEvent *event) override;

private slots:
    void sendTest();

private:
    void storeAndSave();
    bool isSaving() const;
    void settingsSaved(const QString &problem);
    void passwordSaved(bool persisted);
    // Once both answers are in: says what could not be kept, and accepts.
    void closeWhenSaved();
    // False, with the stored values shown again, when the form keeps a log fewer days
    // than now and the user may not clear logs.
    bool retentionAllowed();

    Ui::SettingDlg *ui;
    std::unique_ptr<MiscSettingsPage> m_miscPage;
    MailSettingsPage *m_mailPage;
    AlarmConditionsPage *m_conditionsPage;
    VisualAlarmsPage *m_visualAlarmsPage;
    // What the accepted form did to the SMTP password.
    enum class PasswordChange { None, Set, Removed };
    PasswordChange m_passwordChange = PasswordChange::None;
    QMetaObject::Connection m_awaitedSave;
    bool m_settingsAwaited = false;
    bool m_settingsSaved = true;
    bool m_passwordPersisted = true;
    const WindowRight m_right;
};
