#pragma once

#include "base/platform/smtp/SmtpClient.h"
#include "base/services/SmtpSettings.h"

#include <QObject>
#include <QPointer>

class MailThread;
class QWidget;

namespace Ui {
class SettingDlg;
}
namespace VelkorPalisor {
class Configuration;
}

// The settings dialog's "Mail settings" tab: the SMTP account of the alert e-mails
// and the test message. The password is shown and taken in plain text only in the
// masked field; the settings object keeps it in the desktop's secret store, and the
// tab says so when that store cannot be reached. While the store is still being read
// the field stays disabled and empty, the test cannot be sent, and accepting leaves
// the stored password as it is; the password appears when the store answers.
//
// The test message runs on a mail thread of its own, so the dialog stays usable
// during its waits; its outcome is shown when it arrives. Closing the dialog while
// a test is under way aborts it.
class MailSettingsPage : public QObject
{
    Q_OBJECT

public:
    // `dialog` parents the outcome boxes and owns the tab's widgets.
    MailSettingsPage(Ui::SettingDlg &ui, QWidget *dialog);

    void fill(const VelkorPalisor::Configuration &configuration);
    // Host, user, sender and recipients are stored with white space simplified; the
    // subject as typed; the password only once it was shown.
    void store(VelkorPalisor::Configuration &configuration) const;

    // Sends the test message with the values in the form; stores nothing.
    void sendTest();

private slots:
    void showTestOutcome(SmtpClient::Stage failedStage);

private:
    void showPassword(const VelkorPalisor::Configuration &configuration);
    void updateSendTestButton();

    // The account as the form holds it, in the form the settings would store it, so
    // the test proves what acceptance keeps.
    SmtpSettings typedAccount() const;

    Ui::SettingDlg &ui;
    QWidget *m_dialog;
    QPointer<MailThread> m_testThread;
    bool m_passwordPending = false;
    QMetaObject::Connection m_passwordArrival;
};
