#include "base/files/StationFolderLock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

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

// Set to a folder, this program is a start on it instead of running the tests: it
// says "<outcome> <problem>", checks the lock's name every VELKOR_TEST_WATCH_MS when
// that is set (saying "taken back" each time it takes the name back), and holds what
// it took until its input ends.
const char *const secondStartFolder = "VELKOR_TEST_SECOND_START";
const char *const watchInterval = "VELKOR_TEST_WATCH_MS";
// Set to a file, this program holds a lock of VELKOR_TEST_HOLD_KIND ("flock" or "read")
// on it through a read-only descriptor, says "held", and keeps it until its input ends.
const char *const heldFile = "VELKOR_TEST_HOLD_FILE";
const char *const heldKind = "VELKOR_TEST_HOLD_KIND";

void waitForEndOfInput()
{
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
}

int runStart(const QString &folder)
{
    StationFolderLock lock(folder);
    const StationFolderLock::Outcome outcome = lock.tryLock();
    QObject::connect(&lock, &StationFolderLock::takenBack, [] {
        std::printf("taken back\n");
        std::fflush(stdout);
    });
    if (const int interval = qEnvironmentVariableIntValue(watchInterval); interval > 0)
        lock.watch(std::chrono::milliseconds(interval));
    std::printf("%d %s\n", int(outcome), qPrintable(lock.problem()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

int holdLock(const QByteArray &file, const QByteArray &kind)
{
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct flock readLock {};
    readLock.l_type = F_RDLCK;
    readLock.l_whence = SEEK_SET;
    const bool held = fd >= 0
                      && (kind == "flock" ? ::flock(fd, LOCK_SH | LOCK_NB) == 0
                                          : ::fcntl(fd, F_SETLK, &readLock) == 0);
    std::printf("%s\n", held ? "held" : "refused");
    std::fflush(stdout);
    waitForEndOfInput();
    return 0;
}

// This program run again, in a process of its own, as `account` when given.
class ChildProcess
{
public:
    ChildProcess(const QMap<QString, QString> &variables, uid_t account = ::geteuid())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto variable = variables.cbegin(); variable != variables.cend(); ++variable)
            environment.insert(variable.key(), variable.value());
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString self = QCoreApplication::applicationFilePath();
        if (account == ::geteuid()) {
            m_process.start(self, QStringList());
        } else {
            const QString id = QString::number(account);
            m_process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                                        QStringLiteral("--clear-groups"), self});
        }
    }
    ~ChildProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished(30000);
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // The first line it says, without its end; empty when it ended first.
    QString firstLine()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(60000)) {
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    qint64 pid() const { return m_process.processId(); }
    // Ends it at once, as a crash would (SIGKILL), and waits until it has gone.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(60000);
    }

private:
    QProcess m_process;
};

// A start on `folder` in a process of its own, holding what it took while it lives and
// checking every `watchMs` (when above 0) that the lock's name names what it holds.
class SecondStart
{
public:
    explicit SecondStart(const QString &folder, int watchMs = 0)
        : m_child(QMap<QString, QString>{{QLatin1String(secondStartFolder), folder},
                                         {QLatin1String(watchInterval), QString::number(watchMs)}})
    {
        const QString said = m_child.firstLine();
        m_outcome = StationFolderLock::Outcome(said.section(QLatin1Char(' '), 0, 0).toInt());
        m_problem = said.section(QLatin1Char(' '), 1);
    }

    StationFolderLock::Outcome outcome() const { return m_outcome; }
    QString problem() const { return m_problem; }
    ChildProcess &process() { return m_child; }
    qint64 pid() const { return m_child.pid(); }

private:
    ChildProcess m_child;
    StationFolderLock::Outcome m_outcome = StationFolderLock::Outcome::Refused;
    QString m_problem;
};

// What stands at the lock's name before the first start.
enum class AtTheName { Nothing, StationsFile, Link, Directory, Fifo, OthersFile, RemovedWhileRunning, ReplacedByLinkWhileRunning, SharedFlockOfOther, ReadLockOfOther };

// What happens to the lock's name while a station runs.
enum class Disturbance { Removed, ReplacedByOwnFile, ReplacedByLink, ReplacedByDirectory };

// Does to the lock's name of `folder` what `disturbance` names, whatever stands there
// (the running station may take the name back at any moment).
bool disturb(Disturbance disturbance, const QTemporaryDir &folder)
{
    const QByteArray name = QFile::encodeName(lockFileOf(folder));
    const QByteArray fresh = QFile::encodeName(folder.filePath(QStringLiteral("fresh")));
    switch (disturbance) {
    case Disturbance::Removed:
        return ::unlink(name.constData()) == 0 || errno == ENOENT;
    case Disturbance::ReplacedByOwnFile: {
        const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return fd >= 0 && ::close(fd) == 0 && ::rename(fresh.constData(), name.constData()) == 0;
    }
    case Disturbance::ReplacedByLink:
        return ::symlink("velkor.db", fresh.constData()) == 0 && ::rename(fresh.constData(), name.constData()) == 0;
    case Disturbance::ReplacedByDirectory:
        if (::rmdir(name.constData()) != 0)
            ::unlink(name.constData());
        return ::mkdir(name.constData(), 0700) == 0;
    }
    return false;
}

bool needsOtherAccount(AtTheName atTheName)
{
    return atTheName == AtTheName::OthersFile || atTheName == AtTheName::SharedFlockOfOther
           || atTheName == AtTheName::ReadLockOfOther;
}

} // namespace

// One station per station folder, and only a station can keep another from starting.
class TestStationFolderLock : public QObject
{
    Q_OBJECT

private slots:
    void atMostOneStationWhateverStandsAtTheName_data();
    void atMostOneStationWhateverStandsAtTheName();
    void nameThatCannotBeTakenBackIsSaidOnce();
    void secondStartWhileTheNameIsGoneIsRefused_data();
    void secondStartWhileTheNameIsGoneIsRefused();
    void folderIsFreeOnceItsStationIsKilled_data();
    void folderIsFreeOnceItsStationIsKilled();
    void secondHolderIsRefusedUntilTheFirstIsGone();
    void anotherAccountCannotKeepTheStationFromStarting_data();
    void anotherAccountCannotKeepTheStationFromStarting();
    void programStartedByTheStationDoesNotKeepTheLock();
    void lockFileIsNeverFollowed();
    void folderThatTakesNoLockFileRefusesTheStart();

private:
    // Puts what the row names at the lock's name of `folder` before the first start;
    // `holder` keeps another account's lock alive.
    void plant(AtTheName atTheName, const QTemporaryDir &folder, mode_t mode, std::unique_ptr<ChildProcess> &holder);
};

void TestStationFolderLock::atMostOneStationWhateverStandsAtTheName_data()
{
    QTest::addColumn<int>("atTheName");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("firstLocks");
    QTest::addColumn<QString>("cause");
    const QString inUse = QStringLiteral("Another station already runs on the station folder");
    const QString others = QStringLiteral("belongs to another account (user id 65534)");
    QTest::newRow("nothing") << int(AtTheName::Nothing) << 0600 << true << inUse;
    QTest::newRow("the station's file") << int(AtTheName::StationsFile) << 0600 << true << inUse;
    QTest::newRow("the station's file made readable") << int(AtTheName::StationsFile) << 0644 << true << inUse;
    QTest::newRow("a link") << int(AtTheName::Link) << 0 << false << "is a link, not the station's own file";
    QTest::newRow("a directory") << int(AtTheName::Directory) << 0 << false << "is a directory";
    QTest::newRow("a FIFO") << int(AtTheName::Fifo) << 0 << false << "is not a regular file";
    QTest::newRow("another account's file 0600") << int(AtTheName::OthersFile) << 0600 << false << others;
    QTest::newRow("another account's file 0644") << int(AtTheName::OthersFile) << 0644 << false << others;
    QTest::newRow("another account's file 0666") << int(AtTheName::OthersFile) << 0666 << false << others;
    QTest::newRow("removed while a station runs") << int(AtTheName::RemovedWhileRunning) << 0 << true << inUse;
    QTest::newRow("replaced by a link while a station runs")
        << int(AtTheName::ReplacedByLinkWhileRunning) << 0 << true << inUse;
    QTest::newRow("another account's shared flock on a once readable file")
        << int(AtTheName::SharedFlockOfOther) << 0 << true << inUse;
    QTest::newRow("another account's read lock on a once readable file")
        << int(AtTheName::ReadLockOfOther) << 0 << true << inUse;
}

void TestStationFolderLock::plant(AtTheName atTheName, const QTemporaryDir &folder, mode_t mode,
                                  std::unique_ptr<ChildProcess> &holder)
{
    const QString lockFile = lockFileOf(folder);
    const QByteArray name = QFile::encodeName(lockFile);
    const auto makeFile = [&](mode_t fileMode) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::fchmod(fd, fileMode), 0);
        ::close(fd);
    };
    switch (atTheName) {
    case AtTheName::StationsFile:
        makeFile(mode);
        break;
    case AtTheName::Link:
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("velkor.db")), lockFile));
        break;
    case AtTheName::Directory:
        QCOMPARE(::mkdir(name.constData(), 0700), 0);
        break;
    case AtTheName::Fifo:
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        break;
    case AtTheName::OthersFile:
        makeFile(mode);
        QCOMPARE(::chown(name.constData(), otherAccount, otherAccount), 0);
        break;
    case AtTheName::SharedFlockOfOther:
    case AtTheName::ReadLockOfOther: {
        // Readable once, after a restore or a careless chmod: the other account opens
        // it then and keeps its lock after the file and folder are private again.
        makeFile(0644);
        const QByteArray folderName = QFile::encodeName(folder.path());
        QCOMPARE(::chmod(folderName.constData(), 0755), 0);
        const QString kind = atTheName == AtTheName::SharedFlockOfOther ? QStringLiteral("flock") : QStringLiteral("read");
        holder = std::make_unique<ChildProcess>(
            QMap<QString, QString>{{QLatin1String(heldFile), lockFile}, {QLatin1String(heldKind), kind}}, otherAccount);
        QCOMPARE(holder->firstLine(), QStringLiteral("held"));
        QCOMPARE(::chmod(name.constData(), 0600), 0);
        QCOMPARE(::chmod(folderName.constData(), 0700), 0);
        break;
    }
    case AtTheName::Nothing:
    case AtTheName::RemovedWhileRunning:
    case AtTheName::ReplacedByLinkWhileRunning:
        break;
    }
}

// Whatever stands at the lock's name, a first start and a second one in a process of
// its own never both run on the folder, and a start refused names its cause. A lock
// file removed or replaced while the station runs is taken back before a second
// start comes; another account's lock on a file it opened while it could never keeps
// the station from starting.
void TestStationFolderLock::atMostOneStationWhateverStandsAtTheName()
{
    QFETCH(int, atTheName);
    QFETCH(int, mode);
    QFETCH(bool, firstLocks);
    QFETCH(QString, cause);
    const auto planted = AtTheName(atTheName);
    if (needsOtherAccount(planted) && ::geteuid() != 0)
        QSKIP("Needs a second account: the test must run as root, which acts as uid 65534 through setpriv.");
    QTemporaryDir folder;
    std::unique_ptr<ChildProcess> holder;
    plant(planted, folder, mode_t(mode), holder);
    if (QTest::currentTestFailed())
        return;

    StationFolderLock first(folder.path());
    const StationFolderLock::Outcome firstOutcome = first.tryLock();
    QCOMPARE(firstOutcome == StationFolderLock::Outcome::Locked, firstLocks);
    if (planted == AtTheName::RemovedWhileRunning || planted == AtTheName::ReplacedByLinkWhileRunning) {
        QSignalSpy takenBack(&first, &StationFolderLock::takenBack);
        QVERIFY(QFile::remove(lockFileOf(folder)));
        if (planted == AtTheName::ReplacedByLinkWhileRunning)
            QVERIFY(QFile::link(folder.filePath(QStringLiteral("velkor.db")), lockFileOf(folder)));
        first.watch(std::chrono::milliseconds(10));
        QVERIFY(takenBack.wait());
        QVERIFY2(takenBack.first().first().toString().contains(QLatin1String("was made anew")),
                 qPrintable(takenBack.first().first().toString()));
    }
    if (firstLocks) {
        struct stat status {};
        QCOMPARE(::lstat(QFile::encodeName(lockFileOf(folder)).constData(), &status), 0);
        QVERIFY(S_ISREG(status.st_mode));
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
    }

    SecondStart second(folder.path());
    QVERIFY(second.outcome() != StationFolderLock::Outcome::Locked || !firstLocks);
    QCOMPARE(second.outcome(), StationFolderLock::Outcome::Refused);
    QVERIFY2(second.problem().contains(cause), qPrintable(second.problem()));
    if (!firstLocks)
        QVERIFY2(first.problem().contains(cause), qPrintable(first.problem()));
}

// A directory put in the lock file's place while the station runs cannot be taken
// back: that is said once, not at every look, and the name is taken back once the
// directory has gone.
void TestStationFolderLock::nameThatCannotBeTakenBackIsSaidOnce()
{
    QTemporaryDir folder;
    StationFolderLock station(folder.path());
    QCOMPARE(station.tryLock(), StationFolderLock::Outcome::Locked);
    QSignalSpy notTakenBack(&station, &StationFolderLock::notTakenBack);
    QSignalSpy takenBack(&station, &StationFolderLock::takenBack);
    const QByteArray name = QFile::encodeName(lockFileOf(folder));
    QCOMPARE(::unlink(name.constData()), 0);
    QCOMPARE(::mkdir(name.constData(), 0700), 0);

    QVERIFY(!station.checkName());
    QVERIFY(!station.checkName());
    QCOMPARE(notTakenBack.size(), 1);
    const QString said = notTakenBack.first().first().toString();
    QVERIFY2(said.contains(QStringLiteral("cannot be taken back (The lock file %1 is a directory)")
                               .arg(lockFileOf(folder))),
             qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("a second station could start on the folder")), qPrintable(said));

    QCOMPARE(::rmdir(name.constData()), 0);
    QVERIFY(station.checkName());
    QCOMPARE(takenBack.size(), 1);
    QCOMPARE(SecondStart(folder.path()).outcome(), StationFolderLock::Outcome::Refused);
}

void TestStationFolderLock::secondStartWhileTheNameIsGoneIsRefused_data()
{
    QTest::addColumn<int>("disturbance");
    QTest::addColumn<int>("watchMs");
    QTest::newRow("removed, not taken back") << int(Disturbance::Removed) << 0;
    QTest::newRow("removed, taken back every 2 ms") << int(Disturbance::Removed) << 2;
    QTest::newRow("replaced by a free file, not taken back") << int(Disturbance::ReplacedByOwnFile) << 0;
    QTest::newRow("replaced by a free file, taken back every 2 ms") << int(Disturbance::ReplacedByOwnFile) << 2;
    QTest::newRow("replaced by a link, taken back every 2 ms") << int(Disturbance::ReplacedByLink) << 2;
    QTest::newRow("replaced by a directory, not taken back") << int(Disturbance::ReplacedByDirectory) << 0;
}

// A running station (a process of its own) whose lock file is removed or replaced
// keeps the folder all the same: a second start in the time before the name is taken
// back (for good when it is not watched, or racing the watch) is refused, again and
// again, naming the station that holds the folder.
void TestStationFolderLock::secondStartWhileTheNameIsGoneIsRefused()
{
    QFETCH(int, disturbance);
    QFETCH(int, watchMs);
    QTemporaryDir folder;
    SecondStart station(folder.path(), watchMs);
    QCOMPARE(station.outcome(), StationFolderLock::Outcome::Locked);
    for (int start = 0; start < 5; ++start) {
        QVERIFY(disturb(Disturbance(disturbance), folder));
        SecondStart second(folder.path());
        QCOMPARE(second.outcome(), StationFolderLock::Outcome::Refused);
        QVERIFY2(second.problem().startsWith(QStringLiteral("Another station already runs on the station folder %1. "
                                                            "The folder's lock is held by process %2 (")
                                                 .arg(folder.path(), QString::number(station.pid()))),
                 qPrintable(second.problem()));
    }
}

void TestStationFolderLock::folderIsFreeOnceItsStationIsKilled_data()
{
    QTest::addColumn<bool>("nameRemoved");
    QTest::newRow("lock file in place") << false;
    QTest::newRow("lock file removed") << true;
}

// A station that crashes leaves the folder free at once, its lock file in place or not.
void TestStationFolderLock::folderIsFreeOnceItsStationIsKilled()
{
    QFETCH(bool, nameRemoved);
    QTemporaryDir folder;
    SecondStart station(folder.path());
    QCOMPARE(station.outcome(), StationFolderLock::Outcome::Locked);
    if (nameRemoved)
        QVERIFY(QFile::remove(lockFileOf(folder)));
    QCOMPARE(SecondStart(folder.path()).outcome(), StationFolderLock::Outcome::Refused);
    station.process().kill();

    StationFolderLock next(folder.path());
    QCOMPARE(next.tryLock(), StationFolderLock::Outcome::Locked);
    QVERIFY2(next.problem().isEmpty(), qPrintable(next.problem()));
}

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
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EAGAIN ? '+' : '-';
        });
        QCOMPARE(second.said(), '+');
    }

    StationFolderLock again(folder.path());
    QCOMPARE(again.tryLock(), StationFolderLock::Outcome::Refused);
    QVERIFY2(again.problem().contains(QLatin1String("Another station already runs")), qPrintable(again.problem()));
    first.reset();
    QCOMPARE(again.tryLock(), StationFolderLock::Outcome::Locked);
}

void TestStationFolderLock::anotherAccountCannotKeepTheStationFromStarting_data()
{
    QTest::addColumn<int>("lock");
    QTest::addColumn<QString>("said");
    QTest::newRow("shared lock on the folder") << LOCK_SH << QString();
    QTest::newRow("exclusive lock on the folder")
        << LOCK_EX << QStringLiteral("is locked by another account (user id 65534, process ");
}

// Another account that may read the folder takes the kernel's lock on the folder
// itself: the station starts all the same, and that account cannot open the lock
// file to hold its lock. Beside a shared lock the station still keeps a second start
// out while its lock file is gone; an exclusive one leaves it the lock file alone,
// which it says.
void TestStationFolderLock::anotherAccountCannotKeepTheStationFromStarting()
{
    QFETCH(int, lock);
    QFETCH(QString, said);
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
    QVERIFY2(said.isEmpty() ? station.problem().isEmpty() : station.problem().contains(said),
             qPrintable(station.problem()));

    const QByteArray lockFile = QFile::encodeName(lockFileOf(folder));
    HoldingProcess intruder([&] {
        if (::setgid(otherAccount) != 0 || ::setuid(otherAccount) != 0)
            return '-';
        return ::open(lockFile.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) < 0 && errno == EACCES ? '+' : '-';
    });
    QCOMPARE(intruder.said(), '+');
    if (said.isEmpty()) {
        QVERIFY(QFile::remove(lockFileOf(folder)));
        const SecondStart second(folder.path());
        QCOMPARE(second.outcome(), StationFolderLock::Outcome::Refused);
        QVERIFY2(second.problem().contains(QLatin1String("Another station already runs")), qPrintable(second.problem()));
    }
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
    QCOMPARE(station.tryLock(), StationFolderLock::Outcome::Refused);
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

// A folder where no lock file can be made (a read-only file system) cannot be held
// against a second station: the start is refused, naming the folder and the cause.
void TestStationFolderLock::folderThatTakesNoLockFileRefusesTheStart()
{
    QTemporaryDir folder;
    const QByteArray name = QFile::encodeName(folder.path());
    if (::geteuid() != 0 || ::mount("tmpfs", name.constData(), "tmpfs", MS_RDONLY, "size=1m") != 0)
        QSKIP("Needs a read-only file system of its own: the test must run as root, where it may mount one.");
    StationFolderLock station(folder.path());
    const StationFolderLock::Outcome outcome = station.tryLock();
    station.release();
    ::umount(name.constData());
    QCOMPARE(outcome, StationFolderLock::Outcome::Refused);
    QVERIFY2(station.problem().contains(folder.path()), qPrintable(station.problem()));
    QVERIFY2(station.problem().contains(QLatin1String("cannot be made (Read-only file system)")),
             qPrintable(station.problem()));
}

// The tests, or one of the child processes the tests start (see above).
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (const QString folder = qEnvironmentVariable(secondStartFolder); !folder.isEmpty())
        return runStart(folder);
    if (const QByteArray file = qgetenv(heldFile); !file.isEmpty())
        return holdLock(file, qgetenv(heldKind));
    TestStationFolderLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_stationfolderlock.moc"
