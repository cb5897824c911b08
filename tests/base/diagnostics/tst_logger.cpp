/*
 * Tests Logger through the files it leaves behind: entries are written and the bytes of the log,
 * and where it matters of its .bak neighbour, are compared with the expected ones. Qt Test calls
 * init() and cleanup() around each test function and each data row, so state passes between them
 * only through m_dir and m_logName. A log starts disabled, so a test that expects lines has to
 * call setEnabled(true) before its first write. Trouble with the file itself is checked through
 * the messages that MessageCapture collects.
 */
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Logger.h"

#include "MessageCapture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test pairs a test with its table by name: lineLayout() runs once for each row that
    // lineLayout_data() adds, so the two have to be renamed together.
    void lineLayout_data();
    void lineLayout();
    void timestampPrefix();
    void disabledLogWritesNothing();
    void telemetryWritesNoLine();
    void appendsToExistingLog();
    void rotation_data();
    void rotation();
    void rotationReplacesOlderBackup();
    void failedBackupKeepsLiveLog();
    void clearLeavesEmptyFileThatNextWriteAppendsTo();
    void readLogKeepsLastThousandLines();
    void readLogOfMissingFileIsEmpty();
    void unopenableFileWritesNothing();
    void unwritableLogReportsOnceAndResumes_data();
    void unwritableLogReportsOnceAndResumes();
    void sizeLimitedByDefault();
    void queuedWriteFromAnotherThread();
    void globalPointerFollowsNewestLog();

private:
    QByteArray contents(const QString &name) const;

    // Owned here: made in init(), deleted in cleanup(). The tests count on a folder without
    // leftovers; failedBackupKeepsLiveLog(), for one, could not make its Log.txt.bak directory if
    // a backup from an earlier test still lay there.
    TempAppDir *m_dir = nullptr;
    QString m_logName;
};

void TestLogger::init()
{
    m_dir = new TempAppDir;
    QVERIFY(m_dir->isValid());
    m_logName = m_dir->file("Log.txt");
}

// Qt Test runs this after a failed test too. The clock is put back here and not in
// timestampPrefix() because a failing QCOMPARE returns at once, which would leave the fixed time
// in force for later tests.
void TestLogger::cleanup()
{
    Clock::setSource({});
    delete m_dir;
    m_dir = nullptr;
}

// A file that cannot be opened gives "<missing>" and not an empty array. A comparison with
// QByteArray() therefore also proves that the file exists.
QByteArray TestLogger::contents(const QString &name) const
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TestLogger::lineLayout_data()
{
    // The type travels as a plain int so that a row can carry 42, a value that is no known event
    // type; lineLayout() casts it back.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("start-up line") << int(Logger::SystemInfo) << "Palisor" << "App starting 2.6.9"
                                   << QByteArray("SystemInfo;Palisor;App starting 2.6.9\n");
    QTest::newRow("error") << int(Logger::SystemError) << "S" << "M" << QByteArray("SystemError;S;M\n");
    QTest::newRow("event, semicolons kept") << int(Logger::Event) << "a;b" << "c;d" << QByteArray("Event;a;b;c;d\n");
    QTest::newRow("unknown type has empty key") << 42 << "S" << "M" << QByteArray(";S;M\n");
    // The expected literal is split before the "d" because a hex escape takes in every hex digit
    // that follows: "\xbcd" would be read as one escape too large for a char.
    QTest::newRow("utf-8") << int(Logger::SystemInfo) << QString::fromUtf8("Zaun Süd") << QString::fromUtf8("Spannung 7 kV — ok")
                           << QByteArray("SystemInfo;Zaun S\xc3\xbc" "d;Spannung 7 kV \xe2\x80\x94 ok\n");
    // A carriage return followed by a line feed counts as one break and gives one blank, so an
    // entry stays on one line whatever its source and message contain.
    QTest::newRow("line breaks become blanks") << int(Logger::SystemInfo) << "North\ngate" << "one\r\ntwo\rthree\nfour"
                                               << QByteArray("SystemInfo;North gate;one two three four\n");
    QTest::newRow("empty fields") << int(Logger::SystemInfo) << "" << "" << QByteArray("SystemInfo;;\n");
}

void TestLogger::lineLayout()
{
    QFETCH(int, type);
    QFETCH(QString, source);
    QFETCH(QString, message);
    QFETCH(QByteArray, line);

    Logger log(m_logName);
    log.setEnabled(true);
    log.write(Logger::EventType(type), source, message);
    QCOMPARE(contents(m_logName), line);
}

void TestLogger::timestampPrefix()
{
    // A fixed clock makes the prefix predictable. Day, month and hours below ten show that the
    // fields are padded: 7 March, 4:05:06 becomes "07.03.2026 04:05:06".
    Clock::setSource([] { return QDateTime(QDate(2026, 3, 7), QTime(4, 5, 6)); });
    Logger log(m_logName);
    log.setEnabled(true);
    log.setTimestamp(true);
    log.write(Logger::SystemInfo, "Palisor", "x");
    QCOMPARE(contents(m_logName), QByteArray("07.03.2026 04:05:06;SystemInfo;Palisor;x\n"));
}

void TestLogger::disabledLogWritesNothing()
{
    Logger log(m_logName);
    log.write(Logger::SystemInfo, "Palisor", "lost");
    // The log file is there, though empty, before anything is accepted: creating it does not
    // depend on the log being enabled.
    QCOMPARE(contents(m_logName), QByteArray());
    log.setEnabled(true);
    log.write(Logger::SystemInfo, "Palisor", "kept");
    log.setEnabled(false);
    log.write(Logger::SystemInfo, "Palisor", "lost again");
    QCOMPARE(contents(m_logName), QByteArray("SystemInfo;Palisor;kept\n"));
}

void TestLogger::telemetryWritesNoLine()
{
    Logger log(m_logName);
    log.setEnabled(true);
    log.write(Logger::TelemetryData, "site", "sample");
    QCOMPARE(contents(m_logName), QByteArray());
}

void TestLogger::appendsToExistingLog()
{
    {
        QFile f(m_logName);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Event;old;run\n");
    }
    Logger log(m_logName);
    log.setEnabled(true);
    log.write(Logger::Event, "new", "run");
    QCOMPARE(contents(m_logName), QByteArray("Event;old;run\nEvent;new;run\n"));
}

void TestLogger::rotation_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("existingSize");
    QTest::addColumn<bool>("rotates");

    QTest::newRow("one byte over the limit") << 100 << 101 << true;
    QTest::newRow("exactly at the limit") << 100 << 100 << false;
    QTest::newRow("no limit") << 0 << 5000 << false;
}

void TestLogger::rotation()
{
    QFETCH(int, limit);
    QFETCH(int, existingSize);
    QFETCH(bool, rotates);

    // The line feed is part of the size, so the file has exactly existingSize bytes; a row
    // therefore needs a size of at least 1.
    const QByteArray existing = QByteArray(existingSize - 1, 'x') + '\n';
    {
        QFile f(m_logName);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(existing);
    }
    Logger log(m_logName);
    log.setEnabled(true);
    log.setMaxFileSize(limit);
    log.write(Logger::SystemInfo, "Palisor", "next");

    // This line has 24 bytes. In the row with 100 existing bytes and a limit of 100 the file ends
    // at 124, which shows that the size before the write is compared with the limit, not the size
    // after it.
    const QByteArray line("SystemInfo;Palisor;next\n");
    if (rotates) {
        QCOMPARE(contents(m_logName), line);
        QCOMPARE(contents(m_logName + ".bak"), existing);
    } else {
        QCOMPARE(contents(m_logName), existing + line);
        QVERIFY(!QFile::exists(m_logName + ".bak"));
    }
}

void TestLogger::rotationReplacesOlderBackup()
{
    {
        QFile old(m_logName + ".bak");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older backup\n");
    }
    Logger log(m_logName);
    log.setEnabled(true);
    log.setMaxFileSize(30);
    log.write(Logger::SystemInfo, "Palisor", "first line, long enough");   // 40 bytes: over the limit
    log.write(Logger::SystemInfo, "Palisor", "second");                    // rotates first
    log.write(Logger::SystemInfo, "Palisor", "third");                     // 24 bytes: stays
    // The older backup is replaced, not extended. The line "second" leaves 26 bytes in the new
    // file, which is not over 30, so "third" joins it although the total is then 51.
    QCOMPARE(contents(m_logName + ".bak"), QByteArray("SystemInfo;Palisor;first line, long enough\n"));
    QCOMPARE(contents(m_logName), QByteArray("SystemInfo;Palisor;second\nSystemInfo;Palisor;third\n"));
}

void TestLogger::failedBackupKeepsLiveLog()
{
    // A directory where the backup should go makes every rename onto it fail.
    QVERIFY(QDir(m_dir->path()).mkdir("Log.txt.bak"));
    MessageCapture messages;
    Logger log(m_logName);
    log.setEnabled(true);
    log.setMaxFileSize(10);
    // The file is still empty at this point, so no rotation is due. The 23 bytes of this line
    // exceed the limit of 10, and the next write is the first to attempt the move.
    log.write(Logger::SystemInfo, "Palisor", "one");
    log.write(Logger::SystemInfo, "Palisor", "two");
    log.write(Logger::SystemInfo, "Palisor", "three");
    log.write(Logger::SystemInfo, "Palisor", "four");
    // Every line stays in the live file, and the failure is said once, there and in
    // the warning output, however often the rotation is tried again.
    const QByteArray notice = "SystemError;Log;The text log cannot be moved to " + QFile::encodeName(m_logName)
                              + ".bak (Is a directory): it goes on growing past its limit\n";
    QCOMPARE(contents(m_logName), "SystemInfo;Palisor;one\n" + notice
                                      + "SystemInfo;Palisor;two\nSystemInfo;Palisor;three\nSystemInfo;Palisor;four\n");
    QCOMPARE(messages.messages().filter("cannot be moved").size(), 1);
    QVERIFY(QFileInfo(m_logName + ".bak").isDir());

    // Once the obstacle is gone, the next rotation moves the whole live log aside.
    QVERIFY(QDir(m_dir->path()).rmdir("Log.txt.bak"));
    const QByteArray before = contents(m_logName);
    // The loop does not assume that the very next write tries the move again; it allows up to 50.
    // It stops at the write that rotated, so the live log then holds just that one line, while
    // earlier "more" lines may follow the old content in the backup.
    for (int line = 0; line < 50 && !QFile::exists(m_logName + ".bak"); ++line)
        log.write(Logger::SystemInfo, "Palisor", "more");
    QVERIFY(contents(m_logName + ".bak").startsWith(before));
    QCOMPARE(contents(m_logName), QByteArray("SystemInfo;Palisor;more\n"));
}

void TestLogger::clearLeavesEmptyFileThatNextWriteAppendsTo()
{
    Logger log(m_logName);
    log.setEnabled(true);
    log.write(Logger::SystemInfo, "Palisor", "before");
    log.clear();
    // Clearing empties the file and does not remove it. The two writes afterwards show that the
    // log is still usable and that the second line lands behind the first.
    QVERIFY(QFile::exists(m_logName));
    QCOMPARE(contents(m_logName), QByteArray());
    log.write(Logger::SystemInfo, "Palisor", "after");
    log.write(Logger::SystemInfo, "Palisor", "again");
    QCOMPARE(contents(m_logName), QByteArray("SystemInfo;Palisor;after\nSystemInfo;Palisor;again\n"));
}

void TestLogger::readLogKeepsLastThousandLines()
{
    Logger log(m_logName);
    log.setEnabled(true);
    for (int i = 1; i <= 1500; ++i)
        log.write(Logger::Event, QString::fromUtf8("Süd"), QString::number(i));
    // Of 1500 entries the last 1000 remain, 501 to 1500, oldest first. The umlaut in the source
    // shows that the file is read back as UTF-8.
    const QStringList lines = log.readLog();
    QCOMPARE(lines.size(), 1000);
    QCOMPARE(lines.first(), QString::fromUtf8("Event;Süd;501"));
    QCOMPARE(lines.last(), QString::fromUtf8("Event;Süd;1500"));
}

void TestLogger::readLogOfMissingFileIsEmpty()
{
    Logger log(m_logName);
    // The removal must succeed, so the constructor has to have created the file already.
    QVERIFY(QFile::remove(m_logName));
    QVERIFY(log.readLog().isEmpty());
}

void TestLogger::unopenableFileWritesNothing()
{
    const QString inMissingFolder = m_dir->file("no/such/folder/Log.txt");
    Logger log(inMissingFolder);
    log.setEnabled(true);
    // With a limit of 1 byte the size check is in play as well. Neither that nor clear() may
    // create the missing folder or the file.
    log.setMaxFileSize(1);
    log.write(Logger::SystemInfo, "Palisor", "nowhere");
    log.write(Logger::SystemInfo, "Palisor", "still nowhere");
    log.clear();
    QVERIFY(!QFile::exists(inMissingFolder));
    QVERIFY(log.readLog().isEmpty());
}

void TestLogger::unwritableLogReportsOnceAndResumes_data()
{
    QTest::addColumn<bool>("diskFull"); // else the log's folder is missing
    QTest::newRow("missing folder") << false;
    QTest::newRow("full disk") << true;
}

// Lines that cannot be written are never claimed: the outage is reported once, every
// entry tries again, and the first line written says how many were lost.
void TestLogger::unwritableLogReportsOnceAndResumes()
{
    QFETCH(bool, diskFull);
    const QString name = diskFull ? m_logName : m_dir->file("later/Log.txt");
    // Every write to /dev/full fails for lack of space, so the link acts as a log on a full disk
    // without filling one.
    if (diskFull)
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), name));

    Logger log(name);
    log.setEnabled(true);
    {
        MessageCapture capture;
        for (const char *message : {"one", "two", "three"})
            log.write(Logger::SystemInfo, "Palisor", message);
        // Qt itself warns that /dev/full cannot seek; the log's own report comes once.
        const QStringList reports = capture.messages().filter(QStringLiteral("The text log"));
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().startsWith(QStringLiteral("The text log %1 cannot be written (").arg(name)),
                 qPrintable(reports.first()));
    }
    // Ends the outage while the Logger lives on. Removing the link leaves /dev/full alone and
    // frees the name for a real file; in the other case the missing folder appears.
    QVERIFY(diskFull ? QFile::remove(name) : QDir(m_dir->path()).mkdir("later"));
    MessageCapture capture;
    log.write(Logger::SystemInfo, "Palisor", "four");
    log.write(Logger::SystemInfo, "Palisor", "five");
    QCOMPARE(contents(name), QByteArray("SystemError;Log;3 entries could not be written to this file before this line\n"
                                        "SystemInfo;Palisor;four\nSystemInfo;Palisor;five\n"));
    QCOMPARE(capture.messages(),
             QStringList{QStringLiteral("The text log %1 is written again; 3 entries were lost").arg(name)});
}

void TestLogger::sizeLimitedByDefault()
{
    Logger log(m_logName);
    QCOMPARE(log.maxSize(), 50 * 1024 * 1024);
}

void TestLogger::queuedWriteFromAnotherThread()
{
    Logger log(m_logName);
    log.setEnabled(true);
    // The thread only posts the call; write() runs in the thread the log belongs to. Being looked
    // up by name, it must stay known to the meta-object system, and its argument types must be
    // copyable into the queued event.
    QThread *writer = QThread::create([&log] {
        QMetaObject::invokeMethod(&log, "write", Qt::QueuedConnection, Q_ARG(Logger::EventType, Logger::SystemError),
                                  Q_ARG(QString, "thread"), Q_ARG(QString, "queued"));
    });
    writer->start();
    // Waiting handles no events, so the entry is written only when QTRY_COMPARE runs the event
    // loop. It also makes sure the thread is done with the reference to log before log goes out of
    // scope.
    QVERIFY(writer->wait(5000));
    delete writer;
    QTRY_COMPARE(contents(m_logName), QByteArray("SystemError;thread;queued\n"));
}

void TestLogger::globalPointerFollowsNewestLog()
{
    QCOMPARE(theLogger, nullptr);
    {
        Logger first(m_logName);
        QCOMPARE(theLogger, &first);
        {
            Logger second(m_dir->file("Other.txt"));
            QCOMPARE(theLogger, &second);
        }
        // When the newest log goes, the pointer becomes null and does not return to the first one,
        // although that is still alive. Code that uses theLogger has to expect null.
        QCOMPARE(theLogger, nullptr);
    }
    Logger third(m_logName);
    QCOMPARE(theLogger, &third);
}

// Provides a QCoreApplication, whose event loop the queued write needs. The .moc file is included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
