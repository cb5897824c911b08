#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real SMTP server on 127.0.0.1 for one test (aiosmtpd, run by the system Python),
// with a self-signed certificate of its own for the TLS modes. Received mails are
// read back as parsed by Python's e-mail package: mail_from, rcpt_tos,
// authenticated, mechanism, from, to, subject, body, attachments. The server also
// counts the connections it took and the logins tried.
class SmtpTestServer
{
public:
    enum class Mode { Plain, StartTls, Smtps };

    struct Options
    {
        Mode mode = Mode::Plain;
        QString user;          // with a user, the server offers a login for user:password
        QString password;
        bool loginRequired = true;
        int refuseFirstMails = 0;
    };

    explicit SmtpTestServer(const Options &options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    // Starts the server and waits until it listens; false (with errorString) when not.
    bool start();
    QString errorString() const { return m_error; }
    int port() const { return m_port; }
    // The certificate the server presents, to be trusted by the client.
    QString certificateFile() const { return m_dir.filePath("cert.pem"); }

    QList<QJsonObject> receivedMails() const;
    // Connections the server took and logins tried on them (AUTH commands), so far.
    int connectionCount() const { return count("connections"); }
    int loginCount() const { return count("logins"); }

    // A port on 127.0.0.1 where nothing listens.
    static int unusedPort();

private:
    bool makeCertificate();
    int count(const char *key) const;

    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
