/*
 * Runs SmtpClient against a local SmtpTestServer, or against a bare listener that never speaks,
 * and checks both delivery and the stage at which a failure is reported. A session goes in a fixed
 * order: connect, wait, log in, wait, send, wait; a wait that returns false leaves the reason in
 * failedStage() and errorString(). Delivered mails are read back from the server as JSON and
 * compared with what was sent. The file of trusted certificates is a static setting shared by the
 * clients, which is why it is reset after each test.
 */
#include "base/platform/smtp/EmailAddress.h"
#include "base/platform/smtp/MimeAttachment.h"
#include "base/platform/smtp/MimeMessage.h"
#include "base/platform/smtp/MimeText.h"
#include "base/platform/smtp/SmtpClient.h"

#include "SmtpTestServer.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using Mode = SmtpTestServer::Mode;
// Lets these enums be columns of a test table.
Q_DECLARE_METATYPE(SmtpTestServer::Mode)
Q_DECLARE_METATYPE(SmtpClient::ConnectionType)
Q_DECLARE_METATYPE(SmtpClient::AuthMethod)

namespace {

// Upper limit in milliseconds for a single wait; tests about the waiting itself pass their own.
constexpr int WaitMs = 15000;

// The client's names need care: TlsConnection is the plain connection upgraded by STARTTLS,
// SslConnection the one encrypted from its start.
SmtpClient::ConnectionType connectionTypeFor(Mode mode)
{
    switch (mode) {
    case Mode::Plain:
        return SmtpClient::TcpConnection;
    case Mode::StartTls:
        return SmtpClient::TlsConnection;
    case Mode::Smtps:
        return SmtpClient::SslConnection;
    }
    // Reached just for a value outside the enum. Leaving out a default case lets the compiler warn
    // when a new mode is not handled.
    return SmtpClient::TcpConnection;
}

// Connects and logs in (or makes no login); true when both stages passed.
bool openSession(SmtpClient &client, const QString &user = QString(), const QString &password = QString(),
                 SmtpClient::AuthMethod method = SmtpClient::AuthNone)
{
    client.connectToHost();
    if (!client.waitForReadyConnected(WaitMs))
        return false;
    // Called for AuthNone too, so a session without a login passes through the same stage.
    client.login(user, password, method);
    return client.waitForAuthenticated(WaitMs);
}

// True when the server could be reached but the mail was refused at the send
// stage and never arrived.
bool refusedAtSend(const SmtpTestServer &server, const MimeMessage &message)
{
    SmtpClient client("127.0.0.1", server.port());
    // A session that fails to open gives false, so a connection problem is not taken for a
    // refusal.
    if (!openSession(client))
        return false;
    client.sendMail(message);
    // The order matters: the wait has to finish before the stage and the server's mails say
    // anything, and && evaluates from left to right.
    return !client.waitForMailSent(WaitMs) && client.failedStage() == SmtpClient::Stage::Send
           && server.receivedMails().isEmpty();
}

// A one-line message from the station to one guard.
struct SmallMessage
{
    explicit SmallMessage(const QString &sender = "palisor@example.org", const QString &recipient = "guard@example.org")
    {
        message.addPart(&text);
        message.setSender(EmailAddress(sender));
        message.addRecipient(EmailAddress(recipient));
    }

    // Declared before the message, which is given its address, so it is built first and destroyed
    // last.
    MimeText text{"x"};
    MimeMessage message;
};

} // namespace

class TestSmtpClient : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void deliversOverEveryTransport_data();
    void deliversOverEveryTransport();
    void noLoginWhenAuthenticationIsOff();
    void refusedLoginFailsAtLogin();
    void unreachableServerFailsAtConnect();
    void untrustedCertificateFailsAtConnect();
    void silentServerTimesOutAtConnect();
    void missingLoginFailsAtSend();
    void attachmentAndDotLinesArriveIntact();
    void unsafeAddressIsNotSent_data();
    void unsafeAddressIsNotSent();
    void interruptedThreadAbortsWait();
};

// QtTest calls this after every test function and every data row. Without it, a certificate file
// set by one test would stay in force for untrustedCertificateFailsAtConnect().
void TestSmtpClient::cleanup()
{
    SmtpClient::setCaCertificatesFile(QString());
}

// Three transports times three login methods give nine rows. The mechanism is the name the server
// is expected to report, blank without a login.
void TestSmtpClient::deliversOverEveryTransport_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<SmtpClient::AuthMethod>("auth");
    QTest::addColumn<QString>("mechanism");

    const struct
    {
        const char *name;
        Mode mode;
    } transports[] = {{"tcp", Mode::Plain}, {"starttls", Mode::StartTls}, {"implicit tls", Mode::Smtps}};
    for (const auto &transport : transports) {
        QTest::addRow("%s, no login", transport.name) << transport.mode << SmtpClient::AuthNone << "";
        QTest::addRow("%s, LOGIN", transport.name) << transport.mode << SmtpClient::AuthLogin << "LOGIN";
        QTest::addRow("%s, PLAIN", transport.name) << transport.mode << SmtpClient::AuthPlain << "PLAIN";
    }
}

void TestSmtpClient::deliversOverEveryTransport()
{
    QFETCH(Mode, mode);
    QFETCH(SmtpClient::AuthMethod, auth);
    QFETCH(QString, mechanism);

    SmtpTestServer::Options options;
    options.mode = mode;
    if (auth != SmtpClient::AuthNone) {
        options.user = "station";
        // The ä makes the login depend on how the client encodes a password that is not plain
        // ASCII.
        options.password = QString::fromUtf8("s3cret-päss");
    }
    SmtpTestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // Set before connecting, as the certificate is checked during the TLS handshake.
    SmtpClient::setCaCertificatesFile(server.certificateFile());

    MimeText text;
    text.setText(QString::fromUtf8("Zone 1: Alarm\r\nSpannung 0,0 kV — Süd\r\n"));
    MimeMessage message;
    message.addPart(&text);
    message.setSender(EmailAddress("palisor@example.org"));
    // Added without a type, while the next one names To; both are expected in the "to" list below,
    // in this order.
    message.addRecipient(EmailAddress("guard@example.org"));
    message.addRecipient(EmailAddress("chief@example.org"), MimeMessage::To);
    message.setSubject(QString::fromUtf8("Palisor state changed — Nord"));

    SmtpClient client("127.0.0.1", server.port(), connectionTypeFor(mode));
    client.connectToHost();
    QVERIFY2(client.waitForReadyConnected(WaitMs), qPrintable(client.errorString()));
    client.login(options.user, options.password, auth);
    QVERIFY2(client.waitForAuthenticated(WaitMs), qPrintable(client.errorString()));
    client.sendMail(message);
    QVERIFY2(client.waitForMailSent(WaitMs), qPrintable(client.errorString()));
    client.quit();

    const QList<QJsonObject> mails = server.receivedMails();
    QCOMPARE(mails.size(), 1);
    const QJsonObject mail = mails.first();
    // The envelope (mail_from, rcpt_tos) and the headers (from, to) are separate in SMTP, so both
    // are compared.
    QCOMPARE(mail["mail_from"].toString(), QString("palisor@example.org"));
    QCOMPARE(mail["rcpt_tos"].toArray(), QJsonArray({"guard@example.org", "chief@example.org"}));
    QCOMPARE(mail["to"].toArray(), QJsonArray({"guard@example.org", "chief@example.org"}));
    QCOMPARE(mail["from"].toString(), QString("palisor@example.org"));
    QCOMPARE(mail["subject"].toString(), QString::fromUtf8("Palisor state changed — Nord"));
    QCOMPARE(mail["body"].toString(), QString::fromUtf8("Zone 1: Alarm\r\nSpannung 0,0 kV — Süd\r\n"));
    QCOMPARE(mail["authenticated"].toBool(), auth != SmtpClient::AuthNone);
    QCOMPARE(mail["mechanism"].toString(), mechanism);
}

void TestSmtpClient::noLoginWhenAuthenticationIsOff()
{
    SmtpTestServer::Options options;
    options.user = "station";
    options.password = "secret";
    // The server knows a user but does not insist on a login, so the mail can pass without one.
    options.loginRequired = false;
    SmtpTestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    SmallMessage small;

    SmtpClient client("127.0.0.1", server.port());
    // Credentials are given along with AuthNone: the method decides, and the server must see no
    // login.
    QVERIFY(openSession(client, "station", "secret", SmtpClient::AuthNone));
    client.sendMail(small.message);
    QVERIFY2(client.waitForMailSent(WaitMs), qPrintable(client.errorString()));

    const QList<QJsonObject> mails = server.receivedMails();
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first()["authenticated"].toBool(), false);
    QCOMPARE(mails.first()["mechanism"].toString(), QString());
}

void TestSmtpClient::refusedLoginFailsAtLogin()
{
    SmtpTestServer::Options options;
    options.mode = Mode::StartTls;
    options.user = "station";
    options.password = "right";
    SmtpTestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SmtpClient::setCaCertificatesFile(server.certificateFile());

    SmtpClient client("127.0.0.1", server.port(), SmtpClient::TlsConnection);
    client.connectToHost();
    QVERIFY(client.waitForReadyConnected(WaitMs));
    client.login("station", "wrong-password-1234", SmtpClient::AuthLogin);
    QVERIFY(!client.waitForAuthenticated(WaitMs));
    QCOMPARE(client.failedStage(), SmtpClient::Stage::Login);
    QVERIFY(!client.errorString().isEmpty());
    // The wrong password is long and distinctive, so finding it in the error text could not be
    // chance. Error texts may be displayed or logged and must not carry it.
    QVERIFY(!client.errorString().contains("wrong-password-1234"));
    QVERIFY(server.receivedMails().isEmpty());
}

void TestSmtpClient::unreachableServerFailsAtConnect()
{
    // Nothing listens on this port, so the connection itself fails.
    SmtpClient client("127.0.0.1", SmtpTestServer::unusedPort());
    client.connectToHost();
    QVERIFY(!client.waitForReadyConnected(WaitMs));
    QCOMPARE(client.failedStage(), SmtpClient::Stage::Connect);
    QVERIFY(!client.errorString().isEmpty());
}

void TestSmtpClient::untrustedCertificateFailsAtConnect()
{
    SmtpTestServer::Options options;
    // With encryption from the start, the handshake comes before the greeting, so a rejected
    // certificate counts as a connect failure.
    options.mode = Mode::Smtps;
    SmtpTestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    // The server's self-signed certificate is not among the trusted ones.
    SmtpClient client("127.0.0.1", server.port(), SmtpClient::SslConnection);
    client.connectToHost();
    QVERIFY(!client.waitForReadyConnected(WaitMs));
    QCOMPARE(client.failedStage(), SmtpClient::Stage::Connect);
}

void TestSmtpClient::silentServerTimesOutAtConnect()
{
    // The system completes the TCP connection for a listening socket even if nobody picks it up,
    // so the client connects and then waits for a greeting.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    SmtpClient client("127.0.0.1", silent.serverPort());
    client.connectToHost();
    // The accepted connection never hears a greeting.
    QVERIFY(!client.waitForReadyConnected(300));
    QCOMPARE(client.failedStage(), SmtpClient::Stage::Connect);
}

void TestSmtpClient::missingLoginFailsAtSend()
{
    // loginRequired keeps its default here. The session opens without a login, and the refusal
    // comes once the mail is sent.
    SmtpTestServer::Options options;
    options.user = "station";
    options.password = "secret";
    SmtpTestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    SmallMessage small;
    QVERIFY(refusedAtSend(server, small.message));
}

void TestSmtpClient::attachmentAndDotLinesArriveIntact()
{
    SmtpTestServer server({});
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QTemporaryDir dir;
    QFile file(dir.filePath(QString::fromUtf8("Übersicht.csv")));
    // Each byte value from 0 to 255 once, zero, CR and LF among them, so any treatment of the
    // attachment as text would show.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed again, so the sending code has to open the file itself; the check after sending
    // expects it to be closed once more.
    file.close();

    // In SMTP a line holding a single dot ends the mail. Lines that start with a dot must
    // therefore travel with a second one, or in an encoding that hides it, and arrive as written.
    MimeText text(".\r\n..\r\n.end\r\n");
    MimeAttachment attachment(&file);
    MimeMessage message;
    message.addPart(&text);
    message.addPart(&attachment);
    message.setSender(EmailAddress("palisor@example.org", QString::fromUtf8("Palisor Wache")));
    message.addRecipient(EmailAddress("guard@example.org"));
    // Longer than the 78 characters advised for a header line, so any folding or encoding on the
    // way must be undone without a trace.
    message.setSubject(QString(200, QLatin1Char('s')));

    SmtpClient client("127.0.0.1", server.port());
    QVERIFY(openSession(client));
    client.sendMail(message);
    QVERIFY2(client.waitForMailSent(WaitMs), qPrintable(client.errorString()));
    QVERIFY(!file.isOpen());

    const QList<QJsonObject> mails = server.receivedMails();
    QCOMPARE(mails.size(), 1);
    const QJsonObject mail = mails.first();
    QCOMPARE(mail["body"].toString(), QString(".\r\n..\r\n.end\r\n"));
    QCOMPARE(mail["from"].toString(), QString::fromUtf8("Palisor Wache <palisor@example.org>"));
    QCOMPARE(mail["subject"].toString(), QString(200, QLatin1Char('s')));
    const QJsonArray attachments = mail["attachments"].toArray();
    QCOMPARE(attachments.size(), 1);
    // The name arrives without the temporary directory's path, its Ü intact.
    QCOMPARE(attachments[0]["filename"].toString(), QString::fromUtf8("Übersicht.csv"));
    QCOMPARE(QByteArray::fromBase64(attachments[0]["data"].toString().toLatin1()), bytes);
}

void TestSmtpClient::unsafeAddressIsNotSent_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("recipient");
    QTest::newRow("command in recipient") << "palisor@example.org" << "a@example.org>\r\nRCPT TO:<b@example.org";
    QTest::newRow("empty recipient") << "palisor@example.org" << "";
    // The recipient is fine here, so the sender alone has to cause the refusal.
    QTest::newRow("blank in sender") << "palisor @example.org" << "a@example.org";
}

void TestSmtpClient::unsafeAddressIsNotSent()
{
    QFETCH(QString, sender);
    QFETCH(QString, recipient);
    // Default options accept mail without a login, as attachmentAndDotLinesArriveIntact() relies
    // on, so a refusal comes from the address.
    SmtpTestServer server({});
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    SmallMessage small(sender, recipient);
    QVERIFY(refusedAtSend(server, small.message));
}

void TestSmtpClient::interruptedThreadAbortsWait()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const quint16 port = silent.serverPort();
    // Starts as true so that false at the end proves the wait returned. The thread writes it, and
    // it is read after thread->wait(), so the two never overlap.
    bool connected = true;
    QThread *thread = QThread::create([port, &connected] {
        SmtpClient client("127.0.0.1", port);
        client.connectToHost();
        // Far longer than the test's time-out: only the interruption can end it.
        connected = client.waitForReadyConnected(600000);
    });
    thread->start();
    // Interrupting before the thread has connected would not test the wait. Short slices of 100 ms
    // let QTRY_VERIFY keep trying.
    QTRY_VERIFY(silent.hasPendingConnections() || silent.waitForNewConnection(100));
    thread->requestInterruption();
    // Thirty seconds is far less than the client's 600, so a thread that ends in time was ended by
    // the interruption.
    QVERIFY(thread->wait(30000));
    // The caller owns what QThread::create() returns, and may delete it once the thread has
    // finished.
    delete thread;
    QVERIFY(!connected);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSmtpClient)
#include "tst_smtpclient.moc"
