#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class MimeMessage;

// Our SMTP layer: a client with the staged calls the alert e-mail and the test
// message make (connect, log in, send, each followed by a timed wait), over plain
// TCP, implicit TLS or STARTTLS, with AUTH LOGIN or PLAIN. The transport is libcurl
// with certificate and host-name checks on; it opens the conversation (greeting,
// EHLO, STARTTLS), and the login and the mail follow on that one connection, so a
// mail costs one connection and one login. A failure names the stage it belongs
// to: connecting (reachability, greeting, TLS), logging in (the server must confirm
// the login) or sending (the server must accept the mail for its recipients). The
// waits block the calling thread, never longer than their time; interrupting the
// thread (QThread::requestInterruption) aborts them. Not offered: pipelining, other
// AUTH mechanisms, Cc/Bcc beyond the envelope.
class SmtpClient : public QObject
{
    Q_OBJECT

public:
    enum ConnectionType { TcpConnection = 0, SslConnection = 1, TlsConnection = 2 };
    Q_ENUM(ConnectionType)

    // AuthNone makes no login at all: no user name or password leaves the station.
    enum AuthMethod { AuthNone = 0, AuthLogin = 1, AuthPlain = 2 };
    Q_ENUM(AuthMethod)

    enum class Stage { None, Connect, Login, Send };
    Q_ENUM(Stage)

    SmtpClient(const QString &host, int port = 25, ConnectionType connectionType = TcpConnection,
               QObject *parent = nullptr);
    ~SmtpClient() override;

    void connectToHost();
    // True once the server greeted the station (and, for TLS, the secured link was
    // established with a trusted certificate) within msec.
    bool waitForReadyConnected(int msec = 30000);

    void login(const QString &user, const QString &password, AuthMethod method = AuthLogin);
    // True once the server confirmed the login within msec; true at once for AuthNone.
    bool waitForAuthenticated(int msec = 30000);

    void sendMail(const MimeMessage &message);
    // True once the server accepted the mail within msec.
    bool waitForMailSent(int msec = 30000);

    // Ends the conversation (QUIT) and closes the connection: the next send starts
    // again with connectToHost().
    void quit();

    // The stage of the last failure and what went wrong there (never a credential).
    Stage failedStage() const { return m_failedStage; }
    QString errorString() const { return m_errorString; }
    static QString stageName(Stage stage);

    // Certificate authorities trusted instead of the system's; empty returns to the
    // system's. Set before any client runs (tests trust their own server this way).
    static void setCaCertificatesFile(const QString &path);

private:
    struct Session;

    bool openSession(int msec);
    bool logIn(int msec);
    bool transferMail(int msec);
    // Sends one command line and reads the server's reply; true when the reply's
    // code starts with `expectedClass` (2 done, 3 go on). `shown` names the command
    // in a failure: a line with credentials is never shown.
    bool exchange(Stage stage, const QByteArray &line, char expectedClass, const QString &shown, int msec);
    void closeSession();
    bool fail(Stage stage, const QString &text);

    QString m_host;
    int m_port;
    ConnectionType m_connectionType;

    QString m_user;
    QString m_password;
    AuthMethod m_authMethod = AuthNone;

    bool m_connectRequested = false;
    bool m_connected = false;
    bool m_loginRequested = false;
    bool m_authenticated = false;

    QByteArray m_mailFrom;
    QList<QByteArray> m_mailRecipients;
    QByteArray m_mailData;
    bool m_mailPending = false;

    std::unique_ptr<Session> m_session;

    Stage m_failedStage = Stage::None;
    QString m_errorString;

    static QString s_caCertificatesFile;
};
