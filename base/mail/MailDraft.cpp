/*
 * Builds one MIME message from an account, a subject and a body, then takes it through connect,
 * login and send on its own client. The constructor does all the assembling, so deliver() can be
 * called again for another attempt with the same message. An account with a login but no password
 * is refused before the client is used. That refusal is kept in m_refused, which decides whether
 * the failure getters answer from the account check or from the client.
 */
#include "base/mail/MailDraft.h"

#include "base/platform/smtp/EmailAddress.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace {

SmtpClient::ConnectionType connectionTypeOf(int number)
{
    // The number is matched against the enumerators instead of being cast, so an unknown one
    // becomes a plain TCP connection and not an invalid enum value.
    switch (number) {
    case SmtpClient::SslConnection:
        return SmtpClient::SslConnection;
    case SmtpClient::TlsConnection:
        return SmtpClient::TlsConnection;
    default:
        return SmtpClient::TcpConnection;
    }
}

SmtpClient::AuthMethod authMethodOf(int number)
{
    switch (number) {
    case SmtpClient::AuthLogin:
        return SmtpClient::AuthLogin;
    case SmtpClient::AuthPlain:
        return SmtpClient::AuthPlain;
    default:
        return SmtpClient::AuthNone;
    }
}

// Every line ends with exactly one CRLF, whether the text came with LF or CRLF.
QString withCrlfLineEnds(QString text)
{
    // CRLF is reduced to LF first; otherwise the second replacement would turn "\r\n" into
    // "\r\r\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

} // namespace

MailDraft::MailDraft(const SmtpSettings &account, const QString &subject, const QString &body)
    : m_account(account)
    , m_message(true)
    , m_client(account.host, account.port, connectionTypeOf(account.connectionType))
{
    m_text.setText(withCrlfLineEnds(body));
    m_message.addPart(&m_text);
    m_message.setSubject(subject);
    m_message.setSender(EmailAddress(account.sender));
    for (const QString &address : recipientAddresses(account.recipients))
        m_message.addRecipient(EmailAddress(address), MimeMessage::To);
}

// One bad address makes the server refuse the whole mail: empty pieces (";;", a
// trailing ";") are no recipients.
QStringList MailDraft::recipientAddresses(const QString &recipients)
{
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    QStringList addresses;
    // For example "a; ,b;" splits into "a", " ", "b" and "", of which "a" and "b" remain.
    for (const QString &piece : recipients.split(separators)) {
        const QString address = piece.trimmed();
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

QString MailDraft::accountProblem(const SmtpSettings &account)
{
    // An unknown method number counts as AuthNone here, so it needs no password.
    if (authMethodOf(account.authMethod) != SmtpClient::AuthNone && account.password.isEmpty())
        return QCoreApplication::translate("MailDraft", "Authentication is on, but no password is set");
    return QString();
}

SmtpClient::Stage MailDraft::failedStage() const
{
    // A refused account never reached the client, which therefore has no failure of this attempt
    // to report.
    return m_refused ? SmtpClient::Stage::Login : m_client.failedStage();
}

QString MailDraft::errorString() const
{
    return m_refused ? accountProblem(m_account) : m_client.errorString();
}

bool MailDraft::deliver(int waitMs)
{
    m_refused = !accountProblem(m_account).isEmpty();
    if (m_refused)
        return false;
    m_client.connectToHost();
    // Each wait gets the full waitMs, so with 5000 one attempt can take about 15 seconds over its
    // three stages.
    if (!m_client.waitForReadyConnected(waitMs))
        return false;
    m_client.login(m_account.user, m_account.password, authMethodOf(m_account.authMethod));
    if (!m_client.waitForAuthenticated(waitMs))
        return false;
    m_client.sendMail(m_message);
    return m_client.waitForMailSent(waitMs);
}

