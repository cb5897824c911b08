#pragma once

#include "base/comms/TimerEntry.h"
#include "gui/app/LoadProgress.h"
#include "gui/app/WorkspaceElementFeed.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/app/WorkspaceFileText.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ControlUnitAbstract;
class ControlUnitTWNC;
class FenceLineIndex;
class GraphicsScene;

// What the thread that reads a workspace file hands over.
struct WorkspaceFileReading
{
    WorkspaceFileText text;
    // Why the file cannot be opened; empty when `text` holds it.
    QString reason;
};

// One open of a workspace file, as a chain of steps that the event loop runs one at
// a time: the file is read and parsed on a thread of its own, then the open
// workspaces are replaced in slices posted to the window's thread, each at most
// LoadProgress::BreakMs long. No step runs the event loop itself: whatever comes
// between two slices (a link's event, a tick, a line of the alarm pop-up, a click
// on another window) is handled by the event loop the station runs anyway, with no
// half-made step on the stack beneath it, while input to the window is refused
// (LoadProgress). The links of what was read are the owner's to start, once the
// open is done.
//
// The build's order: the frame (alarm caption, sound alarms, schedule), per
// workspace its node controllers, taut-wire sensor units and map items bottom
// first (WorkspaceElementFeed), then the references of sites and sectors resolved,
// the workspaces put into the element tree, the units wired, the first tab shown.
class WorkspaceOpening : public QObject
{
    Q_OBJECT

public:
    // `clearWorkspaces` empties the station of the open workspaces and their units.
    WorkspaceOpening(const WorkspaceFile::Parts &parts, std::function<void()> clearWorkspaces,
                     QObject *parent = nullptr);
    ~WorkspaceOpening() override;

    // Runs `read` off the window's thread and waits for it; refused() when it brings a
    // reason, else accepted() with the text, which the receiver may convert, and the build.
    void readFrom(std::function<WorkspaceFileReading()> read);
    // The build of `text`, from the event loop's next turn on.
    void build(WorkspaceFileText text);

signals:
    void refused(const QString &reason);
    // The file is one the station reads; the open workspaces are still at work.
    void accepted(WorkspaceFileText &text);
    // The workspaces are read and in the element tree, the first tab about to be
    // made current: the new scenes take the window's mode here.
    void workspacesRead();
    // The build is done: every workspace of the file is at work.
    void built();

private:
    // What reading the workspaces of a file gathers for the end of the open.
    struct Reading
    {
        QList<QPointer<ControlUnitAbstract>> units;
        // Sites and sectors whose actions and members wait for every element.
        QList<QObject *> pendingReferences;
        // Elements passed by: no reader of the station uses them.
        int ignored = 0;
        int dropped = 0;
    };
    // The workspace whose elements are being made.
    struct Workplace;
    // What references are resolved with.
    struct References;
    // A node controller whose nodes are being read.
    struct ControllerReading;

    void post(void (WorkspaceOpening::*step)());
    void takeReading();
    void readFrame();
    void readTimers();
    void beginWorkplace();
    void readElements();
    void readElement(WorkspaceElementFeed::Element &element);
    // A node controller holds thousands of rows: its nodes are read one at a time.
    void readControllerNode();
    // The unit is read whole: it joins the panel of the node controllers' states.
    void endControllerReading();
    void addUnit(ControlUnitAbstract *unit);
    void endWorkplace();
    void indexReferenced();
    void resolveReferences();
    void putIntoElementTree();
    void wireUnits();
    void rebuildStates();
    void showFirstTab();
    // The new scenes take the window's mode.
    void takeTheMode();
    void followFirstTab();
    void finish();
    // Reads one map item of a workspace into its scene (a background picture's
    // decoded picture is taken from `read`); false when the station has no item of
    // its kind.
    bool readItem(WorkspaceElementFeed::Element &read, GraphicsScene *scene, QList<QObject *> &referencing,
                  FenceLineIndex &lines);
    void embedWidgetsOfShownMaps() const;
    // Tells the operator, once, what the open left out.
    void reportLeftOut() const;

    const WorkspaceFile::Parts m_parts;
    const std::function<void()> m_clearWorkspaces;
    // Goes as the open is done: the window takes input again before it is told.
    std::unique_ptr<LoadProgress> m_progress;
    // The reading comes back through a holder of its own, not through the future's
    // result store, whose lock ThreadSanitizer cannot see; the holder's hand-over is
    // announced on m_reading (ThreadHandOver.h).
    QFutureWatcher<void> m_reading;
    std::shared_ptr<WorkspaceFileReading> m_readingResult;
    WorkspaceFileText m_text;
    Reading m_read;
    std::unique_ptr<Workplace> m_workplace;
    std::unique_ptr<References> m_references;
    // The schedule's entries, read a slice at a time, and what was wrong with them.
    QList<TimerEntry> m_timers;
    QStringList m_timerProblems;
    // Where the step at work has come: a timer, a workspace, a tab, a unit.
    int m_next = 0;
};
