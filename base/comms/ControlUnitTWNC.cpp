#include "base/comms/ControlUnitTWNC.h"

#include "base/comms/ClientQX5NC.h"
#include "base/diagnostics/Diagnostics.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/sdk/TautWireDecoder.h"

#include <QDomDocument>
#include <QDomElement>
#include <QPointer>
#include <QXmlStreamReader>

namespace {

constexpr int kStateColumns = 5; // Name, Status Ch1, Status Ch2, Workplace, WorkplaceID
constexpr int kSiteColumns = 3;
constexpr int kLayout = RecordLayout::Station; // the node record as the link builds it
constexpr int kInitialRecordSize = ControlUnitTWNC::RecordHeaderSize + 2 * ControlUnitTWNC::SensorsPerChannel;
constexpr unsigned char kChannelChanged[] = {0, 0x01, 0x10}; // output byte 0, by channel
constexpr unsigned char kOtherOutputBits = 0xEE;
constexpr int kRowOutputBytes = 8; // byte 0: the channels of the row's last change

QVariant stateValue(Velkor::SensorState state)
{
    return QVariant::fromValue(state);
}

// Shows a state in a channel's column; false when the column showed it already.
// An unchanged column is not written: a row that records and lost links leave
// as built keeps sharing the columns every node's row of that sensor starts with.
bool showState(Node *row, int channel, Velkor::SensorState state)
{
    const QVariant &current = row->columns.at(channel);
    if (current.userType() == qMetaTypeId<Velkor::SensorState>() && current.value<Velkor::SensorState>() == state)
        return false;
    row->columns[channel] = stateValue(state);
    return true;
}

// The most severe state the enabled rows show in a channel's column; blank when
// none of them shows one (no rows yet, none reported on that channel).
QVariant mostSevere(const QVector<Node *> &rows, int channel)
{
    bool any = false;
    auto state = Velkor::SensorState::Ready;
    for (const Node *row : rows) {
        const QVariant reported = row->enabled ? TreeModel::reportedSensorState(row, channel) : QVariant();
        if (!reported.isValid())
            continue;
        const auto shown = reported.value<Velkor::SensorState>();
        state = any ? Velkor::moreSevere(state, shown) : shown;
        any = true;
    }
    return any ? stateValue(state) : QVariant(QString());
}

// Shows in a summary row (a node's, the unit's) the most severe state of its
// children on each channel; false when it showed them already.
bool showSummary(Node *summary)
{
    bool changed = false;
    for (int channel = 1; channel <= 2; ++channel) {
        const QVariant state = mostSevere(summary->children, channel);
        const QVariant &current = summary->columns.at(channel);
        if (current.userType() == state.userType() && current == state)
            continue;
        summary->columns[channel] = state;
        changed = true;
    }
    return changed;
}

Node *makeNode(Node *parent, int type, const QVector<QVariant> &columns, bool enabled, int outputBytes = 0)
{
    Node *node = new Node(type, columns, parent, outputBytes);
    node->enabled = enabled;
    return node;
}

// A sensor's uuid as its column holds it. A uuid kept as such takes less than
// half the memory of its text, and a unit holds some four thousand; a text that
// is not a uuid in its usual spelling stays text, so that a save writes back
// what was read.
QVariant sensorUuid(const QString &text)
{
    const QUuid uuid = QUuid::fromString(text);
    if (!uuid.isNull() && uuid.toString() == text)
        return uuid;
    return text;
}

QVariant sensorUuidAttribute(const QDomElement &element, const QString &name)
{
    return element.hasAttribute(name) ? sensorUuid(element.attribute(name)) : QVariant(QUuid::createUuid());
}

bool flagAttribute(const QDomElement &element, const QString &name, const QString &fallback = QString())
{
    return element.attribute(name, fallback).toInt() != 0;
}

// Writes a column only when its value changes: a row the file leaves as built
// keeps sharing the columns and captions every node's row starts with.
void setColumn(Node *node, int column, const QVariant &value)
{
    const QVariant current = node->data(column);
    if (current.userType() != value.userType() || current != value)
        node->setData(column, value);
}

QString uuidAttribute(const QDomElement &element, const QString &name)
{
    return element.attribute(name, QUuid::createUuid().toString());
}

// Announced in the model when it shows the parent; listed silently otherwise.
void appendRows(TreeModel *model, Node *parent, const QVector<Node *> &rows)
{
    if (model) {
        model->appendNodes(parent, rows);
        return;
    }
    parent->children.reserve(parent->childCount() + rows.size());
    for (Node *row : rows)
        row->setParent(parent);
}

} // namespace

ControlUnitTWNC::ControlUnitTWNC(Node *workspace, QObject *parent)
    : TautWireUnit(workspace, parent)
{
    setAddress(defaultHost(), DefaultPort);
    setSiteType(TWNC);
    setObjectName(QStringLiteral("ControlUnitTWNC"));
    auto *link = new ClientQX5NC(1, this);
    setClient(link);
    QObject::connect(link, SIGNAL(tcpInUpdate(DeviceDataVector)), this, SLOT(seanUpdateArray(DeviceDataVector)));
    QObject::connect(link, SIGNAL(dataUpdate(DeviceData)), this, SLOT(dataUpdate(DeviceData)));
    QObject::connect(link, SIGNAL(commStatus(Client::ClientStatus)), this, SLOT(connStatus(Client::ClientStatus)));
    QObject::connect(this, SIGNAL(comBreaked()), this, SLOT(resetSite()));
    connStatus(link->status());
}

void ControlUnitTWNC::buildTree()
{
    if (m_stateRoot)
        return;
    const QString caption = QStringLiteral("TWNC");

    // Both trees are built apart from their models and then join them as one
    // row each. Their node rows, some six thousand, wait until something wants
    // them: a unit the file does not configure then costs next to nothing. Only
    // the element tree offers to expand the unit; the state panel shows enabled
    // rows alone, and a unit's rows start disabled.
    m_stateRoot = makeNode(nullptr, NodeType::TWNCUnit,
                           {caption, QString(), QString(), workspaceName(), QVariant::fromValue(workspace())}, false);
    m_siteNode = makeNode(nullptr, NodeType::TWNCUnit, {caption, host(), QString()}, false);
    m_stateRoot->twin = m_siteNode;
    m_siteNode->twin = m_stateRoot;
    m_siteNode->deferRows([unit = QPointer<ControlUnitTWNC>(this)] {
        if (unit)
            unit->ensureRows();
    });
    joinModels();
}

void ControlUnitTWNC::ensureRows()
{
    // The node rows come all at once: a root with any has them all.
    if (!m_stateRoot || m_stateRoot->childCount() > 0)
        return;
    m_siteNode->cancelDeferredRows();

    // A node's sensor rows, 93 of them, wait in turn until something wants that
    // node: a file configures some nodes of a unit, seldom all.
    const QVector<QVariant> emptyStateColumns(kStateColumns, QString());
    QVector<Node *> stateTwNodes;
    QVector<Node *> siteTwNodes;
    stateTwNodes.reserve(NodeCount);
    siteTwNodes.reserve(NodeCount);
    for (int i = 1; i <= NodeCount; ++i) {
        const QString nodeCaption = QStringLiteral("TWNode %1").arg(i);
        QVector<QVariant> nodeColumns = emptyStateColumns;
        nodeColumns[0] = nodeCaption;
        Node *stateTwNode = makeNode(nullptr, NodeType::TWNode, nodeColumns, false);
        stateTwNode->deviceData.assign(kInitialRecordSize, 0);
        Node *siteTwNode = makeNode(nullptr, NodeType::TWNode, {nodeCaption, nodeCaption, QString()}, false);
        stateTwNode->twin = siteTwNode;
        siteTwNode->twin = stateTwNode;
        // Each maker holds the unit guarded: the unit cancels its makers when it
        // goes, and one that ran regardless would find it gone and make nothing.
        for (Node *twNode : {stateTwNode, siteTwNode}) {
            twNode->deferRows([unit = QPointer<ControlUnitTWNC>(this), stateTwNode] {
                if (unit)
                    unit->ensureSensorRows(stateTwNode);
            });
        }
        stateTwNodes.append(stateTwNode);
        siteTwNodes.append(siteTwNode);
    }
    appendRows(stateModel, m_stateRoot, stateTwNodes);
    appendRows(siteModel, m_siteNode, siteTwNodes);
}

void ControlUnitTWNC::ensureSensorRows(Node *node)
{
    Node *siteTwNode = node->twin;
    if (node->childCount() > 0 || !siteTwNode)
        return;
    node->cancelDeferredRows();
    siteTwNode->cancelDeferredRows();

    // Sensor j reads alike on every node until its record arrives or the file
    // configures it, so its state rows on every node of every unit share one
    // column vector (and the caption texts); a row takes its own on its first write.
    static const QVector<QVector<QVariant>> sensorRowColumns = [] {
        const QVariant inactive = stateValue(Velkor::SensorState::Inactive);
        QVector<QVector<QVariant>> columns;
        for (int j = 1; j <= SensorsPerChannel; ++j)
            columns.append({QStringLiteral("Sensor %1").arg(j), inactive, inactive, QString(), QString()});
        return columns;
    }();
    static const QVector<QVariant> ch1Columns{QStringLiteral("Ch1")};
    static const QVector<QVariant> ch2Columns{QStringLiteral("Ch2")};

    Node *ch1 = makeNode(nullptr, NodeType::TWSensor, ch1Columns, true);
    Node *ch2 = makeNode(nullptr, NodeType::TWSensor, ch2Columns, true);
    ch1->children.reserve(SensorsPerChannel);
    ch2->children.reserve(SensorsPerChannel);
    QVector<Node *> rows;
    rows.reserve(SensorsPerChannel);
    for (int j = 0; j < SensorsPerChannel; ++j) {
        const QVector<QVariant> &rowColumns = sensorRowColumns.at(j);
        const QVariant &sensorCaption = rowColumns.at(0);
        Node *row = makeNode(nullptr, NodeType::TWSensor, rowColumns, true, kRowOutputBytes);
        Node *sensor1 = makeNode(ch1, NodeType::TWSensor, {sensorCaption, sensorCaption, QUuid::createUuid()}, true);
        Node *sensor2 = makeNode(ch2, NodeType::TWSensor, {sensorCaption, sensorCaption, QUuid::createUuid()}, true);
        sensor1->twin = row;
        sensor2->twin = row;
        row->twin = sensor2;
        row->stateNodes = {sensor1, sensor2};
        rows.append(row);
    }
    appendRows(stateModel, node, rows);
    appendRows(siteModel, siteTwNode, {ch1, ch2});
}

void ControlUnitTWNC::dataUpdate(DeviceData data)
{
    if (!m_stateRoot || data.size() < size_t(RecordHeaderSize))
        return;
    // The link hands over records whose counts match their bytes; anything else
    // would make the codec read past the record.
    if (data.size() < size_t(RecordHeaderSize + data[8] + data[9])) {
        reportWarning(objectName(), QStringLiteral("node record %1 shorter than its sensor counts").arg(data[0]));
        return;
    }
    ensureRows();
    Node *node = m_stateRoot->child(int(data[0]) - 1);
    if (node && node->enabled)
        evaluateNode(node, data);
}

void ControlUnitTWNC::seanUpdateArray(DeviceDataVector)
{
}

void ControlUnitTWNC::evaluateNode(Node *node, const DeviceData &record)
{
    ensureSensorRows(node);
    const bool hadData = node->hasData;
    const QString siteCaption = m_siteNode->data(0).toString();
    // Neighbouring changed rows are announced as one range: a push that changes
    // every sensor costs a view what one row costs, not 31.
    int changedFrom = -1;
    bool anyChanged = false;
    const auto announceRun = [&](int end) {
        if (changedFrom >= 0)
            announceStates(node, changedFrom, end - 1);
        changedFrom = -1;
    };
    for (int s = 1; s <= SensorsPerChannel; ++s) {
        Node *row = node->child(s - 1);
        if (!row) {
            announceRun(s - 1);
            continue;
        }
        unsigned char changedChannels = row->outputState[0] & kOtherOutputBits;
        bool changed = false;
        for (int c = 1; c <= 2; ++c) {
            if (hadData && getTWSensorFlags(node->deviceData, c, s, kLayout) == getTWSensorFlags(record, c, s, kLayout))
                continue;
            const int state = getTWNodeParam(record, Velkor::TWNodeParam::SNSState, c, s, kLayout).toInt();
            const AlarmStateInfo info = AlarmVisualizer::sensorStateInfo(state);
            if (state == int(Velkor::SensorState::Alarm) || (!alarmSensorMode() && row->alarmLatched(c))) {
                row->setAlarmLatch(c, true);
                showState(row, c, Velkor::SensorState::Alarm);
            } else {
                showState(row, c, Velkor::SensorState(state));
            }
            changedChannels |= kChannelChanged[c];
            row->outputState[0] = changedChannels;
            changed = true;
            if (hadData) {
                const QString text = info.texts.value(0);
                emit writeAlarmLog(siteCaption, logSource(node, row, c), text,
                                   QStringLiteral("Sensor changed status to ") + text);
            }
            emit sensorHearbeat(row);
        }
        anyChanged = anyChanged || changed;
        if (!changed)
            announceRun(s - 1);
        else if (changedFrom < 0)
            changedFrom = s - 1;
    }
    announceRun(SensorsPerChannel);
    node->deviceData = record;
    node->hasData = true;
    if (anyChanged)
        showNodeSummary(node);
}

QString ControlUnitTWNC::logSource(const Node *node, const Node *row, int channel)
{
    // Every node has its own "Sensor 1" on each channel: the row says which, as the
    // alarm pop-up does. The channel's sensor carries that channel's name.
    const Node *channelSensor = row->stateNodes.value(channel - 1);
    const QString sensorName = channelSensor ? channelSensor->caption : row->caption;
    return QStringLiteral("%1: Ch%2(%3)").arg(node->caption, QString::number(channel), sensorName);
}

void ControlUnitTWNC::showNodeSummary(Node *node)
{
    if (!showSummary(node))
        return;
    announceState(node);
    if (showSummary(m_stateRoot))
        announceState(m_stateRoot);
}

void ControlUnitTWNC::afterTimer()
{
    if (!m_stateRoot)
        return;
    bool anyNode = false;
    for (Node *node : qAsConst(m_stateRoot->children)) {
        if (!node->enabled)
            continue;
        ensureSensorRows(node);
        anyNode = true;
    }
    // Some two thousand sensor rows, of which a map shows few: the unit ticks once,
    // with its state root, and a receiver looks at the rows it shows (ticked when
    // they and their node are enabled) instead of being handed every one.
    if (anyNode)
        emit tick(m_stateRoot);
}

// A lost link leaves no sensor showing its last state: every row of every node
// reads Inactive (offline) until the controller reports again. Latches stay. Each
// node's changed rows are one announcement: a loss costs the views a node's work,
// not that of its 31 rows.
void ControlUnitTWNC::resetSite()
{
    if (!m_stateRoot)
        return;
    for (Node *node : qAsConst(m_stateRoot->children)) {
        node->hasData = false;
        int first = -1;
        int last = -1;
        for (int s = 0; s < node->childCount(); ++s) {
            Node *row = node->children.at(s);
            row->outputState[0] = 0;
            const bool changed1 = showState(row, 1, Velkor::SensorState::Inactive);
            const bool changed2 = showState(row, 2, Velkor::SensorState::Inactive);
            if (!changed1 && !changed2)
                continue;
            if (first < 0)
                first = s;
            last = s;
        }
        if (first >= 0)
            announceStates(node, first, last);
    }
    // The node rows and the unit's read Inactive with their sensors.
    showSummaries();
    emit sensorHearbeat(m_stateRoot);
}

void ControlUnitTWNC::showSummaries()
{
    if (!m_stateRoot)
        return;
    int firstNode = -1;
    int lastNode = -1;
    for (int n = 0; n < m_stateRoot->childCount(); ++n) {
        if (!showSummary(m_stateRoot->children.at(n)))
            continue;
        if (firstNode < 0)
            firstNode = n;
        lastNode = n;
    }
    if (firstNode >= 0)
        announceStates(m_stateRoot, firstNode, lastNode);
    if (showSummary(m_stateRoot))
        announceState(m_stateRoot);
}

CommandOutcome ControlUnitTWNC::command(Node *, Velkor::CommandSend command, QVariant)
{
    if (command != Velkor::CommandSend::ClrAlms || !m_stateRoot)
        return CommandOutcome::NotTaken;
    for (Node *node : qAsConst(m_stateRoot->children)) {
        if (!node->enabled)
            continue;
        for (Node *row : qAsConst(node->children))
            row->clearAlarmLatches();
        const DeviceData stored = node->deviceData;
        evaluateNode(node, stored);
    }
    return CommandOutcome::Sent;
}

void ControlUnitTWNC::saveXml(QDomDocument &document, QDomNode &parent)
{
    QDomElement unit = document.createElement(QStringLiteral("TWNC"));
    unit.setAttribute(QStringLiteral("IP"), host());
    unit.setAttribute(QStringLiteral("name"), m_stateRoot ? m_stateRoot->data(0).toString() : QString());
    unit.setAttribute(QStringLiteral("Port"), port());
    unit.setAttribute(QStringLiteral("AlarmSensorMode"), alarmSensorMode() ? 1 : 0);
    unit.setAttribute(QStringLiteral("enabled"), m_stateRoot && m_stateRoot->enabled ? 1 : 0);
    unit.setAttribute(QStringLiteral("uuid"), m_siteUuid.toString());
    parent.appendChild(unit);
    if (!m_stateRoot)
        return;
    // The rows are written even when nothing wanted them yet: made now, their
    // uuids stay what the file says from here on.
    ensureRows();
    for (Node *node : qAsConst(m_stateRoot->children))
        ensureSensorRows(node);
    // Disabled nodes are written too, so that their names and their sensors'
    // uuids, which sector actions refer to, survive a save and load.
    for (Node *node : qAsConst(m_stateRoot->children)) {
        QDomElement twNode = document.createElement(QStringLiteral("TWN"));
        twNode.setAttribute(QStringLiteral("name"), node->data(0).toString());
        twNode.setAttribute(QStringLiteral("enabled"), node->enabled ? 1 : 0);
        twNode.setAttribute(QStringLiteral("id"), node->address());
        unit.appendChild(twNode);
        for (Node *row : qAsConst(node->children)) {
            const Node *ch1 = row->stateNodes.value(0);
            const Node *ch2 = row->stateNodes.value(1);
            QDomElement sensor = document.createElement(QStringLiteral("Sensor"));
            sensor.setAttribute(QStringLiteral("name1"), ch1 ? ch1->data(0).toString() : row->caption);
            sensor.setAttribute(QStringLiteral("name2"), ch2 ? ch2->data(0).toString() : row->caption);
            sensor.setAttribute(QStringLiteral("uuid1"), ch1 ? ch1->data(2).toString() : QString());
            sensor.setAttribute(QStringLiteral("uuid2"), ch2 ? ch2->data(2).toString() : QString());
            sensor.setAttribute(QStringLiteral("enabled"), row->enabled ? 1 : 0);
            twNode.appendChild(sensor);
        }
    }
}

void ControlUnitTWNC::loadXml(const QDomElement &element)
{
    const auto read = [this, &element] {
        XmlReading reading(*this, element);
        while (reading.readNextNode()) {
        }
    };
    if (m_stateRoot)
        editOutsideModels(read);
    else
        read();
}

ControlUnitTWNC::XmlReading::XmlReading(ControlUnitTWNC &unit, const QDomElement &element)
    : m_unit(unit)
    , m_read(NodeCount, false)
{
    unit.setAddress(element.attribute(QStringLiteral("IP")),
                    element.attribute(QStringLiteral("Port"), QString::number(DefaultPort)).toInt());
    unit.setAlarmSensorMode(flagAttribute(element, QStringLiteral("AlarmSensorMode"), QStringLiteral("0")));
    unit.m_siteUuid = QUuid(uuidAttribute(element, QStringLiteral("uuid")));
    if (!unit.m_stateRoot)
        return;
    unit.readUnitRows(element);
    m_next = element.firstChildElement();
    if (!m_next.isNull())
        unit.ensureRows();
}

bool ControlUnitTWNC::XmlReading::readNextNode()
{
    if (m_next.isNull())
        return false;
    const QDomElement nodeElement = m_next;
    m_next = m_next.nextSiblingElement();
    const int id = nodeElement.attribute(QStringLiteral("id")).toInt();
    if (id >= 1 && id <= NodeCount && !m_read.at(id - 1)) {
        m_read[id - 1] = true;
        m_unit.readNode(m_unit.m_stateRoot->child(id - 1), nodeElement);
    }
    return true;
}

const XmlExcerpt::Use &ControlUnitTWNC::elementUse()
{
    static const XmlExcerpt::Use sensors = {{QString(), SensorsPerChannel}};
    static const XmlExcerpt::Use nodes = {{QString(), NodeCount, &sensors, [](const QXmlStreamAttributes &attributes) {
                                               const int id = attributes.value(QLatin1String("id")).toInt();
                                               return id >= 1 && id <= NodeCount ? QString::number(id) : QString();
                                           }}};
    return nodes;
}

void ControlUnitTWNC::readUnitRows(const QDomElement &element)
{
    const QString name = element.attribute(QStringLiteral("name"));
    m_stateRoot->setData(0, name);
    m_stateRoot->setData(3, workspaceName());
    m_stateRoot->setData(4, QVariant::fromValue(workspace()));
    m_stateRoot->enabled = flagAttribute(element, QStringLiteral("enabled"));
    m_siteNode->setData(0, name);
    m_siteNode->setData(1, host());
    m_siteNode->enabled = m_stateRoot->enabled;
}

void ControlUnitTWNC::readNode(Node *node, const QDomElement &nodeElement)
{
    Node *siteTwin = node->twin;
    setColumn(node, 0, nodeElement.attribute(QStringLiteral("name")));
    node->setEnabled(flagAttribute(nodeElement, QStringLiteral("enabled")));
    setColumn(siteTwin, 1, node->caption);
    setColumn(siteTwin, 0, node->caption);
    if (!nodeElement.firstChildElement().isNull())
        ensureSensorRows(node);

    int k = 0;
    for (QDomElement sensorElement = nodeElement.firstChildElement(); !sensorElement.isNull() && k < SensorsPerChannel;
         sensorElement = sensorElement.nextSiblingElement(), ++k) {
        Node *row = node->child(k);
        Node *ch1 = row->stateNodes.value(0);
        Node *ch2 = row->stateNodes.value(1);
        const bool enabled = flagAttribute(sensorElement, QStringLiteral("enabled"));
        const QString name1 = sensorElement.attribute(QStringLiteral("name1"));
        setColumn(row, 0, name1);
        showState(row, 1, Velkor::SensorState::Inactive);
        showState(row, 2, Velkor::SensorState::Inactive);
        row->enabled = enabled;
        setColumn(ch1, 0, name1);
        ch1->setData(2, sensorUuidAttribute(sensorElement, QStringLiteral("uuid1")));
        ch1->enabled = enabled;
        setColumn(ch2, 0, sensorElement.attribute(QStringLiteral("name2")));
        ch2->setData(2, sensorUuidAttribute(sensorElement, QStringLiteral("uuid2")));
        ch2->enabled = enabled;
    }
}
