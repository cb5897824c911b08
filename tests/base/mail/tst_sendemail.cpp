/*
 * Sends mail through MailThread and MailQueue to local servers and checks its traces: what the
 * server received, the debug lines and the text log. init gives each test, and each data row, a
 * fresh directory and log, short retry pauses and a message handler that gathers debug lines;
 * cleanup puts the process-wide settings back. Tests that follow one mail to its end wait for its
 * thread object to vanish before they look at the results. Two tests use a listener that never
 * greets, to hold a mail under way while its owner or the queue is destroyed.
 */
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Logger.h"
#include "base/mail/MailQueue.h"
#include "base/mail/MailThread.h"
#include "base/mail/SendEmail.h"
#include "base/platform/smtp/SmtpClient.h"

#include "SmtpTestServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using Mode = SmtpTestServer::Mode;
// Lets the enum be a column type, so that addColumn and QFETCH can carry it through QVariant.
Q_DECLARE_METATYPE(SmtpTestServer::Mode)

namespace {

// Qt calls the message handler on whichever thread logs, mail threads included, so each access to
// debugLines holds this mutex.
QMutex debugLinesMutex;
QStringList debugLines;

// Stands in for the previous handler without calling it, so warnings and other types are not
// printed while a test runs.
void collectDebugLines(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        return;
    QMutexLocker lock(&debugLinesMutex);
    debugLines.append(text);
}

// Counts entries equal to the whole text, not lines that merely contain it; one such line is
// expected for each mail delivered.
int sentLines()
{
    QMutexLocker lock(&debugLinesMutex);
    return debugLines.count(QStringLiteral("MAIL: Sent"));
}

// The letter outside ASCII makes the login tests depend on how the password is encoded, not just
// on its being passed on.
const QString Password = QStringLiteral("Pa55-wörd-never-logged");

} // namespace

class TestSendEmail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void delivers_data();
    void delivers();
    void noLoginWhenAuthenticationIsOff();
    void unknownConnectionTypeIsPlainTcp();
    void successOnLaterAttempt();
    void failureAfterAllAttemptsLogsOnce_data();
    void failureAfterAllAttemptsLogsOnce();
    void exitStopsMailStillTrying();
    void queueMergesABurst();
    void queueIsBoundedWhileTheServerStalls();

private:
    // Sends through the mail thread, as the station does, and waits until both the
    // mail and its thread are gone.
    void sendAndWait(const SmtpSettings &account, const SendEmail::MsgParts &parts);
    SmtpSettings accountFor(const SmtpTestServer &server, int connectionType, int authMethod) const;
    QStringList logLines() const;

    // Created in init and deleted in cleanup, the log before the directory that holds its file.
    TempAppDir *m_dir = nullptr;
    Logger *m_log = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

void TestSendEmail::initTestCase()
{
    qRegisterMetaType<SendEmail::MsgParts>();
}

void TestSendEmail::init()
{
    m_dir = new TempAppDir;
    m_log = new Logger(m_dir->file("Log.txt"));
    m_log->setEnabled(true);
    // The 20 ms pause keeps tests that use up several attempts quick, while the 15 s wait leaves a
    // slow machine time to answer.
    Intervals intervals;
    intervals.mailWaitMs = 15000;
    intervals.mailRetryPauseMs = 20;
    Intervals::setCurrent(intervals);
    {
        // Lines of the test before are dropped before the handler goes in, so sentLines counts
        // this test's mails alone.
        QMutexLocker lock(&debugLinesMutex);
        debugLines.clear();
    }
    m_previousHandler = qInstallMessageHandler(collectDebugLines);
}

void TestSendEmail::cleanup()
{
    // Runs after a failed test too, so a changed handler, certificate file or interval does not
    // reach the next test.
    qInstallMessageHandler(m_previousHandler);
    SmtpClient::setCaCertificatesFile(QString());
    Intervals::setCurrent(Intervals());
    delete m_log;
    delete m_dir;
}

void TestSendEmail::sendAndWait(const SmtpSettings &account, const SendEmail::MsgParts &parts)
{
    QObject owner;
    // The QPointer turns null when the thread object is deleted. The QTRY wait runs the event loop
    // meanwhile, which a deferred deletion needs.
    QPointer<MailThread> thread = MailThread::send(account, parts, &owner);
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 90000);
}

// User and password are filled in even for authMethod 0, so a test without login shows that the
// method alone decides.
SmtpSettings TestSendEmail::accountFor(const SmtpTestServer &server, int connectionType, int authMethod) const
{
    SmtpSettings account;
    account.host = "127.0.0.1";
    account.port = server.port();
    account.connectionType = connectionType;
    account.authMethod = authMethod;
    account.user = "station";
    account.password = Password;
    account.sender = "palisor@example.org";
    account.recipients = "guard@example.org";
    return account;
}

QStringList TestSendEmail::logLines() const
{
    return m_log->readLog();
}

// Pairs each client setting with the server mode that fits it: connection type 0 is plain TCP, 1
// TLS from the start, 2 STARTTLS. Method 0 means no login, 1 LOGIN and 2 PLAIN.
void TestSendEmail::delivers_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("connectionType");
    QTest::addColumn<int>("authMethod");
    QTest::addColumn<QString>("mechanism");

    QTest::newRow("tcp, no login") << Mode::Plain << 0 << 0 << "";
    QTest::newRow("tcp, login") << Mode::Plain << 0 << 1 << "LOGIN";
    QTest::newRow("starttls, no login") << Mode::StartTls << 2 << 0 << "";
    QTest::newRow("starttls, login") << Mode::StartTls << 2 << 1 << "LOGIN";
    QTest::newRow("starttls, plain login") << Mode::StartTls << 2 << 2 << "PLAIN";
    QTest::newRow("implicit tls, no login") << Mode::Smtps << 1 << 0 << "";
    QTest::newRow("implicit tls, login") << Mode::Smtps << 1 << 1 << "LOGIN";
}

void TestSendEmail::delivers()
{
    QFETCH(Mode, mode);
    QFETCH(int, connectionType);
    QFETCH(int, authMethod);
    QFETCH(QString, mechanism);

    SmtpTestServer::Options options;
    options.mode = mode;
    if (authMethod != 0) {
        options.user = "station";
        options.password = Password;
    }
    SmtpTestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // Makes the client accept the certificate the test server presents; cleanup clears the setting
    // again.
    SmtpClient::setCaCertificatesFile(server.certificateFile());

    SmtpSettings account = accountFor(server, connectionType, authMethod);
    // Mixes both separators, a blank and empty entries: three recipients must come out, in this
    // order, with no empty one between or after them.
    account.recipients = "guard@example.org;;chief@example.org, night@example.org;";
    // The body mixes bare line feeds with a CRLF. Each must arrive as exactly one CRLF, so the
    // existing pair may not gain a second carriage return.
    sendAndWait(account, {"Palisor state changed",
                          QString::fromUtf8("07.03.2026 04:05\nEnergizer Süd\r\nStatus: Alarm\n")});

    const QList<QJsonObject> mails = server.receivedMails();
    QCOMPARE(mails.size(), 1);
    const QJsonObject mail = mails.first();
    QCOMPARE(mail["mail_from"].toString(), QString("palisor@example.org"));
    const QJsonArray recipients{"guard@example.org", "chief@example.org", "night@example.org"};
    QCOMPARE(mail["rcpt_tos"].toArray(), recipients);
    QCOMPARE(mail["to"].toArray(), recipients);
    QCOMPARE(mail["subject"].toString(), QString("Palisor state changed"));
    QCOMPARE(mail["body"].toString(),
             QString::fromUtf8("07.03.2026 04:05\r\nEnergizer Süd\r\nStatus: Alarm\r\n"));
    QCOMPARE(mail["authenticated"].toBool(), authMethod != 0);
    QCOMPARE(mail["mechanism"].toString(), mechanism);
    // One connection and at most one login for the mail.
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.loginCount(), authMethod != 0 ? 1 : 0);
    QCOMPARE(sentLines(), 1);
    QVERIFY(logLines().isEmpty());
}

// The server knows a login but does not insist on one, and the account holds matching credentials,
// so an unwanted login would succeed and show up here.
void TestSendEmail::noLoginWhenAuthenticationIsOff()
{
    SmtpTestServer::Options options;
    options.user = "station";
    options.password = Password;
    options.loginRequired = false;
    SmtpTestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    sendAndWait(accountFor(server, 0, 0), {"s", "b"});
    const QList<QJsonObject> mails = server.receivedMails();
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first()["authenticated"].toBool(), false);
    QCOMPARE(mails.first()["mechanism"].toString(), QString());
}

// Type 3 is none of the three in the delivery table; the mail must still reach a server that
// speaks plain SMTP.
void TestSendEmail::unknownConnectionTypeIsPlainTcp()
{
    SmtpTestServer server({});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    sendAndWait(accountFor(server, 3, 0), {"s", "b"});
    QCOMPARE(server.receivedMails().size(), 1);
}

void TestSendEmail::successOnLaterAttempt()
{
    SmtpTestServer::Options options;
    // Two refusals and one success make the three connections expected below: each attempt
    // connects anew, and the failed ones leave nothing in the text log.
    options.refuseFirstMails = 2;
    SmtpTestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QObject owner;
    QPointer<MailThread> thread = MailThread::send(accountFor(server, 0, 0), {"s", "third time"}, &owner);
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 90000);

    const QList<QJsonObject> mails = server.receivedMails();
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first()["body"].toString(), QString("third time"));
    QCOMPARE(server.connectionCount(), 3);
    QCOMPARE(sentLines(), 1);
    QVERIFY(logLines().isEmpty());
}

// The outcome is a part of the log line, and connections is what the test server counts. Five
// refused logins make five connections; the unreachable row counts none because its attempts go to
// another port.
void TestSendEmail::failureAfterAllAttemptsLogsOnce_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("connections");
    QTest::newRow("refused login") << true << Password << "after 5 attempts; login failed: " << 5;
    QTest::newRow("unreachable server") << false << Password << "after 5 attempts; connect failed: " << 0;
    // Nothing a server could accept: not tried, and no connection made.
    QTest::newRow("login without a password")
        << true << "" << "after 0 attempts; Authentication is on, but no password is set" << 0;
}

void TestSendEmail::failureAfterAllAttemptsLogsOnce()
{
    QFETCH(bool, reachable);
    QFETCH(QString, password);
    QFETCH(QString, outcome);
    QFETCH(int, connections);

    SmtpTestServer::Options options;
    options.user = "station";
    // Differs from the password of both reachable rows, so no login can succeed.
    options.password = "another password";
    SmtpTestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SmtpSettings account = accountFor(server, 0, 1);
    account.password = password;
    if (!reachable)
        account.port = SmtpTestServer::unusedPort();

    QObject owner;
    QPointer<MailThread> thread = MailThread::send(account, {"s", "b"}, &owner);
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 90000);

    // Polls, as the line may reach the log only after the thread object is gone.
    QTRY_COMPARE(logLines().size(), 1);
    const QString line = logLines().first();
    QVERIFY2(line.startsWith("SystemError;Palisor;MAIL: Not sent to guard@example.org through 127.0.0.1:"), qPrintable(line));
    QVERIFY2(line.contains(outcome), qPrintable(line));
    QVERIFY(!line.contains(Password));
    // Searches the raw bytes as well, so the check does not rest on how readLog presents the file.
    QFile logFile(m_dir->file("Log.txt"));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    QVERIFY(!logFile.readAll().contains(Password.toUtf8()));
    QCOMPARE(sentLines(), 0);
    QVERIFY(server.receivedMails().isEmpty());
    QCOMPARE(server.connectionCount(), connections);
}

void TestSendEmail::exitStopsMailStillTrying()
{
    // A server that accepts but never greets keeps the mail waiting far longer
    // than the test may take; only stopping the thread ends it.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Intervals intervals;
    intervals.mailWaitMs = 600000;
    Intervals::setCurrent(intervals);
    SmtpSettings account;
    account.host = "127.0.0.1";
    account.port = silent.serverPort();
    account.sender = "palisor@example.org";
    account.recipients = "guard@example.org";

    // On the heap, so that the test chooses the moment the owner dies.
    auto *owner = new QObject;
    QPointer<MailThread> thread = MailThread::send(account, {"s", "b"}, owner);
    QVERIFY(thread);
    // Waits until the attempt has really connected; deleting the owner earlier would test a mail
    // that had not begun.
    QTRY_VERIFY(silent.hasPendingConnections() || silent.waitForNewConnection(100));
    delete owner;   // as the main window does at exit
    // Checked without running the event loop: deleting the owner must itself have ended the thread
    // and deleted its object.
    QVERIFY(thread.isNull());
    QCOMPARE(sentLines(), 0);
}

void TestSendEmail::queueMergesABurst()
{
    SmtpTestServer server({});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    MailQueue queue;
    constexpr int alerts = 40;
    for (int n = 0; n < alerts; ++n)
        queue.post(accountFor(server, 0, 0), {"Palisor state changed", QString("Energizer %1 status: Alarm").arg(n)});
    // Gathers alert lines over all mails, because how the burst is split between one or two mails
    // depends on timing.
    const auto mailedLines = [&server] {
        QStringList lines;
        for (const QJsonObject &mail : server.receivedMails())
            lines += mail["body"].toString().split("\r\n", Qt::SkipEmptyParts);
        return lines;
    };
    QTRY_COMPARE_WITH_TIMEOUT(mailedLines().size(), alerts, 30000);
    // The first mail may leave before the rest are posted; the rest go together.
    QVERIFY2(server.receivedMails().size() <= 2, qPrintable(QString::number(server.receivedMails().size())));
    // The count compares whole lines, so Energizer 1 does not match Energizer 11; a lost alert
    // gives 0 and a repeated one 2.
    for (int n = 0; n < alerts; ++n)
        QCOMPARE(mailedLines().count(QString("Energizer %1 status: Alarm").arg(n)), 1);
    QCOMPARE(server.receivedMails().first()["subject"].toString(), QString("Palisor state changed"));
    QVERIFY(logLines().isEmpty());
}

void TestSendEmail::queueIsBoundedWhileTheServerStalls()
{
    // A server that accepts and never greets holds the first mail for the whole test.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Intervals intervals;
    intervals.mailWaitMs = 600000;
    Intervals::setCurrent(intervals);
    SmtpSettings account;
    account.host = "127.0.0.1";
    account.port = silent.serverPort();
    account.sender = "palisor@example.org";
    account.recipients = "guard@example.org";
    // Linux keeps one directory here for each thread of the process, so the number of entries is
    // the thread count.
    const auto threads = [] { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };

    // Taken before the queue exists, so the difference later is what the queue and its mail have
    // started.
    const int atRest = threads();
    auto queue = std::make_unique<MailQueue>();
    constexpr int alerts = 1000;
    for (int n = 0; n < alerts; ++n)
        queue->post(account, {"Palisor state changed", QString("alert %1").arg(n)});
    QTRY_VERIFY(silent.hasPendingConnections() || silent.waitForNewConnection(100));
    // A thousand posts may add two threads at most, not one for each alert.
    QVERIFY(threads() <= atRest + 2);

    // What is neither waiting nor on its way is in the text log, alert by alert.
    constexpr int bound = MailQueue::MaxWaitingMails * MailQueue::MaxAlertsPerMail;
    QVERIFY(queue->waitingAlerts() <= bound);
    const QStringList dropped = logLines().filter("MAIL: Not sent, 8 alert mails wait for the server already: alert ");
    QCOMPARE(dropped.size(), logLines().size());
    // Alerts neither dropped nor waiting are in the mail under way, which holds at most
    // MaxAlertsPerMail of them. The sum may therefore fall short of 1000 by that much and no more.
    QVERIFY2(dropped.size() + queue->waitingAlerts() >= alerts - MailQueue::MaxAlertsPerMail,
             qPrintable(QString("%1 + %2").arg(dropped.size()).arg(queue->waitingAlerts())));
    // The first mail has left the queue with at least one alert, so the sum stays below 1000.
    QVERIFY(dropped.size() + queue->waitingAlerts() < alerts);
    // Each alert dropped is named once. Which ones depends on when the first mail
    // leaves the queue: alerts posted after it fill the room it made.
    QCOMPARE(QSet<QString>(dropped.cbegin(), dropped.cend()).size(), dropped.size());

    queue.reset(); // as the program's end does: the attempt under way stops
    QTRY_VERIFY(threads() <= atRest);
    QCOMPARE(sentLines(), 0);
}

// Needs no display, but still creates the application object whose event loop the QTRY waits run.
QTEST_GUILESS_MAIN(TestSendEmail)
#include "tst_sendemail.moc"
