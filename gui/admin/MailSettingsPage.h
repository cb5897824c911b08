#pragma once

#include "base/mail/SmtpSettings.h"
#include "base/platform/smtp/SmtpClient.h"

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
// The stored password belongs to the stored server, port, connection type and user:
// changing any of them in the form empties the password field, so the stored
// password never goes to another server, by the test or by the alerts after
// acceptance; it must be typed again. While the stored password is still being read
// those fields cannot be changed either.
//
// The test message runs on a mail thread of its own, so the dialog stays usable
// during its waits; its outcome is shown when it arrives and written to the
// user-action log with the sender, the recipients and the server (never the
// password). Closing the dialog while a test is under way aborts it, and that is
// written too. With authentication on and no password the test is refused before
// any connection, and that is written as well.
class MailSettingsPage : public QObject
{
    Q_OBJECT

public:
    // `dialog` parents the outcome boxes and owns the tab's widgets.
    MailSettingsPage(Ui::SettingDlg &ui, QWidget *dialog);
    ~MailSettingsPage() override;

    void fill(const VelkorPalisor::Configuration &configuration);
    // Host, user, sender and recipients are stored with white space simplified; the
    // subject as typed; the password only once it was shown.
    void store(VelkorPalisor::Configuration &configuration) const;

    // Sends the test message with the values in the form; stores nothing.
    void sendTest();

signals:
    void writeUserActionLog(QString subject, QString message);

private slots:
    void showTestOutcome(SmtpClient::Stage failedStage);

private:
    // Where the password goes: the server and the account on it.
    struct Server
    {
        QString host;
        int port = 0;
        int connectionType = 0;
        QString user;

        bool operator==(const Server &other) const
        {
            return host == other.host && port == other.port && connectionType == other.connectionType
                   && user == other.user;
        }
        bool operator!=(const Server &other) const { return !(*this == other); }
    };

    void showPassword(const VelkorPalisor::Configuration &configuration);
    void setPasswordPending(bool pending);
    void updateSendTestButton();
    Server typedServer() const;
    // Empties the password field once the form names another server than the stored one.
    void serverEdited();
    void auditTest(const QString &outcome);

    // The account as the form holds it, in the form the settings would store it, so
    // the test proves what acceptance keeps.
    SmtpSettings typedAccount() const;

    Ui::SettingDlg &ui;
    QWidget *m_dialog;
    QPointer<MailThread> m_testThread;
    // The server of the stored password, as the form showed it when filled.
    Server m_storedServer;
    // The test under way (sender, recipients, server), for its audit line.
    QString m_testMail;
    bool m_passwordPending = false;
    QMetaObject::Connection m_passwordArrival;
};
