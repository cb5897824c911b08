#include "DatabaseCheck.h"
#include "MessageCapture.h"
#include "SavedFiles.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/database/AppDatabase.h"
#include "base/database/WalOwner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtEndian>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// A station killed after committing rows leaves them in the write-ahead log beside
// its database. The next start reads that log into the file it was written on top
// of, wherever that file now lies and whatever its owner record holds, and sets it
// aside unread when it was written on top of another file (another database, an
// older copy of this one); nothing standing at a companion's name stops or holds
// the start.
namespace {

constexpr int storedRows = 50;

bool storeRows(QSqlQuery &query)
{
    for (int row = 0; row < storedRows; ++row) {
        if (!query.exec(QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES "
                                       "('02.03.2024 10:00:00 ', 'North', 'kill %1', 'Fence1 Alarm', 'Critical')")
                            .arg(row)))
            return false;
    }
    return true;
}

void say(const char *word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}

// A station of its own for a kill -9: opens the database at `path` and commits
// `storedRows` alarm rows that stay in the write-ahead log, says "stored" and waits.
// "twice": first commits rows and writes them back into the file, commits more, says
// "first" and waits for a line; then writes those back too and commits the last
// rows, in a new run of the log.
int storingChild(const QString &path, bool twice)
{
    if (const QString problem = AppDatabase::open(path); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 2;
    }
    QSqlQuery query;
    const auto failed = [&query](int code) {
        std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
        return code;
    };
    if (twice) {
        if (!storeRows(query) || !query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !storeRows(query))
            return failed(3);
        say("first");
        std::string line;
        std::getline(std::cin, line);
        if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
            return failed(3);
    }
    if (!storeRows(query))
        return failed(4);
    say("stored");
    for (;;)
        ::pause();
}

// A start of the station's database, in a process of its own so that a start that
// hangs fails the test: says whether it opened, the rows of the kills it holds and
// what the start said about the files beside it.
int openingChild(const QString &path)
{
    const QString problem = AppDatabase::open(path);
    QSqlQuery count;
    const bool counted = problem.isEmpty()
                         && count.exec(QStringLiteral("SELECT count(*) FROM logAlarm WHERE source LIKE 'kill %'"))
                         && count.next();
    std::printf("%s\n%d\n%s\n", problem.isEmpty() ? "opened" : qPrintable(problem),
                counted ? count.value(0).toInt() : -1,
                qPrintable(WalOwner::startNotice(QSqlDatabase::database()).simplified()));
    count.finish();
    AppDatabase::close();
    return 0;
}

QString walOf(const QString &path)
{
    return path + QStringLiteral("-wal");
}

QString ownerOf(const QString &path)
{
    return path + QStringLiteral("-wal.owner");
}

// Runs a storing child on `path` and kills it once it has stored; `atFirst`, when
// given, runs while a "twice" child waits between its runs of the log.
bool crash(const QString &path, const std::function<bool()> &atFirst = {})
{
    QProcess child;
    QStringList arguments {QStringLiteral("--storing-child"), path};
    if (atFirst)
        arguments << QStringLiteral("twice");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    const auto waitFor = [&child](const QByteArray &word) {
        while (!child.canReadLine()) {
            if (!child.waitForReadyRead(WaitLimit::databaseReadMs))
                return false;
        }
        return child.readLine().trimmed() == word;
    };
    bool stored = child.waitForStarted();
    if (stored && atFirst) {
        stored = waitFor("first") && atFirst();
        child.write("go\n");
    }
    stored = stored && waitFor("stored");
    if (!stored)
        qWarning() << child.readAllStandardError();
    child.kill();
    child.waitForFinished();
    return stored && QFileInfo(walOf(path)).size() > 0;
}

// A database installed and opened once: it holds its id in its own pages.
QString installedDatabase(const TempAppDir &dir)
{
    const QString path = dir.file(QStringLiteral("velkor.db"));
    if (!dir.installDatabase() || !AppDatabase::open(path).isEmpty())
        return QString();
    AppDatabase::close();
    return path;
}

bool copyBeside(const QString &from, const QString &to, const QStringList &suffixes)
{
    for (const QString &suffix : suffixes) {
        QFile::remove(to + suffix);
        if (!QFile::copy(from + suffix, to + suffix))
            return false;
    }
    return true;
}

// What stands at the owner record's name, or at another companion's, at the start.
enum class Scene {
    OwnLog,
    OlderCopyPutBack,
    AnotherDatabasesLog,
    FolderCopiedWithItsFiles,
    CopiedWhereAnotherStationRan,
    DiskRenumbered,
    RecordOfAnotherId,
    RecordEmpty,
    RecordCut,
    RecordBinary,
    RecordOverLong,
    RecordIdWithBlank,
    EarlierFormRenumbered,
    EarlierFormWithId,
    FifoAtRecord,
    LinkAtRecord,
    FolderAtRecord,
    AnotherAccountsRecord,
    FifoAtLog,
    LinkAtIndex,
};

QByteArray recordWith(const QByteArray &record, const QByteArray &key, const QByteArray &line)
{
    QList<QByteArray> lines = record.split('\n');
    for (QByteArray &each : lines) {
        if (each.startsWith(key + ' '))
            each = line;
    }
    return lines.join('\n');
}

QByteArray fieldOf(const QByteArray &record, const QByteArray &key)
{
    for (const QByteArray &line : record.split('\n')) {
        if (line.startsWith(key + ' '))
            return line.mid(key.size() + 1);
    }
    return QByteArray();
}

// Lays out `scene` after a crash of a station on `dir`'s database; the path of the
// database that the next start opens, empty when the scene could not be made.
QString makeScene(Scene scene, const TempAppDir &dir, const QTemporaryDir &elsewhere)
{
    QString path = installedDatabase(dir);
    const QString backup = dir.file(QStringLiteral("backup.db"));
    const bool crashed
        = scene == Scene::OlderCopyPutBack ? crash(path, [&] { return QFile::copy(path, backup); }) : crash(path);
    if (path.isEmpty() || !crashed)
        return QString();
    const QByteArray record = SavedFiles::contentOf(ownerOf(path));
    const QStringList all {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-wal.owner")};
    switch (scene) {
    case Scene::OwnLog:
        break;
    case Scene::OlderCopyPutBack:
        return ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(path).constData()) == 0 ? path
                                                                                                         : QString();
    case Scene::AnotherDatabasesLog: {
        TempAppDir other;
        const QString otherPath = installedDatabase(other);
        return !otherPath.isEmpty() && crash(otherPath) && copyBeside(otherPath, path, {QStringLiteral("-wal")})
                   ? path
                   : QString();
    }
    case Scene::FolderCopiedWithItsFiles:
    case Scene::CopiedWhereAnotherStationRan: {
        const QString copied = QDir(elsewhere.path()).filePath(QStringLiteral("velkor.db"));
        if (scene == Scene::CopiedWhereAnotherStationRan) {
            // Another station's database ran there: its owner record stays beside.
            TempAppDir other;
            const QString otherPath = installedDatabase(other);
            if (otherPath.isEmpty() || !QFile::copy(otherPath, copied) || !AppDatabase::open(copied).isEmpty())
                return QString();
            AppDatabase::close();
            return copyBeside(path, copied, all.mid(0, 3)) ? copied : QString();
        }
        return copyBeside(path, copied, all) ? copied : QString();
    }
    case Scene::DiskRenumbered: {
        const QList<QByteArray> file = fieldOf(record, "file").split(' ');
        return SavedFiles::write(ownerOf(path), recordWith(record, "file",
                                                           "file " + QByteArray::number(file.at(0).toULongLong() + 7)
                                                               + ' ' + file.at(1)))
                   ? path
                   : QString();
    }
    case Scene::RecordOfAnotherId:
        return SavedFiles::write(
                   ownerOf(path),
                   recordWith(record, "id", "id " + QUuid::createUuid().toByteArray(QUuid::WithoutBraces)))
                   ? path
                   : QString();
    case Scene::RecordEmpty:
        return SavedFiles::write(ownerOf(path), QByteArray()) ? path : QString();
    case Scene::RecordCut:
        return SavedFiles::write(ownerOf(path), record.left(record.size() / 2)) ? path : QString();
    case Scene::RecordBinary:
        return SavedFiles::write(ownerOf(path), QByteArray::fromHex("00ff10e2c3000a41ff0a")) ? path : QString();
    case Scene::RecordOverLong:
        return SavedFiles::write(ownerOf(path), record + QByteArray(8192, 'x') + '\n') ? path : QString();
    case Scene::RecordIdWithBlank:
        return SavedFiles::write(ownerOf(path), recordWith(record, "id", "id " + fieldOf(record, "id") + " 2"))
                   ? path
                   : QString();
    case Scene::EarlierFormRenumbered:
    case Scene::EarlierFormWithId: {
        const QList<QByteArray> file = fieldOf(record, "file").split(' ');
        const QByteArray device
            = QByteArray::number(file.at(0).toULongLong() + (scene == Scene::EarlierFormRenumbered ? 7 : 0));
        const QByteArray id = scene == Scene::EarlierFormWithId ? ' ' + fieldOf(record, "id") : QByteArray();
        return SavedFiles::write(ownerOf(path), device + ' ' + file.at(1) + id + '\n') ? path : QString();
    }
    case Scene::FifoAtRecord:
        return QFile::remove(ownerOf(path)) && ::mkfifo(QFile::encodeName(ownerOf(path)).constData(), 0600) == 0
                   ? path
                   : QString();
    case Scene::LinkAtRecord:
        return QFile::remove(ownerOf(path)) && QFile::link(dir.file(QStringLiteral("victim")), ownerOf(path))
                       && SavedFiles::write(dir.file(QStringLiteral("victim")), "precious\n")
                   ? path
                   : QString();
    case Scene::FolderAtRecord:
        return QFile::remove(ownerOf(path)) && QDir().mkdir(ownerOf(path)) ? path : QString();
    case Scene::AnotherAccountsRecord:
        return ::chown(QFile::encodeName(ownerOf(path)).constData(), 65534, 65534) == 0 ? path : QString();
    case Scene::FifoAtLog:
        return QFile::remove(walOf(path)) && ::mkfifo(QFile::encodeName(walOf(path)).constData(), 0600) == 0
                   ? path
                   : QString();
    case Scene::LinkAtIndex:
        return QFile::remove(path + QStringLiteral("-shm"))
                       && SavedFiles::write(dir.file(QStringLiteral("victim")), "precious\n")
                       && QFile::link(dir.file(QStringLiteral("victim")), path + QStringLiteral("-shm"))
                   ? path
                   : QString();
    }
    return path;
}

// The station's start on the database at `path`, in a child of its own and bounded,
// so that a start held by what stands beside the database fails here, not at the
// suite's limit: the child's lines ("opened", the rows, what it said), or none with
// the reason in `why`.
QList<QByteArray> openInChild(const QString &path, QString &why)
{
    QProcess start;
    start.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--opening-child"), path});
    if (!start.waitForFinished(WaitLimit::databaseReadMs)) {
        start.kill();
        why = QStringLiteral("the start hangs");
        return {};
    }
    const QList<QByteArray> said = start.readAllStandardOutput().split('\n');
    if (said.size() < 3) {
        why = QString::fromLocal8Bit(start.readAllStandardError());
        return {};
    }
    return said;
}

} // namespace

using DatabaseCheck::quickCheck;

Q_DECLARE_METATYPE(Scene)

class TestWalOwner : public QObject
{
    Q_OBJECT

private slots:
    void aLogIsReadOnlyIntoTheFileItWasWrittenOnTopOf_data();
    void aLogIsReadOnlyIntoTheFileItWasWrittenOnTopOf();
    void anIdIsWrittenOnceAndCopiesKeepIt();
    void theRecordFollowsTheLogThroughItsCheckpoints();
    void aLogSharedByARunningConnectionIsLeftToIt();
};

void TestWalOwner::aLogIsReadOnlyIntoTheFileItWasWrittenOnTopOf_data()
{
    QTest::addColumn<Scene>("scene");
    // The kills' rows the database holds after the start.
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("logSetAside");
    // What was put aside for standing at a companion's name ("" for nothing).
    QTest::addColumn<QString>("putAside");
    const QString noName;
    QTest::newRow("own log, same place") << Scene::OwnLog << storedRows << false << noName;
    // The copy holds the first rows only; the log's run began on top of later ones.
    QTest::newRow("older copy put back over a crash's log") << Scene::OlderCopyPutBack << storedRows << true << noName;
    QTest::newRow("another database's log copied in alone") << Scene::AnotherDatabasesLog << 0 << true << noName;
    QTest::newRow("folder copied with its files") << Scene::FolderCopiedWithItsFiles << storedRows << false << noName;
    QTest::newRow("copied where another station ran")
        << Scene::CopiedWhereAnotherStationRan << storedRows << false << noName;
    QTest::newRow("disk renumbered at boot") << Scene::DiskRenumbered << storedRows << false << noName;
    QTest::newRow("record naming another id") << Scene::RecordOfAnotherId << storedRows << false << noName;
    QTest::newRow("record empty") << Scene::RecordEmpty << storedRows << false << noName;
    QTest::newRow("record cut") << Scene::RecordCut << storedRows << false << noName;
    QTest::newRow("record binary") << Scene::RecordBinary << storedRows << false << noName;
    QTest::newRow("record over-long") << Scene::RecordOverLong << storedRows << false << noName;
    QTest::newRow("record's id with a blank") << Scene::RecordIdWithBlank << storedRows << false << noName;
    QTest::newRow("earlier two-field form, disk renumbered")
        << Scene::EarlierFormRenumbered << storedRows << false << noName;
    QTest::newRow("earlier three-field form") << Scene::EarlierFormWithId << storedRows << false << noName;
    const QString recordAside = QStringLiteral("velkor.db-wal.owner.aside-*");
    QTest::newRow("FIFO at the record's name") << Scene::FifoAtRecord << storedRows << false << recordAside;
    QTest::newRow("link at the record's name") << Scene::LinkAtRecord << storedRows << false << recordAside;
    QTest::newRow("folder at the record's name") << Scene::FolderAtRecord << storedRows << false << recordAside;
    QTest::newRow("another account's record") << Scene::AnotherAccountsRecord << storedRows << false << recordAside;
    QTest::newRow("FIFO at the log's name")
        << Scene::FifoAtLog << 0 << false << QStringLiteral("velkor.db-wal.aside-*");
    QTest::newRow("link at the log index's name")
        << Scene::LinkAtIndex << storedRows << false << QStringLiteral("velkor.db-shm.aside-*");
}

void TestWalOwner::aLogIsReadOnlyIntoTheFileItWasWrittenOnTopOf()
{
    QFETCH(Scene, scene);
    QFETCH(int, rows);
    QFETCH(bool, logSetAside);
    QFETCH(QString, putAside);
    if (scene == Scene::AnotherAccountsRecord && ::geteuid() != 0)
        QSKIP("Only an administrator's test can hand a file to another account.");
    TempAppDir dir;
    QTemporaryDir elsewhere;
    const QString path = makeScene(scene, dir, elsewhere);
    QVERIFY(!path.isEmpty());

    QString why;
    const QList<QByteArray> said = openInChild(path, why);
    QVERIFY2(!said.isEmpty(), qPrintable(why));
    QCOMPARE(said.at(0), QByteArray("opened"));
    QCOMPARE(said.at(1).toInt(), rows);
    QCOMPARE(quickCheck(path), QStringLiteral("ok"));
    const QDir folder = QFileInfo(path).dir();
    const QStringList logsAside
        = folder.entryList({QStringLiteral("velkor.db-wal.foreign-*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
    QCOMPARE(logsAside.size(), logSetAside ? 1 : 0);
    QCOMPARE(said.at(2).contains("was not read into it"), logSetAside);
    if (logSetAside)
        QVERIFY2(said.at(2).contains(logsAside.constFirst().toUtf8()), said.at(2).constData());
    const QStringList namesAside = putAside.isEmpty()
                                       ? QStringList()
                                       : folder.entryList({putAside}, QDir::AllEntries | QDir::System | QDir::Hidden);
    QCOMPARE(namesAside.size(), putAside.isEmpty() ? 0 : 1);
    QCOMPARE(said.at(2).contains("neither followed nor read"), !putAside.isEmpty());
    // A link is moved, never what it names.
    if (QFile::exists(dir.file(QStringLiteral("victim"))))
        QCOMPARE(SavedFiles::contentOf(dir.file(QStringLiteral("victim"))), QByteArray("precious\n"));
    // The start left a record of its own for the next one.
    QVERIFY(SavedFiles::contentOf(ownerOf(path)).startsWith("velkor-wal-owner 2\n"));
}

// The id goes into the file's own pages at its first opening, stays the same at
// every later one, and travels with a copy of the file.
void TestWalOwner::anIdIsWrittenOnceAndCopiesKeepIt()
{
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString path = dir.file(QStringLiteral("velkor.db"));
    QCOMPARE(WalOwner::idInFile(path), QString());
    QCOMPARE(AppDatabase::open(path), QString());
    const QString id = WalOwner::idInFile(path);
    QVERIFY(!QUuid::fromString(id).isNull());
    AppDatabase::close();
    const QString copied = dir.file(QStringLiteral("copied.db"));
    QVERIFY(QFile::copy(path, copied));
    QCOMPARE(AppDatabase::open(copied), QString());
    AppDatabase::close();
    QCOMPARE(AppDatabase::open(path), QString());
    AppDatabase::close();
    QCOMPARE(WalOwner::idInFile(path), id);
    QCOMPARE(WalOwner::idInFile(copied), id);
    QVERIFY(SavedFiles::contentOf(ownerOf(path)).contains("\nid " + id.toLatin1() + '\n'));
}

// The station's connection makes its own automatic checkpoints (the hook that notes
// the log's runs takes SQLite's place): the log stays bounded, and the record names
// the log's present run and the states the file went through.
void TestWalOwner::theRecordFollowsTheLogThroughItsCheckpoints()
{
    TempAppDir dir;
    const QString path = installedDatabase(dir);
    QVERIFY(!path.isEmpty());
    QCOMPARE(AppDatabase::open(path), QString());
    QSqlQuery query;
    for (int round = 0; round < 3 * 1000 / storedRows; ++round)
        QVERIFY(storeRows(query));
    const QByteArray header = SavedFiles::contentOf(walOf(path)).left(32);
    const qint64 logSize = QFileInfo(walOf(path)).size();
    AppDatabase::close();
    QCOMPARE(header.size(), 32);
    // 1000 frames and the commit that passed them, of 4096-byte pages at most.
    QVERIFY2(logSize < 1100 * (4096 + 24), QByteArray::number(logSize).constData());
    const QByteArray record = SavedFiles::contentOf(ownerOf(path));
    const auto word
        = [&header](int offset) { return QByteArray::number(qFromBigEndian<quint32>(header.constData() + offset)); };
    QCOMPARE(fieldOf(record, "log"), word(12) + ' ' + word(16) + ' ' + word(20));
    QVERIFY2(record.count("\nearlier ") >= 2, record.constData());
}

// Another program holding the database open shares its log with the start: that log
// is no crash's, whatever the record says, and stays where it is.
void TestWalOwner::aLogSharedByARunningConnectionIsLeftToIt()
{
    TempAppDir dir;
    const QString path = installedDatabase(dir);
    QVERIFY(!path.isEmpty());
    const QString name = QStringLiteral("another program");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QSqlQuery query(other);
        QVERIFY(query.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
        QVERIFY(storeRows(query));
        QVERIFY(QFileInfo(walOf(path)).size() > 0);

        QString why;
        const QList<QByteArray> said = openInChild(path, why);
        QVERIFY2(!said.isEmpty(), qPrintable(why));
        QCOMPARE(said.at(0), QByteArray("opened"));
        QCOMPARE(said.at(1).toInt(), storedRows);
        QCOMPARE(said.at(2), QByteArray());
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM logAlarm WHERE source LIKE 'kill %'")) && query.next());
        QCOMPARE(query.value(0).toInt(), storedRows);
    }
    QSqlDatabase::removeDatabase(name);
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("velkor.db-wal.*-*")}), QStringList());
    QCOMPARE(quickCheck(path), QStringLiteral("ok"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--storing-child") == 0)
        return storingChild(QFile::decodeName(argv[2]), argc == 4);
    if (argc == 3 && qstrcmp(argv[1], "--opening-child") == 0)
        return openingChild(QFile::decodeName(argv[2]));
    TestWalOwner test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_walowner.moc"
