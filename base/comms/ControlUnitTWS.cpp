/*
 * Turns each sensor table the link delivers into row states, alarm latches, log entries and one
 * summary state on the unit's row. The unit keeps two parallel trees, state rows and site rows,
 * paired through twin; until buildTree has made them, tables, timer passes and commands change
 * nothing. seanUpdateArray hands accepted records to evaluateSensor, then showUnitState recomputes
 * the summary from column 1 of the rows. A lost link and the clear-alarms command rewrite that
 * same column and rerun the summary. A sensor is identified by its position among the children, in
 * tables and in saved XML alike.
 */
#include "base/comms/ControlUnitTWS.h"

#include "base/comms/ClientQX5TW.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/sdk/TautWireDecoder.h"

#include <QDomDocument>
#include <QDomElement>
#include <QVarLengthArray>

namespace {

constexpr int kAlarmLatchBit = 0;

// Wraps the enum under its own type, so that showUnitState can read it back with
// value<Velkor::SensorState>().
QVariant stateValue(Velkor::SensorState state)
{
    return QVariant::fromValue(state);
}

} // namespace

ControlUnitTWS::ControlUnitTWS(Node *workspace, QObject *parent)
    : TautWireUnit(workspace, parent)
{
    setAddress(defaultHost(), DefaultPort);
    setSiteType(TWS);
    setObjectName(QStringLiteral("TWControlUnit"));
    auto *link = new ClientQX5TW(2, this);
    setClient(link);
    // These string-based connections are matched by text at run time: renaming a slot or changing
    // its parameter types still compiles, but the connection then fails.
    QObject::connect(link, SIGNAL(tcpInUpdate(DeviceDataVector)), this, SLOT(seanUpdateArray(DeviceDataVector)));
    QObject::connect(link, SIGNAL(commStatus(Client::ClientStatus)), this, SLOT(connStatus(Client::ClientStatus)));
    QObject::connect(this, SIGNAL(comBreaked()), this, SLOT(resetSite()));
    // The signal reports only later changes, so the link's present status is passed on by hand
    // once.
    connStatus(link->status());
}

void ControlUnitTWS::buildTree()
{
    if (m_stateRoot)
        return;
    const QString caption = QStringLiteral("TWS");
    const QVariant inactive = stateValue(Velkor::SensorState::Inactive);

    // Built apart from the models, then joined as one announced row per tree.
    m_stateRoot = new Node(caption, nullptr);
    m_stateRoot->type = NodeType::TWSUnit;
    // State rows hold the shown state in column 1; the unit's row adds the workspace name and node
    // in columns 2 and 3. The site row takes just the first three.
    m_stateRoot->columns = {caption, inactive, workspaceName(), QVariant::fromValue(workspace())};
    m_stateRoot->enabled = false;
    m_siteNode = new Node(caption, nullptr);
    m_siteNode->type = NodeType::TWSUnit;
    m_siteNode->columns = m_stateRoot->columns.mid(0, 3);
    m_siteNode->enabled = false;
    m_stateRoot->twin = m_siteNode;
    m_siteNode->twin = m_stateRoot;

    // Creation order matters: Sensor1 becomes child 0, and seanUpdateArray, saveXml and readTree
    // all find sensors by that index. Rows start disabled, so their records are passed by until
    // they are enabled.
    for (int i = 1; i <= SensorCount; ++i) {
        const QString sensorCaption = QStringLiteral("Sensor%1").arg(i);
        Node *row = new Node(sensorCaption, m_stateRoot);
        row->type = NodeType::TWSensor;
        row->columns = {sensorCaption, inactive, QString(), QString()};
        row->enabled = false;
        Node *sensor = new Node(sensorCaption, m_siteNode);
        sensor->type = NodeType::TWSensor;
        // Column 2 of the site sensor holds its uuid, which saveXml reaches through the row's
        // twin.
        sensor->columns = {sensorCaption, QString(), QUuid::createUuid().toString()};
        sensor->enabled = false;
        row->twin = sensor;
        sensor->twin = row;
    }

    joinModels();
}

void ControlUnitTWS::seanUpdateArray(DeviceDataVector qx5Data)
{
    if (!stateModel || !stateModel->rootNode() || stateModel->rootNode()->childCount() == 0 || !m_stateRoot)
        return;
    // A longer table is cut at SensorCount; a shorter one leaves the remaining rows as they were.
    const int reported = std::min(SensorCount, int(qx5Data.size()));
    for (int i = 0; i < reported; ++i) {
        Node *row = m_stateRoot->child(i);
        const DeviceData &record = qx5Data.at(i);
        // A record the controller has not filled in carries no sensor number.
        if (row && row->enabled && record.size() >= 2 && record[0] == i + 1)
            evaluateSensor(row, record);
    }
    // Once per table, after all its rows are settled, so the unit's row is announced at most once.
    showUnitState();
}

// Callers check m_stateRoot first. The summary uses the shown states, not the stored records, so a
// latched alarm counts even when the sensor itself has left alarm.
void ControlUnitTWS::showUnitState()
{
    bool any = false;
    auto state = Velkor::SensorState::Inactive;
    for (const Node *row : qAsConst(m_stateRoot->children)) {
        if (!row->enabled)
            continue;
        const auto shown = row->data(1).value<Velkor::SensorState>();
        // The first enabled row replaces the initial Inactive instead of being ranked against it;
        // Inactive remains only as the answer when no row is enabled.
        state = any ? Velkor::moreSevere(state, shown) : shown;
        any = true;
    }
    if (m_stateRoot->data(1) == stateValue(state))
        return;
    m_stateRoot->setDataAt(1, stateValue(state));
    announceState(m_stateRoot);
}

void ControlUnitTWS::evaluateSensor(Node *row, const DeviceData &record)
{
    // The old state must be decoded before the record is overwritten. Decoded states are compared,
    // so a record with different bytes but the same state is stored without an announcement or log
    // entry.
    const Velkor::SensorState old = twSensorState(row->deviceData);
    row->deviceData = record;
    const Velkor::SensorState state = twSensorState(record);
    if (state == old || !row->enabled)
        return;
    // Example: a sensor goes into Alarm and then leaves it. With alarmSensorMode off, the latch
    // keeps column 1 at Alarm until ClrAlms; with it on, column 1 follows the sensor, though the
    // latch is still set.
    if (state == Velkor::SensorState::Alarm || (!alarmSensorMode() && row->alarmLatched(kAlarmLatchBit))) {
        row->setAlarmLatch(kAlarmLatchBit, true);
        row->columns[1] = stateValue(Velkor::SensorState::Alarm);
    } else {
        row->columns[1] = stateValue(state);
    }
    announceState(row);
    // The log names the decoded state, not the shown one, so a latched row that still reads Alarm
    // is logged with the state the sensor changed to.
    const QString text = AlarmVisualizer::sensorStateInfo(int(state)).texts.value(0);
    emit writeAlarmLog(m_stateRoot->data(0).toString(), row->caption, text,
                       QStringLiteral("change sensor status to ") + text);
    emit sensorHearbeat(row);
}

void ControlUnitTWS::afterTimer()
{
    if (!m_stateRoot)
        return;
    for (Node *row : qAsConst(m_stateRoot->children))
        if (row->enabled)
            emit tick(row);
}

// A lost link leaves no sensor showing its last state: every row reads Inactive
// (offline), and its stored record is forgotten, so that the controller's first
// table after the link is back shows and logs every sensor's state anew.
// Latches stay.
void ControlUnitTWS::resetSite()
{
    if (!m_stateRoot)
        return;
    const QVariant inactive = stateValue(Velkor::SensorState::Inactive);
    QVarLengthArray<int, SensorCount> changed;
    for (int i = 0; i < m_stateRoot->childCount(); ++i) {
        Node *row = m_stateRoot->children.at(i);
        // Zeroing keeps the record's length and drops its old state, which evaluateSensor would
        // otherwise compare with the next record.
        std::fill(row->deviceData.begin(), row->deviceData.end(), 0);
        if (row->columns[1] == inactive)
            continue;
        row->columns[1] = inactive;
        changed.append(i);
    }
    showUnitState();
    if (changed.isEmpty())
        return;
    // One announcement for the changed rows, which the views hear of before
    // anything reacts to one of them.
    announceStates(m_stateRoot, changed.first(), changed.last());
    // The announcement spans first to last, but the signal goes just to rows that changed: with
    // rows 2 and 5 changed, 2 to 5 are announced and 2 and 5 signalled.
    for (int i : changed)
        emit sensorHearbeat(m_stateRoot->children.at(i));
}

CommandOutcome ControlUnitTWS::command(Node *stateNode, Velkor::CommandSend command, QVariant)
{
    if (command != Velkor::CommandSend::ClrAlms)
        return CommandOutcome::NotTaken;
    // Either unit row is accepted, since each has the other as twin; a sensor row is refused
    // because its twin is a sensor.
    if (!m_stateRoot || !stateNode || !stateNode->twin || stateNode->twin->type != NodeType::TWSUnit)
        return CommandOutcome::NoTarget;
    // The sensor-unit link sends its fixed clear-alarm block whatever the arguments.
    const bool linkUp = client()->isLinkUp();
    client()->sendRequest(0, 0, 0, 0);
    // The latches are cleared even when the link is down; the outcome then is LinkDown, but the
    // rows have changed. Disabled rows are included.
    for (Node *row : qAsConst(m_stateRoot->children)) {
        if (!row->alarmLatched(kAlarmLatchBit))
            continue;
        row->clearAlarmLatches();
        // The stored record decides what is shown now, so a sensor still in alarm goes on reading
        // Alarm after its latch is cleared.
        row->columns[1] = stateValue(twSensorState(row->deviceData));
        announceState(row);
        emit sensorHearbeat(row);
    }
    showUnitState();
    return linkUp ? CommandOutcome::Sent : CommandOutcome::LinkDown;
}

void ControlUnitTWS::saveXml(QDomDocument &document, QDomNode &parent)
{
    QDomElement unit = document.createElement(QStringLiteral("TWSensors"));
    unit.setAttribute(QStringLiteral("IP"), host());
    unit.setAttribute(QStringLiteral("Port"), port());
    unit.setAttribute(QStringLiteral("AlarmSensorMode"), alarmSensorMode() ? 1 : 0);
    unit.setAttribute(QStringLiteral("name"), m_stateRoot ? m_stateRoot->data(0).toString() : QString());
    unit.setAttribute(QStringLiteral("enabled"), m_stateRoot && m_stateRoot->enabled ? 1 : 0);
    unit.setAttribute(QStringLiteral("uuid"), m_siteUuid.toString());
    parent.appendChild(unit);
    if (!m_stateRoot)
        return;
    // Sensors are written in child order, disabled ones too, because readTree assigns them back by
    // position. Appending to unit after it joined the parent works, as QDom elements are shared
    // handles.
    for (Node *row : qAsConst(m_stateRoot->children)) {
        QDomElement sensor = document.createElement(QStringLiteral("Sensor"));
        sensor.setAttribute(QStringLiteral("name"), row->data(0).toString());
        sensor.setAttribute(QStringLiteral("uuid"), row->twin ? row->twin->data(2).toString() : QString());
        sensor.setAttribute(QStringLiteral("enabled"), row->enabled ? 1 : 0);
        unit.appendChild(sensor);
    }
}

void ControlUnitTWS::loadXml(const QDomElement &element)
{
    // The address is set before readTree runs, which copies host() into the site row. DefaultPort
    // applies only when the attribute is absent; text that is no number gives 0.
    setAddress(element.attribute(QStringLiteral("IP")), element.attribute(QStringLiteral("Port"), QString::number(DefaultPort)).toInt());
    m_siteUuid = QUuid(element.attribute(QStringLiteral("uuid"), QUuid::createUuid().toString()));
    setAlarmSensorMode(element.attribute(QStringLiteral("AlarmSensorMode"), QStringLiteral("0")).toInt() != 0);
    if (!m_stateRoot)
        return;
    editOutsideModels([&] { readTree(element); });
}

const XmlExcerpt::Use &ControlUnitTWS::elementUse()
{
    // The bound is the one at which readTree stops; the two must stay equal.
    static const XmlExcerpt::Use sensors = {{QString(), SensorCount}};
    return sensors;
}

void ControlUnitTWS::readTree(const QDomElement &element)
{
    const QString name = element.attribute(QStringLiteral("name"));
    m_stateRoot->setData(0, name);
    m_stateRoot->setData(2, workspaceName());
    m_stateRoot->setData(3, QVariant::fromValue(workspace()));
    m_stateRoot->enabled = element.attribute(QStringLiteral("enabled")).toInt() != 0;
    m_siteNode->setData(0, name);
    m_siteNode->setData(1, host());
    m_siteNode->enabled = m_stateRoot->enabled;

    const QVariant inactive = stateValue(Velkor::SensorState::Inactive);
    int k = 0;
    // Child elements are taken in order whatever their tag: the third one sets row 2. Rows beyond
    // the last element keep their values, and elements beyond SensorCount are ignored.
    for (QDomElement sensorElement = element.firstChildElement(); !sensorElement.isNull() && k < SensorCount;
         sensorElement = sensorElement.nextSiblingElement(), ++k) {
        Node *row = m_stateRoot->child(k);
        Node *sensor = row->twin;
        row->setData(0, sensorElement.attribute(QStringLiteral("name")));
        row->setData(1, inactive);
        // A missing attribute converts to 0, so the sensor is disabled.
        row->enabled = sensorElement.attribute(QStringLiteral("enabled")).toInt() != 0;
        sensor->columns = QVector<QVariant>(3, QString());
        sensor->setData(0, row->caption);
        // A sensor saved without a uuid gets a new one, which the next save then writes.
        sensor->setData(2, sensorElement.attribute(QStringLiteral("uuid"), QUuid::createUuid().toString()));
        sensor->enabled = row->enabled;
    }
}
