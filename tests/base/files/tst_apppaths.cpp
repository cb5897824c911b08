#include "base/files/AppPaths.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t otherAccount = ActingUser::nobody;

struct Entry
{
    bool exists = false;
    bool link = false;
    uid_t owner = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};

Entry entryAt(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Entry{};
    return Entry{true, S_ISLNK(status.st_mode), status.st_uid, status.st_ino, mode_t(status.st_mode & 07777)};
}

bool writeFile(const QString &path, const QByteArray &content, mode_t mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush()
           && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the folder holds under `name` and names made from it by putting it aside.
QStringList asideOf(const QString &folder, const QString &name)
{
    return QDir(folder).entryList({name + QStringLiteral(".of-account-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// The station folder is the station's own: what stands at a station file's name for
// another account is never used, and nothing outside the folder is changed for it.
class TestAppPaths : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filesOfOtherAccountsArePutAside_data();
    void filesOfOtherAccountsArePutAside();

private:
    std::unique_ptr<TempAppDir> m_dir;
};

void TestAppPaths::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(writeFile(m_dir->file(QStringLiteral("velkor.db")), "database", 0600));
}

void TestAppPaths::cleanup()
{
    m_dir.reset();
}

void TestAppPaths::filesOfOtherAccountsArePutAside_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("goWithIt");
    QTest::newRow("the text log, once open to all") << "Log.txt" << 0666 << QStringList();
    QTest::newRow("the text log read-only") << "Log.txt" << 0644 << QStringList();
    QTest::newRow("the text log's old part") << "Log.txt.bak" << 0644 << QStringList();
    QTest::newRow("the settings") << "setting.ini" << 0644 << QStringList();
    QTest::newRow("the auto-save") << "AutoSave.xml" << 0600 << QStringList();
    QTest::newRow("a journal of pending rows") << "velkor.db.logAlarm.pending" << 0666 << QStringList();
    QTest::newRow("the write-ahead log alone") << "velkor.db-wal" << 0644 << QStringList();
    QTest::newRow("the database, with its companions")
        << "velkor.db" << 0644 << QStringList{"velkor.db-wal", "velkor.db-shm", "velkor.db-wal.owner"};
    QTest::newRow("the log database, with its log") << "AppLog.db" << 0666 << QStringList{"AppLog.db-wal"};
}

// A file of another account at one of the station's names is put aside beside it,
// whole, under a name that says whose it is (a database with what lies beside it, to
// be put back with it), and said once; the station's own files, a link to another
// account's file and that file stay as they are.
void TestAppPaths::filesOfOtherAccountsArePutAside()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(QStringList, goWithIt);
    if (::geteuid() != 0)
        QSKIP("Needs a file of another account: the test must run as root to give one to uid 65534.");
    const QString folder = m_dir->path();
    const QByteArray content = "of another account: " + name.toUtf8();
    const QString path = m_dir->file(name);
    QVERIFY(writeFile(path, content, mode_t(mode)));
    QCOMPARE(::chown(QFile::encodeName(path).constData(), otherAccount, otherAccount), 0);
    const Entry planted = entryAt(path);
    for (const QString &companion : goWithIt)
        QVERIFY(writeFile(m_dir->file(companion), "beside " + companion.toUtf8(), 0600));
    // The station's own file stays; a link to another account's file elsewhere is
    // never followed, and neither it nor its target moves.
    QTemporaryDir elsewhere;
    const QString othersTarget = elsewhere.filePath(QStringLiteral("theirs.txt"));
    QVERIFY(writeFile(othersTarget, "theirs", 0644));
    QCOMPARE(::chown(QFile::encodeName(othersTarget).constData(), otherAccount, otherAccount), 0);
    const QString linkName =
        name == QLatin1String("AutoSave.xml") ? QStringLiteral("Log.txt") : QStringLiteral("AutoSave.xml");
    QVERIFY(QFile::link(othersTarget, m_dir->file(linkName)));
    const QString ownName =
        name == QLatin1String("setting.ini") ? QStringLiteral("AutoSave.xml.bak") : QStringLiteral("setting.ini");
    QVERIFY(writeFile(m_dir->file(ownName), "own", 0600));

    const AppPaths::Privacy privacy = AppPaths::makeFolderPrivate();
    QVERIFY2(privacy.problem.isEmpty(), qPrintable(privacy.problem));
    QVERIFY(!entryAt(path).exists);
    const QStringList aside = asideOf(folder, name);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(aside.first().startsWith(name + QStringLiteral(".of-account-65534-")), qPrintable(aside.first()));
    const Entry moved = entryAt(m_dir->file(aside.first()));
    QCOMPARE(moved.inode, planted.inode);
    QCOMPARE(moved.owner, otherAccount);
    QCOMPARE(moved.mode, mode_t(mode));
    QCOMPARE(readFile(m_dir->file(aside.first())), content);
    QCOMPARE(privacy.putAside.size(), 1 + goWithIt.size());
    QVERIFY2(privacy.putAside.first() == QStringLiteral("%1 (user id 65534) as %2").arg(name, aside.first()),
             qPrintable(privacy.putAside.join(QLatin1Char('|'))));
    const QString stamp = aside.first().mid(name.size());
    for (const QString &companion : goWithIt) {
        QVERIFY2(!entryAt(m_dir->file(companion)).exists, qPrintable(companion));
        QCOMPARE(readFile(m_dir->file(companion + stamp)), "beside " + companion.toUtf8());
        QVERIFY2(privacy.putAside.contains(QStringLiteral("%1 with it as %1%2").arg(companion, stamp)),
                 qPrintable(privacy.putAside.join(QLatin1Char('|'))));
    }
    QVERIFY(entryAt(m_dir->file(linkName)).link);
    QCOMPARE(readFile(othersTarget), QByteArray("theirs"));
    QCOMPARE(entryAt(othersTarget).owner, otherAccount);
    QCOMPARE(readFile(m_dir->file(ownName)), QByteArray("own"));

    // Said once: what was put aside stays aside, and is not put aside again.
    const AppPaths::Privacy again = AppPaths::makeFolderPrivate();
    QVERIFY2(again.putAside.isEmpty(), qPrintable(again.putAside.join(QLatin1Char('|'))));
    QCOMPARE(asideOf(folder, name), aside);
}

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
