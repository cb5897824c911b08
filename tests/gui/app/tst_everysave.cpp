#include "base/files/AppPaths.h"
#include "base/files/SafeSaveFile.h"
#include "base/settings/SettingsFile.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/app/WorkspaceMigration.h"
#include "gui/printing/PdfSaves.h"
#include "gui/setup/MappingExport.h"

#include "SavedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

using SavedFiles::contentOf;
using SavedFiles::layout;
using SavedFiles::modeOf;
using SavedFiles::partsIn;

namespace {

// Every save the station makes of a file it did not make itself, each with the
// writer it saves through, made as that save makes it.
enum class Caller { WorkspaceSave, Migration, MappingExport, Pdf, Settings };

// What someone who may write the chosen folder does to it once the name is chosen.
enum class Hostile { LinkAsTheName, LinkAsTheFolder, FolderExchangedAfterTheCheck, PrivateFileSavedOver };

const QByteArray written("%PDF-1.4\nthe new content\n");
// Every caller replaces it: a PDF is only ever saved over a PDF.
const QByteArray older("%PDF-1.4\nthe older content\n");
const QByteArray guarded("%PDF-1.4\nthe station's operator guide\n");

} // namespace

Q_DECLARE_METATYPE(Caller)
Q_DECLARE_METATYPE(Hostile)

// One table over every save the station makes: whatever another account does to the
// chosen folder or name, nothing is written outside that folder, a replaced file
// keeps its mode, no new file is left behind, and a refused save says why.
class TestEverySave : public QObject
{
    Q_OBJECT

private slots:
    void nothingLeavesTheChosenFolder_data();
    void nothingLeavesTheChosenFolder();
};

namespace {

// Below `w`: the station folder ("station", holding the operator's guide and, for
// the settings, setting.ini as a link to chosen/setting.ini) and the folder the
// operator chose ("chosen", holding the file to replace). The writer of `caller` for `name` in
// the chosen folder, made when the name was chosen.
std::unique_ptr<SafeSaveFile> writerOf(Caller caller, const QDir &w, const QString &name)
{
    const QString path = w.filePath(QStringLiteral("chosen/") + name);
    const SafeSaveFile::Identity chosen = SafeSaveFile::folderOf(path);
    switch (caller) {
    case Caller::WorkspaceSave:
        return WorkspaceFile::documentFile(path, SafeSaveFile::NoStationFileReplaced, chosen);
    case Caller::Migration:
        return WorkspaceMigration::savedFile(path, chosen);
    case Caller::MappingExport:
        return MappingExport::file(path, chosen);
    case Caller::Pdf: {
        // As PdfSaves::save() has it once the chooser has answered.
        std::unique_ptr<SafeSaveFile> file = PdfSaves().file(path);
        file->expectFolder(chosen);
        return file;
    }
    case Caller::Settings:
        // The station's start resolves the link.
        return SettingsFile(w.filePath(QStringLiteral("station/setting.ini"))).saveFile();
    }
    return nullptr;
}

// The new files of a save in the folder first chosen, wherever it went.
QStringList partsOfTheChosenFolder(const QDir &w)
{
    QStringList parts;
    for (const QString &place : {QStringLiteral("chosen"), QStringLiteral("moved"), QStringLiteral("swap")}) {
        const QFileInfo folder(w.filePath(place));
        if (folder.isSymLink() || !folder.isDir())
            continue;
        for (const QString &part : partsIn(folder.filePath()))
            parts << folder.filePath() + QLatin1Char('/') + part;
    }
    return parts;
}

bool exchange(const QString &a, const QString &b)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                       RENAME_EXCHANGE)
           == 0;
}

} // namespace

void TestEverySave::nothingLeavesTheChosenFolder_data()
{
    QTest::addColumn<Caller>("caller");
    QTest::addColumn<Hostile>("hostile");
    QTest::addColumn<QString>("refusal");
    const QList<QPair<Caller, const char *>> callers{{Caller::WorkspaceSave, "workspace save"},
                                                     {Caller::Migration, "migration"},
                                                     {Caller::MappingExport, "mapping export"},
                                                     {Caller::Pdf, "pdf"},
                                                     {Caller::Settings, "settings"}};
    struct Case
    {
        Hostile hostile;
        const char *name;
        QString refusal;
    };
    const QList<Case> cases{{Hostile::LinkAsTheName, "a link as the name", QStringLiteral("is a link")},
                            {Hostile::LinkAsTheFolder, "a link as the folder", QStringLiteral("no longer the folder")},
                            {Hostile::FolderExchangedAfterTheCheck, "the folder exchanged after the check",
                             QStringLiteral("moved or replaced")},
                            {Hostile::PrivateFileSavedOver, "a private file saved over", QString()}};
    for (const auto &[caller, callerName] : callers) {
        for (const Case &c : cases)
            QTest::addRow("%s, %s", callerName, c.name) << caller << c.hostile << c.refusal;
    }
}

void TestEverySave::nothingLeavesTheChosenFolder()
{
    QFETCH(Caller, caller);
    QFETCH(Hostile, hostile);
    QFETCH(QString, refusal);
    QTemporaryDir top;
    const QDir w(top.path());
    QVERIFY(w.mkpath("station") && w.mkpath("chosen"));
    AppPaths::setAppDir(w.filePath("station"));
    const auto resetStation = qScopeGuard([] { AppPaths::setAppDir(QString()); });
    const QString name = caller == Caller::Settings ? QStringLiteral("setting.ini") : QStringLiteral("guide.pdf");
    const QString path = w.filePath(QStringLiteral("chosen/") + name);
    const QString stationGuide = w.filePath("station/guide.pdf");
    QVERIFY(SavedFiles::write(stationGuide, guarded));
    QVERIFY(SavedFiles::write(path, older));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    if (caller == Caller::Settings)
        QVERIFY(QFile::link(path, w.filePath("station/setting.ini")));
    const std::unique_ptr<SafeSaveFile> file = writerOf(caller, w, name);
    QVERIFY(file);
    const QMap<QString, QByteArray> stationBefore = layout({w.filePath("station")});

    switch (hostile) {
    case Hostile::LinkAsTheName:
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(stationGuide, path));
        break;
    case Hostile::LinkAsTheFolder:
        QVERIFY(QDir().rename(w.filePath("chosen"), w.filePath("moved")));
        QVERIFY(QFile::link(w.filePath("station"), w.filePath("chosen")));
        break;
    case Hostile::FolderExchangedAfterTheCheck:
        file->setAfterCheck([&] {
            QVERIFY(QFile::link(w.filePath("station"), w.filePath("swap")));
            QVERIFY(exchange(w.filePath("swap"), w.filePath("chosen")));
        });
        break;
    case Hostile::PrivateFileSavedOver:
        break;
    }
    QString why;
    if (file->open(QIODevice::WriteOnly)) {
        // Nobody else reads what is written while it is written.
        const QStringList parts = partsOfTheChosenFolder(w);
        QCOMPARE(parts.size(), 1);
        QCOMPARE(modeOf(parts.first()), mode_t(0600));
        if (file->write(written) != written.size() || !file->commit())
            why = file->errorString();
    } else {
        why = file->errorString();
    }

    QCOMPARE(layout({w.filePath("station")}), stationBefore);
    if (refusal.isEmpty()) {
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(contentOf(path), written);
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(partsOfTheChosenFolder(w), QStringList());
        return;
    }
    QVERIFY2(why.contains(refusal), qPrintable(why));
    // The folder first chosen, wherever it went, keeps its file and holds no new one.
    QCOMPARE(partsOfTheChosenFolder(w), QStringList());
    for (const QString &place : {QStringLiteral("chosen"), QStringLiteral("moved"), QStringLiteral("swap")}) {
        const QString real = w.filePath(place);
        if (QFileInfo(real).isSymLink() || !QFileInfo(real).isDir())
            continue;
        if (hostile != Hostile::LinkAsTheName) {
            QCOMPARE(contentOf(real + QLatin1Char('/') + name), older);
            QCOMPARE(modeOf(real + QLatin1Char('/') + name), mode_t(0600));
        }
    }
}

QTEST_GUILESS_MAIN(TestEverySave)
#include "tst_everysave.moc"
