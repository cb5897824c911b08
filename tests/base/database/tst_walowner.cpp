#include "DatabaseCheck.h"
#include "MessageCapture.h"
#include "SavedFiles.h"
#include "TestSupport.h"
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
#include <QtTest>

#include <cstdio>

#include <unistd.h>

// A station killed after committing rows leaves them in the write-ahead log beside
// its database. The next start reads that log into the database it was written for,
// wherever that database now lies, and sets it aside unread only when it was written
// for another database.
namespace {

constexpr int storedRows = 50;

// A station of its own for a kill -9: opens the database at `path`, commits
// `storedRows` alarm rows that stay in the write-ahead log, says so and waits.
int storingChild(const QString &path)
{
    if (!AppDatabase::open(path).isEmpty())
        return 2;
    QSqlQuery query;
    if (!query.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")))
        return 3;
    for (int row = 0; row < storedRows; ++row) {
        if (!query.exec(QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES "
                                       "('02.03.2024 10:00:00 ', 'North', 'kill %1', 'Fence1 Alarm', 'Critical')")
                            .arg(row)))
            return 4;
    }
    std::printf("stored\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// What is done to the owner file between the crash and the next start.
enum OwnerChange { Kept, DeviceRenumbered, OtherDatabasesId, EarlierForm, EarlierFormOfAnotherFile };

QByteArray changedOwner(const QByteArray &owner, OwnerChange change)
{
    QList<QByteArray> fields = owner.simplified().split(' ');
    switch (change) {
    case Kept:
        break;
    case DeviceRenumbered:
        fields[0] = QByteArray::number(fields.at(0).toULongLong() + 7);
        break;
    case OtherDatabasesId:
        fields[2] = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
        break;
    case EarlierForm:
        fields = fields.mid(0, 2);
        break;
    case EarlierFormOfAnotherFile:
        fields = {fields.at(0), QByteArray::number(fields.at(1).toULongLong() + 1)};
        break;
    }
    return fields.join(' ') + '\n';
}

} // namespace

using DatabaseCheck::quickCheck;

Q_DECLARE_METATYPE(OwnerChange)

class TestWalOwner : public QObject
{
    Q_OBJECT

private slots:
    void committedRowsAreReadIntoTheirOwnDatabase_data();
    void committedRowsAreReadIntoTheirOwnDatabase();
    void anIdIsWrittenOnceAndCopiesKeepIt();
    void theOwnerFileNeverFollowsALink();
};

void TestWalOwner::committedRowsAreReadIntoTheirOwnDatabase_data()
{
    QTest::addColumn<OwnerChange>("change");
    QTest::addColumn<bool>("copiedFolder");
    QTest::addColumn<bool>("read");
    QTest::newRow("same place") << Kept << false << true;
    QTest::newRow("disk renumbered at boot") << DeviceRenumbered << false << true;
    QTest::newRow("folder copied with its files") << Kept << true << true;
    QTest::newRow("earlier version's owner of this file") << EarlierForm << false << true;
    QTest::newRow("earlier version's owner, folder copied") << EarlierForm << true << false;
    QTest::newRow("written for another database") << OtherDatabasesId << false << false;
    QTest::newRow("earlier version's owner of another file") << EarlierFormOfAnotherFile << false << false;
}

void TestWalOwner::committedRowsAreReadIntoTheirOwnDatabase()
{
    QFETCH(OwnerChange, change);
    QFETCH(bool, copiedFolder);
    QFETCH(bool, read);
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString crashed = dir.file(QStringLiteral("velkor.db"));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--storing-child"), crashed});
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForReadyRead(60000) && child.readLine().trimmed() == "stored",
             child.readAllStandardError().constData());
    child.kill();
    QVERIFY(child.waitForFinished());
    QVERIFY(QFileInfo(crashed + QStringLiteral("-wal")).size() > 0);
    const QByteArray owner = SavedFiles::contentOf(crashed + QStringLiteral("-wal.owner"));
    QCOMPARE(owner.simplified().split(' ').size(), 3);
    QCOMPARE(owner.simplified().split(' ').at(2), WalOwner::idInFile(crashed).toLatin1());

    QTemporaryDir copy;
    QString path = crashed;
    if (copiedFolder) {
        path = QDir(copy.path()).filePath(QStringLiteral("velkor.db"));
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-wal.owner")})
            QVERIFY(QFile::copy(crashed + suffix, path + suffix));
    }
    QVERIFY(SavedFiles::write(path + QStringLiteral("-wal.owner"), changedOwner(owner, change)));

    MessageCapture capture;
    QCOMPARE(AppDatabase::open(path), QString());
    QSqlQuery count;
    QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM logAlarm WHERE source LIKE 'kill %'")) && count.next());
    QCOMPARE(count.value(0).toInt(), read ? storedRows : 0);
    count.finish();
    AppDatabase::close();
    QCOMPARE(quickCheck(path), QStringLiteral("ok"));
    const QStringList setAside = QFileInfo(path).dir().entryList({QStringLiteral("velkor.db-wal.foreign-*")});
    QCOMPARE(setAside.size(), read ? 0 : 1);
    QCOMPARE(capture.messages().filter(QStringLiteral("was written for another database file")).size(), read ? 0 : 1);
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
    QVERIFY(SavedFiles::contentOf(path + QStringLiteral("-wal.owner")).trimmed().endsWith(id.toLatin1()));
}

// A link put at the owner file's name would steer the station's write onto any file
// its account may write: the save refuses the name and the file it names stays whole.
void TestWalOwner::theOwnerFileNeverFollowsALink()
{
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString path = dir.file(QStringLiteral("velkor.db"));
    const QString victim = dir.file(QStringLiteral("victim.txt"));
    QVERIFY(SavedFiles::write(victim, "precious\n"));
    QVERIFY(QFile::link(victim, path + QStringLiteral("-wal.owner")));
    MessageCapture capture;
    QCOMPARE(AppDatabase::open(path), QString());
    AppDatabase::close();
    QCOMPARE(SavedFiles::contentOf(victim), QByteArray("precious\n"));
    QVERIFY(QFileInfo(path + QStringLiteral("-wal.owner")).isSymLink());
    QCOMPARE(capture.messages().filter(QStringLiteral("nothing is saved through a link")).size(), 1);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--storing-child") == 0)
        return storingChild(QFile::decodeName(argv[2]));
    TestWalOwner test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_walowner.moc"
