#include "base/files/SafeSaveFile.h"

#include "SavedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using SavedFiles::contentOf;
using SavedFiles::layout;
using SavedFiles::modeOf;
using SavedFiles::partsIn;

namespace {

const QByteArray written("%PDF-1.4\nthe new report\n");
const QByteArray olderPdf("%PDF-1.4\nan older report\n");
const QByteArray guarded("the station's own file\n");

// Swaps `name` for a link to `target` in one step, as someone who may write the
// folder would.
bool swapInLink(const QString &target, const QString &name)
{
    const QString staged = name + QStringLiteral(".staged");
    return QFile::link(target, staged)
           && ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(name).constData()) == 0;
}

} // namespace

// Prepares the chosen folder (`chosen`) and a guarded folder (`guarded`, which holds
// `guarded/station.db`); the name to save under, relative to `chosen`.
using Layout = std::function<QString(const QDir &chosen, const QDir &guarded)>;
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(SafeSaveFile::Existing)

// A file the user names is written whole through a file of its own and renamed over
// the name: never through a link, never over anything but what may be replaced.
class TestSafeSaveFile : public QObject
{
    Q_OBJECT

private slots:
    void writesOnlyTheChosenName_data();
    void writesOnlyTheChosenName();
    void aLinkSwappedInDuringTheWriteIsNeverFollowed();
    void aReplacedFileKeepsItsMode_data();
    void aReplacedFileKeepsItsMode();
    void aKilledSaveLeavesNothingForLong();
    void aFolderSyncThatFailsIsNoSave_data();
    void aFolderSyncThatFailsIsNoSave();
};

void TestSafeSaveFile::writesOnlyTheChosenName_data()
{
    QTest::addColumn<Layout>("prepare");
    QTest::addColumn<SafeSaveFile::Existing>("existing");
    // Done after open() and before commit(), as a second program could.
    QTest::addColumn<Layout>("meanwhile");
    // Empty when the name then holds what was written.
    QTest::addColumn<QString>("refusal");

    const auto nothing = Layout([](const QDir &, const QDir &) { return QString(); });
    const auto replace = SafeSaveFile::ReplaceExisting;
    QTest::newRow("new name") << Layout([](const QDir &, const QDir &) { return QStringLiteral("night.pdf"); })
                              << replace << nothing << QString();
    QTest::newRow("existing PDF") << Layout([](const QDir &chosen, const QDir &) {
        return SavedFiles::write(chosen.filePath("night.pdf"), olderPdf) ? QStringLiteral("night.pdf") : QString();
    }) << replace << nothing << QString();
    QTest::newRow("existing PDF, kept") << Layout([](const QDir &chosen, const QDir &) {
        return SavedFiles::write(chosen.filePath("night.pdf"), olderPdf) ? QStringLiteral("night.pdf") : QString();
    }) << SafeSaveFile::KeepExisting << nothing << "exists";
    QTest::newRow("existing file of another kind") << Layout([](const QDir &chosen, const QDir &) {
        return SavedFiles::write(chosen.filePath("notes.pdf"), guarded) ? QStringLiteral("notes.pdf") : QString();
    }) << replace << nothing << "not a file of this kind";
    QTest::newRow("link chain") << Layout([](const QDir &chosen, const QDir &guardedDir) {
        return QFile::link(guardedDir.filePath("station.db"), chosen.filePath("hop.pdf"))
                       && QFile::link(QStringLiteral("hop.pdf"), chosen.filePath("night.pdf"))
                   ? QStringLiteral("night.pdf")
                   : QString();
    }) << replace << nothing << "is a link";
    QTest::newRow("link to nowhere") << Layout([](const QDir &chosen, const QDir &guardedDir) {
        return QFile::link(guardedDir.filePath("made.pdf"), chosen.filePath("night.pdf")) ? QStringLiteral("night.pdf")
                                                                                        : QString();
    }) << replace << nothing << "is a link";
    // The rename takes the name's place: the other name of the file keeps its bytes.
    QTest::newRow("hard link to a guarded PDF") << Layout([](const QDir &chosen, const QDir &guardedDir) {
        const QByteArray from = QFile::encodeName(guardedDir.filePath("guide.pdf"));
        return SavedFiles::write(QFile::decodeName(from), olderPdf)
                       && ::link(from.constData(), QFile::encodeName(chosen.filePath("night.pdf")).constData()) == 0
                   ? QStringLiteral("night.pdf")
                   : QString();
    }) << replace << nothing << QString();
    QTest::newRow("folder") << Layout([](const QDir &chosen, const QDir &) {
        return chosen.mkdir("night.pdf") ? QStringLiteral("night.pdf") : QString();
    }) << replace << nothing << "not a regular file";
    QTest::newRow("FIFO") << Layout([](const QDir &chosen, const QDir &) {
        return ::mkfifo(QFile::encodeName(chosen.filePath("night.pdf")).constData(), 0600) == 0
                   ? QStringLiteral("night.pdf")
                   : QString();
    }) << replace << nothing << "not a regular file";
    QTest::newRow("link swapped in for a PDF after the check") << Layout([](const QDir &chosen, const QDir &) {
        return SavedFiles::write(chosen.filePath("night.pdf"), olderPdf) ? QStringLiteral("night.pdf") : QString();
    }) << replace << Layout([](const QDir &chosen, const QDir &guardedDir) {
        return swapInLink(guardedDir.filePath("station.db"), chosen.filePath("night.pdf")) ? QStringLiteral("swapped")
                                                                                          : QString();
    }) << "is a link";
    QTest::newRow("file made under a new name after the check") << Layout([](const QDir &, const QDir &) {
        return QStringLiteral("night.pdf");
    }) << SafeSaveFile::KeepExisting << Layout([](const QDir &chosen, const QDir &) {
        return SavedFiles::write(chosen.filePath("night.pdf"), olderPdf) ? QStringLiteral("made") : QString();
    }) << "exists";
}

// What is written lands under the chosen name or nowhere; the guarded folder and
// anything a refused name leads to keep their bytes, and no piece is left behind.
void TestSafeSaveFile::writesOnlyTheChosenName()
{
    QFETCH(Layout, prepare);
    QFETCH(SafeSaveFile::Existing, existing);
    QFETCH(Layout, meanwhile);
    QFETCH(QString, refusal);
    QTemporaryDir chosenDir;
    QTemporaryDir guardedDir;
    const QDir chosen(chosenDir.path());
    const QDir guardedFolder(guardedDir.path());
    QVERIFY(SavedFiles::write(guardedFolder.filePath("station.db"), guarded));
    const QString name = prepare(chosen, guardedFolder);
    QVERIFY(!name.isEmpty());
    const QString path = chosen.filePath(name);

    SafeSaveFile file(path, existing);
    file.requireStart("%PDF-");
    bool saved = file.open(QIODevice::WriteOnly);
    if (saved) {
        QCOMPARE(file.write(written), qint64(written.size()));
        meanwhile(chosen, guardedFolder);
    }
    const QMap<QString, QByteArray> before = layout({chosen.path(), guardedFolder.path()});
    saved = saved && file.commit();
    const QMap<QString, QByteArray> after = layout({chosen.path(), guardedFolder.path()});

    QCOMPARE(contentOf(guardedFolder.filePath("station.db")), guarded);
    if (!refusal.isEmpty()) {
        QVERIFY(!saved);
        QVERIFY2(file.errorString().contains(refusal), qPrintable(file.errorString()));
        // Nothing changed but the new file, gone again.
        QMap<QString, QByteArray> expected = before;
        for (auto it = expected.begin(); it != expected.end();)
            it = it.key().endsWith(QLatin1String(".part")) ? expected.erase(it) : std::next(it);
        QCOMPARE(after, expected);
        return;
    }
    QVERIFY2(saved, qPrintable(file.errorString()));
    const QFileInfo result(path);
    QVERIFY(result.isFile() && !result.isSymLink());
    QCOMPARE(contentOf(path), written);
    if (QFileInfo::exists(guardedFolder.filePath("guide.pdf")))
        QCOMPARE(contentOf(guardedFolder.filePath("guide.pdf")), olderPdf);
    QCOMPARE(chosen.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name});
}

// A second thread swaps the name between a PDF and a link to a guarded file as fast
// as it can while the file is written and committed again and again: in no
// interleaving is the guarded file written, the name is only ever a link or a whole
// PDF, and every save that does not commit was refused for the link it met.
void TestSafeSaveFile::aLinkSwappedInDuringTheWriteIsNeverFollowed()
{
    QTemporaryDir chosenDir;
    QTemporaryDir guardedDir;
    const QString name = QDir(chosenDir.path()).filePath(QStringLiteral("night.pdf"));
    const QString station = QDir(guardedDir.path()).filePath(QStringLiteral("station.db"));
    QVERIFY(SavedFiles::write(station, guarded));
    QVERIFY(SavedFiles::write(name, olderPdf));
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const QString pdf = name + QStringLiteral(".older");
        while (!stop) {
            if (swapInLink(station, name))
                ++swaps;
            SavedFiles::write(pdf, olderPdf);
            ::rename(QFile::encodeName(pdf).constData(), QFile::encodeName(name).constData());
        }
    });
    // The saves start once the swap has been made at least once.
    while (swaps == 0)
        std::this_thread::yield();
    const int rounds = 200;
    int committed = 0;
    QStringList refusals;
    for (int round = 0; round < rounds; ++round) {
        SafeSaveFile file(name);
        file.requireStart("%PDF-");
        if (file.open(QIODevice::WriteOnly) && file.write(written) == written.size() && file.commit())
            ++committed;
        else
            refusals << file.errorString();
    }
    stop = true;
    swapper.join();

    QCOMPARE(contentOf(station), guarded);
    const QFileInfo result(name);
    QVERIFY(result.isSymLink() || contentOf(name).startsWith("%PDF-"));
    // A save that did not commit met the link at a check, or between the check and
    // the read of its start (the name no longer opened as a regular file): nothing
    // else may stop these saves.
    for (const QString &refusal : qAsConst(refusals))
        QVERIFY2(refusal.contains(QLatin1String("is a link"))
                     || refusal.contains(QLatin1String("is not a file of this kind")),
                 qPrintable(refusal));
    qInfo("%d of %d saves committed while the name was being swapped", committed, rounds);
}

void TestSafeSaveFile::aReplacedFileKeepsItsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherAccount");
    QTest::newRow("group file") << 0640 << false;
    QTest::newRow("another account's file") << 0660 << true;
}

// A file saved over keeps its mode (and, where this account may keep them, its owner
// and group); the new file is owner-only and exclusive while it is written.
void TestSafeSaveFile::aReplacedFileKeepsItsMode()
{
    QFETCH(int, mode);
    QFETCH(bool, otherAccount);
    if (otherAccount && ::geteuid() != 0)
        QSKIP("Needs a file of another account: the test must run as root to hand one to uid 65534.");
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("report.pdf"));
    QVERIFY(SavedFiles::write(path, olderPdf));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    if (otherAccount)
        QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);

    SafeSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QStringList parts = partsIn(folder.path());
    QCOMPARE(parts.size(), 1);
    QCOMPARE(modeOf(QDir(folder.path()).filePath(parts.first())), mode_t(0600));
    QVERIFY(file.write(written) == written.size() && file.commit());

    QCOMPARE(contentOf(path), written);
    QCOMPARE(modeOf(path), mode_t(mode));
    if (otherAccount)
        QCOMPARE(QFileInfo(path).ownerId(), 65534u);
    QCOMPARE(partsIn(folder.path()), QStringList());
}

// A process killed half way through a save leaves its new file; the name keeps its
// old content, and the next save of that name there removes what was left.
void TestSafeSaveFile::aKilledSaveLeavesNothingForLong()
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("night.pdf"));
    QVERIFY(SavedFiles::write(path, olderPdf));
    const QByteArray otherPart = QFile::encodeName(QDir(folder.path()).filePath(QStringLiteral(".other.pdf.x1.part")));
    QVERIFY(SavedFiles::write(QFile::decodeName(otherPart), "someone else's"));
    int ends[2];
    QVERIFY(::pipe(ends) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        SafeSaveFile file(path);
        const bool opened = file.open(QIODevice::WriteOnly) && file.write(written) == written.size();
        const char said = opened ? '+' : '-';
        if (::write(ends[1], &said, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ends[1]);
    char said = 0;
    QCOMPARE(::read(ends[0], &said, 1), ssize_t(1));
    ::close(ends[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QCOMPARE(said, '+');
    QCOMPARE(contentOf(path), olderPdf);
    QCOMPARE(partsIn(folder.path()).size(), 2);

    SafeSaveFile next(path);
    QCOMPARE(next.saveWhole(written), QString());
    QCOMPARE(contentOf(path), written);
    // Only the leftover of this name goes.
    QCOMPARE(partsIn(folder.path()), QStringList{QStringLiteral(".other.pdf.x1.part")});
}

void TestSafeSaveFile::aFolderSyncThatFailsIsNoSave_data()
{
    QTest::addColumn<int>("syncError");
    QTest::addColumn<bool>("saved");
    QTest::newRow("synced") << 0 << true;
    QTest::newRow("disk error") << EIO << false;
    QTest::newRow("disk full") << ENOSPC << false;
    // A file system that syncs no folder keeps the name as well as it can.
    QTest::newRow("folders not synced there") << EINVAL << true;
}

// The folder is synced last, after the rename: a save whose new name may not outlive
// a power cut is reported as failed, with why, although the name already holds it.
void TestSafeSaveFile::aFolderSyncThatFailsIsNoSave()
{
    QFETCH(int, syncError);
    QFETCH(bool, saved);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("night.pdf"));
    SafeSaveFile file(path);
    int syncedFolder = -1;
    file.setFolderSync([&syncedFolder, syncError](int folderFd) {
        syncedFolder = folderFd;
        errno = syncError;
        return syncError == 0 ? ::fsync(folderFd) : -1;
    });
    const QString why = file.saveWhole(written);
    QCOMPARE(why.isEmpty(), saved);
    if (!saved) {
        QVERIFY2(why.contains(QStringLiteral("its folder cannot be synced (%1)").arg(QString::fromLocal8Bit(
                     std::strerror(syncError)))),
                 qPrintable(why));
    }
    QVERIFY(syncedFolder >= 0);
    QCOMPARE(contentOf(path), written);
    QCOMPARE(partsIn(folder.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestSafeSaveFile)
#include "tst_safesavefile.moc"
