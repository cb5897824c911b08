#include "base/platform/smtp/SmtpClient.h"

#include "base/platform/smtp/MimeMessage.h"

#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <memory>

QString SmtpClient::s_caCertificatesFile;

namespace {

// What one libcurl session reads and observes.
struct SessionState
{
    const QByteArray *upload = nullptr;
    qint64 uploaded = 0;
    bool loginConfirmed = false;
    QByteArray lastReply;
};

size_t readUpload(char *buffer, size_t size, size_t count, void *userData)
{
    auto *state = static_cast<SessionState *>(userData);
    const qint64 left = state->upload->size() - state->uploaded;
    const qint64 chunk = qMin<qint64>(left, qint64(size * count));
    std::memcpy(buffer, state->upload->constData() + state->uploaded, size_t(chunk));
    state->uploaded += chunk;
    return size_t(chunk);
}

int abortWhenInterrupted(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return QThread::currentThread()->isInterruptionRequested() ? 1 : 0;
}

// Only the server's replies are looked at: the station's own lines carry the
// credentials of AUTH and are never kept.
int watchReplies(CURL *, curl_infotype type, char *data, size_t size, void *userData)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto *state = static_cast<SessionState *>(userData);
    state->lastReply = QByteArray(data, int(size)).trimmed();
    if (state->lastReply.startsWith("235"))
        state->loginConfirmed = true;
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
struct SlistCleanup
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

bool initialiseCurl()
{
    // curl_global_init is not safe to run on two threads at once; a function-local
    // static runs it once, before the first session of any mail thread.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

} // namespace

SmtpClient::SmtpClient(const QString &host, int port, ConnectionType connectionType, QObject *parent)
    : QObject(parent), m_host(host), m_port(port), m_connectionType(connectionType)
{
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
    m_connectRequested = true;
    m_connected = false;
    m_authenticated = false;
}

bool SmtpClient::waitForReadyConnected(int msec)
{
    if (!m_connectRequested)
        return fail(Stage::Connect, tr("No connection was asked for"));
    m_connectRequested = false;
    m_connected = runSession(Stage::Connect, msec);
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
    m_authenticated = m_authMethod == AuthNone || runSession(Stage::Login, msec);
    return m_authenticated;
}

void SmtpClient::sendMail(const MimeMessage &message)
{
    m_mailFrom = angleAddress(message.sender());
    m_mailRecipients.clear();
    for (const EmailAddress &recipient : message.envelopeRecipients())
        m_mailRecipients.append(angleAddress(recipient));
    m_mailData = message.toByteArray();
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
    return runSession(Stage::Send, msec);
}

void SmtpClient::quit()
{
    m_connectRequested = m_connected = false;
    m_loginRequested = m_authenticated = false;
    m_mailPending = false;
    m_mailData.clear();
}

bool SmtpClient::fail(Stage stage, const QString &text)
{
    m_failedStage = stage;
    m_errorString = text;
    return false;
}

bool SmtpClient::runSession(Stage stage, int msec)
{
    if (!initialiseCurl())
        return fail(stage, tr("The mail transport could not be initialised"));

    QUrl url;
    url.setScheme(m_connectionType == SslConnection ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(m_host, QUrl::StrictMode);
    url.setPort(m_port);
    if (m_host.isEmpty() || !url.isValid() || m_port <= 0 || m_port > 65535)
        return fail(stage, tr("Invalid mail server %1:%2").arg(m_host).arg(m_port));

    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl)
        return fail(stage, tr("The mail transport could not be initialised"));
    CURL *handle = curl.get();

    SessionState state;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlText = url.toEncoded();
    curl_easy_setopt(handle, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(qMax(1, msec)));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (m_connectionType == TlsConnection)
        curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    const QByteArray caFile = s_caCertificatesFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, abortWhenInterrupted);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, watchReplies);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &state);

    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    if (stage != Stage::Connect && m_authMethod != AuthNone) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, m_authMethod == AuthPlain ? "AUTH=PLAIN" : "AUTH=LOGIN");
    }

    std::unique_ptr<curl_slist, SlistCleanup> recipients;
    if (stage == Stage::Send) {
        for (const QByteArray &recipient : qAsConst(m_mailRecipients))
            recipients.reset(curl_slist_append(recipients.release(), recipient.constData()));
        curl_easy_setopt(handle, CURLOPT_MAIL_FROM, m_mailFrom.constData());
        curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
        state.upload = &m_mailData;
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(handle, CURLOPT_READDATA, &state);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_mailData.size()));
    } else {
        // Connect and login stop after the opening of the conversation; the session
        // ends with QUIT when the handle is cleaned up.
        curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);
    }

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        QString text = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
        if (!state.lastReply.isEmpty())
            text += tr(" (server: %1)").arg(QString::fromUtf8(state.lastReply));
        return fail(stage, text);
    }
    // libcurl passes over a login the server does not offer; the station asked for
    // one, so only a confirmed login counts.
    if (stage == Stage::Login && !state.loginConfirmed)
        return fail(stage, tr("The server did not confirm the login"));
    return true;
}
