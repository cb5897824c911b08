/*
 * Sends mail over SMTP: libcurl opens and secures the connection, and the code here speaks the
 * login and mail dialogue over it. connectToHost, login and sendMail only note a request; the
 * matching waitFor method does the work on the calling thread and uses the request up. They build
 * on each other, since a mail needs a connection and, unless the method is AuthNone, a login. Each
 * step of login and mail passes through exchange, which sends one command and reads one reply
 * through the Session. Failures go through fail, which keeps the stage and the text.
 */
#include "base/platform/smtp/SmtpClient.h"

#include "base/platform/smtp/MimeMessage.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

// One setting for all clients. openSession reads it, so a change counts from the next connection
// on; while it is empty, libcurl keeps its default certificates.
QString SmtpClient::s_caCertificatesFile;

namespace {

// What libcurl observes while it opens the conversation.
struct OpeningState
{
    QByteArray lastReply;
};

int abortWhenInterrupted(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A result other than zero makes libcurl abort the opening, so a thread asked to stop does not
    // sit out the time limit.
    return QThread::currentThread()->isInterruptionRequested() ? 1 : 0;
}

// Only the server's replies are looked at.
int watchReplies(CURL *, curl_infotype type, char *data, size_t size, void *userData)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    // The data comes with a length and no closing zero, so it is copied by size. Each reply
    // replaces the one before, which leaves the last for the error text.
    static_cast<OpeningState *>(userData)->lastReply = QByteArray(data, int(size)).trimmed();
    return 0;
}

QByteArray angleAddress(const EmailAddress &address)
{
    return "<" + address.address().toUtf8() + ">";
}

struct CurlCleanup
{
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};

bool initialiseCurl()
{
    // curl_global_init is not safe to run on two threads at once; a function-local
    // static runs it once, before the first session of any mail thread.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    // A failed start is remembered too: later sessions are refused without another try.
    return initialised;
}

// The mail text as DATA carries it: a line that starts with a dot gets a second one,
// and the text ends with CRLF and the lone dot (whose own CRLF ends the command).
QByteArray dataBlock(const QByteArray &mail)
{
    QByteArray block;
    block.reserve(mail.size() + mail.size() / 64 + 8);
    // The first line has no CRLF before it, so the replacement below would miss its dot. Both must
    // run before the lone dot is added, or that would be doubled as well. "Hi\r\n.x" becomes
    // "Hi\r\n..x\r\n." here, and exchange adds the last CRLF.
    if (mail.startsWith('.'))
        block += '.';
    block += mail;
    block.replace("\r\n.", "\r\n..");
    if (!block.endsWith("\r\n"))
        block += "\r\n";
    block += '.';
    return block;
}

// The code of a complete reply in `buffer` ("250-..." lines, then "250 ..."), with
// its text taken out of the buffer; 0 while the reply is incomplete.
int takeReply(QByteArray &buffer, QByteArray &text)
{
    int lineStart = 0;
    for (int end = buffer.indexOf("\r\n"); end >= 0; end = buffer.indexOf("\r\n", lineStart)) {
        const QByteArray line = buffer.mid(lineStart, end - lineStart);
        lineStart = end + 2;
        // A blank after the code, or nothing at all, marks the last line of a reply. With
        // "250-a\r\n250 b\r\n" the first line is passed over for its "-"; the second ends the
        // reply, and the text holds both lines.
        if (line.size() >= 3 && (line.size() == 3 || line.at(3) == ' ')) {
            text = buffer.left(end).trimmed();
            buffer.remove(0, lineStart);
            bool numeric = false;
            const int code = line.left(3).toInt(&numeric);
            // Anything that is not a code from 100 up becomes -1, because 0 already means that
            // more bytes are needed.
            return numeric && code >= 100 ? code : -1;
        }
    }
    return 0;
}

} // namespace

struct SmtpClient::Session
{
    std::unique_ptr<CURL, CurlCleanup> curl;
    QByteArray received;
    // False once a command was left without its reply: the conversation is out of
    // step, and the connection is closed without a QUIT.
    bool inStep = true;

    curl_socket_t socket() const
    {
        curl_socket_t fd = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(curl.get(), CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK)
            return CURL_SOCKET_BAD;
        return fd;
    }

    // Waits until the connection can be read or written; false at the deadline,
    // on an interruption of the thread or a broken connection.
    bool await(short events, const QDeadlineTimer &deadline) const
    {
        const curl_socket_t fd = socket();
        if (fd == CURL_SOCKET_BAD)
            return false;
        // Short slices, so that an interruption is seen soon.
        constexpr qint64 sliceMs = 100;
        while (!deadline.hasExpired() && !QThread::currentThread()->isInterruptionRequested()) {
            pollfd entry{fd, events, 0};
            // With 30 ms left the slice is 30 ms, not 100. A slice that runs out, or a signal
            // (EINTR), leads back to the loop's checks.
            const int ready = ::poll(&entry, 1, int(qMin(sliceMs, qMax<qint64>(0, deadline.remainingTime()))));
            // An error or hang-up on the socket also counts as ready; the send or receive that
            // follows then reports it.
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    bool sendAll(const QByteArray &bytes, const QDeadlineTimer &deadline) const
    {
        qint64 sent = 0;
        while (sent < bytes.size()) {
            size_t written = 0;
            const CURLcode result =
                curl_easy_send(curl.get(), bytes.constData() + sent, size_t(bytes.size() - sent), &written);
            // The socket takes no more for now. Otherwise a send may accept only part of the
            // bytes: if 600 of 1000 were written, the next round starts at offset 600.
            if (result == CURLE_AGAIN) {
                if (!await(POLLOUT, deadline))
                    return false;
                continue;
            }
            if (result != CURLE_OK)
                return false;
            sent += qint64(written);
        }
        return true;
    }

    // The next reply's code (-1 when none came in time or it is no reply) and text.
    int readReply(QByteArray &text, const QDeadlineTimer &deadline)
    {
        char chunk[4096];
        for (;;) {
            // The buffer is tried first, since an earlier receive may have brought more than one
            // reply. A code of -1 is not zero, so it is returned here as well.
            if (const int code = takeReply(received, text))
                return code;
            size_t got = 0;
            // Receiving comes before waiting: with TLS, libcurl may already hold decrypted bytes
            // that poll on the socket would not show.
            const CURLcode result = curl_easy_recv(curl.get(), chunk, sizeof chunk, &got);
            if (result == CURLE_AGAIN) {
                if (!await(POLLIN, deadline))
                    return -1;
                continue;
            }
            // A successful receive of no bytes means that the server closed the connection.
            if (result != CURLE_OK || got == 0)
                return -1;
            received.append(chunk, int(got));
            // A server that never ends its reply is no SMTP server.
            if (received.size() > 64 * 1024)
                return -1;
        }
    }
};

SmtpClient::SmtpClient(const QString &host, int port, ConnectionType connectionType, QObject *parent)
    : QObject(parent), m_host(host), m_port(port), m_connectionType(connectionType)
{
}

// May block for up to two seconds while closeSession takes its leave of the server.
SmtpClient::~SmtpClient()
{
    closeSession();
}

void SmtpClient::setCaCertificatesFile(const QString &path)
{
    s_caCertificatesFile = path;
}

QString SmtpClient::stageName(Stage stage)
{
    switch (stage) {
    case Stage::None:
        break;
    case Stage::Connect:
        return QStringLiteral("connect");
    case Stage::Login:
        return QStringLiteral("login");
    case Stage::Send:
        return QStringLiteral("send");
    }
    return QString();
}

void SmtpClient::connectToHost()
{
    // An earlier session ends here, but the new one is opened only in waitForReadyConnected. A
    // login noted before this call stays noted.
    closeSession();
    m_connectRequested = true;
    m_connected = false;
    m_authenticated = false;
}

bool SmtpClient::waitForReadyConnected(int msec)
{
    if (!m_connectRequested)
        return fail(Stage::Connect, tr("No connection was asked for"));
    // Cleared before the attempt, so a failed one also needs a new connectToHost.
    m_connectRequested = false;
    m_connected = openSession(msec);
    return m_connected;
}

void SmtpClient::login(const QString &user, const QString &password, AuthMethod method)
{
    m_user = user;
    m_password = password;
    m_authMethod = method;
    m_loginRequested = true;
    m_authenticated = false;
}

bool SmtpClient::waitForAuthenticated(int msec)
{
    if (!m_loginRequested)
        return fail(Stage::Login, tr("No login was asked for"));
    m_loginRequested = false;
    if (!m_connected)
        return fail(Stage::Login, tr("Not connected"));
    // AuthNone succeeds without a word to the server.
    m_authenticated = m_authMethod == AuthNone || logIn(msec);
    return m_authenticated;
}

void SmtpClient::sendMail(const MimeMessage &message)
{
    // The mail is turned into bytes at once, so the message and its parts are not needed after
    // this call.
    m_mailFrom = angleAddress(message.sender());
    m_mailRecipients.clear();
    for (const EmailAddress &recipient : message.envelopeRecipients())
        m_mailRecipients.append(angleAddress(recipient));
    m_mailData = message.toByteArray();
    // One invalid address holds back the whole mail; waitForMailSent then reports it. The check
    // keeps blanks and line breaks out of the MAIL FROM and RCPT TO lines.
    m_mailPending = message.sender().isValid();
    for (const EmailAddress &recipient : message.envelopeRecipients())
        m_mailPending = m_mailPending && recipient.isValid();
    if (m_mailRecipients.isEmpty())
        m_mailPending = false;
}

bool SmtpClient::waitForMailSent(int msec)
{
    if (!m_mailPending)
        return fail(Stage::Send, tr("No mail with a valid sender and recipients to send"));
    m_mailPending = false;
    if (!m_connected)
        return fail(Stage::Send, tr("Not connected"));
    if (m_authMethod != AuthNone && !m_authenticated)
        return fail(Stage::Send, tr("Not logged in"));
    return transferMail(msec);
}

void SmtpClient::quit()
{
    closeSession();
    m_connectRequested = m_connected = false;
    m_loginRequested = m_authenticated = false;
    m_mailPending = false;
    m_mailData.clear();
}

// Returns false so that callers can report and leave in one statement. The stage and text stay
// until the next failure replaces them.
bool SmtpClient::fail(Stage stage, const QString &text)
{
    m_failedStage = stage;
    m_errorString = text;
    return false;
}

bool SmtpClient::openSession(int msec)
{
    const Stage stage = Stage::Connect;
    if (!initialiseCurl())
        return fail(stage, tr("The mail transport could not be initialised"));

    QUrl url;
    url.setScheme(m_connectionType == SslConnection ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    // Strict mode rejects a malformed host instead of repairing it, and the check below then finds
    // the URL invalid.
    url.setHost(m_host, QUrl::StrictMode);
    url.setPort(m_port);
    if (m_host.isEmpty() || !url.isValid() || m_port <= 0 || m_port > 65535)
        return fail(stage, tr("Invalid mail server %1:%2").arg(m_host, QString::number(m_port)));

    auto session = std::make_unique<Session>();
    session->curl.reset(curl_easy_init());
    if (!session->curl)
        return fail(stage, tr("The mail transport could not be initialised"));
    CURL *handle = session->curl.get();

    OpeningState state;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlText = url.toEncoded();
    curl_easy_setopt(handle, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    // Zero would mean no limit to libcurl, so zero and negative values become 1 ms.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(qMax(1, msec)));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (m_connectionType == TlsConnection)
        curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    const QByteArray caFile = s_caCertificatesFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());
    // libcurl calls the progress function only with this switched off, and the debug function
    // below only with VERBOSE on.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, abortWhenInterrupted);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, watchReplies);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &state);
    // libcurl greets, says EHLO and secures the link, then leaves the connection to
    // the login and the mail.
    curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);

    const CURLcode result = curl_easy_perform(handle);
    // The state lives only for the opening.
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    if (result != CURLE_OK) {
        QString text = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
        if (!state.lastReply.isEmpty())
            text += tr(" (server: %1)").arg(QString::fromUtf8(state.lastReply));
        // After a failed opening there is no dialogue to end politely, so closeSession skips the
        // QUIT.
        session->inStep = false;
        m_session = std::move(session);
        closeSession();
        return fail(stage, text);
    }
    m_session = std::move(session);
    return true;
}

bool SmtpClient::logIn(int msec)
{
    const Stage stage = Stage::Login;
    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    if (m_authMethod == AuthPlain) {
        // The zero bytes part an empty authorisation identity, the user and the password: "bob"
        // and "pw" make 7 bytes, so 12 Base64 characters.
        const QByteArray token = ('\0' + user + '\0' + password).toBase64();
        return exchange(stage, "AUTH PLAIN " + token, '2', QStringLiteral("AUTH PLAIN"), msec);
    }
    // Each step runs only if the one before was accepted. The texts shown in errors name the step,
    // not the encoded user name or password.
    return exchange(stage, "AUTH LOGIN", '3', QStringLiteral("AUTH LOGIN"), msec)
           && exchange(stage, user.toBase64(), '3', tr("the user name"), msec)
           && exchange(stage, password.toBase64(), '2', tr("the password"), msec);
}

bool SmtpClient::transferMail(int msec)
{
    const Stage stage = Stage::Send;
    if (!exchange(stage, "MAIL FROM:" + m_mailFrom, '2', QStringLiteral("MAIL FROM"), msec))
        return false;
    // The first refused recipient ends the attempt before DATA, so the mail goes to nobody. Each
    // exchange has its own msec: three recipients make six exchanges, up to six times msec in all.
    for (const QByteArray &recipient : qAsConst(m_mailRecipients)) {
        if (!exchange(stage, "RCPT TO:" + recipient, '2', QStringLiteral("RCPT TO:") + QString::fromUtf8(recipient),
                      msec))
            return false;
    }
    if (!exchange(stage, "DATA", '3', QStringLiteral("DATA"), msec))
        return false;
    return exchange(stage, dataBlock(m_mailData), '2', tr("the mail text"), msec);
}

bool SmtpClient::exchange(Stage stage, const QByteArray &line, char expectedClass, const QString &shown, int msec)
{
    if (!m_session || !m_session->inStep)
        return fail(stage, tr("Not connected"));
    const QDeadlineTimer deadline(qMax(1, msec));
    // Stays false on either early return below, as a late reply would be taken for the answer to
    // the next command.
    m_session->inStep = false;
    if (!m_session->sendAll(line + "\r\n", deadline))
        return fail(stage, tr("The connection broke or timed out sending %1").arg(shown));
    QByteArray reply;
    const int code = m_session->readReply(reply, deadline);
    if (code < 0)
        return fail(stage, tr("No reply from the server to %1").arg(shown));
    m_session->inStep = true;
    // Only the first digit counts: 250 and 251 both meet '2', and 354 meets '3'. A refusal is
    // still a reply, so the session stays in step and can be closed with QUIT.
    if (QByteArray::number(code).at(0) != expectedClass)
        return fail(stage, tr("The server refused %1 (server: %2)").arg(shown, QString::fromUtf8(reply)));
    return true;
}

void SmtpClient::closeSession()
{
    if (!m_session)
        return;
    if (m_session->inStep) {
        QByteArray reply;
        const QDeadlineTimer deadline(2000);
        // The reply is awaited but not judged, since the connection ends either way.
        if (m_session->sendAll("QUIT\r\n", deadline))
            m_session->readReply(reply, deadline);
    }
    // libcurl would say QUIT again and wait for its reply; a closed socket ends that at once.
    const curl_socket_t fd = m_session->socket();
    if (fd != CURL_SOCKET_BAD)
        ::shutdown(fd, SHUT_RDWR);
    m_session.reset();
}
