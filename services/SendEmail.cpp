/*
 * Delivers one mail over SMTP, in repeated attempts, on the thread it was moved to. The account
 * and setMsg() must come before sendMsg(), which builds the message once and hands it to deliver()
 * for each attempt, with a pause after a failed one. Interrupting the thread ends the attempts. A
 * failure left at the end goes to the log, then finished() lets MailThread wind up the thread and
 * the mail.
 */
#include "services/SendEmail.h"

#include "platform/smtp/EmailAddress.h"
#include "platform/smtp/MimeAttachment.h"
#include "platform/smtp/MimeMessage.h"
#include "platform/smtp/MimeText.h"
#include "platform/smtp/SmtpClient.h"
#include "services/Logger.h"

#include <QDebug>
#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr int MaxAttempts = 5;
// QThread::quit() makes a running loop return 0, so the timer's code must be another number.
constexpr int PauseCompleted = 1;

// The account holds a plain number; one that matches neither case falls back to TcpConnection
// instead of being cast to an invalid enumerator.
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
    // Without this step an existing CRLF would become CR CR LF below.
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

bool stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace

SendEmail::SendEmail(QObject *parent) : QObject(parent), intervals(Intervals::current())
{
    qRegisterMetaType<SendEmail::MsgParts>("SendEmail::MsgParts");
}

void SendEmail::setMsg(const SendEmail::MsgParts &msgParts)
{
    subject = msgParts.subject;
    body = msgParts.body;
}

void SendEmail::sendMsg()
{
    // Declared before the message, so the message goes first and its parts after it.
    MimeText text;
    text.setText(withCrlfLineEnds(body));
    std::vector<std::unique_ptr<MimeAttachment>> attachmentParts;
    attachmentParts.reserve(size_t(attachments.size()));
    SmtpClient client(account.host, account.port, connectionTypeOf(account.connectionType));

    MimeMessage message(true);
    message.addPart(&text);
    message.setSubject(subject);
    message.setSender(EmailAddress(account.sender));
    for (QFile *file : qAsConst(attachments)) {
        attachmentParts.push_back(std::make_unique<MimeAttachment>(file));
        message.addPart(attachmentParts.back().get());
    }
    for (const QString &address : recipientAddresses(account.recipients))
        message.addRecipient(EmailAddress(address), MimeMessage::To);

    int attempts = 0;
    QString failure;
    try {
        // A stop requested before the first attempt leaves `failure` empty, so nothing is logged,
        // yet finished() is still emitted.
        while (attempts < MaxAttempts && !stopRequested()) {
            ++attempts;
            if (deliver(client, message)) {
                qDebug() << "MAIL: Sent";
                // Drops the text of an earlier failed attempt, which would otherwise be logged
                // although the mail went out.
                failure.clear();
                break;
            }
            failure = tr("%1 failed: %2").arg(SmtpClient::stageName(client.failedStage()), client.errorString());
            if (!pauseBeforeNextAttempt())
                break;
        }
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!failure.isEmpty())
        reportFailure(attempts, failure);

    client.quit();
    // Comes last, since it sets off the mail's deletion and the end of the thread.
    emit finished();
}

// Each step needs the one before, and each wait has the full mailWaitMs to itself. After a false
// return sendMsg() asks the client for the failed stage and the error text.
bool SendEmail::deliver(SmtpClient &client, const MimeMessage &message)
{
    client.connectToHost();
    if (!client.waitForReadyConnected(intervals.mailWaitMs))
        return false;
    client.login(account.user, account.password, authMethodOf(account.authMethod));
    if (!client.waitForAuthenticated(intervals.mailWaitMs))
        return false;
    client.sendMail(message);
    return client.waitForMailSent(intervals.mailWaitMs);
}

// Waits with the mail thread's event loop running; false when the thread was told
// to stop (QThread::quit ends this loop at once).
bool SendEmail::pauseBeforeNextAttempt()
{
    QEventLoop pause;
    // With the loop as its context, a timer still pending when the pause is cut short is dropped
    // and never touches the dead loop.
    QTimer::singleShot(intervals.mailRetryPauseMs, &pause, [&pause] { pause.exit(PauseCompleted); });
    return pause.exec() == PauseCompleted && !stopRequested();
}

void SendEmail::reportFailure(int attempts, const QString &reason)
{
    Logger *log = theLogger;
    if (!log)
        return;
    // The first arg() fills %1 and %2 in one pass and each later one the lowest marker left, so
    // the order of the calls matters. The reason comes last, so that a percent sign in it is not
    // taken for a marker.
    const QString line = tr("MAIL: Not sent to %1 through %2:%3 after %4 attempts; %5")
                             .arg(account.recipients, account.host)
                             .arg(account.port)
                             .arg(attempts)
                             .arg(reason);
    // The log belongs to the GUI thread; this runs on the mail thread.
    QMetaObject::invokeMethod(log, [log, line] { log->write(Logger::SystemError, QStringLiteral("Palisor"), line); });
}
