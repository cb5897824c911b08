/*
 * Runs a Python mail server as a child process and talks to it through its command line, its
 * standard output and files in a temporary folder. start() has to succeed before port() means
 * anything; afterwards the mails and counters are read afresh from the folder at each call.
 */
#include "SmtpTestServer.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>

namespace {
constexpr int StartTimeoutMs = 20000;
}

SmtpTestServer::SmtpTestServer(const Options &options) : m_options(options)
{
}

// Asks the server to end, and kills it after 5 s. This happens before the members are destroyed,
// so the process is stopped before its temporary folder is removed.
SmtpTestServer::~SmtpTestServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool SmtpTestServer::makeCertificate()
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", m_dir.filePath("key.pem"), "-out", certificateFile(), "-days", "2", "-subj",
                              "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    if (!openssl.waitForFinished(StartTimeoutMs) || openssl.exitCode() != 0) {
        m_error = "openssl failed: " + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

bool SmtpTestServer::start()
{
    if (!m_dir.isValid()) {
        m_error = "no temporary folder";
        return false;
    }
    QStringList arguments{QDir(TestSupport::sourceDir()).filePath("tests/support/smtp_test_server.py"),
                          "--maildir", m_dir.filePath("mail"), "--counts", m_dir.filePath("counts.json")};
    if (m_options.mode != Mode::Plain) {
        if (!makeCertificate())
            return false;
        arguments << "--mode" << (m_options.mode == Mode::StartTls ? "starttls" : "smtps") << "--cert"
                  << certificateFile() << "--key" << m_dir.filePath("key.pem");
    }
    if (!m_options.user.isEmpty()) {
        arguments << "--auth" << m_options.user + ':' + m_options.password;
        if (!m_options.loginRequired)
            arguments << "--auth-optional";
    }
    if (m_options.refuseFirstMails > 0)
        arguments << "--fail-first" << QString::number(m_options.refuseFirstMails);

    // Errors go straight to the test's own error output, leaving standard output for the line that
    // start() waits for.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start("/usr/bin/python3", arguments);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < StartTimeoutMs && m_process.state() != QProcess::NotRunning) {
        // Lines already buffered are taken first. Otherwise the wait ends after 500 ms at the
        // latest, so that the loop can notice the time limit or a server that has exited.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(500))
            continue;
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("listening ")) {
            // "listening 2525" gives port 2525; text that is not a number gives 0, and start()
            // then returns false.
            m_port = line.mid(10).toInt();
            return m_port > 0;
        }
    }
    m_error = "the SMTP server did not start";
    return false;
}

QList<QJsonObject> SmtpTestServer::receivedMails() const
{
    QList<QJsonObject> mails;
    const QDir folder(m_dir.filePath("mail"));
    // Sorted by file name, which sets the order of the returned mails.
    for (const QString &name : folder.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            mails.append(QJsonDocument::fromJson(file.readAll()).object());
    }
    return mails;
}

// Gives -1 when the counts file cannot be opened, or when the key is missing or not a number, so
// that 0 remains a real count.
int SmtpTestServer::count(const char *key) const
{
    QFile file(m_dir.filePath("counts.json"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(key)).toInt(-1);
}

int SmtpTestServer::unusedPort()
{
    QTcpServer probe;
    // Without a port given, the system picks a free one; the probe releases it when this returns.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}
