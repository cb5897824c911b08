#pragma once

#include "ControllerSimulator.h"
#include "TestSupport.h"

#include "base/admin/UserRights.h"
#include "base/model/Node.h"
#include "gui/app/AlarmActionEditor.h"
#include "gui/app/MainWindow.h"
#include "gui/app/StationModes.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/stationwindows/Prompt.h"

#include <QDomDocument>
#include <QKeySequence>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

// The station the rights tests drive: the one main window of a run with a workspace
// the installer laid out, every privileged effect of it, reached the ways a user
// reaches it, and what a row may see change (Snapshot).

namespace StationEffects {

enum Path { Trigger, Shortcut, ToolButton, Call, Panel, PanelPress, Mouse };
enum Outcome { Granted, Refused, Ignored };

const char *const pathNames[] = {"trigger", "shortcut", "tool button", "call", "panel edit", "panel press", "mouse"};
const char *const outcomeNames[] = {"granted", "refused", "ignored"};

const QString installer = QStringLiteral("installer");
const QString administrator = QStringLiteral("administrator");
const QString operatorName = QStringLiteral("operator");
// An Installer's account, deactivated while its session goes on.
const QString retired = QStringLiteral("retired");

QString savedFile();

// An element with its attributes in name order and its children in document order:
// two documents of the same workspaces read alike.
QString canonical(const QDomElement &element);
QString canonical(const QVariantMap &values);
QString queryText(const QString &statement);

// Every dialog shown while it lives but the alarm pop-up, by class and title, each
// closed as its Cancel would close it once its loop runs.
class ShownDialogs : public QObject
{
public:
    ShownDialogs();
    ~ShownDialogs() override;
    const QStringList &names() const { return m_names; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList m_names;
};

// What a row may change or must not.
struct Snapshot
{
    QString workspace;
    QString settings;
    QString accounts;
    QString audit;
    int tabs = 0;
    bool design = false;
    bool unsaved = false;
    int tool = 0;
    int hiddenItems = 0;
    int undoSteps = 0;

    bool operator==(const Snapshot &other) const;
    bool operator!=(const Snapshot &other) const { return !(*this == other); }
};

// The one main window of the run, and what the effects act on, found anew in it.
struct Station
{
    MainWindow &window;
    Ui::MainWindow &ui;

    GraphicsScene *scene() const { return window.currentScene(); }
    QGraphicsItem *item(const QString &name) const;
    GraphicsTalvik *site() const { return static_cast<GraphicsTalvik *>(item(QStringLiteral("North gate"))); }
    GraphicsLabel *label() const { return static_cast<GraphicsLabel *>(item(QStringLiteral("Gate sign"))); }
    Node *energizer() const { return site()->node()->child(0); }
    Node *sector() const { return energizer()->child(0); }
    Node *tautWireUnit() const;
    AlarmActionEditor &alarmActions() const { return *window.findChild<AlarmActionEditor *>(); }
    void select(QGraphicsItem *mapItem) const { GraphicsHelperClass::of(mapItem)->setItemSelected(true); }
    void makeCurrentInTree(Node *node) const;
    // The Properties dock's panel, showing the element as a selection shows it.
    PropertySet &panelFor(QGraphicsItem *mapItem, Node *node) const;
    // The row's editor commits a value.
    void edit(PropertySet &panel, const QString &key, const QVariant &value) const;
    // A mouse press on the row's name.
    void press(PropertySet &panel, const QString &key) const;
    // The keys pressed on the map: a text field with the focus would take them as its own.
    void shortcut(const QKeySequence &keys) const;
    void clickToolButton(QAction *action) const;
    void enterDesignMode() const;
    void leaveDesignMode() const { window.stationModes->setDesignMode(false, StationModes::Origin::Station); }

    Snapshot snapshot() const;
};

using Act = std::function<void(Station &, Path, Prompt::Script &)>;
using Seen = std::function<bool(const Station &, const Snapshot &before, const QStringList &shownDialogs)>;

// One privileged effect: the right it needs, the words that name it in a refusal, what
// the installer prepares for it in design mode, how each path reaches it, and how a
// row sees that it took place.
struct Effect
{
    UserRight right;
    const char *named;
    std::function<void(Station &)> setUp;
    Act act;
    Seen tookPlace;
};

extern const Seen anyChange;

Seen shown(const char *dialog);

// Triggers the action, clicks its tool button or presses its keys.
Act reach(QAction *Ui::MainWindow::*member, const QKeySequence &keys = {});

// A panel edit of `key` on what `target` names, or a press on its row.
Act panelEdit(const QString &key, const QVariant &value,
              std::function<std::pair<QGraphicsItem *, Node *>(const Station &)> target);

// Every privileged effect of the station by its name.
const std::map<QString, Effect> &effects();

// One workspace as the installer lays it out: a site at the energizer simulator, its
// first energizer supervised, a label and a fence line, and a taut-wire sensor unit
// at the sensor simulator. Its document, which every row reads anew.
QDomDocument layOutWorkspace(Station &station, quint16 energizersPort, quint16 sensorsPort);

// The run a station test drives: a station folder with the installed settings and
// databases, the energizer and sensor simulators, the main window of the installer
// with the installer's workspace laid out, and the audit lines the window writes.
// The test adds its accounts between install() and start().
struct StationRun
{
    void install();
    void start();

    // Where every row starts: the installer at the workspace read anew in run mode,
    // the settings a panel row changes as they were, nothing unsaved, no audit line.
    void reset();
    void stop();

    std::unique_ptr<TempAppDir> dir;
    std::unique_ptr<ControllerSimulator> energizers;
    std::unique_ptr<ControllerSimulator> sensors;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Station> station;
    std::unique_ptr<QSignalSpy> audit;
    QDomDocument workspace;
    // The settings the panel's rows change, as every row starts with them.
    QString alarmCaption;
    bool soundAlarmActive = true;
};

} // namespace StationEffects
