#include "base/files/AppPaths.h"
#include "base/settings/Configuration.h"
#include "base/settings/SettingsFile.h"

#include "MessageCapture.h"
#include "SettingsSaves.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using VelkorPalisor::Configuration;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// While it lives, no file of this process grows past `bytes`: a write beyond fails
// as on a full disk (with the signal that would end the process ignored).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isSet() const { return m_set; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_set = false;
};

// A folder that can be made read-only for this process: a file system of its own,
// remounted read-only, when it may mount one (root, which file modes do not stop);
// otherwise file modes.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : m_path(path)
        , m_name(QFile::encodeName(path))
    {
        if (::geteuid() == 0)
            m_mounted = ::mount("tmpfs", m_name.constData(), "tmpfs", 0, "size=1m") == 0;
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted) {
            ::umount(m_name.constData());
            return;
        }
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // False when nothing can keep this process from writing there.
    bool seal()
    {
        if (m_mounted)
            return ::mount("tmpfs", m_name.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0;
        if (::geteuid() == 0)
            return false;
        for (const QString &name : entries(m_path))
            QFile::setPermissions(m_path + QLatin1Char('/') + name, QFile::ReadOwner);
        return QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
    }
    void unseal()
    {
        if (m_mounted) {
            ::mount("tmpfs", m_name.constData(), "tmpfs", MS_REMOUNT, "size=1m");
            return;
        }
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString &name : entries(m_path))
            QFile::setPermissions(m_path + QLatin1Char('/') + name, QFile::ReadOwner | QFile::WriteOwner);
    }

private:
    const QString m_path;
    const QByteArray m_name;
    bool m_mounted = false;
};

} // namespace

// setting.ini is saved whole or not at all, as a file of the station folder or
// through a link to a file kept elsewhere.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void aFailedSaveKeepsTheOldFile_data();
    void aFailedSaveKeepsTheOldFile();
    void aLinkIsSavedWhereTheSystemResolvesIt_data();
    void aLinkIsSavedWhereTheSystemResolvesIt();
    void aTargetChangedSinceTheStartIsNeverWritten_data();
    void aTargetChangedSinceTheStartIsNeverWritten();
    void aTargetThatTakesNoSettingsIsNeitherReadNorWritten_data();
    void aTargetThatTakesNoSettingsIsNeitherReadNorWritten();
    void aTargetThatStopsBeingSettingsTextIsNotWritten();
    void everyCharacterReadsBackAsSet_data();
    void everyCharacterReadsBackAsSet();
    void aFileOfEarlierVersionsReadsAndStaysReadable();
    void theStationsSettingsKeepEveryCharacter_data();
    void theStationsSettingsKeepEveryCharacter();
};

namespace {

// Where a layout puts the station and its settings.
struct SettingsPlace
{
    // The folder the station runs from (setting.ini is there, maybe a link).
    QString station;
    // The file the system reaches through setting.ini.
    QString target;
    // A file a link resolved by its text rather than by the system would reach.
    QString decoy;
};

// Lays out folders and links below `w`.
using SettingsLayout = std::function<SettingsPlace(const QDir &w)>;

bool linked(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

const QByteArray storedSettings("[Station]\nname=before\n");

} // namespace

Q_DECLARE_METATYPE(SettingsLayout)

void TestSettingsFile::aFailedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("a file on a full disk") << false << true;
    QTest::newRow("a link onto a full disk") << true << true;
    QTest::newRow("a file in a read-only folder") << false << false;
    QTest::newRow("a link onto a read-only file system") << true << false;
}

// A save that cannot be written whole says so and leaves the file as it was, with
// no piece of the new one beside it; once the disk takes it again, it is saved.
void TestSettingsFile::aFailedSaveKeepsTheOldFile()
{
    QFETCH(bool, linked);
    QFETCH(bool, diskFull);
    TempAppDir dir;
    QTemporaryDir elsewhere;
    const QString folder = linked ? elsewhere.filePath(QStringLiteral("settings")) : dir.path();
    QVERIFY(QDir().mkpath(folder));
    const QString link = AppPaths::file(QStringLiteral("/setting.ini"));
    const QString target = linked ? folder + QStringLiteral("/station.ini") : link;
    ReadOnlyFolder readOnly(folder);
    QVERIFY(dir.installFromSource(QStringLiteral("install/DefaultParams.xml")));
    if (linked)
        QVERIFY(QFile::link(target, link));

    // Every alarm condition of the defaults and many recent files: far more than
    // the disk takes below.
    constexpr rlim_t diskRoom = 4096;
    Configuration c(nullptr);
    c.loadSettings();
    for (int file = 0; file < 10; ++file)
        c.recentFileList << QStringLiteral("/sites/perimeter-%1.xml").arg(file);
    QVERIFY(SettingsSaves::saved(c));
    const QByteArray before = fileBytes(target);
    QVERIFY2(before.size() > qint64(2 * diskRoom), qPrintable(QString::number(before.size())));
    const QStringList filesBefore = entries(folder);

    c.smtpHost = QStringLiteral("relay.example");
    c.alarmConditions.removeLast();
    QSignalSpy answers(&c, &Configuration::settingsSaved);
    {
        MessageCapture messages;
        bool saved = true;
        if (diskFull) {
            FileSizeLimit limit(diskRoom);
            QVERIFY(limit.isSet());
            saved = SettingsSaves::saved(c);
        } else {
            if (!readOnly.seal())
                QSKIP("Nothing here can make a folder read-only for root.");
            saved = SettingsSaves::saved(c);
            readOnly.unseal();
        }
        QVERIFY(!saved);
        QCOMPARE(answers.size(), 1);
        QVERIFY2(answers.first().first().toString().contains(target), qPrintable(answers.first().first().toString()));
        QCOMPARE(fileBytes(target), before);
        QCOMPARE(entries(folder), filesBefore);
        QVERIFY2(!messages.messages().filter(target).isEmpty(), qPrintable(messages.messages().join('\n')));
    }
    QCOMPARE(QFileInfo(link).isSymLink(), linked);

    QVERIFY(SettingsSaves::saved(c));
    QCOMPARE(answers.last().first().toString(), QString());
    Configuration reloaded(nullptr);
    reloaded.loadSettings();
    QCOMPARE(reloaded.smtpHost, QStringLiteral("relay.example"));
    QCOMPARE(reloaded.alarmConditions.size(), c.alarmConditions.size());
}

void TestSettingsFile::aLinkIsSavedWhereTheSystemResolvesIt_data()
{
    QTest::addColumn<SettingsLayout>("layOut");

    QTest::newRow("relative link") << SettingsLayout([](const QDir &w) {
        const bool made = w.mkpath("app") && w.mkpath("shared")
                          && writeText(w.filePath("shared/station.ini"), storedSettings)
                          && linked("../shared/station.ini", w.filePath("app/setting.ini"));
        return made ? SettingsPlace{w.filePath("app"), w.filePath("shared/station.ini"), QString()} : SettingsPlace{};
    });
    QTest::newRow("absolute link") << SettingsLayout([](const QDir &w) {
        const bool made = w.mkpath("app") && w.mkpath("shared")
                          && writeText(w.filePath("shared/station.ini"), storedSettings)
                          && linked(w.filePath("shared/station.ini"), w.filePath("app/setting.ini"));
        return made ? SettingsPlace{w.filePath("app"), w.filePath("shared/station.ini"), QString()} : SettingsPlace{};
    });
    // <station> -> real/app, real/app/setting.ini -> ../shared/station.ini: the link's
    // text is read in real/app, not beside <station>.
    QTest::newRow("relative link under a linked folder") << SettingsLayout([](const QDir &w) {
        const bool made = w.mkpath("real/app") && w.mkpath("real/shared") && w.mkpath("shared")
                          && writeText(w.filePath("real/shared/station.ini"), storedSettings)
                          && writeText(w.filePath("shared/station.ini"), storedSettings)
                          && linked("../shared/station.ini", w.filePath("real/app/setting.ini"))
                          && linked(w.filePath("real/app"), w.filePath("station"));
        return made ? SettingsPlace{w.filePath("station"), w.filePath("real/shared/station.ini"),
                                    w.filePath("shared/station.ini")}
                    : SettingsPlace{};
    });
    QTest::newRow("link chain through a linked folder") << SettingsLayout([](const QDir &w) {
        const bool made = w.mkpath("real/app") && w.mkpath("real/shared") && w.mkpath("shared")
                          && writeText(w.filePath("real/shared/station.ini"), storedSettings)
                          && writeText(w.filePath("shared/station.ini"), storedSettings)
                          && linked("../shared/station.ini", w.filePath("real/app/hop.ini"))
                          && linked("hop.ini", w.filePath("real/app/setting.ini"))
                          && linked(w.filePath("real/app"), w.filePath("station"));
        return made ? SettingsPlace{w.filePath("station"), w.filePath("real/shared/station.ini"),
                                    w.filePath("shared/station.ini")}
                    : SettingsPlace{};
    });
    // The system's folder for shared memory is a file system of its own, where there is one.
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return;
    QTest::newRow("link onto another file system") << SettingsLayout([](const QDir &w) {
        const QString shared = QStringLiteral("/dev/shm/velkor-settings-%1").arg(QCoreApplication::applicationPid());
        const bool made = w.mkpath("app") && QDir().mkpath(shared)
                          && writeText(shared + QStringLiteral("/station.ini"), storedSettings)
                          && linked(shared + QStringLiteral("/station.ini"), w.filePath("app/setting.ini"));
        return made ? SettingsPlace{w.filePath("app"), shared + QStringLiteral("/station.ini"), QString()}
                    : SettingsPlace{};
    });
}

// A save through a link goes where the system's own resolution of the link leads,
// as the next read finds it; the link stays, and no other file is written.
void TestSettingsFile::aLinkIsSavedWhereTheSystemResolvesIt()
{
    QFETCH(SettingsLayout, layOut);
    TempAppDir dir;
    QTemporaryDir w;
    const SettingsPlace place = layOut(QDir(w.path()));
    QVERIFY(!place.station.isEmpty());
    AppPaths::setAppDir(place.station);
    const SettingsFile settingsFile;
    {
        const std::unique_ptr<SettingsStore> settings = settingsFile.open();
        QCOMPARE(settings->value(QStringLiteral("Station/name")).toString(), QStringLiteral("before"));
        settings->setValue(QStringLiteral("Station/name"), QStringLiteral("after"));
        QVERIFY(settings->save());
    }
    QVERIFY(QFileInfo(settingsFile.path()).isSymLink());
    QVERIFY2(fileBytes(place.target).contains("name=after"), fileBytes(place.target).constData());
    if (!place.decoy.isEmpty())
        QCOMPARE(fileBytes(place.decoy), storedSettings);
    QCOMPARE(settingsFile.open()->value(QStringLiteral("Station/name")).toString(), QStringLiteral("after"));
    if (place.target.startsWith(QLatin1String("/dev/shm/")))
        QDir(QFileInfo(place.target).absolutePath()).removeRecursively();
}

namespace {
enum class TargetChange { TurnedIntoALinkToTheDatabase, FolderSwappedForALink, ReplacedByAnotherFile, GivenToAnotherAccount };
}
Q_DECLARE_METATYPE(TargetChange)

void TestSettingsFile::aTargetChangedSinceTheStartIsNeverWritten_data()
{
    QTest::addColumn<TargetChange>("change");
    QTest::newRow("target turned into a link to the database") << TargetChange::TurnedIntoALinkToTheDatabase;
    QTest::newRow("target's folder swapped for a link") << TargetChange::FolderSwappedForALink;
    QTest::newRow("target replaced by another file") << TargetChange::ReplacedByAnotherFile;
    QTest::newRow("target given to another account") << TargetChange::GivenToAnotherAccount;
}

// setting.ini links to a file in a folder another account may write. What that
// account does to the target after the start (a link to the station's database in
// its place, the folder swapped) is never written through: the save is refused with
// a warning, the database keeps its bytes, and the settings stay in memory.
void TestSettingsFile::aTargetChangedSinceTheStartIsNeverWritten()
{
    QFETCH(TargetChange, change);
    QTemporaryDir w;
    const QDir top(w.path());
    QVERIFY(top.mkpath("app") && top.mkpath("shared"));
    QVERIFY(writeText(top.filePath("shared/station.ini"), storedSettings));
    QVERIFY(writeText(top.filePath("app/velkor.db"), "SQLite format 3"));
    QVERIFY(linked(top.filePath("shared/station.ini"), top.filePath("app/setting.ini")));
    AppPaths::setAppDir(top.filePath("app"));
    // The start resolves the target; the station opens every store on what it resolved.
    const SettingsFile settingsFile;
    QCOMPARE(settingsFile.open()->value(QStringLiteral("Station/name")).toString(), QStringLiteral("before"));

    switch (change) {
    case TargetChange::TurnedIntoALinkToTheDatabase:
        QVERIFY(QFile::remove(top.filePath("shared/station.ini")));
        QVERIFY(linked(top.filePath("app/velkor.db"), top.filePath("shared/station.ini")));
        break;
    case TargetChange::FolderSwappedForALink:
        QVERIFY(QDir().rename(top.filePath("shared"), top.filePath("gone")));
        QVERIFY(top.mkpath("decoy"));
        QVERIFY(linked(top.filePath("app/velkor.db"), top.filePath("decoy/station.ini")));
        QVERIFY(linked(top.filePath("decoy"), top.filePath("shared")));
        break;
    case TargetChange::GivenToAnotherAccount:
        if (::geteuid() != 0) {
            AppPaths::setAppDir(QString());
            QSKIP("Needs to give a file to another account: the test must run as root.");
        }
        QCOMPARE(::chown(QFile::encodeName(top.filePath("shared/station.ini")).constData(), 65534, 65534), 0);
        break;
    case TargetChange::ReplacedByAnotherFile:
        // Made beside it first, so that it cannot get the old file's inode number.
        QVERIFY(writeText(top.filePath("shared/new.ini"), storedSettings));
        QCOMPARE(::rename(QFile::encodeName(top.filePath("shared/new.ini")).constData(),
                          QFile::encodeName(top.filePath("shared/station.ini")).constData()),
                 0);
        break;
    }
    MessageCapture messages;
    {
        const std::unique_ptr<SettingsStore> settings = settingsFile.open();
        settings->setValue(QStringLiteral("Station/name"), QStringLiteral("after"));
        QVERIFY(!settings->save());
        // Kept in the store while it lives.
        QCOMPARE(settings->value(QStringLiteral("Station/name")).toString(), QStringLiteral("after"));
    }
    QCOMPARE(fileBytes(top.filePath("app/velkor.db")), QByteArray("SQLite format 3"));
    const QString said = messages.messages().join(QLatin1Char('\n'));
    QVERIFY2(said.contains(QLatin1String("could not be written")), qPrintable(said));
    if (change == TargetChange::ReplacedByAnotherFile || change == TargetChange::GivenToAnotherAccount)
        QCOMPARE(fileBytes(top.filePath("shared/station.ini")), storedSettings);
    AppPaths::setAppDir(QString());
}

void TestSettingsFile::aTargetThatTakesNoSettingsIsNeitherReadNorWritten_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<QString>("cause");
    const QString own = QStringLiteral("is one of the station's own files");
    const QString noText = QStringLiteral("holds no settings text");
    const QByteArray database("SQLite format 3\0\x10\0\x01\x01", 21);
    QTest::newRow("the database") << "app/velkor.db" << database << false << own;
    QTest::newRow("the database's write-ahead log") << "app/velkor.db-wal" << QByteArray() << false << own;
    QTest::newRow("a journal") << "app/velkor.db.logAlarm.pending" << QByteArray("[\"a=b\",1]\n") << false << own;
    QTest::newRow("the lock file") << "app/.station.lock" << QByteArray() << false << own;
    QTest::newRow("the text log") << "app/Log.txt" << QByteArray("SystemInfo;Palisor;App starting\n") << false << own;
    QTest::newRow("the database by a hard link") << "shared/station.ini" << database << true << own;
    QTest::newRow("a workspace") << "shared/site.xml"
                                 << QByteArray("<?xml version=\"1.0\"?>\n<workspace name=\"a\"/>\n") << false << noText;
    QTest::newRow("a journal's lines") << "shared/rows.ini" << QByteArray("[\"a\",1]\n[\"b\",2]\n") << false << noText;
    QTest::newRow("binary") << "shared/station.ini" << QByteArray("name=\xff\xfe\n") << false << noText;
    QTest::newRow("a shell profile of name=value lines")
        << "shared/profile" << QByteArray("EDITOR=vim\nexport PAGER=less\n# colours\nLS_COLORS=di=34\n") << false
        << noText;
    QTest::newRow("another folder's empty file") << "shared/Log.txt" << QByteArray() << false << noText;
    QTest::newRow("another folder's lock, empty") << "shared/.lock" << QByteArray() << false << noText;
    QTest::newRow("a UTF-8 sequence cut at the end")
        << "shared/station.ini" << QByteArray("[General]\nAlarmCaption=Nord\xc3") << false << noText;
    QTest::newRow("a UTF-8 sequence cut inside") << "shared/station.ini"
                                                  << QByteArray("[General]\nAlarmCaption=\xe2\x82\n") << false
                                                  << noText;
}

// A link to one of the station's own files, or to a file that holds no settings text,
// is never read as settings nor written: the station keeps its settings in memory,
// and the file its bytes.
void TestSettingsFile::aTargetThatTakesNoSettingsIsNeitherReadNorWritten()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, content);
    QFETCH(bool, hardLinked);
    QFETCH(QString, cause);
    QTemporaryDir w;
    const QDir top(w.path());
    QVERIFY(top.mkpath("app") && top.mkpath("shared"));
    QVERIFY(writeText(top.filePath("app/velkor.db"), content));
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(top.filePath("app/velkor.db")).constData(),
                        QFile::encodeName(top.filePath(target)).constData()),
                 0);
    else
        QVERIFY(writeText(top.filePath(target), content));
    QVERIFY(linked(top.filePath(target), top.filePath("app/setting.ini")));
    AppPaths::setAppDir(top.filePath("app"));
    const auto back = qScopeGuard([] { AppPaths::setAppDir(QString()); });
    const SettingsFile settingsFile;
    QVERIFY2(settingsFile.problem().contains(cause), qPrintable(settingsFile.problem()));
    MessageCapture messages;
    {
        const std::unique_ptr<SettingsStore> settings = settingsFile.open();
        QVERIFY(settings->allKeys().isEmpty());
        settings->setValue(QStringLiteral("Station/name"), QStringLiteral("after"));
        QVERIFY(!settings->save());
        QCOMPARE(settings->value(QStringLiteral("Station/name")).toString(), QStringLiteral("after"));
    }
    QCOMPARE(fileBytes(top.filePath(target)), content);
    QCOMPARE(fileBytes(top.filePath("app/velkor.db")), content);
    QVERIFY(QFileInfo(top.filePath("app/setting.ini")).isSymLink());
}

// A target that held settings at the start but was written over in place since (the
// same file, other bytes) is refused at the save as at a start.
void TestSettingsFile::aTargetThatStopsBeingSettingsTextIsNotWritten()
{
    QTemporaryDir w;
    const QDir top(w.path());
    QVERIFY(top.mkpath("app") && top.mkpath("shared"));
    QVERIFY(writeText(top.filePath("shared/station.ini"), storedSettings));
    QVERIFY(linked(top.filePath("shared/station.ini"), top.filePath("app/setting.ini")));
    AppPaths::setAppDir(top.filePath("app"));
    const auto back = qScopeGuard([] { AppPaths::setAppDir(QString()); });
    const SettingsFile settingsFile;
    QCOMPARE(settingsFile.problem(), QString());
    const QByteArray private_("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n");
    QVERIFY(writeText(top.filePath("shared/station.ini"), private_));
    MessageCapture messages;
    {
        const std::unique_ptr<SettingsStore> settings = settingsFile.open();
        settings->setValue(QStringLiteral("Station/name"), QStringLiteral("after"));
        QVERIFY(!settings->save());
        QVERIFY2(settings->problem().contains(QLatin1String("holds no settings text")),
                 qPrintable(settings->problem()));
    }
    QCOMPARE(fileBytes(top.filePath("shared/station.ini")), private_);
    const QString said = messages.messages().join(QLatin1Char('\n'));
    QVERIFY2(said.contains(QLatin1String("holds no settings text")), qPrintable(said));
}

void TestSettingsFile::everyCharacterReadsBackAsSet_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    const QString bell = QString::fromUtf8("\xF0\x9F\x94\x94");
    QTest::newRow("a recent file past U+FFFF")
        << "RecentFiles" << QVariant(QStringList{QStringLiteral("/srv/sites/North %1.xml").arg(bell),
                                                 QStringLiteral("/srv/sites/South.xml")});
    QTest::newRow("a caption past U+FFFF") << "AlarmCaption" << QVariant(QStringLiteral("ALARM ") + bell);
    QTest::newRow("U+FEFF first") << "AlarmCaption" << QVariant(QChar(0xFEFF) + QStringLiteral("ALARM"));
    QTest::newRow("U+FEFF first in a list") << "RecentFiles"
                                            << QVariant(QStringList{QChar(0xFEFF) + QStringLiteral("a.xml")});
    QTest::newRow("NUL in a list") << "RecentFiles"
                                   << QVariant(QStringList{QStringLiteral("a.xml"), QStringLiteral("b") + QChar(0) + QStringLiteral("c")});
    QTest::newRow("NUL in a list of one") << "RecentFiles"
                                          << QVariant(QStringList{QStringLiteral("b") + QChar(0) + QStringLiteral("c")});
    QTest::newRow("NUL first in a list") << "RecentFiles"
                                         << QVariant(QStringList{QString(QChar(0)), QStringLiteral("c,d")});
    QTest::newRow("NUL in a text") << "AlarmCaption" << QVariant(QStringLiteral("A") + QChar(0) + QStringLiteral("B"));
    QTest::newRow("hex digits after a character past ASCII")
        << "AlarmCaption" << QVariant(QString::fromUtf8("Ворота 1A, \xC3\xA9" "f; \"x\"=") + bell + "beef");
    QTest::newRow("a surrogate without its pair") << "AlarmCaption" << QVariant(QChar(0xD83D) + QStringLiteral("a"));
    QTest::newRow("U+FFFF and U+FFFE") << "AlarmCaption" << QVariant(QString(QChar(0xFFFF)) + QChar(0xFFFE));
    QTest::newRow("bytes past ASCII") << "Secret" << QVariant(QByteArray("\x00\xff\x80 \xc3\xa9", 6));
    QTest::newRow("a key past ASCII") << QString::fromUtf8("Станция/имя %1").arg(bell)
                                      << QVariant(QString::fromUtf8("Север ") + bell);
    QTest::newRow("an escape's look-alike") << "Path" << QVariant(QStringLiteral("C:\\x41\\xd83d"));
}

// Whatever a value holds, a new start reads it back as it was set; and so does a
// station of an earlier version, which reads setting.ini as UTF-8.
void TestSettingsFile::everyCharacterReadsBackAsSet()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QTemporaryDir w;
    const QString path = w.filePath(QStringLiteral("setting.ini"));
    QVERIFY(writeText(path, "[General]\nScale=2\n"));
    {
        const std::unique_ptr<SettingsStore> settings = SettingsFile(path).open();
        settings->setValue(key, value);
        QVERIFY(settings->save());
    }
    const std::unique_ptr<SettingsStore> restarted = SettingsFile(path).open();
    QCOMPARE(restarted->value(key), value);
    QCOMPARE(restarted->value(QStringLiteral("Scale")).toInt(), 2);
    QSettings earlier(path, QSettings::IniFormat);
    earlier.setIniCodec("UTF-8");
    QCOMPARE(earlier.value(key), value);
}

// A file an earlier version wrote, or a hand edited, in UTF-8: every value reads as
// it did, and a save keeps the file UTF-8 text that such a version reads alike.
void TestSettingsFile::aFileOfEarlierVersionsReadsAndStaysReadable()
{
    QTemporaryDir w;
    const QString path = w.filePath(QStringLiteral("setting.ini"));
    const QByteArray earlier = QByteArray("\xEF\xBB\xBF[General]\r\n")
                               + "AlarmCaption=\xD0\xA2\xD1\x80\xD0\xB5\xD0\xB2\xD0\xBE\xD0\xB3\xD0\xB0 1A\r\n"
                               + "; \xC3\xA9t\xC3\xA9 = comment\r\n"
                               + "RecentFiles=\"/srv/\xC3\xA9t\xC3\xA9, Nord.xml\", /srv/b.xml\r\n"
                               + "Note=caf\xC3\xA9 ; trailing \xC3\xA9\r\n"
                               + "[Cond\xC3\xA9]\r\nk\xC3\xA9y=\xC3\xA9\r\n";
    QVERIFY(writeText(path, earlier));
    QSettings asEarlier(path, QSettings::IniFormat);
    asEarlier.setIniCodec("UTF-8");
    QVariantMap expected;
    for (const QString &key : asEarlier.allKeys())
        expected.insert(key, asEarlier.value(key));
    QCOMPARE(expected.value(QStringLiteral("AlarmCaption")).toString(), QString::fromUtf8("Тревога 1A"));
    QCOMPARE(expected.value(QStringLiteral("RecentFiles")).toStringList(),
             (QStringList{QString::fromUtf8("/srv/été, Nord.xml"), QStringLiteral("/srv/b.xml")}));

    const auto read = [&path] {
        QVariantMap values;
        const std::unique_ptr<SettingsStore> settings = SettingsFile(path).open();
        for (const QString &key : settings->allKeys())
            values.insert(key, settings->value(key));
        return values;
    };
    QCOMPARE(read(), expected);
    {
        const std::unique_ptr<SettingsStore> settings = SettingsFile(path).open();
        settings->setValue(QStringLiteral("Scale"), 3);
        QVERIFY(settings->save());
    }
    expected.insert(QStringLiteral("Scale"), QStringLiteral("3"));
    QCOMPARE(read(), expected);
    const QByteArray saved = fileBytes(path);
    QVERIFY2(saved.contains("AlarmCaption=\xD0\xA2\xD1\x80\xD0\xB5\xD0\xB2\xD0\xBE\xD0\xB3\xD0\xB0 1A"),
             saved.constData());
    QSettings againAsEarlier(path, QSettings::IniFormat);
    againAsEarlier.setIniCodec("UTF-8");
    QVariantMap readAsEarlier;
    for (const QString &key : againAsEarlier.allKeys())
        readAsEarlier.insert(key, againAsEarlier.value(key));
    QCOMPARE(readAsEarlier, expected);
}

void TestSettingsFile::theStationsSettingsKeepEveryCharacter_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("recentFiles");

    const QString bell = QString::fromUtf8("\xF0\x9F\x94\x94");
    QTest::newRow("past U+FFFF") << QStringLiteral("ALARM ") + bell
                                 << QStringList{QStringLiteral("/srv/sites/North %1.xml").arg(bell)};
    QTest::newRow("U+FEFF first") << QChar(0xFEFF) + QStringLiteral("ALARM")
                                  << QStringList{QChar(0xFEFF) + QStringLiteral("/srv/a.xml"), QStringLiteral("b")};
    QTest::newRow("NUL in a list") << QStringLiteral("ALARM")
                                   << QStringList{QStringLiteral("/srv/a.xml"),
                                                  QStringLiteral("/srv/b") + QChar(0) + QStringLiteral(".xml")};
    QTest::newRow("NUL alone in a list") << QStringLiteral("ALARM")
                                         << QStringList{QStringLiteral("/srv/b") + QChar(0) + QStringLiteral(".xml")};
}

// The station's own save and a new start: the caption and the recent files are
// what the operator had.
void TestSettingsFile::theStationsSettingsKeepEveryCharacter()
{
    QFETCH(QString, caption);
    QFETCH(QStringList, recentFiles);
    TempAppDir dir;
    {
        Configuration c(nullptr);
        c.loadSettings();
        c.alarmCaption = caption;
        c.recentFileList = recentFiles;
        QVERIFY(SettingsSaves::saved(c));
    }
    // Twice: a save of what a start read keeps it too.
    for (int start = 0; start < 2; ++start) {
        Configuration restarted(nullptr);
        restarted.loadSettings();
        QCOMPARE(restarted.alarmCaption, caption);
        QCOMPARE(restarted.recentFileList, recentFiles);
        restarted.smtpHost = QStringLiteral("relay%1.example").arg(start);
        QVERIFY(SettingsSaves::saved(restarted));
    }
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
