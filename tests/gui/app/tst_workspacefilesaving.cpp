/*
 * Drives the main window through saving, auto-saving, opening, closing and starting up, then
 * compares what is left on disk, in the tabs, in the models and in the configuration. The tests
 * write small workspace files into the fixture's temporary folder, build the window, and queue the
 * operator's answers in a Prompt::Script before the step that asks, because the questions come up
 * inside that step. The executable has two modes, picked in main by an environment variable:
 * normally it runs the tests, while the kill test starts the same executable as a child that does
 * nothing but save. The demo tests read the demo workspace and the run script from the source
 * tree, so those two and the numbers here have to change together.
 */
#include "ControllerSimulator.h"
#include "DialogSteps.h"
#include "TestSupport.h"
#include "WorkspaceFileStation.h"

#include "base/admin/Accounts.h"
#include "base/comms/Client.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/comms/TimerUnit.h"
#include "base/database/AppDatabase.h"
#include "base/files/XmlGate.h"
#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/model/Utilities.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"
#include "gui/app/ActionManagerDlg.h"
#include "gui/app/LiveStatusDisplay.h"
#include "gui/app/LoadProgress.h"
#include "gui/app/MainWindow.h"
#include "gui/app/StagedLinkStart.h"
#include "gui/app/Startup.h"
#include "gui/app/StationModes.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/session/CurrentUser.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_MainWindow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QFontMetrics>
#include <QGraphicsView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QAbstractProxyModel>
#include <QTabWidget>
#include <QTcpServer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <set>
#include <unistd.h>
#include <vector>
using namespace WorkspaceFiles;

namespace {

// Its value is the path the child saves over. A non-empty value is what turns this executable into
// the child, so the variable is put into the child's environment only, not into that of the test
// process.
const char *const SaveChildVariable = "VELKOR_WORKSPACE_SAVE_CHILD";

// Child mode: saves a large workspace document over the target again and again
// until it is killed.
int runSaveChild(const QString &target)
{
    // The document is built once, outside the saving loop, so that after the "saving" line the
    // child spends its time in writeDocument and a kill is likely to land inside a save.
    QDomDocument document;
    QDomElement project = document.createElement(QStringLiteral("Project"));
    document.appendChild(project);
    QDomElement workplace = document.createElement(QStringLiteral("Workplace"));
    // appendChild returns the node just added, so the second call hangs the workplace under
    // Workplaces: the result is Project / Workplaces / Workplace.
    project.appendChild(document.createElement(QStringLiteral("Workplaces"))).appendChild(workplace);
    // The size makes one save last long enough to be interrupted. The parent test compares the
    // number of items with the same 40000, so both places change together.
    for (int i = 0; i < 40000; ++i) {
        QDomElement item = document.createElement(QStringLiteral("Item"));
        item.setAttribute(QStringLiteral("itemType"), QStringLiteral("Text"));
        item.setAttribute(QStringLiteral("name"), QStringLiteral("label%1").arg(i));
        item.setAttribute(QStringLiteral("caption"), QString(60, QLatin1Char('x')));
        workplace.appendChild(item);
    }
    // endl flushes as well as ending the line. The parent waits for this output, and without the
    // flush it could stay in the buffer, since the loop below does not end.
    QTextStream(stdout) << "saving" << Qt::endl;
    // There is no way out of this loop but the parent's kill; the int return type only lets main
    // return the call.
    for (;;)
        WorkspaceFile::writeDocument(document, target);
}

// Answers the action manager once it shows: selects the sound action `soundName` and
// accepts. Driven by the dialog's own show event, not by polling.
class ActionManagerAnswer : public QObject
{
public:
    // The filter sits on the application because the dialog does not exist yet when this object is
    // made. It has to be created before the action that opens the dialog is triggered.
    explicit ActionManagerAnswer(const QString &soundName)
        : m_soundName(soundName)
    {
        qApp->installEventFilter(this);
    }
    ~ActionManagerAnswer() override { qApp->removeEventFilter(this); }
    // Also used for the opposite proof: where the action manager must be refused, this stays false
    // because no dialog was shown.
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<ActionManagerDlg *>(watched);
        // m_seen is set on the first show, so a dialog shown a second time does not get a second
        // answer queued.
        if (dialog && event->type() == QEvent::Show && !m_seen) {
            m_seen = true;
            // Queued, so the selection and the accept run after the show event has been handled,
            // not in the middle of it. The dialog is the call's context object: were it destroyed
            // first, the call would be dropped.
            QMetaObject::invokeMethod(
                dialog,
                [this, dialog] {
                    for (int row = 0; row < dialog->rootItem->childCount(); ++row) {
                        QTreeWidgetItem *offered = dialog->rootItem->child(row);
                        // Both columns have to match: the kind of action in the first and its name
                        // in the second. If no row matches, the dialog is accepted all the same,
                        // and the missing action is found by the test's count of child rows.
                        if (offered->text(0) == QLatin1String("Sound action") && offered->text(1) == m_soundName)
                            offered->setSelected(true);
                    }
                    dialog->accept();
                },
                Qt::QueuedConnection);
        }
        // The event is only watched; returning false lets it go on to its receiver.
        return false;
    }

private:
    QString m_soundName;
    bool m_seen = false;
};

} // namespace

// Saves, the auto-save, the start-up's file and the file choosers, through the
// whole main window.
class TestWorkspaceFileSaving : public WorkspaceFileStation
{
    Q_OBJECT

private slots:
    void failedSaveLeavesTheWorkspacesUnsaved_data();
    void failedSaveLeavesTheWorkspacesUnsaved();
    void failedRequestedSaveStopsWhatFollows_data();
    void failedRequestedSaveStopsWhatFollows();
    void killedSaveLeavesThePreviousFileWhole();
    void saveOfUntitledWorkspacesAsksForAName();
    void saveAsRefusesAFileOfTheStationWithTheChooserOpen();
    void untitledWorkspaceSavedAtClosingOpensAtTheNextStart();
    void failingAutoSaveWarnsOnce();
    void recentFilesNewestFirstAndCapped();
    void autoSaveOnlyInDesignModeWithChanges_data();
    void autoSaveOnlyInDesignModeWithChanges();
    void newFileLeavesOneEmptyWorkspace();
    void workspacesGoWithTheirRowsAtOnce();
    void openingNeedsTheEditRight();
    void actionManagerAttachesOnlyWhereActionsHang_data();
    void actionManagerAttachesOnlyWhereActionsHang();
    void lastWorkspaceAtStartUp_data();
    void lastWorkspaceAtStartUp();
    void exitAndTheAutoSave_data();
    void exitAndTheAutoSave();
    void openDialogListsWorkspaceFiles();
    void choosersStartBesideTheFileShown_data();
    void choosersStartBesideTheFileShown();
    void olderFileIsMigratedAndOpens();
    void demoWorkspaceHoldsTheSimulatedSites();
    void demoDoesWhatItShows();

private:
    // Every item of every workspace of the open file.
    QList<QGraphicsItem *> mapItems() const;
    // Parts of demoDoesWhatItShows, on the demo opened once.
    void demoButtonsDoWhatTheirCaptionsSay();
    void demoScriptedAlarmsAreOnTheMaps();
    void demoLabelsHoldTheirText();
};

void TestWorkspaceFileSaving::failedSaveLeavesTheWorkspacesUnsaved_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only folder") << "locked" << true;
    // Fails for every user, root included.
    QTest::newRow("folder that is a file") << "plain.txt" << false;
}

// A Save as that cannot write its file returns false and changes nothing the operator sees: the
// name, the title, the recent list and the enabled Save action are recorded or known beforehand
// and compared afterwards.
void TestWorkspaceFileSaving::failedSaveLeavesTheWorkspacesUnsaved()
{
    QFETCH(QString, folder);
    QFETCH(bool, readOnly);
    if (readOnly && geteuid() == 0)
        QSKIP("Running as root, which writes into a read-only folder; the next row fails for root too.");
    buildWindow();
    QVERIFY(writeAll(path("start.xml"), projectWithTabs({"A"})));
    QVERIFY(openFile(path("start.xml")));
    if (readOnly) {
        QVERIFY(QDir(m_dir->path()).mkdir(folder));
        // Without the write right the folder can still be entered and listed, but no file can be
        // created in it.
        QVERIFY(QFile::setPermissions(path(folder), QFile::ReadOwner | QFile::ExeOwner));
    } else {
        QVERIFY(writeAll(path(folder), "not a folder"));
    }
    // The enabled Save action is the window's mark for unsaved changes. The tests here set it
    // directly instead of editing a workspace.
    m_window->ui->actSave->setEnabled(true);
    const QString title = m_window->windowTitle();
    const QStringList recent = theConfiguration->recentFileList;

    Prompt::Script script;
    script.answer(path(folder) + QStringLiteral("/saved.xml"));
    QVERIFY(!m_window->saveFileAs());
    // First comes the file chooser, which takes the queued path, then the warning, for which no
    // answer was queued.
    QCOMPARE(script.shown().size(), 2);
    QCOMPARE(script.shown().at(1).kind, Prompt::Kind::Warning);
    // Compared letter for letter with the title the program shows, so the spelling here follows
    // the program's.
    QCOMPARE(script.shown().at(1).title, QStringLiteral("File writting error"));
    QVERIFY(m_window->ui->actSave->isEnabled());
    QCOMPARE(m_window->windowTitle(), title);
    QCOMPARE(m_window->workspaceFile->currentFileName(), path("start.xml"));
    QCOMPARE(theConfiguration->recentFileList, recent);
    QVERIFY(!QFile::exists(path(folder) + QStringLiteral("/saved.xml")));
    // The owner gets the write right back once the checks are done, so the fixture is left with an
    // ordinary folder to dispose of.
    if (readOnly)
        QFile::setPermissions(path(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestWorkspaceFileSaving::failedRequestedSaveStopsWhatFollows_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("open") << "open";
    QTest::newRow("new file") << "new";
}

// The changes are to be saved, but the current file can no longer be written (its
// folder became a file): the workspaces stay as they are instead of being replaced.
void TestWorkspaceFileSaving::failedRequestedSaveStopsWhatFollows()
{
    QFETCH(QString, operation);
    buildWindow();
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    QVERIFY(writeAll(path("sub/start.xml"), projectWithTabs({"A", "B"})));
    QVERIFY(writeAll(path("other.xml"), projectWithTabs({"Other"})));
    QVERIFY(openFile(path("sub/start.xml")));
    // This comes after the open, which still needs the folder. Renaming it frees the name "sub"
    // for the plain file written next, while the window goes on holding sub/start.xml as its
    // current file. A path through a plain file cannot be written by root either.
    QVERIFY(QDir(m_dir->path()).rename("sub", "moved"));
    QVERIFY(writeAll(path("sub"), "not a folder"));
    m_window->ui->actSave->setEnabled(true);

    Prompt::Script script;
    // Answers the question whether to save the changes first. Yes starts the save that is bound to
    // fail; the warning that follows needs no answer of its own.
    script.answer(QMessageBox::Yes);
    if (operation == QLatin1String("open"))
        QVERIFY(!openFile(path("other.xml")));
    else
        QVERIFY(!m_window->workspaceFile->newFile());
    // Just the question and the warning: the operation ends there, with the old tabs, the old name
    // and the unsaved mark still in place.
    QCOMPARE(script.shown().size(), 2);
    QCOMPARE(script.shown().at(0).title, QStringLiteral("Saving"));
    QCOMPARE(script.shown().at(1).title, QStringLiteral("File writting error"));
    QCOMPARE(tabTexts(), QStringList({"A", "B"}));
    QVERIFY(m_window->ui->actSave->isEnabled());
    QCOMPARE(m_window->workspaceFile->currentFileName(), path("sub/start.xml"));
}

// A save may reach the target only as a whole. The target is filled with a known file, a child
// running this same executable saves over it and is killed, and the target must then hold either
// the old bytes or one complete new document.
void TestWorkspaceFileSaving::killedSaveLeavesThePreviousFileWhole()
{
    const QString target = path("site.xml");
    const QByteArray previous = projectWithTabs({"Kept"});
    QVERIFY(writeAll(target, previous));

    QProcess child;
    // Error output of the child goes straight to that of the test, while its standard output stays
    // readable here for the "saving" line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts from the test's own environment, so the child finds the same libraries and settings,
    // and then adds the two variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(SaveChildVariable), target);
    // The child is killed on purpose: what it leaks is of no interest.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    // No arguments are passed: the child learns its task and its target from the environment
    // alone.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted());
    // The child says so right before it starts saving, again and again: killed now,
    // it is in the middle of a save. The save's own file has no name on disk.
    QVERIFY2(child.waitForReadyRead(60000), qPrintable(child.errorString()));
    child.kill();
    QVERIFY(child.waitForFinished());

    // Two outcomes are right, depending on when the kill came. A file cut short would differ from
    // the old bytes and then fail either to parse or to have all 40000 items.
    const QByteArray after = readAll(target);
    if (after != previous) {
        // The kill came after a save was complete: the file is that whole save.
        QDomDocument document;
        QVERIFY(XmlGate::parse(after, document));
        QCOMPARE(count(document, "Item"), 40000);
    }
}

// Save of untitled workspaces is Save as: the operator names the file; the auto-save
// file is never where the operator's work goes.
void TestWorkspaceFileSaving::saveOfUntitledWorkspacesAsksForAName()
{
    buildWindow();
    // Nothing was opened at start, so the workspaces have no file name yet. That is what sends
    // Save down the path of Save as.
    QVERIFY(m_window->workspaceFile->currentFileName().isEmpty());
    m_window->ui->actSave->setEnabled(true);
    {
        Prompt::Script script;
        // The chooser is answered without a name, so the operator backs out: nothing is written,
        // and the workspaces stay untitled and unsaved.
        script.answer(QString());
        m_window->ui->actSave->trigger();
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().kind, Prompt::Kind::SaveFile);
    }
    QVERIFY(m_window->workspaceFile->currentFileName().isEmpty());
    QVERIFY(m_window->ui->actSave->isEnabled());
    QVERIFY(!QFile::exists(path(WorkspaceFile::AutoSaveName)));

    // An auto-save, then the named save: the backup is needed no more.
    m_window->ui->actDesignMode->setChecked(true);
    // The tick is called directly instead of waiting for a timer. It writes because both of its
    // conditions hold: design mode was just switched on, and the Save action is still enabled
    // after the save that was backed out of.
    m_window->autoSaveTick();
    QVERIFY(QFile::exists(path(WorkspaceFile::AutoSaveName)));
    {
        Prompt::Script script;
        script.answer(path("named.xml"));
        m_window->ui->actSave->trigger();
    }
    QCOMPARE(m_window->workspaceFile->currentFileName(), path("named.xml"));
    QVERIFY(QFile::exists(path("named.xml")));
    QVERIFY(!QFile::exists(path(WorkspaceFile::AutoSaveName)));
    // The title ends in the version, the bracketed Installer and the file's full path. A new
    // program version therefore has to be entered here as well.
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral(" 2.6.9 [Installer] ") + path("named.xml")));
    QVERIFY(!m_window->ui->actSave->isEnabled());

    // Named with its folder, the auto-save file is still the file saved.
    m_window->ui->actSave->setEnabled(true);
    Prompt::Script script;
    script.answer(path(WorkspaceFile::AutoSaveName));
    // The named save above removed the auto-save file as no longer needed. Here that same file is
    // the one just written, so the clean-up after a save has to leave it alone.
    QVERIFY(m_window->saveFileAs());
    QVERIFY(QFile::exists(path(WorkspaceFile::AutoSaveName)));
}

// Save as over a file of the station is refused in the chooser, before its "replace
// it?" question, and the chooser stays open for another name, which is saved.
void TestWorkspaceFileSaving::saveAsRefusesAFileOfTheStationWithTheChooserOpen()
{
    buildWindow();
    const QString database = path(QStringLiteral("velkor.db"));
    QFile databaseFile(database);
    QVERIFY(databaseFile.open(QIODevice::ReadOnly));
    // The database's bytes are kept for a comparison at the end: a refusal that came only after
    // the file had been truncated would show there.
    const QByteArray before = databaseFile.readAll();
    databaseFile.close();
    QStringList told;
    bool openAfterRefusal = false;
    // Registered before saveFileAs, since that call returns only after the chooser has closed; all
    // the operator's steps run from inside it.
    DialogSteps::whenShown("QFileDialog", [&](QDialog &shown) {
        auto &files = static_cast<QFileDialog &>(shown);
        // The handler for the message box is set up before the accept below, because the box comes
        // up during that accept.
        DialogSteps::whenShown("QMessageBox", [&](QDialog &box) {
            told << static_cast<QMessageBox &>(box).text();
            box.reject();
        });
        files.selectFile(database);
        // accept is protected in QFileDialog, so it is called by its name through the meta-object.
        QMetaObject::invokeMethod(&files, "accept");
        // Read between the two accepts: the second one closes the chooser, and after it the
        // refusal could no longer be told from a success.
        openAfterRefusal = files.isVisible();
        files.selectFile(path(QStringLiteral("other.xml")));
        QMetaObject::invokeMethod(&files, "accept");
    });
    QVERIFY(m_window->saveFileAs());

    // The list holds the refusal alone, with the database's full path in it. A question about
    // replacing the file would have added another text.
    QCOMPARE(told, QStringList{QStringLiteral("%1 is a file of the station: it is not replaced.\nChoose another name.")
                                   .arg(database)});
    QVERIFY(openAfterRefusal);
    QCOMPARE(m_window->workspaceFile->currentFileName(), path(QStringLiteral("other.xml")));
    // The same QFile object is opened again, which works because it was closed after the first
    // reading.
    QVERIFY(databaseFile.open(QIODevice::ReadOnly));
    QCOMPARE(databaseFile.readAll(), before);
}

// The operator's answer Save at closing names the untitled workspaces; the next start
// asks nothing, opens that file and deletes nothing.
void TestWorkspaceFileSaving::untitledWorkspaceSavedAtClosingOpensAtTheNextStart()
{
    buildWindow();
    // Replaces what ends the program's event loop with a function that does nothing, so Exit runs
    // through its questions and its save without ending the test run.
    m_window->stationModes->setEventLoopExit([](int) {});
    changeAndAutoSave();
    QVERIFY(QFile::exists(path(WorkspaceFile::AutoSaveName)));
    {
        Prompt::Script script;
        // Answers are used up in the order in which they are queued: first the question whether to
        // save, then the chooser that Save opens because the workspaces have no name.
        script.answer(int(QMessageBox::Save));
        script.answer(path("shift.xml"));
        m_window->ui->actExit->trigger();
        QCOMPARE(script.shown().size(), 2);
        // No answer may be left over; one that was not used would mean that a question was
        // skipped.
        QCOMPARE(script.remainingAnswers(), 0);
    }
    QVERIFY(QFile::exists(path("shift.xml")));
    QVERIFY(!QFile::exists(path(WorkspaceFile::AutoSaveName)));
    // The testers go first and the window after them. The second buildWindow then plays the next
    // start of the program, in the same folder and with the settings the first one left behind.
    m_testers.clear();
    m_window.reset();

    // No answer is queued, since this start has nothing to ask: the named save removed the
    // auto-save file, so there is no backup to offer.
    Prompt::Script script;
    buildWindow();
    QCOMPARE(script.shown().size(), 0);
    QCOMPARE(m_window->workspaceFile->currentFileName(), path("shift.xml"));
    // This tab comes from the change made before the exit, so finding it shows that the reopened
    // file holds the work and is not just a file of the right name.
    QVERIFY(tabTexts().contains(QStringLiteral("Night shift")));
    QVERIFY(QFile::exists(path("shift.xml")));
}

// A tick while the warning of a failed auto-save is open, or while the failure lasts,
// adds no second warning; after a success the next failure is reported again.
void TestWorkspaceFileSaving::failingAutoSaveWarnsOnce()
{
    buildWindow();
    m_window->ui->actDesignMode->setChecked(true);
    m_window->ui->actSave->setEnabled(true);
    // A folder that is not empty takes the place of the auto-save file. A file cannot replace it,
    // whatever rights the user has, so the write fails for root too.
    QVERIFY(QDir().mkpath(path(WorkspaceFile::AutoSaveName) + QStringLiteral("/blocked")));
    Prompt::Script script;
    for (int tick = 0; tick < 3; ++tick)
        m_window->autoSaveTick();
    // Three failing ticks, one warning. The Save action stays enabled, since a failed backup has
    // saved nothing.
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().kind, Prompt::Kind::Warning);
    QCOMPARE(script.shown().first().title, QStringLiteral("File writting error"));
    QVERIFY(m_window->ui->actSave->isEnabled());

    QVERIFY(QDir(path(WorkspaceFile::AutoSaveName)).removeRecursively());
    // A tick that succeeds adds no prompt, so the count stays at 1, but it ends the failure: the
    // next one counts as new.
    m_window->autoSaveTick();
    QVERIFY(QFileInfo(path(WorkspaceFile::AutoSaveName)).isFile());
    QCOMPARE(script.shown().size(), 1);
    // The file written by the successful tick has to go first, because no folder can be created
    // where a file of that name lies.
    QVERIFY(QFile::remove(path(WorkspaceFile::AutoSaveName)));
    QVERIFY(QDir().mkpath(path(WorkspaceFile::AutoSaveName) + QStringLiteral("/blocked")));
    m_window->autoSaveTick();
    m_window->autoSaveTick();
    // One warning from the first run of failures and one from the second, although the second run
    // had two ticks.
    QCOMPARE(script.shown().size(), 2);
}

void TestWorkspaceFileSaving::recentFilesNewestFirstAndCapped()
{
    // Only the name being added is taken out of its old place before it goes to the front. The
    // doubled "b" stays doubled, so the function does not clean the list of other duplicates.
    QCOMPARE(WorkspaceFile::withRecentFile({"b", "a", "b"}, "a"), QStringList({"a", "b", "b"}));
    buildWindow();
    QVERIFY(!m_window->ui->menuFile->actions().isEmpty());
    QStringList names;
    // Six files for a list that holds five, so that the oldest has to drop off.
    for (int file = 1; file <= 6; ++file) {
        names << path(QStringLiteral("f%1.xml").arg(file));
        QVERIFY(writeAll(names.last(), projectWithTabs({QStringLiteral("W%1").arg(file)})));
        QVERIFY(openFile(names.last()));
    }
    // names[0] is f1.xml, the first one opened: it is the entry that fell off, and the rest stand
    // newest first.
    QCOMPARE(theConfiguration->recentFileList, QStringList({names[5], names[4], names[3], names[2], names[1]}));

    QList<QAction *> entries;
    // The recent entries are told from the menu's other actions by their data, which holds the
    // path of an .xml file. Collected in menu order, they are in list order too.
    for (QAction *action : m_window->ui->menuFile->actions()) {
        if (action->data().toString().endsWith(QLatin1String(".xml")))
            entries << action;
    }
    QCOMPARE(entries.size(), 5);
    // The text is the position, with & making the digit the menu's shortcut key, followed by the
    // file name without its folder.
    QCOMPARE(entries.at(0)->text(), QStringLiteral("&1 f6.xml"));
    QCOMPARE(entries.at(4)->text(), QStringLiteral("&5 f2.xml"));

    // The third entry, opened, moves to the top; listed once.
    QSignalSpy opened(m_window->workspaceFile, &WorkspaceFile::openFinished);
    // With f6, f5, f4, f3, f2 in the menu, index 2 is f4.xml. The open finishes later, through a
    // signal, so the spy is made before the trigger.
    entries.at(2)->trigger();
    QVERIFY(opened.wait(OpenWaitMs));
    QCOMPARE(tabTexts(), QStringList({"W4"}));
    // names[3] moves from the third place to the first, the two above it go down by one, and the
    // last two stay where they were.
    QCOMPARE(theConfiguration->recentFileList, QStringList({names[3], names[5], names[4], names[2], names[1]}));
    // The actions collected before the open are reused with new texts, so the first of them now
    // shows f4.xml.
    QCOMPARE(entries.at(0)->text(), QStringLiteral("&1 f4.xml"));
}

void TestWorkspaceFileSaving::autoSaveOnlyInDesignModeWithChanges_data()
{
    QTest::addColumn<bool>("designMode");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("written");
    // Both conditions have to hold for a write; each of the two rows below takes one of them away.
    QTest::newRow("design mode, changes") << true << true << true;
    QTest::newRow("design mode, no changes") << true << false << false;
    QTest::newRow("run mode, changes") << false << true << false;
}

void TestWorkspaceFileSaving::autoSaveOnlyInDesignModeWithChanges()
{
    QFETCH(bool, designMode);
    QFETCH(bool, changed);
    QFETCH(bool, written);
    buildWindow();
    QVERIFY(writeAll(path("named.xml"), projectWithTabs({"A"})));
    QVERIFY(openFile(path("named.xml")));
    const QStringList recent = theConfiguration->recentFileList;
    m_window->ui->actDesignMode->setChecked(designMode);
    m_window->ui->actSave->setEnabled(changed);

    m_window->autoSaveTick();
    QCOMPARE(QFile::exists(path(WorkspaceFile::AutoSaveName)), written);
    // The auto-save leaves the name, the recent list and the unsaved state alone.
    QCOMPARE(m_window->workspaceFile->currentFileName(), path("named.xml"));
    QCOMPARE(theConfiguration->recentFileList, recent);
    QCOMPARE(m_window->ui->actSave->isEnabled(), changed);
    // The operator's own file still has the bytes it was created with: the auto-save goes to a
    // file of its own and does not touch the named one.
    QCOMPARE(readAll(path("named.xml")), projectWithTabs({"A"}));
}

// Starts from a file filled with elements of many kinds and checks that nothing of it lives on in
// the units, the map, the trees, the timers, the name or the title.
void TestWorkspaceFileSaving::newFileLeavesOneEmptyWorkspace()
{
    buildWindow();
    QVERIFY(writeAll(path("every.xml"), everyKindFile()));
    QVERIFY(openFile(path("every.xml")));
    QVERIFY(m_window->workspaceFile->newFile());

    QCOMPARE(tabTexts(), QStringList({"Untitled 1"}));
    QVERIFY(theDataCenter->units().empty());
    QVERIFY(m_window->workspaceTabs->sceneOf(0)->items().isEmpty());
    // One row for the one untitled workspace, and nothing below it.
    QCOMPARE(workspaceTreeModel->rootNode()->childCount(), 1);
    QCOMPARE(workspaceTreeModel->rootNode()->child(0)->childCount(), 0);
    QCOMPARE(energizerStatesModel->rootNode()->childCount(), 0);
    QCOMPARE(twsStatesModel->rootNode()->childCount(), 0);
    QCOMPARE(twncStatesModel->rootNode()->childCount(), 0);
    QStringList timers;
    for (const TimerEntry &entry : theTimerUnit->timers())
        timers << entry.name;
    // The list is compared as a whole, so timers of the file before must be gone and the two a new
    // file begins with must be there.
    QCOMPARE(timers, QStringList({"Timer1", "Timer2"}));
    QVERIFY(m_window->workspaceFile->currentFileName().isEmpty());
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral("2.6.9 [Installer] ")));
    QVERIFY(!m_window->ui->actSave->isEnabled());
}

// Every workspace goes with its units' rows as a whole: a tree is told of one
// workspace's or one tree's rows leaving, never of each unit's, which would cost
// every view of the tree all the places it keeps once per unit.
void TestWorkspaceFileSaving::workspacesGoWithTheirRowsAtOnce()
{
    // The first workspace holds a note and no unit, so its clearing can be told from the removal
    // of the two workspaces with units.
    QString workplaces =
        QStringLiteral("<Workplace name=\"Front\"><Item itemType=\"Text\" name=\"note\"/></Workplace>");
    for (const QString &name : {QStringLiteral("East"), QStringLiteral("West")}) {
        // East and West each get one TWSensors, one TWNC with a node and, from the loop below,
        // three TalvikOrn sites. That is two workspaces times three, the six QX5 units checked
        // after the open.
        workplaces += QStringLiteral("<Workplace name=\"%1\"><TWSensors IP=\"127.0.0.1\" Port=\"1\" enabled=\"1\"/>"
                                     "<TWNC IP=\"127.0.0.1\" Port=\"1\" enabled=\"1\"><TWN id=\"1\"/></TWNC>")
                          .arg(name);
        for (int site = 0; site < 3; ++site)
            workplaces += QStringLiteral("<Item itemType=\"TalvikOrn\" IP=\"127.0.0.1\" Port=\"1\" name=\"%1 %2\"/>")
                              .arg(name)
                              .arg(site);
        workplaces += QStringLiteral("</Workplace>");
    }
    buildWindow();
    const QString file = QStringLiteral("<Project Version=\"2.6.9\"><Workplaces>%1</Workplaces></Project>");
    QVERIFY(writeAll(path("units.xml"), file.arg(workplaces).toUtf8()));
    QVERIFY(openFile(path("units.xml")));
    QCOMPARE(unitsOfType(ControlUnitAbstract::QX5), 6);
    QCOMPARE(energizerStatesModel->rootNode()->childCount(), 6);
    QCOMPARE(twncStatesModel->rootNode()->childCount(), 2);
    // QSignalSpy can be neither copied nor moved, so the vector holds pointers to the spies.
    std::vector<std::unique_ptr<QSignalSpy>> removals;
    // The order fixes the indices used below: 0 is the workspace tree, 1 to 3 are the state trees.
    // The spies are made after the open, so they count only what newFile removes.
    for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *>{
             workspaceTreeModel, energizerStatesModel, twsStatesModel, twncStatesModel})
        removals.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsRemoved));

    QVERIFY(m_window->workspaceFile->newFile());
    QVERIFY(theDataCenter->units().empty());
    // West and East as rows of their own, then the first workspace's note.
    QCOMPARE(removals.at(0)->count(), 3);
    // These trees are empty afterwards, as the next checks show, yet no rowsRemoved was sent:
    // their rows do not leave one by one or unit by unit.
    for (size_t states = 1; states < removals.size(); ++states)
        QCOMPARE(removals.at(states)->count(), 0);
    QCOMPARE(energizerStatesModel->rootNode()->childCount(), 0);
    QCOMPARE(twncStatesModel->rootNode()->childCount(), 0);
}

void TestWorkspaceFileSaving::openingNeedsTheEditRight()
{
    // Set before the window is built, so that the window comes up for a user who does not have the
    // right.
    currentUserName = QStringLiteral("nobody");
    buildWindow();
    Prompt::Script script;
    m_window->openFile();
    // The name is shared by the whole program, so it is put back before the checks: a failing
    // check returns at once and would leave "nobody" to the tests that follow.
    currentUserName = QStringLiteral("Installer");
    // The one prompt is the warning. A file chooser would be a second one, so the refusal comes
    // before any choosing.
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().at(0).kind, Prompt::Kind::Warning);
}

void TestWorkspaceFileSaving::actionManagerAttachesOnlyWhereActionsHang_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("attaches");
    QTest::newRow("site") << "North site" << false;
    QTest::newRow("energizer") << "Gate energizer" << false;
    QTest::newRow("workspace") << "North fence" << false;
    QTest::newRow("sector") << "Sector2" << true;
    QTest::newRow("sector with actions") << "Sector1" << true;
    QTest::newRow("gate") << "Gate" << true;
    QTest::newRow("taut-wire sector") << "sector1" << true;
}

// Through the Alarms menu's entry on the tree's current row, then saved and opened
// again: a row that carries no actions is refused and the file is as before; a
// sector or gate takes the action and nothing else of its site moves.
void TestWorkspaceFileSaving::actionManagerAttachesOnlyWhereActionsHang()
{
    QFETCH(QString, element);
    QFETCH(bool, attaches);
    buildWindow();
    QVERIFY(writeAll(path("every.xml"), everyKindFile()));
    QVERIFY(openFile(path("every.xml")));
    // This first save puts the file into the form the program writes. Only then can a later save
    // of unchanged workspaces be compared with it byte by byte.
    QVERIFY(m_window->workspaceFile->save(false));
    const QByteArray before = readAll(path("every.xml"));
    // Looked up anew at each use, because opening the file again replaces the nodes; a pointer
    // kept from before would point to a node that is gone.
    const auto siteNode = [this] {
        return WorkspaceTabs::talvikItemsOf(m_window->workspaceTabs->sceneOf(0)).first()->node();
    };
    const QStringList shapeBefore = siteShape(siteNode());
    Node *target = findElement(workspaceTreeModel->rootNode()->child(0), element);
    QVERIFY(target);
    // Counted beforehand, since the row may have children already: what is asked for later is one
    // more than before, not just one.
    const int actionsBefore = target->childCount();
    QTreeView *tree = m_window->ui->treeView;
    auto *proxy = qobject_cast<QAbstractProxyModel *>(tree->model());
    // The view shows the workspace tree through a proxy model, so the node's index has to be
    // translated into the proxy's before it can be made current.
    tree->setCurrentIndex(proxy->mapFromSource(workspaceTreeModel->indexFromNode(target)));
    // Makes sure that the row really became current. Otherwise the action would work on another
    // row, or on none, and a refusal would prove nothing.
    QCOMPARE(TreeModel::nodeOf(proxy->mapToSource(tree->currentIndex())), target);
    // Cleared, so that the action enabled afterwards can only come from the attached action.
    m_window->ui->actSave->setEnabled(false);

    {
        Prompt::Script script;
        // In place before the trigger. Where the row is refused, no dialog comes and the script
        // records a warning instead; the two outcomes exclude each other in the checks below.
        ActionManagerAnswer answer(QStringLiteral("Gate sound"));
        m_window->ui->actActionManager->trigger();
        QCOMPARE(answer.seen(), attaches);
        QCOMPARE(script.shown().size(), attaches ? 0 : 1);
        if (!attaches)
            QCOMPARE(script.shown().first().kind, Prompt::Kind::Warning);
    }
    QCOMPARE(m_window->ui->actSave->isEnabled(), attaches);
    QCOMPARE(siteShape(siteNode()).size(), shapeBefore.size());

    QVERIFY(m_window->workspaceFile->save(false));
    // A refused attempt leaves no trace: the save after it gives exactly the same bytes as the
    // save before it.
    if (!attaches)
        QCOMPARE(readAll(path("every.xml")), before);
    QVERIFY(openFile(path("every.xml")));
    // The open has built new nodes, so the element is searched for again and the earlier pointer
    // is not used any more.
    target = findElement(workspaceTreeModel->rootNode()->child(0), element);
    QVERIFY(target);
    QCOMPARE(target->childCount(), actionsBefore + (attaches ? 1 : 0));
    if (attaches) {
        // The added action stands first among the row's children, ahead of those it had before.
        // The expected shape below relies on that too.
        QCOMPARE(target->child(0)->type, int(NodeType::SoundAlarm));
        QCOMPARE(target->child(0)->data(2).toString(), QStringLiteral("{8a1d2b7e-5c44-4f0a-8e2d-6f3c9b1a7e22}"));
    }
    QStringList expectedShape = shapeBefore;
    // The site's shape changes only when the element sits two levels below the site, under one of
    // its devices. For a refused element or one that belongs to another unit, the shape has to be
    // as before.
    if (attaches && target->parent() && target->parent()->parent() == siteNode()) {
        const int device = siteNode()->children.indexOf(target->parent());
        // The list has one text per device, in which an element's name and a colon are followed by
        // the types of its children. For Sector2, "Sector2:" becomes "Sector2:" plus the number of
        // SoundAlarm and a comma, so the new action comes first and the rest of the text is
        // untouched.
        expectedShape[device].replace(element + ':', element + ':' + QString::number(NodeType::SoundAlarm) + ',');
    }
    QCOMPARE(siteShape(siteNode()), expectedShape);
}

void TestWorkspaceFileSaving::lastWorkspaceAtStartUp_data()
{
    QTest::addColumn<bool>("loadLastFile");
    QTest::addColumn<bool>("autoSaved");
    QTest::addColumn<bool>("olderBackup");
    QTest::addColumn<int>("role");
    // 0 means that no answer is queued, for the rows in which no question may come up.
    QTest::addColumn<int>("answer");
    // File names relative to the test folder, newest first; the test turns them into full paths
    // before it writes them to the settings.
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<QStringList>("expectedTabs");
    QTest::addColumn<bool>("autoSaveKept");
    // What "AutoSave.xml.bak" holds afterwards, empty when there is none.
    QTest::addColumn<QString>("backupTab");

    const QStringList recent = {"last.xml", "before.xml"};
    const QStringList autoSaveFirst = {WorkspaceFile::AutoSaveName, "before.xml"};
    // Declined, the auto-save file is kept aside when it is no file the operator chose.
    QTest::newRow("last file") << true << false << false << int(Installer) << 0 << recent << QStringList{"Last"}
                               << false << "";
    QTest::newRow("auto-save loaded") << true << true << false << int(Installer) << int(QMessageBox::Yes) << recent
                                      << QStringList{"Auto"} << true << "";
    QTest::newRow("auto-save declined") << true << true << false << int(Installer) << int(QMessageBox::No) << recent
                                        << QStringList{"Last"} << false << "Auto";
    // Only one generation is kept aside: the backup file must hold "Auto" afterwards, with "Older"
    // overwritten.
    QTest::newRow("auto-save declined over an older backup")
        << true << true << true << int(Installer) << int(QMessageBox::No) << recent << QStringList{"Last"} << false
        << "Auto";
    // Here the auto-save file is also the newest recent file. Declining the backup still opens it,
    // as the last file, so it stays where it is and nothing is put aside.
    QTest::newRow("auto-save declined, listed as recent")
        << true << true << false << int(Installer) << int(QMessageBox::No) << autoSaveFirst << QStringList{"Auto"}
        << true << "";
    // Without the question nothing is decided, so both the auto-save and the older backup remain
    // for a user who may answer it.
    QTest::newRow("operator is not asked") << true << true << true << int(Operator) << 0 << recent
                                           << QStringList{"Last"} << true << "Older";
    QTest::newRow("administrator declines") << true << true << false << int(Administrator) << int(QMessageBox::No)
                                            << recent << QStringList{"Last"} << false << "Auto";
    // With loading of the last file switched off there is no question either, and the auto-save is
    // left as it lies.
    QTest::newRow("not wanted") << false << true << false << int(Installer) << 0 << recent
                                << QStringList{"Untitled 1"} << true << "";
    QTest::newRow("no recent file") << true << false << false << int(Installer) << 0 << QStringList()
                                    << QStringList{"Untitled 1"} << false << "";
}

// Only a user who may edit workspaces is asked about the auto-save at start; No
// keeps it aside, one generation, and nothing of it is ever deleted at start.
void TestWorkspaceFileSaving::lastWorkspaceAtStartUp()
{
    QFETCH(bool, loadLastFile);
    QFETCH(bool, autoSaved);
    QFETCH(bool, olderBackup);
    QFETCH(int, role);
    QFETCH(int, answer);
    QFETCH(QStringList, recent);
    QFETCH(QStringList, expectedTabs);
    QFETCH(bool, autoSaveKept);
    QFETCH(QString, backupTab);
    QVERIFY(writeAll(path("last.xml"), projectWithTabs({"Last"})));
    QVERIFY(writeAll(path("before.xml"), projectWithTabs({"Before"})));
    const QString backup = path(WorkspaceFile::AutoSaveName + QStringLiteral(".bak"));
    if (autoSaved)
        QVERIFY(writeAll(path(WorkspaceFile::AutoSaveName), projectWithTabs({"Auto"})));
    if (olderBackup)
        QVERIFY(writeAll(backup, projectWithTabs({"Older"})));
    QStringList recentPaths;
    for (const QString &name : recent)
        recentPaths << path(name);
    {
        // The block ends before the window is built: QSettings writes its values out at the latest
        // when it is destroyed, and the start has to find them in setting.ini.
        QSettings settings(path("setting.ini"), QSettings::IniFormat);
        settings.setValue("LoadLastFile", loadLastFile);
        settings.setValue("recentFileList", recentPaths);
    }
    const QString installer = currentUserName;
    // The fixture's user serves for the installer rows; for any other role an account with that
    // role is added and made the current user.
    if (role != Installer) {
        currentUserName = QStringLiteral("Shift");
        QCOMPARE(Accounts::addAccount(currentUserName, QStringLiteral("shift-pass"), RoleId(role)),
                 Accounts::AddResult::Added);
    }
    // Puts the user name back on each way out of the test, including the early return of a failed
    // check.
    const auto restoreUser = qScopeGuard([&] { currentUserName = installer; });

    // The script has to exist before the window is built, because the question comes up while it
    // starts.
    Prompt::Script script;
    if (answer)
        script.answer(answer);
    buildWindow();
    // Installers and administrators hold edit_workspace as installed; operators do not.
    const bool asked = loadLastFile && autoSaved && role != Operator;
    QCOMPARE(script.shown().size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(script.shown().at(0).text, QStringLiteral("Temporarly AutoSave.xml found.\nDo you want load it?"));
    QCOMPARE(tabTexts(), expectedTabs);
    QCOMPARE(QFile::exists(path(WorkspaceFile::AutoSaveName)), autoSaveKept);
    // The bytes are compared too: a kept file must be the one laid down before, not one written
    // anew during the start.
    if (autoSaveKept)
        QCOMPARE(readAll(path(WorkspaceFile::AutoSaveName)), projectWithTabs({"Auto"}));
    QCOMPARE(QFile::exists(backup), !backupTab.isEmpty());
    // The tab name in the data row tells which generation lies in the backup: "Auto" when the
    // auto-save was put aside, "Older" when the earlier backup was left alone.
    if (!backupTab.isEmpty())
        QCOMPARE(readAll(backup), projectWithTabs({backupTab}));
    if (answer == QMessageBox::Yes) {
        // The backup comes back untitled and unsaved: Save will ask for a name.
        QVERIFY(m_window->workspaceFile->currentFileName().isEmpty());
        QVERIFY(m_window->ui->actSave->isEnabled());
        QVERIFY(!theConfiguration->recentFileList.contains(path(WorkspaceFile::AutoSaveName)));
    }
}

void TestWorkspaceFileSaving::exitAndTheAutoSave_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("savedAsTheAutoSaveFile");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("autoSaveKept");
    QTest::newRow("discard") << int(QMessageBox::Discard) << false << true << false;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false << true;
    // A file the operator named so is the workspace itself, not its backup.
    QTest::newRow("discard, the workspace is that file") << int(QMessageBox::Discard) << true << true << true;
}

// Discard at Exit drops the changes and their auto-save with them: the next start
// offers nobody the work its author chose to drop.
void TestWorkspaceFileSaving::exitAndTheAutoSave()
{
    QFETCH(int, answer);
    QFETCH(bool, savedAsTheAutoSaveFile);
    QFETCH(bool, closed);
    QFETCH(bool, autoSaveKept);
    buildWindow();
    bool exited = false;
    // Records that the program would have ended, without ending the test run; after Cancel this
    // has to stay false.
    m_window->stationModes->setEventLoopExit([&exited](int) { exited = true; });
    // The block closes this script before the next one is made, so the prompt of Save as is not
    // counted among those of Exit.
    if (savedAsTheAutoSaveFile) {
        Prompt::Script script;
        script.answer(path(WorkspaceFile::AutoSaveName));
        QVERIFY(m_window->saveFileAs());
    }
    changeAndAutoSave();
    // In the last row this is the workspace's own file, in the others its backup. The same Discard
    // then has to keep the one and delete the other.
    QVERIFY(QFile::exists(path(WorkspaceFile::AutoSaveName)));

    Prompt::Script script;
    script.answer(answer);
    m_window->ui->actExit->trigger();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, QStringLiteral("The workspace was changed.\nSave it now?"));
    QCOMPARE(exited, closed);
    QCOMPARE(QFile::exists(path(WorkspaceFile::AutoSaveName)), autoSaveKept);
    // Putting the file aside belongs to the No at start; Discard at exit leaves no .bak behind.
    QVERIFY(!QFile::exists(path(WorkspaceFile::AutoSaveName + QStringLiteral(".bak"))));
}

// File / Open lists workspace files: not the station's own XML files beside them
// (report templates, default conditions, the auto-save), unless they lie elsewhere.
void TestWorkspaceFileSaving::openDialogListsWorkspaceFiles()
{
    const QString archive = path(QStringLiteral("archive"));
    QVERIFY(QDir().mkpath(archive));
    for (const QString &name : {QStringLiteral("AlarmLogReport.xml"), QStringLiteral("AlarmStateReport.xml"),
                                WorkspaceFile::AutoSaveName, QStringLiteral("VelkorDemo.xml"),
                                QStringLiteral("north.xml"), QStringLiteral("archive/AlarmLogReport.xml"),
                                QStringLiteral("archive/DefaultParams.xml")})
        QVERIFY(writeAll(path(name), projectWithTabs({"A"})));
    // This test does not write that file: it is in the folder already. Its absence from the list
    // below is therefore the work of the filter.
    QVERIFY(QFile::exists(path(QStringLiteral("DefaultParams.xml"))));

    // The dialog is only created, not shown: its listing can be read from the models behind it.
    const std::unique_ptr<QFileDialog> dialog(Prompt::openFileDialog(
        nullptr, QStringLiteral("Select File"), m_dir->path(), QStringLiteral("XML (*.xml)"),
        &WorkspaceFile::isOfferedToOpen));
    // A read-only dialog offers no renaming, deleting or making of folders, so choosing a file
    // cannot change the station's folder.
    QVERIFY(dialog->testOption(QFileDialog::ReadOnly));
    // The filter is a proxy model over the dialog's file system model. Paths are looked up in the
    // source model and the rows are counted in the proxy, which is what the operator would see.
    QAbstractProxyModel *listing = dialog->proxyModel();
    auto *files = qobject_cast<QFileSystemModel *>(listing->sourceModel());
    QVERIFY(files);
    // The folders and XML files the dialog lists in `folder`.
    const auto listed = [&](const QString &folder) {
        QStringList names;
        const QModelIndex parent = listing->mapFromSource(files->index(folder));
        for (int row = 0; row < listing->rowCount(parent); ++row) {
            const QFileInfo file = files->fileInfo(listing->mapToSource(listing->index(row, 0, parent)));
            if (file.isDir() || file.suffix() == QLatin1String("xml"))
                names << file.fileName();
        }
        // Sorted here, so the order shown in the dialog does not matter. Capitals sort before
        // small letters, which is why VelkorDemo.xml is expected ahead of archive.
        names.sort();
        return names;
    };
    // QFileSystemModel reads folders in the background, so the listing is compared again and again
    // until it matches or the time is up.
    QTRY_COMPARE(listed(m_dir->path()), QStringList({"VelkorDemo.xml", "archive", "north.xml"}));
    dialog->setDirectory(archive);
    // The names hidden in the station's folder are listed here: the filter goes by the place of a
    // file as well as by its name.
    QTRY_COMPARE(listed(archive), QStringList({"AlarmLogReport.xml", "DefaultParams.xml"}));
}

void TestWorkspaceFileSaving::choosersStartBesideTheFileShown_data()
{
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<bool>("fileShown");
    QTest::newRow("Open, nothing shown") << false << false;
    QTest::newRow("Save as, nothing shown") << true << false;
    QTest::newRow("Open, a file shown") << false << true;
    QTest::newRow("Save as, a file shown") << true << true;
}

// Open and Save as start in the folder of the workspace file shown, or else in the
// station's folder: never in the folder the program was started from.
void TestWorkspaceFileSaving::choosersStartBesideTheFileShown()
{
    QFETCH(bool, saveAs);
    QFETCH(bool, fileShown);
    buildWindow();
    // A second temporary folder, so that the folder of the file shown differs from the station's
    // and the two cases cannot be mixed up.
    QTemporaryDir elsewhere;
    QString expected = m_dir->path();
    if (fileShown) {
        const QString shown = elsewhere.filePath(QStringLiteral("north.xml"));
        QVERIFY(writeAll(shown, projectWithTabs({"North"})));
        QVERIFY(openFile(shown));
        expected = elsewhere.path();
    }
    Prompt::Script script;
    // No name is chosen, so both operations return false; the test is only about where the chooser
    // starts.
    script.answer(QString());
    if (saveAs)
        QVERIFY(!m_window->workspaceFile->save(true));
    else
        QVERIFY(!m_window->workspaceFile->open(QString()));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().kind, saveAs ? Prompt::Kind::SaveFile : Prompt::Kind::OpenFile);
    // For a file chooser, the script records the folder it starts in as the prompt's text.
    QCOMPARE(script.shown().first().text, expected);
    // Guards the test itself: if the program had been started from the expected folder, the
    // comparison above would prove nothing.
    QVERIFY(expected != QDir::currentPath());
}

void TestWorkspaceFileSaving::olderFileIsMigratedAndOpens()
{
    buildWindow();
    // The file is given an older version number than the 2.6.9 the program writes, which is what
    // brings up the question before it is opened.
    QVERIFY(writeAll(path("old.xml"), projectWithTabs({"Old"}, QStringLiteral("2.5.0"))));
    Prompt::Script script;
    script.answer(QMessageBox::Yes);
    QVERIFY(openFile(path("old.xml")));
    QCOMPARE(tabTexts(), QStringList({"Old"}));
    // The conversion keeps a second file beside the first: old_old.xml appears, and old.xml itself
    // carries the new version afterwards.
    QVERIFY(QFile::exists(path("old_old.xml")));
    QDomDocument converted;
    QVERIFY(XmlGate::parse(readAll(path("old.xml")), converted));
    QCOMPARE(converted.documentElement().attribute("Version"), QStringLiteral("2.6.9"));
}

// The run command's workspace: three energizer-controller sites and one unit of each
// taut-wire kind, each on a loopback address of its own (a site's voltage history
// is kept by its address) at the simulator port the run script starts.
void TestWorkspaceFileSaving::demoWorkspaceHoldsTheSimulatedSites()
{
    buildWindow();
    QVERIFY(openFile(TestSupport::sourceDir() + QStringLiteral("/resources/demo/VelkorDemo.xml")));
    QStringList sites;
    for (ControlUnitAbstract *unit : theDataCenter->unitsOfType(ControlUnitAbstract::QX5)) {
        auto *energizers = static_cast<ControlUnitQX *>(unit);
        int energizerCount = 0;
        int cardCount = 0;
        for (const Node *device : energizers->site()->siteNode()->children) {
            // The conditional picks which of the two counters is raised: energizers in one, the
            // other devices in the second. Disabled devices are left out of both.
            if (device->enabled)
                ++(device->type == NodeType::Energizer ? energizerCount : cardCount);
        }
        sites << QStringLiteral("%1:%2 %3+%4").arg(unit->host()).arg(unit->port()).arg(energizerCount).arg(cardCount);
    }
    sites.sort();
    QCOMPARE(sites, QStringList({"127.0.0.2:6201 4+2", "127.0.0.3:6202 4+2", "127.0.0.4:6203 4+2"}));
    const auto address = [](int type) {
        const std::vector<ControlUnitAbstract *> units = theDataCenter->unitsOfType(type);
        // An empty text stands for no unit as well as for several, so the comparisons below fail
        // unless there is exactly one of the kind.
        return units.size() == 1 ? QStringLiteral("%1:%2").arg(units[0]->host()).arg(units[0]->port()) : QString();
    };
    QCOMPARE(address(ControlUnitAbstract::TWS), QStringLiteral("127.0.0.5:6211"));
    QCOMPARE(address(ControlUnitAbstract::TWNC), QStringLiteral("127.0.0.6:6212"));
}

QList<QGraphicsItem *> TestWorkspaceFileSaving::mapItems() const
{
    QList<QGraphicsItem *> items;
    for (int tab = 0; tab < m_window->ui->tabWidget->count(); ++tab) {
        // A tab may have no scene, and then adds nothing.
        if (const GraphicsScene *scene = m_window->workspaceTabs->sceneOf(tab))
            items += scene->items();
    }
    return items;
}

// The window is built and the demo opened once for all three parts. They run in this order on the
// same window, so each one finds what the parts before it left.
void TestWorkspaceFileSaving::demoDoesWhatItShows()
{
    buildWindow();
    QVERIFY(openFile(TestSupport::sourceDir() + QStringLiteral("/resources/demo/VelkorDemo.xml")));
    demoButtonsDoWhatTheirCaptionsSay();
    // A failed check inside a part returns only from that part. Without this question the next
    // part would run on after the failure.
    if (QTest::currentTestFailed())
        return;
    demoScriptedAlarmsAreOnTheMaps();
    if (QTest::currentTestFailed())
        return;
    demoLabelsHoldTheirText();
}

// The demo's buttons switch a zone: the caption names the site, the zone and
// "on/off", and a click sends the state the zone does not have yet.
void TestWorkspaceFileSaving::demoButtonsDoWhatTheirCaptionsSay()
{
    // The buttons are tried with design mode off, the state in which a click sends a command.
    m_window->ui->actDesignMode->setChecked(false);
    // Captures the site's word and the zone's digit: "North zone 2 on/off" would give "North" and
    // "2".
    const QRegularExpression captionForm(QStringLiteral("^(\\w+) zone (\\d) on/off$"));
    int buttons = 0;
    for (QGraphicsItem *item : mapItems()) {
        // Graphics items need not be QObjects, so the type is found with dynamic_cast. Boxes
        // without a button are passed over.
        auto *box = dynamic_cast<GraphicsBox *>(item);
        if (!box || !box->pushButton())
            continue;
        ++buttons;
        const QString caption = box->pushButton()->text();
        const QRegularExpressionMatch words = captionForm.match(caption);
        QVERIFY2(words.hasMatch(), qPrintable(caption));
        const int zone = words.captured(2).toInt();
        QCOMPARE(int(box->commandAction.command),
                 int(zone == 1 ? Velkor::ActivateEnergZone1 : Velkor::ActivateEnergZone2));
        Node *target = theDataCenter->findNode(box->commandAction.siteUuid, box->commandAction.devNo);
        QVERIFY2(target && target->type == NodeType::Energizer, qPrintable(caption));
        // The energizer's parent is the site; its name has to contain the caption's first word, in
        // capitals or not, so a button cannot name one site and switch another.
        QVERIFY2(target->parent()->data(0).toString().contains(words.captured(1), Qt::CaseInsensitive),
                 qPrintable(caption));
        QVERIFY(box->pushButton()->isCheckable());

        QVariantList sent;
        auto *scene = qobject_cast<GraphicsScene *>(box->scene());
        // Takes the value from the signal the scene sends on a click. The lambda writes to a
        // variable of this loop pass, so the connection is cut below before that variable goes.
        const QMetaObject::Connection listening =
            connect(scene, &GraphicsScene::btnCmdClick, this, [&sent](CommandAction &action) { sent << action.value; });
        for (const bool zoneOn : {false, true}) {
            std::vector<unsigned char> &outputs = target->twin->outputState;
            // Bit zone - 1 of byte 4 holds the zone's state: for zone 2 the mask is 1 << 1 = 2,
            // set with | 2 and cleared with & ~2. The other bits keep their values.
            outputs[4] = static_cast<unsigned char>(zoneOn ? outputs[4] | (1 << (zone - 1))
                                                           : outputs[4] & ~(1 << (zone - 1)));
            // The button takes over the state just written before it is clicked. From off the
            // click sends true, from on it sends false, hence the expected pair.
            box->setBtnState(target);
            box->pushButton()->click();
        }
        disconnect(listening);
        QCOMPARE(sent, (QVariantList{true, false}));
    }
    // Counting makes sure that the loop found its buttons; with none on the maps all the checks
    // above would be skipped without a word.
    QCOMPARE(buttons, 3);
}

// Each simulator the run command's script starts (scripts/run.sh, "start_simulator
// <name> <kind> <host> <port> <address> <delay>") listens where a site of the demo
// connects, and the alarm it raises is on a device an item of the maps shows.
void TestWorkspaceFileSaving::demoScriptedAlarmsAreOnTheMaps()
{
    QFile script(TestSupport::sourceDir() + QStringLiteral("/scripts/run.sh"));
    QVERIFY(script.open(QIODevice::ReadOnly | QIODevice::Text));
    // Captures kind, host, port and address; the name and the delay only have to be there.
    // MultilineOption lets ^ and $ match at each line of the script, not just at its two ends.
    const QRegularExpression start(QStringLiteral("^start_simulator \\S+ (\\w+) (\\S+) (\\d+) (\\d+) \\d+$"),
                                   QRegularExpression::MultilineOption);
    // An element counts as shown when it has a graphics item and that item lies in a scene.
    const auto shownOnAMap = [](const Node *element) {
        return element && element->graphicsItem && element->graphicsItem->scene();
    };
    int alarms = 0;
    for (auto it = start.globalMatch(QString::fromUtf8(script.readAll())); it.hasNext();) {
        const QRegularExpressionMatch line = it.next();
        const QString kind = line.captured(1);
        const QString host = line.captured(2);
        const int port = line.captured(3).toInt();
        // Addresses start at 1 in the script and child rows at 0, so address 1 is child(0) in the
        // lookups below.
        const int address = line.captured(4).toInt();
        ++alarms;
        ControlUnitAbstract *unit = nullptr;
        // Host and port must both match. The unit's own connection data are compared with the
        // simulator's, so a change on one side only is caught here.
        for (ControlUnitAbstract *candidate : theDataCenter->units()) {
            if (candidate->host() == host && candidate->port() == port)
                unit = candidate;
        }
        QVERIFY2(unit, qPrintable(line.captured(0)));
        bool shown = false;
        if (kind == QLatin1String("qx5")) {
            // A fence alarm of zone 1: a line under the energizer's first zone.
            const Node *energizer = unit->siteNode()->child(address - 1);
            QVERIFY(energizer && energizer->enabled);
            // One member of the zone on a map is enough for the alarm to be seen.
            for (const Node *member : energizer->child(0)->children)
                shown = shown || shownOnAMap(member);
        } else {
            // A sensor (a node's first sensor on channel 1): its sector.
            const Node *row = unit->stateNode()->child(address - 1);
            // For "tws" the row is the sensor and its twin the element in the workspace. For the
            // other kind the row is a node, and its first child leads to the element; value(0)
            // gives null on an empty list, which the next check reports.
            const Node *element = kind == QLatin1String("tws") ? row->twin : row->child(0)->stateNodes.value(0);
            QVERIFY(element);
            shown = element->parent() && element->parent()->type == NodeType::TWSector
                    && shownOnAMap(element->parent());
        }
        QVERIFY2(shown, qPrintable(line.captured(0)));
    }
    // One simulator for each unit of the demo: three sites and two taut-wire units. The number
    // also catches a script whose lines no longer fit the expression, for then the loop would
    // check nothing.
    QCOMPARE(alarms, 5);
}

void TestWorkspaceFileSaving::demoLabelsHoldTheirText()
{
    int labels = 0;
    int titles = 0;
    for (QGraphicsItem *item : mapItems()) {
        const auto *label = dynamic_cast<GraphicsLabel *>(item);
        if (!label)
            continue;
        ++labels;
        // Measured with the label's own font: the frame has to be at least one line high and as
        // wide as the whole caption.
        const QFontMetrics metrics(label->font());
        const QRectF frame = label->frameRect();
        QVERIFY2(frame.height() >= metrics.height() && frame.width() >= metrics.horizontalAdvance(label->caption()),
                 qPrintable(label->caption()));
        // Drawn inside the item, where it is not clipped.
        QVERIFY(label->boundingRect().contains(frame));
        // A title stands for no element: it must not blink as an off-line one.
        if (label->node()->parent() == static_cast<GraphicsScene *>(label->scene())->rootNode()) {
            ++titles;
            QCOMPARE(label->visualAlarmState(), int(AlarmStatus::OK));
        }
    }
    // The lower limits keep the loop from passing on a demo without labels or without a title, yet
    // leave room for more of them.
    QVERIFY(labels >= 7);
    QVERIFY(titles >= 1);
}

// Written out instead of using QTEST_MAIN, because the child has to branch off before a GUI
// application and the tests are set up.
int main(int argc, char *argv[])
{
    const QString saveChildTarget = qEnvironmentVariable(SaveChildVariable);
    if (!saveChildTarget.isEmpty()) {
        // Saving a document needs no window, so the child makes do with the core application and
        // needs no display.
        QCoreApplication app(argc, argv);
        return runSaveChild(saveChildTarget);
    }
    QApplication app(argc, argv);
    // As QTEST_MAIN does: text is measured at 96 dpi whatever the screen, so checks on sizes, such
    // as that of the demo's labels, depend less on the machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWorkspaceFileSaving test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workspacefilesaving.moc"
