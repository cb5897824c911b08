/*
 * Checks log forwarding in three layers. The first tests turn messages into bytes and back without
 * a socket, the next write raw bytes to a server log through a local socket, and the last use a
 * client log, mostly in a separate process. The server log runs on the event loop of the test
 * itself, so a test has to wait with that loop running or the server reads nothing. Results are
 * mostly read from the server's text file, and a unique server name for each test keeps both ends
 * paired.
 */
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Logger.h"
#include "base/diagnostics/Message.h"

#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

// QtTest can hold these types in data columns only once they are known to the meta-type system.
Q_DECLARE_METATYPE(Message)
Q_DECLARE_METATYPE(QList<Message>)

namespace {

// A log entry carries event type and source in its payload, joined by a plus as in "Event+S", and
// the text in its body.
Message entry(const QString &payload, const QByteArray &body)
{
    Message message;
    message.payload = payload;
    message.body = body;
    return message;
}

// A command differs from an entry by its payload, the number 2 instead of a text; the body names
// what to do.
Message command(const QByteArray &body)
{
    Message message;
    message.payload = 2;
    message.body = body;
    return message;
}

// The messages follow each other without a separator, so a reader has to find the end of each from
// its content.
QByteArray bytesOf(const QList<Message> &messages)
{
    QByteArray bytes;
    for (const Message &message : messages)
        bytes += message.toBytes();
    return bytes;
}

} // namespace

// Entries and clear commands travel from a client log to a server log over a local
// socket; the client side runs as a process of its own (tools/logclient).
class TestLogForwarding : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void messagesSplitAnywhereDecodeWhole_data();
    void messagesSplitAnywhereDecodeWhole();
    void corruptBytesAreDropped();
    void sizeIsKnownBeforeTheMessageIsWhole_data();
    void sizeIsKnownBeforeTheMessageIsWhole();
    void hostileMessagesAreDropped_data();
    void hostileMessagesAreDropped();

    void serverCarriesOutMessages_data();
    void serverCarriesOutMessages();
    void messageWrittenInTwoPiecesArrivesWhole_data();
    void messageWrittenInTwoPiecesArrivesWhole();
    void longMessageInManyPiecesArrivesWhole();
    void serverAdmitsOnlyItsOwnUser();

    void clientProcessForwardsEntries();
    void clientProcessClearsTextLog();
    void clientProcessDrivesDatabaseServer();
    void messageSlotSendsEvenWhenSwitchedOff();
    void clientWithoutServerDropsQuietly();

private:
    QByteArray serverLog() const;
    // Runs the log client against the test's server and waits until it has ended.
    void runClient(const QStringList &commands);

    TempAppDir *m_dir = nullptr;
    // Used by the server log, by the sockets and by the client process to find each other.
    QString m_serverName;
};

void TestLogForwarding::init()
{
    m_dir = new TempAppDir;
    QVERIFY(m_dir->isValid());
    // A random part in the name keeps test runs at the same time, or a socket left by an earlier
    // one, from being mixed up with this test.
    m_serverName = QStringLiteral("velkor-log-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void TestLogForwarding::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
    Intervals::setCurrent(Intervals());
}

// A missing file gives a text of its own, so it cannot be taken for a log that exists and is
// empty.
QByteArray TestLogForwarding::serverLog() const
{
    QFile f(m_dir->file(QStringLiteral("Log.txt")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The client gets the server's name, a log file of its own and then the commands, which it carries
// out in order. On return it has ended, but the server may still have bytes to read, so callers go
// on waiting for the result.
void TestLogForwarding::runClient(const QStringList &commands)
{
    QProcess client;
    // The client's error output appears in the output of the test.
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(TestSupport::toolPath(QStringLiteral("velkor-log-client")),
                 QStringList{m_serverName, m_dir->file(QStringLiteral("Client.txt"))} + commands);
    QVERIFY2(client.waitForStarted(), qPrintable(client.errorString()));
    // The server lives in this process: its event loop runs while the client sends.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 20000);
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

// A first read counts as complete when it ends exactly between two messages, even though more will
// follow. The values -1 and -2 stand for the full length and one byte less, which the test works
// out once it has built both messages.
void TestLogForwarding::messagesSplitAnywhereDecodeWhole_data()
{
    QTest::addColumn<int>("splitAt");
    QTest::addColumn<bool>("firstReadComplete");

    const int first = entry("SystemError+S", "M").toBytes().size();
    QTest::newRow("both in one read") << -1 << true;
    QTest::newRow("after one byte") << 1 << false;
    QTest::newRow("inside the first") << first / 2 << false;
    QTest::newRow("between the two") << first << true;
    QTest::newRow("inside the second") << first + 7 << false;
    QTest::newRow("one byte short") << -2 << false;
}

void TestLogForwarding::messagesSplitAnywhereDecodeWhole()
{
    QFETCH(int, splitAt);

    // The second message fills further fields and has a zero byte in its body. The length 9 is
    // given because the text would otherwise end at that zero, after 4 bytes.
    Message second = entry(QString::fromUtf8("Event+Süd"), QByteArray("text\0tail", 9));
    second.head3 = 5;
    second.extra = "extra";
    second.uuid1 = QUuid::createUuid();
    const QByteArray bytes = bytesOf({entry("SystemError+S", "M"), second});
    if (splitAt == -1)
        splitAt = bytes.size();
    else if (splitAt == -2)
        splitAt = bytes.size() - 1;

    // takeMessages() removes what it has decoded from the buffer and leaves an unfinished rest
    // there, so the next bytes are simply appended. Decoded messages are added to the list, which
    // is why the two calls together give two.
    QByteArray pending = bytes.left(splitAt);
    QList<Message> messages;
    QFETCH(bool, firstReadComplete);
    QCOMPARE(Message::takeMessages(pending, messages),
             firstReadComplete ? Message::Decoded::Complete : Message::Decoded::Partial);
    pending += bytes.mid(splitAt);
    // When the first read already held everything, this call gets an empty buffer, which counts as
    // complete too.
    QCOMPARE(Message::takeMessages(pending, messages), Message::Decoded::Complete);
    QVERIFY(pending.isEmpty());

    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).payload.toString(), QStringLiteral("SystemError+S"));
    QCOMPARE(messages.at(0).body, QByteArray("M"));
    // A field that was never set comes back null, not merely empty.
    QVERIFY(messages.at(0).extra.isNull());
    QCOMPARE(messages.at(1).toBytes(), second.toBytes());
    QCOMPARE(messages.at(1).uuid1, second.uuid1);
    QCOMPARE(messages.at(1).head3, 5);
}

void TestLogForwarding::corruptBytesAreDropped()
{
    // A variant of a named type that does not exist cannot be read past.
    QByteArray bytes = entry("Event+S", "M").toBytes();
    QByteArray corrupt;
    {
        QDataStream out(&corrupt, QIODevice::WriteOnly);
        out.setVersion(Message::StreamVersion);
        // Written by hand in the order of a message: three heads, then the variant as type number,
        // null flag and, for a user type, the type's name.
        out << qint32(8) << qint32(21) << qint32(0) << quint32(QMetaType::User) << qint8(0)
            << QByteArray("NoSuchType");
    }
    bytes += corrupt + entry("Event+S", "after").toBytes();
    QList<Message> messages;
    // The entry before the bad bytes is kept. The one after them is lost, because nothing shows
    // where it would start, and the buffer is emptied.
    QCOMPARE(Message::takeMessages(bytes, messages), Message::Decoded::Corrupt);
    QVERIFY(bytes.isEmpty());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().body, QByteArray("M"));
}

void TestLogForwarding::sizeIsKnownBeforeTheMessageIsWhole_data()
{
    QTest::addColumn<Message>("message");
    QTest::addColumn<bool>("sizeKnown");
    QTest::newRow("entry") << entry(QString::fromUtf8("Event+Süd"), "text") << true;
    Message full = entry("SystemError+S", QByteArray(5000, 'x'));
    full.extra = "extra";
    full.uuid2 = QUuid::createUuid();
    QTest::newRow("long entry with extra") << full << true;
    QTest::newRow("null body") << entry("Event+S", QByteArray()) << true;
    QTest::newRow("null payload text") << entry(QString(), "M") << true;
    QTest::newRow("command") << command("clearLog") << true;
    Message invalid = command("clearLog");
    invalid.payload = QVariant();
    QTest::newRow("no payload") << invalid << true;
    Message bytesPayload = command("clearLog");
    bytesPayload.payload = QByteArray("raw");
    QTest::newRow("byte array payload") << bytesPayload << true;
    // A string list is a payload whose length sizeOfFirst() does not work out; it answers -1 even
    // when the whole message is there.
    Message listPayload = command("clearLog");
    listPayload.payload = QStringList{"a", "b"};
    QTest::newRow("payload of another kind") << listPayload << false;
}

// Every prefix of a message tells the receiver to wait for more, and at most
// for the message's own bytes; the whole message gives its size.
void TestLogForwarding::sizeIsKnownBeforeTheMessageIsWhole()
{
    QFETCH(Message, message);
    QFETCH(bool, sizeKnown);
    // A second message follows so that the size is proved to end at the first one and not at the
    // end of the buffer.
    const QByteArray bytes = message.toBytes() + entry("Event+S", "next").toBytes();
    const int size = message.toBytes().size();
    if (!sizeKnown) {
        QCOMPARE(Message::sizeOfFirst(bytes), qint64(-1));
        return;
    }
    QCOMPARE(Message::sizeOfFirst(bytes), qint64(size));
    // An answer no larger than the prefix would have the receiver try again without new bytes. One
    // beyond the message would have it wait for bytes that may never be sent. With nothing read
    // yet, the answer must be at least 1.
    for (int prefix = 0; prefix < size; ++prefix) {
        const qint64 needed = Message::sizeOfFirst(bytes.left(prefix));
        QVERIFY2(needed > prefix && needed <= size, qPrintable(QString("%1: %2").arg(prefix).arg(needed)));
    }
}

void TestLogForwarding::hostileMessagesAreDropped_data()
{
    QTest::addColumn<QByteArray>("hostile");

    // Three heads, then the payload's type and null flag.
    const auto start = [](quint32 type) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(Message::StreamVersion);
        out << qint32(8) << qint32(21) << qint32(0) << type << qint8(0);
        return bytes;
    };
    // QDataStream writes the number in big-endian order by default, as a length or type stands in
    // a message.
    const auto number = [](quint32 value) {
        QByteArray bytes;
        QDataStream(&bytes, QIODevice::WriteOnly) << value;
        return bytes;
    };
    // Qt's reader of a variant ends the process on a type it has no stream form for.
    QTest::newRow("pointer payload") << start(QMetaType::QObjectStar) + QByteArray(8, '\1');
    // ...and recurses once per nesting level.
    QByteArray nested = start(QMetaType::QVariantList);
    // A level takes 9 bytes: a count of 1, the type of the single element and its null flag. The
    // 200,000 levels make about 1.8 MB.
    for (int level = 0; level < 200000; ++level)
        nested += number(1) + number(QMetaType::QVariantList) + QByteArray(1, '\0');
    QTest::newRow("200,000 nested lists") << nested;
    // Qt can stream a picture, so this payload is well formed; it is refused for its type.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray pictureBytes;
    {
        QDataStream out(&pictureBytes, QIODevice::WriteOnly);
        out.setVersion(Message::StreamVersion);
        out << qint32(8) << qint32(21) << qint32(0) << QVariant(picture);
    }
    QTest::newRow("picture payload") << pictureBytes;
    // Lengths past the limit are refused before anything is allocated for them.
    QTest::newRow("text claiming 1 GiB") << start(QMetaType::QString) + number(0x40000000u);
    // The text is empty and the body's length is 2,097,152 with only 64 bytes behind it. A reader
    // that believed the length would wait for the rest.
    QTest::newRow("body claiming 2 MiB") << start(QMetaType::QString) + number(0) + number(2 * 1024 * 1024)
                                                + QByteArray(64, 'x');
}

// Each hostile message is corrupt at once, without waiting for bytes that would
// never come; what was whole before it is kept. The server closes the connection
// that sent it and goes on with the next one.
void TestLogForwarding::hostileMessagesAreDropped()
{
    // The same bytes are tried twice: first on the decoder alone, then through a socket on a
    // running server.
    QFETCH(QByteArray, hostile);

    QByteArray bytes = entry("Event+S", "before").toBytes() + hostile;
    QList<Message> messages;
    QCOMPARE(Message::takeMessages(bytes, messages), Message::Decoded::Corrupt);
    QVERIFY(bytes.isEmpty());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().body, QByteArray("before"));

    Logger server(m_dir->file(QStringLiteral("Log.txt")), Logger::Server, m_serverName);
    server.setEnabled(true);
    // Announced before the bytes are sent; the test also fails if the server drops them without
    // this warning.
    QTest::ignoreMessage(QtWarningMsg, "Log forwarding: dropped bytes that are no message");
    QLocalSocket attacker;
    attacker.connectToServer(m_serverName);
    QVERIFY(attacker.waitForConnected(5000));
    // The spy is set up before the write, so the disconnect cannot be missed.
    QSignalSpy closed(&attacker, &QLocalSocket::disconnected);
    attacker.write(hostile);
    // Out of step with the messages, the rest of what it sends is not read.
    QVERIFY(closed.wait(5000));
    // A new connection shows that the server still listens. The log must hold this one entry, so
    // nothing of the dropped bytes was written.
    QLocalSocket client;
    client.connectToServer(m_serverName);
    QVERIFY(client.waitForConnected(5000));
    client.write(entry("Event+end", "sentinel").toBytes());
    QVERIFY(client.waitForBytesWritten(5000));
    QTRY_COMPARE(serverLog(), QByteArray("Event;end;sentinel\n"));
}

// A line of the log is type, source and text joined by semicolons. The server's own old line shows
// whether a command emptied the log: it is missing from the expected text only after clearLog.
void TestLogForwarding::serverCarriesOutMessages_data()
{
    QTest::addColumn<QList<Message>>("messages");
    QTest::addColumn<QByteArray>("log");

    // Each case ends with a sentinel entry, so the server has handled everything
    // before it when the sentinel's line is there.
    const Message sentinel = entry("Event+end", "sentinel");
    const QByteArray old("Event;old;line\n");
    const QByteArray end("Event;end;sentinel\n");
    QTest::newRow("entry as if written here") << QList<Message>{entry("SystemError+S", "M"), sentinel}
                                              << old + "SystemError;S;M\n" + end;
    // The body is 5 bytes long, but the text ends at the zero byte, so "ab" is logged and "cd" is
    // lost.
    QTest::newRow("body cut at a zero byte") << QList<Message>{entry("Event+S", QByteArray("ab\0cd", 5)), sentinel}
                                             << old + "Event;S;ab\n" + end;
    QTest::newRow("null body is an empty text") << QList<Message>{entry("Event+S", QByteArray()), sentinel}
                                                << old + "Event;S;\n" + end;
    // An empty type and an unknown one are treated alike: the entry is kept and its line starts
    // with a semicolon.
    QTest::newRow("unknown type has an empty key") << QList<Message>{entry("+S", "M"), entry("Bogus+S", "N"), sentinel}
                                                   << old + ";S;M\n;S;N\n" + end;
    QTest::newRow("source with a plus is ignored") << QList<Message>{entry("Event+a+b", "M"), sentinel} << old + end;
    // Unlike a log in the database, a text log gets no note that it was cleared.
    QTest::newRow("clearLog empties the log") << QList<Message>{command("clearLog"), sentinel} << end;
    QTest::newRow("other command body is ignored") << QList<Message>{command("clearAll"), sentinel} << old + end;
    QTest::newRow("clearTelemetry leaves the text log") << QList<Message>{command("clearTelemetry"), sentinel}
                                                        << old + end;
    // The body is a valid command; only the payload, 3 instead of 2, makes the server ignore it.
    Message otherPayload = command("clearLog");
    otherPayload.payload = 3;
    QTest::newRow("command needs payload 2") << QList<Message>{otherPayload, sentinel} << old + end;
}

void TestLogForwarding::serverCarriesOutMessages()
{
    QFETCH(QList<Message>, messages);
    QFETCH(QByteArray, log);

    Logger server(m_dir->file(QStringLiteral("Log.txt")), Logger::Server, m_serverName);
    server.setEnabled(true);
    server.write(Logger::Event, "old", "line");

    QLocalSocket client;
    client.connectToServer(m_serverName);
    QVERIFY(client.waitForConnected(5000));
    client.write(bytesOf(messages));   // several messages in one write
    QVERIFY(client.waitForBytesWritten(5000));
    // The wait looks only for the sentinel, and the full text is compared afterwards. Waiting for
    // the full text would run into the timeout whenever a case is wrong.
    QTRY_VERIFY(serverLog().endsWith("Event;end;sentinel\n"));
    QCOMPARE(serverLog(), log);
}

void TestLogForwarding::messageWrittenInTwoPiecesArrivesWhole_data()
{
    QTest::addColumn<int>("splitInSecond");
    QTest::newRow("second message cut after its first byte") << 1;
    // The three heads take 12 bytes, so a cut at 14 falls in the middle of the payload's four-byte
    // type.
    QTest::newRow("second message cut in its variant") << 14;
    QTest::newRow("second message cut before its last byte") << -1;
}

// The first piece holds a whole message and the start of the next one: once the
// first message's line is there, the server has read the first piece.
void TestLogForwarding::messageWrittenInTwoPiecesArrivesWhole()
{
    QFETCH(int, splitInSecond);

    Logger server(m_dir->file(QStringLiteral("Log.txt")), Logger::Server, m_serverName);
    server.setEnabled(true);
    QLocalSocket client;
    client.connectToServer(m_serverName);
    QVERIFY(client.waitForConnected(5000));

    const QByteArray first = entry("Event+S", "one").toBytes();
    const QByteArray second = entry("SystemError+S", QString::fromUtf8("zwei — ganz").toUtf8()).toBytes();
    // A negative value counts from the end: -1 leaves out only the last byte.
    const int cut = splitInSecond > 0 ? splitInSecond : second.size() + splitInSecond;
    client.write(first + second.left(cut));
    QVERIFY(client.waitForBytesWritten(5000));
    // The exact comparison also shows that the unfinished second message has not been logged yet.
    QTRY_COMPARE(serverLog(), QByteArray("Event;S;one\n"));
    client.write(second.mid(cut));
    QVERIFY(client.waitForBytesWritten(5000));
    QTRY_COMPARE(serverLog(), QByteArray("Event;S;one\nSystemError;S;zwei \xe2\x80\x94 ganz\n"));
}

void TestLogForwarding::longMessageInManyPiecesArrivesWhole()
{
    Logger server(m_dir->file(QStringLiteral("Log.txt")), Logger::Server, m_serverName);
    server.setEnabled(true);
    QLocalSocket client;
    client.connectToServer(m_serverName);
    QVERIFY(client.waitForConnected(5000));

    // 1 << 19 is 524,288 bytes, a length the server must accept, while a body claiming 2 MiB is
    // refused. A change of the limit has to stay between the two.
    const QByteArray text(1 << 19, 'w');
    const QByteArray bytes = entry("Event+S", text).toBytes() + entry("Event+S", "after").toBytes();
    // More than the socket holds: it arrives in many reads while the server runs.
    client.write(bytes);
    // Both ends of the socket live in this thread, so the event loop inside the wait sends the
    // rest of the data as well as receiving it.
    QTRY_COMPARE(serverLog(), QByteArray("Event;S;" + text + "\nEvent;S;after\n"));
}

void TestLogForwarding::serverAdmitsOnlyItsOwnUser()
{
    Logger server(m_dir->file(QStringLiteral("Log.txt")), Logger::Server, m_serverName);
    const QLocalServer *socket = server.forwardingServer();
    QVERIFY(socket);
    QVERIFY(socket->isListening());
    QCOMPARE(socket->socketOptions(), QLocalServer::UserAccessOption);
    // On Unix the full server name is the path of the socket file, so its permissions decide who
    // may connect.
    const QFile::Permissions permissions = QFileInfo(socket->fullServerName()).permissions();
    QVERIFY(permissions & QFile::WriteOwner);
    // No right at all may be left for the group or for others.
    QCOMPARE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                            | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());

    // A log built without the server role opens no socket.
    Logger plain(m_dir->file(QStringLiteral("Other.txt")));
    QCOMPARE(plain.forwardingServer(), nullptr);
}

void TestLogForwarding::clientProcessForwardsEntries()
{
    // A fixed time makes the stamps exact. It applies to this process only, so a stamp of 2026 in
    // the log proves that the server set it and not the client.
    Clock::setSource([] { return QDateTime(QDate(2026, 3, 7), QTime(4, 5, 6)); });
    Logger server(m_dir->file(QStringLiteral("Log.txt")), Logger::Server, m_serverName);
    server.setEnabled(true);
    server.setTimestamp(true);

    // Of four entries two arrive: the second is ignored for its source and the third is written
    // while the client is off.
    runClient({"entry", "SystemError", "S", "M",                // as if written here, with the server's stamp
               "entry", "Event", "a+b", "ignored",               // the "+" makes a third part
               "off", "entry", "Event", "S", "switched off",    // a switched-off client sends nothing
               "on", "entry", "Bogus", "S2", QString::fromUtf8("grüße")});
    // The last literal is split before the "e" because a hexadecimal escape takes in as many
    // digits as follow, and "e" is one.
    QTRY_COMPARE(serverLog(), QByteArray("07.03.2026 04:05:06;SystemError;S;M\n"
                                         "07.03.2026 04:05:06;;S2;gr\xc3\xbc\xc3\x9f" "e\n"));
    // The client's file exists but stays empty: a client log sends its entries instead of writing
    // them.
    QFile own(m_dir->file(QStringLiteral("Client.txt")));
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), QByteArray());
    Clock::setSource({});
}

void TestLogForwarding::clientProcessClearsTextLog()
{
    Logger server(m_dir->file(QStringLiteral("Log.txt")), Logger::Server, m_serverName);
    server.setEnabled(true);
    server.write(Logger::Event, "old", "line");
    // The last "clear" is the text of the entry and not a command, since "entry" takes the three
    // words after it. The old line must be gone, while clearTelemetry changes nothing in a text
    // log.
    runClient({"clearTelemetry", "clear", "entry", "Event", "after", "clear"});
    QTRY_COMPARE(serverLog(), QByteArray("Event;after;clear\n"));
}

void TestLogForwarding::clientProcessDrivesDatabaseServer()
{
    QVERIFY(m_dir->installLogDatabase());
    Intervals quick;
    // The server saves telemetry in this process, so the short interval set here is the one that
    // counts.
    quick.telemetrySaveMs = 10;
    Intervals::setCurrent(quick);
    const QDate today = Clock::today();

    Logger server(QString(), Logger::Server, m_serverName);
    server.setEnabled(true);
    runClient({"entry", "Event", "S", "M", "entry", "TelemetryData", "1A/3",
               "{\"battery\": 12.5, \"output1\": 7000, \"output2\": 6500}"});
    // The event was sent before the telemetry, so once the summary can be read the event has been
    // stored and its count needs no wait.
    QTRY_COMPARE(server.telemetryToJson(today, today).size(), 1);
    QCOMPARE(server.logCount(), 1);
    QCOMPARE(server.logToJson().first().toObject().value("message").toString(), QStringLiteral("M"));

    runClient({"clearTelemetry"});
    // Only the summaries go; the event stays, as the next line checks.
    QTRY_COMPARE(server.telemetryToJson(today, today), QJsonArray());
    QCOMPARE(server.logCount(), 1);

    runClient({"clear"});
    QTRY_COMPARE(server.readLog().size(), 1);
    // The server is enabled and stores in the database, so after a clear from the client it leaves
    // the same note as after one of its own.
    QVERIFY(server.readLog().first().endsWith(" QX5PlusTM Log was cleared"));
    // The collector was emptied too: nothing comes back with the next savings.
    QCOMPARE(server.telemetryToJson(today, today), QJsonArray());
}

void TestLogForwarding::messageSlotSendsEvenWhenSwitchedOff()
{
    Logger server(m_dir->file(QStringLiteral("Log.txt")), Logger::Server, m_serverName);
    server.setEnabled(true);
    // The client is never enabled, so the write of type, source and text is dropped. A finished
    // message is passed on regardless, which leaves one line in the server's log.
    Logger client(m_dir->file(QStringLiteral("Client.txt")), Logger::Client, m_serverName);
    client.write(Logger::Event, "S", "switched off");
    Message message = entry("Event+S", "sent as it is");
    client.write(&message);
    QTRY_COMPARE(serverLog(), QByteArray("Event;S;sent as it is\n"));
}

// With nobody listening the calls just have to return. The entry must not turn up in the client's
// own file as a substitute.
void TestLogForwarding::clientWithoutServerDropsQuietly()
{
    Logger client(m_dir->file(QStringLiteral("Client.txt")), Logger::Client, m_serverName);
    client.setEnabled(true);
    client.write(Logger::Event, "S", "nobody listens");
    client.clear();
    client.clearTelemetry();
    QFile own(m_dir->file(QStringLiteral("Client.txt")));
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), QByteArray());
}

// No display is needed, but the sockets and the waits need the event loop of the application
// object created here.
QTEST_GUILESS_MAIN(TestLogForwarding)
#include "tst_logforwarding.moc"
