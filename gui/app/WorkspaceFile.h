#pragma once

#include "base/files/SafeSaveFile.h"
#include "gui/app/StagedLinkStart.h"
#include "gui/app/WorkspaceFileText.h"

#include <QDomDocument>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

class DataCenter;
class Node;
class QAction;
class QDomElement;
class QFileInfo;
class QTabWidget;
class QWidget;
class RightsGate;
class TimerUnit;
class TreeModel;
class UnitWiring;
class WorkspaceOpening;
class WorkspaceTabs;

// The workspace file: every open workspace (tab, map, sites, taut-wire units) with
// the sound alarms, the alarm caption and the weekly schedule, as one XML document.
// Builds the document from the open workspaces and writes it whole through
// QSaveFile; reads a file through the XML gate and, only once it is known to be a
// readable workspace file, replaces the open workspaces with what it holds, one
// element at a time (a document of the whole file would outweigh what is made of it),
// as a chain of steps the event loop runs (WorkspaceOpening). It also keeps the
// current file's name, the recent-file list and the auto-save.
//
// The document's order: the frame (ColorStatus, SoundAlarm, Timer, Workplaces),
// then per workspace its taut-wire sensor units, its node-controller units and
// every map item, topmost first. Items are read back so that they stack as they
// did; the alarm actions of sites and the members of taut-wire sectors are placed
// once every element of the file is read, so none depends on where its target
// stands in the file.
class WorkspaceFile : public QObject
{
    Q_OBJECT

public:
    // The auto-save's file, in the application directory (never the working
    // directory, which may be any folder the station was started from).
    static const QString AutoSaveName;
    static QString autoSavePath();
    static bool isAutoSaveFile(const QString &fileName);
    // Whether the open dialog lists the file: not the station's own XML files.
    static bool isOfferedToOpen(const QFileInfo &file);
    static constexpr int RecentFileCount = 5;
    // What one station can supervise; a file past one bound is refused before a
    // document is built, since each element becomes objects (a tab, a map item, a
    // site with its link) that weigh far more than its bytes.
    static constexpr int MaxWorkspaces = 100;
    static constexpr int MaxItems = 50000;
    static constexpr int MaxTimers = 2000;
    static constexpr int MaxUnits = 1000;
    // A node controller's unit holds the rows of every node, channel and sensor it
    // can address (some 6,000) whatever its element says: about 2.6 MB each.
    static constexpr int MaxNodeControllers = 50;
    static constexpr int MaxDevices = 63 * MaxUnits;
    // Every bound above reached at once takes some 410,000 elements.
    static constexpr int MaxElements = 500000;
    // The characters (code points) of any text of the file (a label's caption, the
    // text alarm, a path): a line editor takes no more, and so the station writes no
    // more. Names are held to Velkor::MaxNameLength; a background picture's data is
    // bounded by the file's size and its pixels alone.
    static constexpr int MaxTextLength = 32767;
    // A workspace's root and every element keep their uuid in this column.
    static constexpr int UuidColumn = 2;
    static QUuid uuidOf(const Node *node);

    // What the document is made of and read into; all owned elsewhere and alive as
    // long as this object.
    struct Parts
    {
        WorkspaceTabs *workspaces = nullptr;
        QTabWidget *tabs = nullptr;
        DataCenter *dataCenter = nullptr;
        TreeModel *elements = nullptr;
        TreeModel *energizerStates = nullptr;
        TreeModel *twsStates = nullptr;
        TreeModel *twncStates = nullptr;
        const UnitWiring *unitWiring = nullptr;
        // Enabled while there are unsaved changes.
        QAction *save = nullptr;
        // Null while the scheduler has not started: the schedule is then not saved.
        TimerUnit *timers = nullptr;
        // Its title names the current file; parent of every question and message.
        QWidget *window = nullptr;
        // Asked before the operator saves or starts a workspace.
        const RightsGate *rights = nullptr;
    };

    explicit WorkspaceFile(const Parts &parts, QObject *parent = nullptr);

    QString currentFileName() const { return m_currentFileName; }
    bool isAutoSaving() const { return m_autoSaving; }
    // Between an open's start and openFinished: no other open, new file or save
    // starts meanwhile.
    bool isOpening() const { return m_opening != nullptr; }
    bool hasUnsavedChanges() const;

    // The whole document of the open workspaces.
    QDomDocument buildDocument() const;
    // Writes the document whole or not at all, only into the folder chosen (when
    // known) and into the station folder only as `stationFolder` allows; the error
    // text when it cannot.
    static QString writeDocument(const QDomDocument &document, const QString &fileName,
                                 SafeSaveFile::StationFolder stationFolder = SafeSaveFile::NoStationFileReplaced,
                                 const SafeSaveFile::Identity &chosenFolder = {});
    // The writer writeDocument saves through, not open yet.
    static std::unique_ptr<SafeSaveFile> documentFile(const QString &fileName,
                                                      SafeSaveFile::StationFolder stationFolder,
                                                      const SafeSaveFile::Identity &chosenFolder);
    // Starts replacing the open workspaces with those of `document`, which is a
    // workspace file, and connects the new units once it is done (openFinished);
    // nothing when it is none or while another open runs.
    void readDocument(const QDomDocument &document);

    // `list` with `fileName` in front, listed once, at most RecentFileCount long.
    static QStringList withRecentFile(const QStringList &list, const QString &fileName);

    // The window's title: the program, its version, the session's user and the file.
    void updateTitle();

public slots:
    // Saves under the current name, or under a name asked for first when `askForName`
    // or when the workspaces are untitled; false when nothing was written (the name
    // was not given, or the file could not be written, which is reported).
    bool save(bool askForName = false);
    // Writes the auto-save file while there are unsaved changes; the current name, the
    // recent list and the unsaved state stay. A failure is reported once, not again
    // at every tick while it lasts.
    void autoSaveTick();
    // Opens the file given, or asks for one when `fileName` is empty. Unsaved changes
    // are saved first when the user wants it; the open stops if that save fails. A
    // file that is missing or cannot be read is reported and the open workspaces
    // stay as they were. True when the open started: the file is read, or found
    // unreadable, once control is back in the event loop, and openFinished says
    // which. False while another open runs.
    bool open(const QString &fileName = QString());
    // One empty, untitled workspace with the default schedule; stops, returning false,
    // when the user wanted the changes saved and the save failed, or while an open
    // runs.
    bool newFile();
    // The start-up's opening of the previous run's workspace, or of the auto-saved
    // one when the user wants it; nothing while "LoadLastFile" is off. Only a user
    // who may edit workspaces is asked about an auto-save; one who declines it finds
    // it kept aside as "AutoSave.xml.bak". True when an open started.
    bool openLastWorkspace();
    // The operator dropped the unsaved changes (Discard at closing): their auto-save
    // goes with them.
    void discardAutoSave();

signals:
    void writeUserActionLog(QString subject, QString message);
    // The recent-file list of the configuration changed.
    void recentFilesChanged();
    // The workspaces of a file are read and in the element tree, before the first tab
    // is made current: the new scenes take the window's mode here.
    void workspacesRead();
    // An open started by open() or readDocument() is done: every workspace of the
    // file at work (`opened`), or the file refused and the open workspaces kept.
    void openFinished(bool opened);

private:
    bool saveChangesFirst();
    // Where Open and Save as start: the folder of the workspace file shown, or the
    // station's folder.
    QString chooserFolder() const;
    bool openGiven(const QString &fileName);
    bool openAutoSave();
    bool autoSaveIsAWorkspace() const;
    void keepAutoSaveAside();
    void setCurrentFile(const QString &fileName);
    void clearWorkspaces();
    void startOpening();
    // The file of an open is one the station reads: it becomes the current file.
    void takeOpenedFile(const QString &fileName, WorkspaceFileText &text);
    void endOpening(bool opened);

    Parts m_parts;
    QString m_currentFileName;
    bool m_autoSaving = false;
    bool m_autoSaveFailing = false;
    // The open at work, a child going once it is done.
    WorkspaceOpening *m_opening = nullptr;
    // The links of what was read come up from the event loop's next turn on, once
    // the open is done: started inside it, the link thread would connect and greet
    // the controllers while the open still runs. A start still pending when the
    // workspaces are cleared goes with the units it was for.
    StagedLinkStart m_linkStart;
};
