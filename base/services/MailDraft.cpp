/*
 * Turns an account's settings, a subject and a body into one mail and sends it over SMTP. The
 * constructor prepares the client and the whole message without connecting. deliver() then
 * connects, logs in and sends, waiting for each step to finish before it starts the next.
 */
#include "base/services/MailDraft.h"

#include "base/platform/smtp/EmailAddress.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Maps the stored number onto the enum; a number that matches neither SSL nor TLS gives
// TcpConnection.
SmtpClient::ConnectionType connectionTypeOf(int number)
{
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
    // "\r\r\n". "a\r\nb\n" becomes "a\nb\n", then "a\r\nb\r\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

// Recipients separated by ";" or ","; blanks around an address and empty pieces
// (";;", a trailing ";") are dropped, since one bad address makes the server
// refuse the whole mail.
QStringList recipientAddresses(const QString &recipients)
{
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    QStringList addresses;
    for (const QString &piece : recipients.split(separators)) {
        const QString address = piece.trimmed();
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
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

// Returns false at the first step that fails or times out, and the later steps are not tried.
// `waitMs` is given to each of the three waits, so 10000 allows up to about 30 seconds in all.
bool MailDraft::deliver(int waitMs)
{
    m_client.connectToHost();
    if (!m_client.waitForReadyConnected(waitMs))
        return false;
    m_client.login(m_account.user, m_account.password, authMethodOf(m_account.authMethod));
    if (!m_client.waitForAuthenticated(waitMs))
        return false;
    m_client.sendMail(m_message);
    return m_client.waitForMailSent(waitMs);
}

