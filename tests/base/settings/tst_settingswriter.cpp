#include "base/settings/SettingsWriter.h"

#include "base/files/AppPaths.h"
#include "base/settings/SettingsFile.h"

#include "MessageCapture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// A limit only against a hang.
constexpr int waitLimitMs = 60000;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QVariant storedValue(const QString &path, const QString &key)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value(key);
}

// Holds every write of a writer as it starts, on the writer's thread, until the test
// lets it go; notes the thread each ran on.
class WriteHold
{
public:
    explicit WriteHold(SettingsWriter &writer)
    {
        m_connection = QObject::connect(
            &writer, &SettingsWriter::writing, &writer,
            [this, caller = QThread::currentThread()] {
                threads.append(QThread::currentThread());
                m_started.release();
                // A write on the caller's own thread would never be let go.
                if (QThread::currentThread() != caller)
                    m_go.acquire();
            },
            Qt::DirectConnection);
    }
    ~WriteHold()
    {
        QObject::disconnect(m_connection);
        m_go.release(1000);
    }

    bool waitForAStart() { return m_started.tryAcquire(1, waitLimitMs); }
    void letOneGo() { m_go.release(); }

    // Written on the writer's thread before its start is announced, read after.
    QList<QThread *> threads;

private:
    QMetaObject::Connection m_connection;
    QSemaphore m_started;
    QSemaphore m_go;
};

// setting.ini of a temporary station folder, made with `text`, and a writer on it
// whose writes are held.
struct HeldWriter
{
    explicit HeldWriter(const QByteArray &text) : made(writeText(path, text)) {}

    TempAppDir dir;
    const QString path = dir.file(QStringLiteral("setting.ini"));
    const bool made;
    SettingsWriter writer{SettingsFile(path)};
    WriteHold hold{writer};
    QSignalSpy answers{&writer, &SettingsWriter::written};
};

} // namespace

class TestSettingsWriter : public QObject
{
    Q_OBJECT

private slots:
    void aWriteRunsOnTheWritersThread();
    void changesAskedMeanwhileJoinTheWaitingWrite();
    void theEndWaitsForTheLastWrite();
    void aRefusedTargetIsRefusedAtEveryWrite_data();
    void aRefusedTargetIsRefusedAtEveryWrite();
};

// The caller returns at once and goes on while the file is written; the answer comes
// on the caller's thread.
void TestSettingsWriter::aWriteRunsOnTheWritersThread()
{
    HeldWriter held("Scale=2\n");
    QVERIFY(held.made);

    QCOMPARE(held.writer.write({{QStringLiteral("Scale"), 5}}), quint64(1));
    QVERIFY(held.hold.waitForAStart());
    QCOMPARE(fileBytes(held.path), QByteArray("Scale=2\n"));
    held.hold.letOneGo();
    QVERIFY(held.answers.wait(waitLimitMs));

    QCOMPARE(held.hold.threads.size(), 1);
    QVERIFY(held.hold.threads.first() != QThread::currentThread());
    QCOMPARE(held.answers.size(), 1);
    QCOMPARE(held.answers.first().at(0).value<quint64>(), quint64(1));
    QCOMPARE(held.answers.first().at(1).toString(), QString());
    QCOMPARE(storedValue(held.path, QStringLiteral("Scale")).toInt(), 5);
}

// Writes run in the order asked; what is asked while one waits for its turn joins it
// (a later value of a key wins), and one answer covers those requests.
void TestSettingsWriter::changesAskedMeanwhileJoinTheWaitingWrite()
{
    HeldWriter held("Scale=2\nPalette=Default\nSmtpPassword=c2VjcmV0\n");
    QVERIFY(held.made);

    held.writer.write({{QStringLiteral("Scale"), 3}});
    QVERIFY(held.hold.waitForAStart());
    held.writer.write({{QStringLiteral("Scale"), 4}, {QStringLiteral("Palette"), QStringLiteral("Dark")}});
    QCOMPARE(held.writer.write({{QStringLiteral("Scale"), 5}, {QStringLiteral("SmtpPassword"), QVariant()}}),
             quint64(3));
    held.hold.letOneGo();
    QVERIFY(held.hold.waitForAStart());
    held.hold.letOneGo();
    QVERIFY(QTest::qWaitFor([&held] { return held.answers.size() == 2; }, waitLimitMs));

    QCOMPARE(held.hold.threads.size(), 2);
    QCOMPARE(held.answers.at(0).at(0).value<quint64>(), quint64(1));
    QCOMPARE(held.answers.at(1).at(0).value<quint64>(), quint64(3));
    QCOMPARE(storedValue(held.path, QStringLiteral("Scale")).toInt(), 5);
    QCOMPARE(storedValue(held.path, QStringLiteral("Palette")).toString(), QStringLiteral("Dark"));
    QVERIFY(!storedValue(held.path, QStringLiteral("SmtpPassword")).isValid());
}

// What was asked before the writer goes is on disk when it has gone, although no
// event loop ran to hear its answer.
void TestSettingsWriter::theEndWaitsForTheLastWrite()
{
    TempAppDir dir;
    const QString path = dir.file(QStringLiteral("setting.ini"));
    {
        SettingsWriter writer{SettingsFile(path)};
        writer.write({{QStringLiteral("Scale"), 1}});
        writer.write({{QStringLiteral("recentFileList"), QStringList{QStringLiteral("/sites/a.xml")}}});
    }
    QCOMPARE(storedValue(path, QStringLiteral("Scale")).toInt(), 1);
    QCOMPARE(storedValue(path, QStringLiteral("recentFileList")).toStringList(),
             QStringList{QStringLiteral("/sites/a.xml")});
}

enum class Refusal { StopsBeingSettingsText, TurnedIntoALinkToTheDatabase };
Q_DECLARE_METATYPE(Refusal)

void TestSettingsWriter::aRefusedTargetIsRefusedAtEveryWrite_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("cause");
    QTest::newRow("target no longer settings text") << Refusal::StopsBeingSettingsText
                                                    << QStringLiteral("holds no settings text");
    QTest::newRow("target turned into a link to the database")
        << Refusal::TurnedIntoALinkToTheDatabase << QStringLiteral("could not be written");
}

// setting.ini links to a file that another hand changes after the start: the writer's
// thread checks the target at each write as a save on the window's thread did, and
// each answer says why it left the file alone.
void TestSettingsWriter::aRefusedTargetIsRefusedAtEveryWrite()
{
    QFETCH(Refusal, refusal);
    QFETCH(QString, cause);
    QTemporaryDir w;
    const QDir top(w.path());
    QVERIFY(top.mkpath("app") && top.mkpath("shared"));
    const QString target = top.filePath("shared/station.ini");
    const QByteArray database("SQLite format 3\0\x10\0\x01\x01", 21);
    QVERIFY(writeText(target, "[Station]\nname=before\n"));
    QVERIFY(writeText(top.filePath("app/velkor.db"), database));
    QVERIFY(QFile::link(target, top.filePath("app/setting.ini")));
    AppPaths::setAppDir(top.filePath("app"));
    const auto back = qScopeGuard([] { AppPaths::setAppDir(QString()); });
    SettingsWriter writer{SettingsFile()};
    QSignalSpy answers(&writer, &SettingsWriter::written);

    const QByteArray notSettings("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n");
    if (refusal == Refusal::StopsBeingSettingsText) {
        QVERIFY(writeText(target, notSettings));
    } else {
        QVERIFY(QFile::remove(target));
        QVERIFY(QFile::link(top.filePath("app/velkor.db"), target));
    }
    MessageCapture messages;
    for (int write = 1; write <= 2; ++write) {
        writer.write({{QStringLiteral("Station/name"), QStringLiteral("after %1").arg(write)}});
        QVERIFY(answers.wait(waitLimitMs));
        const QString problem = answers.last().at(1).toString();
        QVERIFY2(problem.contains(cause) && problem.contains(QFileInfo(target).fileName()), qPrintable(problem));
    }
    QCOMPARE(fileBytes(top.filePath("app/velkor.db")), database);
    if (refusal == Refusal::StopsBeingSettingsText)
        QCOMPARE(fileBytes(target), notSettings);
    const QString said = messages.messages().join(QLatin1Char('\n'));
    QVERIFY2(said.contains(cause), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestSettingsWriter)
#include "tst_settingswriter.moc"
