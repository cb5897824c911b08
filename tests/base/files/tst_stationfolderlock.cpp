#include "base/files/StationFolderLock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t otherAccount = 65534;

// A process of its own that holds what `hold` takes (only system calls: it is a
// fork of this one), says a byte through a pipe once it holds it, and lives until it
// is ended.
class HoldingProcess
{
public:
    // `hold` answers the byte to say: '+' when it holds what it should.
    template<typename Hold>
    explicit HoldingProcess(Hold hold)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ends[0]);
            const char said = hold();
            if (::write(ends[1], &said, 1) != 1)
            ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ends[1]);
        if (m_pid > 0 && ::read(ends[0], &m_said, 1) != 1)
            m_said = 0;
        ::close(ends[0]);
    }
    ~HoldingProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    HoldingProcess(const HoldingProcess &) = delete;
    HoldingProcess &operator=(const HoldingProcess &) = delete;

    char said() const { return m_said; }

private:
    pid_t m_pid = -1;
    char m_said = 0;
};

QString lockFileOf(const QTemporaryDir &folder)
{
    return folder.filePath(QLatin1String(StationFolderLock::fileName));
}

} // namespace

// One station per station folder, and only a station can keep another from starting.
class TestStationFolderLock : public QObject
{
    Q_OBJECT

private slots:
    void secondHolderIsRefusedUntilTheFirstIsGone();
    void anotherAccountCannotKeepTheStationFromStarting_data();
    void anotherAccountCannotKeepTheStationFromStarting();
    void programStartedByTheStationDoesNotKeepTheLock();
    void lockFileIsNeverFollowed();
    void folderThatTakesNoLockFileIsSaid();
};

// A second process, and a second lock in this process, find the folder in use; once
// the first lets it go, the folder is free.
void TestStationFolderLock::secondHolderIsRefusedUntilTheFirstIsGone()
{
    QTemporaryDir folder;
    auto first = std::make_unique<StationFolderLock>(folder.path());
    QCOMPARE(first->tryLock(), StationFolderLock::Outcome::Locked);
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(lockFileOf(folder)).constData(), &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
    QCOMPARE(status.st_uid, ::geteuid());

    const QByteArray lockFile = QFile::encodeName(lockFileOf(folder));
    {
        // Ended before the first lets go: a fork shares the first one's lock.
        HoldingProcess second([&] {
            const int fd = ::open(lockFile.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? '+' : '-';
        });
        QCOMPARE(second.said(), '+');
    }

    StationFolderLock again(folder.path());
    QCOMPARE(again.tryLock(), StationFolderLock::Outcome::InUse);
    QVERIFY2(again.problem().contains(QLatin1String("Another station already runs")), qPrintable(again.problem()));
    first.reset();
    QCOMPARE(again.tryLock(), StationFolderLock::Outcome::Locked);
}

void TestStationFolderLock::anotherAccountCannotKeepTheStationFromStarting_data()
{
    QTest::addColumn<int>("lock");
    QTest::newRow("shared lock on the folder") << LOCK_SH;
    QTest::newRow("exclusive lock on the folder") << LOCK_EX;
}

// Another account that may read the folder takes the kernel's lock on the folder
// itself: the station starts all the same, and that account cannot open the lock
// file to hold its lock.
void TestStationFolderLock::anotherAccountCannotKeepTheStationFromStarting()
{
    QFETCH(int, lock);
    if (::geteuid() != 0)
        QSKIP("Needs another account: the test must run as root to act as uid 65534.");
    QTemporaryDir folder;
    QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
    const QByteArray folderName = QFile::encodeName(folder.path());
    HoldingProcess other([&] {
        if (::setgid(otherAccount) != 0 || ::setuid(otherAccount) != 0)
            return '-';
        const int fd = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 && ::flock(fd, lock | LOCK_NB) == 0 ? '+' : '-';
    });
    QCOMPARE(other.said(), '+');

    StationFolderLock station(folder.path());
    QCOMPARE(station.tryLock(), StationFolderLock::Outcome::Locked);

    const QByteArray lockFile = QFile::encodeName(lockFileOf(folder));
    HoldingProcess intruder([&] {
        if (::setgid(otherAccount) != 0 || ::setuid(otherAccount) != 0)
            return '-';
        return ::open(lockFile.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) < 0 && errno == EACCES ? '+' : '-';
    });
    QCOMPARE(intruder.said(), '+');
}

// A program the station starts outlives it: the lock goes with the station all the
// same, and the next station starts while that program still runs.
void TestStationFolderLock::programStartedByTheStationDoesNotKeepTheLock()
{
    QTemporaryDir folder;
    auto station = std::make_unique<StationFolderLock>(folder.path());
    QCOMPARE(station->tryLock(), StationFolderLock::Outcome::Locked);
    QProcess program;
    program.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(program.waitForStarted());
    station.reset();

    StationFolderLock next(folder.path());
    QCOMPARE(next.tryLock(), StationFolderLock::Outcome::Locked);
    program.kill();
    program.waitForFinished();
}

// A link in the lock file's place, to any file, is refused and its target left as
// it was; a lock file made wider by hand is tightened.
void TestStationFolderLock::lockFileIsNeverFollowed()
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("velkor.db"));
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("data") == 4);
    }
    QVERIFY(QFile::link(target, lockFileOf(folder)));
    StationFolderLock station(folder.path());
    QCOMPARE(station.tryLock(), StationFolderLock::Outcome::InUse);
    QVERIFY2(station.problem().contains(QLatin1String("is a link")), qPrintable(station.problem()));
    QCOMPARE(QFileInfo(target).size(), qint64(4));
    QVERIFY(QFile::remove(lockFileOf(folder)));

    {
        QFile wide(lockFileOf(folder));
        QVERIFY(wide.open(QIODevice::WriteOnly));
    }
    QVERIFY(::chmod(QFile::encodeName(lockFileOf(folder)).constData(), 0644) == 0);
    QCOMPARE(station.tryLock(), StationFolderLock::Outcome::Locked);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(lockFileOf(folder)).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
}

// A folder where no lock file can be made (a read-only file system) is not locked:
// the station goes on and says that a second station could start on it.
void TestStationFolderLock::folderThatTakesNoLockFileIsSaid()
{
    QTemporaryDir folder;
    const QByteArray name = QFile::encodeName(folder.path());
    if (::geteuid() != 0 || ::mount("tmpfs", name.constData(), "tmpfs", MS_RDONLY, "size=1m") != 0)
        QSKIP("Needs a read-only file system of its own: the test must run as root, where it may mount one.");
    StationFolderLock station(folder.path());
    const StationFolderLock::Outcome outcome = station.tryLock();
    ::umount(name.constData());
    QCOMPARE(outcome, StationFolderLock::Outcome::NotLockable);
    QVERIFY2(station.problem().contains(folder.path()), qPrintable(station.problem()));
    QVERIFY2(station.problem().contains(QLatin1String("a second station could start"), Qt::CaseInsensitive), qPrintable(station.problem()));
}

QTEST_GUILESS_MAIN(TestStationFolderLock)
#include "tst_stationfolderlock.moc"
