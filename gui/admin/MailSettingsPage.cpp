/*
 * Moves the mail account between the settings object and the form, and sends a test message with
 * what the form holds. fill shows the stored values and, if the password is still loading, locks
 * the server fields until showPassword runs. From then on, serverEdited compares the form with the
 * server remembered by fill and empties the password when they differ. sendTest takes a copy of
 * the form, hands it to a mail thread and leaves the result to showTestOutcome. The thread pointer
 * and the pending flag together decide whether a test may start.
 */
#include "gui/admin/MailSettingsPage.h"

#include "base/mail/MailDraft.h"
#include "base/mail/MailThread.h"
#include "base/mail/SmtpPasswordKeeper.h"
#include "base/mail/TestMessage.h"
#include "base/settings/Configuration.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_SettingDlg.h"

#include <QCoreApplication>

namespace {

// The dialog's texts are translated in its own context; literals passed here are
// marked with QT_TRANSLATE_NOOP("SettingDlg", ...) or are in the form.
QString translated(const char *text)
{
    return QCoreApplication::translate("SettingDlg", text);
}

} // namespace

MailSettingsPage::MailSettingsPage(Ui::SettingDlg &ui, QWidget *dialog)
    : QObject(dialog)
    , ui(ui)
    , m_dialog(dialog)
{
    // These four fields make up a Server. fill triggers the slot too, which does no harm because
    // the password is set only after them.
    connect(ui.edtSmtpHost, &QLineEdit::textChanged, this, &MailSettingsPage::serverEdited);
    connect(ui.spnPort, QOverload<int>::of(&QSpinBox::valueChanged), this, &MailSettingsPage::serverEdited);
    connect(ui.cbContype, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MailSettingsPage::serverEdited);
    connect(ui.edtUsername, &QLineEdit::textChanged, this, &MailSettingsPage::serverEdited);
}

// Child objects are deleted later, by QObject's destructor, so the pointer still tells here
// whether a test is under way.
MailSettingsPage::~MailSettingsPage()
{
    // The thread, a child, aborts the test's waits as it goes.
    if (m_testThread)
        auditTest(translated(QT_TRANSLATE_NOOP("SettingDlg", "aborted, the settings were closed")));
}

void MailSettingsPage::fill(const VelkorPalisor::Configuration &configuration)
{
    ui.edtSmtpHost->setText(configuration.smtpHost);
    // A stored type outside 0..2 leaves the combo without a selection.
    ui.cbContype->setCurrentIndex(configuration.smtpContype);
    ui.chkAuth->setChecked(configuration.smtpAuth);
    ui.edtUsername->setText(configuration.smtpUsername);
    ui.spnPort->setValue(configuration.smtpPort);
    ui.edtSender->setText(configuration.smtpSender);
    ui.edtRecipients->setText(configuration.smtpRecipients);
    ui.edtSubject->setText(configuration.smtpSubject);
    // Taken from the form, not from the configuration, so that a value the widgets adjusted, such
    // as a port outside the spin box's range, does not look like an edit. It must come after the
    // fields are set and before the password is shown.
    m_storedServer = typedServer();
    // Drops the wait of an earlier fill, which would otherwise call showPassword as well.
    disconnect(m_passwordArrival);
    if (!configuration.isSmtpPasswordLoading()) {
        showPassword(configuration);
        return;
    }
    setPasswordPending(true);
    ui.edtPassword->clear();
    ui.edtPassword->setPlaceholderText(translated(QT_TRANSLATE_NOOP("SettingDlg", "Reading the secret store...")));
    ui.lblPasswordNotKept->setVisible(!configuration.isSmtpPasswordPersisted());
    updateSendTestButton();
    // With this page as context, the connection ends when the page goes. The configuration is
    // captured by reference, which holds because it is itself the sender of the signal.
    // showPassword disconnects it, so it serves once.
    m_passwordArrival = connect(&configuration, &VelkorPalisor::Configuration::smtpPasswordLoaded, this,
                                [this, &configuration] { showPassword(configuration); });
}

void MailSettingsPage::showPassword(const VelkorPalisor::Configuration &configuration)
{
    // Also reached straight from fill, where there is no connection left; disconnecting then does
    // nothing.
    disconnect(m_passwordArrival);
    setPasswordPending(false);
    ui.edtPassword->setText(SmtpPasswordKeeper::decode(configuration.smtpPassword));
    ui.edtPassword->setPlaceholderText(QString());
    ui.lblPasswordNotKept->setVisible(!configuration.isSmtpPasswordPersisted());
    updateSendTestButton();
}

void MailSettingsPage::setPasswordPending(bool pending)
{
    m_passwordPending = pending;
    // The password about to be shown belongs to the server the form shows now.
    QWidget *const fields[] = {ui.edtPassword, ui.edtSmtpHost, ui.spnPort, ui.cbContype, ui.edtUsername};
    // Enabling comes with showPassword, so the user cannot change the server between fill and the
    // password's arrival.
    for (QWidget *field : fields)
        field->setEnabled(!pending);
}

MailSettingsPage::Server MailSettingsPage::typedServer() const
{
    // Host and user are simplified as in store, so a space typed after the host does not count as
    // another server.
    return {ui.edtSmtpHost->text().simplified(), ui.spnPort->value(), ui.cbContype->currentIndex(),
            ui.edtUsername->text().simplified()};
}

void MailSettingsPage::serverEdited()
{
    // While the form differs from the stored server, every further edit empties the field again: a
    // password typed before the port is changed must be typed anew. Going back to the stored
    // server does not bring the password back.
    if (typedServer() != m_storedServer)
        ui.edtPassword->clear();
}

// To be called after each change of the thread pointer or the pending flag, since nothing else
// keeps the button in step with them.
void MailSettingsPage::updateSendTestButton()
{
    // One test at a time, and none with a password still unknown.
    ui.btnSendTest->setEnabled(!m_testThread && !m_passwordPending);
}

void MailSettingsPage::store(VelkorPalisor::Configuration &configuration) const
{
    configuration.smtpHost = ui.edtSmtpHost->text().simplified();
    configuration.smtpContype = ui.cbContype->currentIndex();
    configuration.smtpAuth = ui.chkAuth->isChecked();
    configuration.smtpUsername = ui.edtUsername->text().simplified();
    // Until the password has arrived the field is empty, and encoding it would replace the stored
    // password with a blank one.
    if (!m_passwordPending)
        configuration.smtpPassword = SmtpPasswordKeeper::encode(ui.edtPassword->text());
    configuration.smtpPort = ui.spnPort->value();
    configuration.smtpSender = ui.edtSender->text().simplified();
    configuration.smtpRecipients = ui.edtRecipients->text().simplified();
    configuration.smtpSubject = ui.edtSubject->text();
}

SmtpSettings MailSettingsPage::typedAccount() const
{
    SmtpSettings account;
    account.host = ui.edtSmtpHost->text().simplified();
    account.port = ui.spnPort->value();
    const int type = ui.cbContype->currentIndex();
    // The combo's index serves as the connection type. Without a selection it is -1, which falls
    // back to TcpConnection here, while store keeps the -1.
    account.connectionType = (type == SmtpClient::SslConnection || type == SmtpClient::TlsConnection)
                                 ? type
                                 : SmtpClient::TcpConnection;
    // Without authentication no login is made, as for the alerts: the test must
    // prove the account the alerts will use, and no password leaves the station
    // unasked.
    account.authMethod = ui.chkAuth->isChecked() ? SmtpClient::AuthLogin : SmtpClient::AuthNone;
    account.user = ui.edtUsername->text().simplified();
    // Plain text, unlike in store, which encodes it for the settings object.
    account.password = ui.edtPassword->text();
    account.sender = ui.edtSender->text().simplified();
    account.recipients = ui.edtRecipients->text().simplified();
    return account;
}

void MailSettingsPage::sendTest()
{
    if (m_testThread || m_passwordPending) // the button is disabled meanwhile
        return;
    // A copy, so edits made while the test runs do not affect it. The log line below is built from
    // this copy, including the connection type after its fallback, and so names what the test
    // uses.
    const SmtpSettings account = typedAccount();
    // The line names where the mail goes and on whose behalf, so that a test that
    // sends the stored account's mail elsewhere is seen in the log.
    m_testMail = translated(QT_TRANSLATE_NOOP("SettingDlg", "Test mail from %1 to %2 through %3:%4 (%5)"))
                     .arg(account.sender, MailDraft::recipientAddresses(account.recipients).join(QLatin1String(", ")),
                          account.host, QString::number(account.port), ui.cbContype->itemText(account.connectionType));
    // Checked after m_testMail is set, because the refusal is logged with it too.
    if (!MailDraft::accountProblem(account).isEmpty()) {
        auditTest(translated(QT_TRANSLATE_NOOP("SettingDlg", "refused, no password for the login")));
        Prompt::critical(m_dialog, translated(QT_TRANSLATE_NOOP("SettingDlg", "Error")),
                         translated(QT_TRANSLATE_NOOP("SettingDlg", "MAIL: Authentication is on, but no password is "
                                                                    "given. Type the password, or switch "
                                                                    "authentication off.")));
        return;
    }
    auto *message = new TestMessage(account, {ui.edtSubject->text(), ui.teMessage->toPlainText()});
    // Connected before the thread is started, so that even an immediate failure is reported.
    connect(message, &TestMessage::finished, this, &MailSettingsPage::showTestOutcome);
    m_testThread = MailThread::run(message, &TestMessage::send, &TestMessage::finished, this);
    updateSendTestButton();
}

void MailSettingsPage::showTestOutcome(SmtpClient::Stage failedStage)
{
    // The finished thread deletes itself; a new test may start at once.
    m_testThread = nullptr;
    // Needs the pointer cleared first, or the button would stay disabled after the test.
    updateSendTestButton();
    // The first text is for the message box, the second for the log line. Both are only marked in
    // the cases and translated at the end. A new stage needs a case of its own, or both stay null.
    const char *failure = nullptr;
    const char *outcome = nullptr;
    switch (failedStage) {
    case SmtpClient::Stage::None:
        auditTest(translated(QT_TRANSLATE_NOOP("SettingDlg", "sent")));
        Prompt::information(m_dialog, translated(QT_TRANSLATE_NOOP("SettingDlg", "Info")),
                            translated(QT_TRANSLATE_NOOP("SettingDlg", "Message sent")));
        return;
    case SmtpClient::Stage::Connect:
        failure = QT_TRANSLATE_NOOP("SettingDlg", "MAIL: Failed to connect to host!");
        outcome = QT_TRANSLATE_NOOP("SettingDlg", "failed to connect");
        break;
    case SmtpClient::Stage::Login:
        failure = QT_TRANSLATE_NOOP("SettingDlg", "MAIL: Failed to login!");
        outcome = QT_TRANSLATE_NOOP("SettingDlg", "failed to log in");
        break;
    case SmtpClient::Stage::Send:
        failure = QT_TRANSLATE_NOOP("SettingDlg", "MAIL: Failed to send mail!");
        outcome = QT_TRANSLATE_NOOP("SettingDlg", "failed to send");
        break;
    }
    // Logged before the box is shown, so the entry does not depend on the user closing it.
    auditTest(translated(outcome));
    Prompt::critical(m_dialog, translated(QT_TRANSLATE_NOOP("SettingDlg", "Error")), translated(failure));
}

void MailSettingsPage::auditTest(const QString &outcome)
{
    // Joins the description kept since sendTest with the result, as in "...: sent". m_testMail
    // must therefore stay unchanged until the test has ended.
    emit writeUserActionLog(QStringLiteral("Settings"), m_testMail + QLatin1String(": ") + outcome);
}
