#include "base/comms/DataCenter.h"

#include "base/comms/CommandAction.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/diagnostics/Diagnostics.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

DataCenter *theDataCenter = nullptr;

DataCenter::DataCenter(QObject *parent)
    : QObject(parent)
{
    theDataCenter = this;
}

DataCenter::~DataCenter()
{
    clear();
    if (theDataCenter == this)
        theDataCenter = nullptr;
}

void DataCenter::addUnit(ControlUnitAbstract *unit)
{
    if (!unit || std::find(m_units.begin(), m_units.end(), unit) != m_units.end())
        return;
    // A parent would delete the unit a second time, or behind the registry's back.
    unit->setParent(nullptr);
    m_units.push_back(unit);
}

void DataCenter::removeUnit(ControlUnitAbstract *unit)
{
    const auto it = std::find(m_units.begin(), m_units.end(), unit);
    if (!unit || it == m_units.end())
        return;
    unit->blockSignals(true);
    unit->disconnect();
    Node *state = unit->stateNode();
    Node *site = unit->siteNode();
    // Out of the models first, so that views drop the rows before they go.
    if (unit->stateModel)
        unit->stateModel->detachNode(state);
    if (unit->siteModel)
        unit->siteModel->detachNode(site);
    if (state)
        releaseAdoptedTwins(state, site, unit->siteModel);
    for (Node *node : {state, site}) {
        if (node)
            node->clearChildren();
    }
    m_units.erase(it);
    delete unit;
}

void DataCenter::releaseAdoptedTwins(Node *stateRow, const Node *site, TreeModel *siteModel)
{
    for (Node *row : qAsConst(stateRow->children)) {
        releaseAdoptedTwins(row, site, siteModel);
        QVector<Node *> twins = row->stateNodes;
        if (!twins.contains(row->twin))
            twins.append(row->twin);
        for (Node *twin : qAsConst(twins)) {
            if (!twin || twin->twin != row || (site && (twin == site || site->isAncestorOf(twin))))
                continue;
            if (siteModel)
                siteModel->detachNode(twin);
            if (twin->isListed())
                twin->setParent(nullptr);
            delete twin;
        }
    }
}

void DataCenter::removeUnitsOfType(const Node *workspace, int siteType)
{
    for (size_t i = 0; i < m_units.size();) {
        ControlUnitAbstract *unit = m_units[i];
        if (unit->siteType() == siteType && unit->workspace() == workspace)
            removeUnit(unit); // the next unit moves into place i
        else
            ++i;
    }
}

void DataCenter::clear()
{
    // Taken out first, so that nothing a unit does while it goes finds it here.
    const std::vector<ControlUnitAbstract *> units = std::move(m_units);
    m_units.clear();
    for (ControlUnitAbstract *unit : units) {
        unit->blockSignals(true);
        unit->disconnect();
        delete unit;
    }
}

namespace {

// A unit is silent from its registration until its link starts.
void startLink(ControlUnitAbstract *unit)
{
    unit->blockSignals(false);
    unit->connect();
}

} // namespace

void DataCenter::connectAll()
{
    for (ControlUnitAbstract *unit : m_units)
        startLink(unit);
}

void DataCenter::connectUnit(ControlUnitAbstract *unit)
{
    if (std::find(m_units.begin(), m_units.end(), unit) != m_units.end())
        startLink(unit);
}

std::vector<ControlUnitAbstract *> DataCenter::unitsOfType(int siteType) const
{
    std::vector<ControlUnitAbstract *> matching;
    std::copy_if(m_units.begin(), m_units.end(), std::back_inserter(matching),
                 [siteType](const ControlUnitAbstract *unit) { return unit->siteType() == siteType; });
    return matching;
}

ControlUnitAbstract *DataCenter::unitBySiteUuid(const QUuid &uuid) const
{
    for (ControlUnitAbstract *unit : m_units) {
        if (unit->siteUuid() == uuid)
            return unit;
    }
    return nullptr;
}

ControlUnitAbstract *DataCenter::unitOfNode(const Node *node) const
{
    if (!node)
        return nullptr;
    for (ControlUnitAbstract *unit : m_units) {
        const Node *site = unit->siteNode();
        for (const Node *n = node; n; n = n->parent()) {
            if (n == site)
                return unit;
        }
    }
    return nullptr;
}

ControlUnitAbstract *DataCenter::unitOfDevice(const Node *node) const
{
    // A direct child of a state node has that node as its parent and is still
    // listed by it; the parent link alone would answer for a detached row.
    if (!node || !node->parent() || node->row() < 0)
        return nullptr;
    for (ControlUnitAbstract *unit : m_units) {
        if (unit->stateNode() == node->parent())
            return unit;
    }
    return nullptr;
}

bool DataCenter::alarmSensorModeOf(const Node *node) const
{
    const ControlUnitAbstract *unit = unitOfDevice(node);
    return unit && unit->alarmSensorMode();
}

Node *DataCenter::findNode(const QUuid &siteUuid, int devNo) const
{
    // Every map button asks this at each live record: a site, the usual target, is
    // found by its uuid alone, the last registered of that uuid; only a uuid no site
    // has is read as a workspace's, whose uuid is text to convert.
    const auto site = std::find_if(m_units.rbegin(), m_units.rend(),
                                   [&siteUuid](ControlUnitAbstract *unit) { return unit->siteUuid() == siteUuid; });
    if (site == m_units.rend())
        return workspaceNamed(siteUuid);
    if (devNo == 0)
        return (*site)->siteNode();
    const Node *state = (*site)->stateNode();
    const Node *row = state && devNo > 0 ? state->child(devNo - 1) : nullptr;
    return row ? row->twin : nullptr;
}

Node *DataCenter::workspaceNamed(const QUuid &uuid) const
{
    // A workspace without a uuid in column 2 reads as the null uuid.
    if (uuid.isNull())
        return nullptr;
    Node *workspace = nullptr;
    for (ControlUnitAbstract *unit : m_units) {
        Node *parent = unit->siteNode() ? unit->siteNode()->parent() : nullptr;
        if (parent && parent->data(2).toUuid() == uuid)
            workspace = parent;
    }
    return workspace;
}

bool DataCenter::addressOf(const Node *node, QUuid &siteUuid, int &devNo) const
{
    if (!node)
        return false;
    ControlUnitAbstract *unit = unitOfNode(node);
    if (!unit) {
        // A workspace is named by its own uuid, as long as a registered site hangs in it.
        const QUuid workspaceUuid = node->data(2).toUuid();
        if (node->type != NodeType::Workspace || workspaceUuid.isNull() || findNode(workspaceUuid, 0) != node)
            return false;
        siteUuid = workspaceUuid;
        devNo = 0;
        return true;
    }
    if (node == unit->siteNode()) {
        siteUuid = unit->siteUuid();
        devNo = 0;
        return true;
    }
    const Node *row = node->twin;
    if (!row || row->parent() != unit->stateNode() || !row->isListed() || row->twin != node)
        return false;
    siteUuid = unit->siteUuid();
    devNo = row->row() + 1;
    return true;
}

QString DataCenter::commandName(Velkor::CommandSend command)
{
    return Velkor::valueToKey("CommandSend", int(command));
}

void DataCenter::afterTimer()
{
    // Every unit ticks once per tick: what the last pass left is done now.
    tickSlice(std::numeric_limits<int>::max());
    m_ticking.assign(m_units.begin(), m_units.end());
    m_nextTick = 0;
    tickSlice(TickSliceRows);
}

void DataCenter::tickSlice(int rows)
{
    // A unit whose state model holds no rows (a workspace being replaced) has
    // nothing to refresh; the units after it still have. A unit's rows are those
    // below its state node and theirs: a node controller ticks its nodes' sensors,
    // some two thousand rows, not its 63 nodes.
    const auto rowsToTick = [](ControlUnitAbstract *unit) {
        const TreeModel *model = unit ? unit->stateModel : nullptr;
        if (!model || !model->rootNode() || model->rootNode()->childCount() == 0)
            return 0;
        int rows = 0;
        if (const Node *state = unit->stateNode()) {
            for (const Node *row : state->children)
                rows += 1 + row->childCount();
        }
        return qMax(1, rows);
    };
    size_t end = m_nextTick;
    for (int counted = 0; end < m_ticking.size() && counted < rows; ++end)
        counted += rowsToTick(m_ticking[end]);
    // The rest is posted before this slice runs: posted events of one turn are
    // handled in the order they came, and the views' repaint, which this slice
    // asks for, then waits for the rest of the pass instead of coming in between.
    if (end < m_ticking.size() && !m_slicePosted) {
        m_slicePosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_slicePosted = false;
                tickSlice(TickSliceRows);
            },
            Qt::QueuedConnection);
    }
    while (m_nextTick < end) {
        ControlUnitAbstract *unit = m_ticking[m_nextTick++];
        if (rowsToTick(unit) > 0)
            unit->afterTimer();
    }
    if (m_nextTick >= m_ticking.size()) {
        m_ticking.clear();
        m_nextTick = 0;
    }
}

void DataCenter::setCommandRight(CommandRight right)
{
    m_commandRight = std::move(right);
}

void DataCenter::setGlobalCommandQuestion(GlobalCommandQuestion question)
{
    m_globalCommandQuestion = std::move(question);
}

int DataCenter::askGlobalCommand() const
{
    if (!m_globalCommandQuestion) {
        qWarning("DataCenter: no global-command question is set; the global command is not sent");
        return -1;
    }
    return m_globalCommandQuestion();
}

namespace {

using Velkor::CommandSend;

QString onOff(const QVariant &value)
{
    return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
}

QString captionOf(const Node *node)
{
    return node ? node->data(0).toString() : QString();
}

bool isRelayCommand(CommandSend command)
{
    return command >= Velkor::ActivateRelay1 && command <= Velkor::ActivateRelay8;
}

// The subject of a command's audit lines; null for commands the router leaves alone.
QString subjectOf(CommandSend command)
{
    switch (command) {
    case Velkor::ActivateEnergZone1:
    case Velkor::ActivateEnergZone2:
    case Velkor::ActivateEnerg:
    case Velkor::LowVoltageEnerg:
    case Velkor::LowVoltageZone1:
    case Velkor::LowVoltageZone2:
        return QStringLiteral("Energizer");
    case Velkor::ActivateAllEnerg:
    case Velkor::LowVoltageZoneAllEnerg:
    case Velkor::GlobalEnerg:
        return QStringLiteral("TalvikOrn");
    case Velkor::SoundAlarmActive:
        return QStringLiteral("Workplace");
    case Velkor::ClrAlms:
        return QStringLiteral("ClearAlarm");
    default:
        return isRelayCommand(command) ? QStringLiteral("IOCard") : QString();
    }
}

// "On1/Off2  Low1/Hi2": the zones' target state of a global command.
QString globalStateText(unsigned mask)
{
    return QStringLiteral("%1/%2  %3/%4")
        .arg(mask & 1 ? QStringLiteral("On1") : QStringLiteral("Off1"),
             mask & 2 ? QStringLiteral("On2") : QStringLiteral("Off2"),
             mask & 4 ? QStringLiteral("Hi1") : QStringLiteral("Low1"),
             mask & 8 ? QStringLiteral("Hi2") : QStringLiteral("Low2"));
}

// The audit message of a command for the node; null for commands without one. The
// arguments are filled in one pass, so a caption holding "%2" stays as it is.
QString auditMessage(CommandSend command, const Node *node, const QVariant &value, unsigned mask)
{
    const QString caption = captionOf(node);
    switch (command) {
    case Velkor::ActivateEnergZone1:
    case Velkor::ActivateEnergZone2:
    case Velkor::LowVoltageEnerg:
    case Velkor::LowVoltageZone1:
    case Velkor::LowVoltageZone2:
        return DataCenter::tr("%1 %2 set to %3").arg(DataCenter::commandName(command), caption, onOff(value));
    case Velkor::ActivateEnerg:
        return DataCenter::tr("ActivateEnerg %1 set to %2").arg(caption, onOff(value));
    case Velkor::LowVoltageZoneAllEnerg:
        return DataCenter::tr("All EnergizersLowVoltage for TalvikOrn %1 set to %2").arg(caption, onOff(value));
    case Velkor::SoundAlarmActive:
        return DataCenter::tr("SoundAlarmActive set to %1").arg(onOff(value));
    case Velkor::ClrAlms:
        return DataCenter::tr("Clear alarm of QX5 %1").arg(caption);
    case Velkor::GlobalEnerg:
        return DataCenter::tr("All Energizers for QX5 %1 set to %2").arg(caption, globalStateText(mask));
    default:
        if (isRelayCommand(command)) {
            const QString relay = DataCenter::commandName(command).remove(QStringLiteral("Activate"));
            return DataCenter::tr("ActivateIOCard %1 %2 set to %3").arg(caption, relay, onOff(value));
        }
        return QString();
    }
}

QString notSentReason(CommandOutcome outcome)
{
    switch (outcome) {
    case CommandOutcome::NotReady:
        return DataCenter::tr("the controller has not been polled since the link came up");
    case CommandOutcome::LinkDown:
        return DataCenter::tr("no link to the controller");
    case CommandOutcome::NotTaken:
        return DataCenter::tr("the target takes no such command");
    case CommandOutcome::NoTarget:
        return DataCenter::tr("the target has no device row");
    case CommandOutcome::Busy:
        return DataCenter::tr("a clear of the whole site is already under way");
    case CommandOutcome::Sent:
        break;
    }
    return QString();
}

// An energizer's tamper history, read from its state row; a row without a whole
// record has none.
bool tamperHistory(Node *stateRow)
{
    try {
        return stateRow->hasData && stateRow->energizerParam(Velkor::TmprSwHsty).toBool();
    } catch (const std::exception &) {
        return false;
    }
}

// The state row of the energizer a zone command is for: an energizer's own row,
// or that of the energizer owning a sector or gate.
Node *energizerRowOf(const Node *node)
{
    switch (node->type) {
    case NodeType::Energizer:
        return node->twin;
    case NodeType::Sector:
    case NodeType::Gate:
        return node->parent() ? node->parent()->twin : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

void DataCenter::commandSending(CommandAction &commandAction)
{
    Node *node = resolveTarget(commandAction);
    if (!node)
        return;
    // The one check of the operator's right: before any question is asked or
    // anything fanned out. What the router then sends on its own account (a global
    // command's sites, the clear before a zone command) is part of this command.
    if (!m_commandRight || !m_commandRight()) {
        auditRefused(commandAction.command, node);
        return;
    }
    dispatch(node, commandAction.command, commandAction.value, Authority::Operator);
}

void DataCenter::scheduledCommandSending(CommandAction &commandAction)
{
    if (Node *node = resolveTarget(commandAction))
        dispatch(node, commandAction.command, commandAction.value, Authority::Station);
}

Node *DataCenter::resolveTarget(CommandAction &commandAction) const
{
    if (!commandAction.node && !commandAction.siteUuid.isNull())
        commandAction.node = findNode(commandAction.siteUuid, commandAction.devNo);
    return commandAction.node;
}

void DataCenter::dispatch(Node *node, CommandSend command, const QVariant &value, Authority authority)
{
    if (node->type == NodeType::Workspace) {
        sweepWorkspace(node, command, value, authority);
        return;
    }
    ControlUnitAbstract *unit = unitOfNode(node);
    if (!unit) {
        reportWarning(QStringLiteral("DataCenter"),
                      QStringLiteral("no site holds the row \"%1\": command %2 not sent").arg(node->caption, QString::number(int(command))));
        return;
    }
    // Clearing a taut-wire unit's alarms is audited like a site's, as the workspace's
    // clear already does; its other commands carry no audit line.
    if (unit->siteType() == ControlUnitAbstract::QX5 || command == Velkor::SoundAlarmActive
        || command == Velkor::ClrAlms)
        sendUnitCommand(unit, node, command, value, -1, authority);
    else
        unit->command(node->twin, command, value);
}

void DataCenter::sweepWorkspace(Node *workspace, CommandSend command, const QVariant &value, Authority authority)
{
    int globalValue = 0;
    if (command == Velkor::ActivateAllEnerg || command == Velkor::GlobalEnerg) {
        globalValue = askGlobalCommand();
        if (globalValue < 0)
            return;
    }
    for (Node *site : qAsConst(workspace->children)) {
        const bool energizerSite = site->type == NodeType::Stage;
        const bool tautWireSite = site->type == NodeType::TWSUnit || site->type == NodeType::TWNCUnit;
        const bool takesPart = command == Velkor::ClrAlms ? energizerSite || tautWireSite
                               : command == Velkor::ActivateAllEnerg || command == Velkor::GlobalEnerg
                                   ? energizerSite
                                   : false;
        if (!takesPart)
            continue;
        if (ControlUnitAbstract *unit = unitOfNode(site))
            sendUnitCommand(unit, unit->siteNode(), command, value, globalValue, authority);
    }
}

void DataCenter::sendUnitCommand(ControlUnitAbstract *unit, Node *node, CommandSend command, QVariant value,
                                 int globalValue, Authority authority)
{
    switch (command) {
    case Velkor::ActivateAllEnerg:
        if (globalValue == -1) {
            globalValue = askGlobalCommand();
            if (globalValue < 0)
                return;
        }
        // The GlobalEnerg pass writes the audit line.
        dispatch(node, Velkor::GlobalEnerg, globalValue, authority);
        return;
    case Velkor::ActivateEnergZone1:
    case Velkor::ActivateEnergZone2:
    case Velkor::LowVoltageZone1:
    case Velkor::LowVoltageZone2: {
        if (unit->siteModel)
            unit->siteModel->updateNode(node);
        Node *row = energizerRowOf(node);
        const bool zoneSwitch = command == Velkor::ActivateEnergZone1 || command == Velkor::ActivateEnergZone2;
        if (!row && zoneSwitch) {
            reportWarning(QStringLiteral("DataCenter"),
                          QStringLiteral("no energizer row for \"%1\": zone switch not sent").arg(node->caption));
            return;
        }
        // Switching a zone on clears a tamper alarm first, so that the energizer
        // does not start in alarm; the clear goes to the energizer itself.
        if (row && zoneSwitch && value.toBool() && tamperHistory(row))
            dispatch(row->twin, Velkor::ClrAlms, true, authority);
        const CommandOutcome outcome = row ? unit->command(row, command, value) : CommandOutcome::NoTarget;
        audit(authority, command, auditMessage(command, node, value, 0), outcome);
        return;
    }
    case Velkor::ActivateEnerg:
    case Velkor::LowVoltageEnerg:
    case Velkor::LowVoltageZoneAllEnerg:
    case Velkor::ClrAlms:
        audit(authority, command, auditMessage(command, node, value, 0), unit->command(node->twin, command, value));
        return;
    case Velkor::GlobalEnerg: {
        const unsigned mask = globalValue != -1 ? unsigned(globalValue) : value.toUInt();
        audit(authority, command, auditMessage(command, node, value, mask),
              unit->command(node->twin, command, mask));
        return;
    }
    case Velkor::SoundAlarmActive:
        if (theConfiguration)
            theConfiguration->soundAlarmActive = value.toBool();
        audit(authority, command, auditMessage(command, node, value, 0), CommandOutcome::Sent);
        return;
    default:
        if (isRelayCommand(command))
            audit(authority, command, auditMessage(command, node, value, 0),
                  unit->command(node->twin, command, value));
        return;
    }
}

void DataCenter::audit(Authority authority, CommandSend command, const QString &message, CommandOutcome outcome)
{
    const QString subject = authority == Authority::Station ? QStringLiteral("Timer") : subjectOf(command);
    if (outcome == CommandOutcome::Sent)
        emit writeUserActionLog(subject, message);
    else
        emit writeUserActionLog(subject, tr("%1 - not sent: %2").arg(message, notSentReason(outcome)));
}

void DataCenter::auditRefused(CommandSend command, const Node *target)
{
    // A command the router never acts on was not going anywhere: nothing to audit.
    const QString subject = subjectOf(command);
    if (!subject.isNull())
        emit writeUserActionLog(subject, tr("%1 for %2 refused: no right to send commands")
                                             .arg(commandName(command), captionOf(target)));
}
