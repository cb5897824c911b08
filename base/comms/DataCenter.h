#pragma once

#include "base/comms/CommandOutcome.h"
#include "base/vocabulary/Velkor.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariant>
#include <functional>
#include <vector>

class ControlUnitAbstract;
class Node;
class TreeModel;
struct CommandAction;

// The registry of the station's control units, one per monitored site, in
// registration order. It alone owns the units (no Qt parent besides), answers which
// unit a node, a state row or a site uuid belongs to, runs every unit's per-second
// bookkeeping, and connects, disconnects and deletes units in bulk when a workspace
// changes.
//
// It is also the one way every device command takes: it resolves the target,
// checks the operator's right to send commands, fans workspace-wide commands out
// to the sites, hands each command to its unit and audits what became of it. Who
// is logged in and how the operator is asked live above it: its owner hands it the
// right check and the global-command question. Until then it is safe by default:
// every operator command is refused, and no global command is sent.
class DataCenter : public QObject
{
    Q_OBJECT

public:
    explicit DataCenter(QObject *parent = nullptr);
    ~DataCenter() override;

    // Takes sole ownership: a unit that arrives with a Qt parent is taken from it,
    // so that only the registry ever deletes it. A null unit, or one registered
    // already, is left as it is.
    void addUnit(ControlUnitAbstract *unit);
    // Closes the unit's link, takes its state rows and site node out of their
    // models, deletes the device rows and elements below them, and deletes the
    // unit. The two nodes themselves stay with their owners. A unit that is not
    // registered is left alone.
    void removeUnit(ControlUnitAbstract *unit);
    // Removes the units of that type placed in the workspace (by its root node).
    void removeUnitsOfType(const Node *workspace, int siteType);
    // Closes and deletes every unit without touching nodes or models: the caller
    // clears the models.
    void clear();
    void connectAll();
    // The same for one unit; nothing for a unit not registered.
    void connectUnit(ControlUnitAbstract *unit);

    const std::vector<ControlUnitAbstract *> &units() const { return m_units; }
    std::vector<ControlUnitAbstract *> unitsOfType(int siteType) const;
    ControlUnitAbstract *unitBySiteUuid(const QUuid &uuid) const;
    // The unit whose site node is the node or one of its ancestors.
    ControlUnitAbstract *unitOfNode(const Node *node) const;
    // The unit whose state node lists the node among its direct children.
    ControlUnitAbstract *unitOfDevice(const Node *node) const;
    bool alarmSensorModeOf(const Node *node) const;
    // devNo 0 names the site's element, devNo n the element of the device whose
    // state row is the n-th; a workspace uuid names the workspace node of a
    // registered site. Null when nothing matches.
    Node *findNode(const QUuid &siteUuid, int devNo) const;
    // The other way round: the site uuid and device number by which findNode finds
    // the node again (a site node, a device element, or a workspace with a uuid).
    // False, and nothing written, for a node no registered site names.
    bool addressOf(const Node *node, QUuid &siteUuid, int &devNo) const;

    // The command's key text; a null string for a number without a key.
    static QString commandName(Velkor::CommandSend command);

    // Whether the operator now at the station may send commands; asked once for
    // each command an operator gives. Without one, every such command is refused.
    using CommandRight = std::function<bool()>;
    void setCommandRight(CommandRight right);
    // Asks for the zones' target state of a global command: the 4-bit mask, or -1
    // when the operator cancels. Without one, a global command is taken as
    // cancelled: nothing is sent and, as after a cancel, nothing audited.
    using GlobalCommandQuestion = std::function<int()>;
    void setGlobalCommandQuestion(GlobalCommandQuestion question);

    // The rows ticked in one turn of the event loop (see afterTimer).
    static constexpr int TickSliceRows = 3200;

public slots:
    // The entry of every command an operator gives (map buttons, property panel,
    // global commands): refused and audited as refused unless the command right
    // answers yes. Writes the node it resolved into the action.
    void commandSending(CommandAction &commandAction);
    // The weekly schedule's commands: they run with the station's own authority and
    // are audited under "Timer".
    void scheduledCommandSending(CommandAction &commandAction);

    // Runs every unit's afterTimer in registration order, skipping units without
    // a state model or whose state model has no rows. Once the units ticked in one
    // turn of the event loop hold TickSliceRows device rows, the pass goes on in the
    // next turn, so that an operator's click never waits for a whole station's
    // pass (100 sites of 63 devices take several milliseconds); a pass still under
    // way at the next tick is finished first.
    void afterTimer();

signals:
    // One line of the user-action log, stored with the logged-in user.
    void writeUserActionLog(QString subject, QString message);

private:
    enum class Authority { Operator, Station };

    // The action's node, resolved from its site uuid and device number (and written
    // back) when it has none; null when nothing matches.
    Node *resolveTarget(CommandAction &commandAction) const;
    // The workspace whose uuid is `uuid` and in which a registered site hangs.
    Node *workspaceNamed(const QUuid &uuid) const;
    void dispatch(Node *node, Velkor::CommandSend command, const QVariant &value, Authority authority);
    void sweepWorkspace(Node *workspace, Velkor::CommandSend command, const QVariant &value, Authority authority);
    // globalValue: the mask chosen for a global command, -1 when none was asked yet.
    void sendUnitCommand(ControlUnitAbstract *unit, Node *node, Velkor::CommandSend command, QVariant value,
                         int globalValue, Authority authority);
    void audit(Authority authority, Velkor::CommandSend command, const QString &message, CommandOutcome outcome);
    void auditRefused(Velkor::CommandSend command, const Node *target);
    int askGlobalCommand() const;
    // Element-tree twins of the unit's state rows that another node adopted (a
    // taut-wire sector holds the sensors assigned to it) would outlive the rows they
    // point at: they leave that node, announced, and are deleted with the unit.
    static void releaseAdoptedTwins(Node *stateRow, const Node *site, TreeModel *siteModel);

    // Ticks the next units of the running pass, as many as hold `rows` device rows.
    void tickSlice(int rows);

    std::vector<ControlUnitAbstract *> m_units;
    // The pass of afterTimer under way: the units as they were registered when it
    // began (a unit deleted since is skipped), and the next one to tick.
    std::vector<QPointer<ControlUnitAbstract>> m_ticking;
    size_t m_nextTick = 0;
    bool m_slicePosted = false;
    CommandRight m_commandRight;
    GlobalCommandQuestion m_globalCommandQuestion;
};

// The one registry; set by the constructor, cleared by the destructor.
extern DataCenter *theDataCenter;
