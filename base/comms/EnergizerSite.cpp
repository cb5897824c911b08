/*
 * Keeps a site's element tree and its twin tree of state rows, and saves and loads the site as
 * XML. The constructor builds the nodes; loading then fills them by position instead of creating
 * devices. Alarm actions are only queued while reading and are placed by resolveActions, because
 * the elements they name may be read later. The state tree can be taken out of the unit's model,
 * put back or deleted; after deletion m_stateNode is null, which setIp and setSiteCaption allow
 * for.
 */
#include "base/comms/EnergizerSite.h"

#include "base/comms/ControlUnitQX.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"

#include <QDomDocument>
#include <QXmlStreamReader>

#include <limits>

namespace {
// Column numbers depend on the kind of node: column 2 is the zone 1 state in a state row but the
// uuid in the site node, and column 1 is the status in one and the IP in the other.
constexpr int StateColumns = 12;
constexpr int SiteColumns = 3;
constexpr int StatusColumn = 1;
constexpr int Zone1Column = 2;
constexpr int Zone2Column = 4;
constexpr int AttemptsColumn = 8;
constexpr int WorkspaceColumn = 10;
constexpr int IpColumn = 11;
constexpr int SiteIpColumn = 1;
constexpr int UuidColumn = 2;
constexpr int Failure = 3; // AlarmStatus
constexpr unsigned char EnergizerOutputs = 5;
constexpr unsigned char IoCardOutputs = 7;
constexpr int CodedValues = 8;
constexpr int SectorCount = 3; // an energizer's two zones and its gate
const QString Workspace = QStringLiteral("workspace");

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A missing attribute takes the fallback. Text that is no number counts as off, because toInt
// gives 0 for it: "1" is on, "true" is off.
bool readFlag(const QDomElement &element, const QString &name, const QString &fallback)
{
    return element.attribute(name, fallback).toInt() != 0;
}

QVector<QVariant> emptyColumns()
{
    return QVector<QVariant>(StateColumns, QString());
}

// Relay form: id, latchingCode and eight "Relay" children; input form: id and
// eight "Input" children.
QDomElement writeMapElement(QDomDocument &doc, const MapElement &entry, bool relayForm)
{
    QDomElement element = doc.createElement(QStringLiteral("MapElement"));
    element.setAttribute(QStringLiteral("id"), QString::number(entry.id));
    if (relayForm)
        element.setAttribute(QStringLiteral("latchingCode"), QString::number(entry.latchingCode));
    const QString childName = relayForm ? QStringLiteral("Relay") : QStringLiteral("Input");
    // A value is known by its position alone, so zero values are written too; leaving one out
    // would shift those after it when read back.
    for (qint32 value : entry.codedValue) {
        QDomElement child = doc.createElement(childName);
        child.setAttribute(QStringLiteral("codedValue"), QString::number(value));
        element.appendChild(child);
    }
    return element;
}

MapElement readMapElement(const QDomElement &element, int id, quint16 latchingCode)
{
    MapElement entry;
    entry.id = quint16(id);
    entry.latchingCode = latchingCode;
    // Children past the eighth are ignored. With fewer than eight, the later slots keep the values
    // a new MapElement starts with.
    int k = 0;
    for (QDomElement child = element.firstChildElement(); !child.isNull() && k < CodedValues;
         child = child.nextSiblingElement())
        entry.codedValue[size_t(k++)] = child.attribute(QStringLiteral("codedValue")).toInt();
    return entry;
}

// A relay entry names an I/O card; one that names none (id 0, also 65536 and its
// multiples once kept in 16 bits) would drive nothing and is not kept.
void readRelayEntry(Node *node, const QDomElement &element)
{
    const quint16 id = quint16(element.attribute(QStringLiteral("id")).toInt());
    if (id == 0)
        return;
    const auto latching = quint16(element.attribute(QStringLiteral("latchingCode"), QStringLiteral("0")).toInt());
    node->relayMap.append(readMapElement(element, id, latching));
}

// The input list's id 0 is its global entry and is kept like any other.
void readInputEntry(Node *node, const QDomElement &element)
{
    node->inputMap.append(readMapElement(element, element.attribute(QStringLiteral("id")).toInt(), 0));
}

// Searches depth first and returns the first match in tree order, so a child's whole subtree is
// tried before its next sibling. The starting node itself is not tested.
Node *findByColumn(Node *node, int column, const QString &text)
{
    for (Node *child : qAsConst(node->children)) {
        if (child->data(column).toString() == text)
            return child;
        if (Node *found = findByColumn(child, column, text))
            return found;
    }
    return nullptr;
}

bool isActionType(int type)
{
    return type == NodeType::Label || type == NodeType::Line || type == NodeType::SoundAlarm;
}

Node *newSiteNode()
{
    auto *node = new Node(QString(), nullptr);
    node->columns = QVector<QVariant>(SiteColumns, QString());
    node->setData(UuidColumn, QUuid::createUuid());
    return node;
}

// Actions keep the order they were saved in. An action naming the sector or one of
// its ancestors (its own site) would take that part of the tree out of the element
// tree and stays where it is.
bool adoptAction(Node *sector, Node *action, const EnergizerSite::ActionMover &moveAction)
{
    if (action == sector || action->isAncestorOf(sector))
        return false;
    // An action without a parent, such as a fresh copy of a sound alarm, is not offered to
    // moveAction, as it leaves no place in the tree. It is moved directly, and so is an action
    // that moveAction declines.
    const bool announced = moveAction && action->parent() && moveAction(action, sector);
    if (!announced)
        action->moveTo(sector, -1);
    return true;
}
} // namespace

EnergizerSite::EnergizerSite(Node *siteNode, QObject *parent)
    : QObject(parent)
    , m_siteNode(siteNode ? siteNode : newSiteNode())
{
    // The default member values are set by now, which buildTrees needs: it copies m_ip into the
    // nodes.
    buildTrees();
}

// The order of the devices made here is a contract: child k of the site node stands for address k
// + 1. writeXml derives the saved id from it, and the loader matches saved devices to nodes by
// order alone.
void EnergizerSite::buildTrees()
{
    Node *site = m_siteNode;
    site->type = NodeType::Stage;
    site->setData(0, QString());
    site->setData(SiteIpColumn, m_ip);

    auto *state = new Node(m_ip, nullptr);
    state->type = NodeType::Stage;
    state->outputState[2] = EnergizerOutputs;
    state->columns = emptyColumns();
    state->setData(0, QString());
    state->setData(WorkspaceColumn, Workspace);
    // The twins point at each other so that code holding one side can reach the other, as
    // readDevice does to pass on a new name.
    state->twin = site;
    site->twin = state;
    m_stateNode = state;

    for (int address = 1; address <= DeviceCount; ++address) {
        const bool energizer = address <= EnergizerCount;
        const QString caption = (energizer ? QStringLiteral("Energ%1") : QStringLiteral("IOCard%1")).arg(address);
        auto *row = new Node(caption, state);
        row->type = NodeType::DeviceState;
        std::fill(row->deviceData.begin(), row->deviceData.end(), 0);
        row->deviceData[0] = static_cast<unsigned char>(address);
        // Byte 0 holds the address and byte 2 the mark. Bytes 3 and 4 are the ones
        // EnergizerCommand changes, so the array must reach at least that far.
        row->outputState.assign(8, 0);
        row->outputState[0] = static_cast<unsigned char>(address);
        row->outputState[2] = energizer ? EnergizerOutputs : IoCardOutputs;
        row->columns = emptyColumns();
        row->setData(0, caption);
        // Status and both zones start as Failure, so a row that nothing has updated yet does not
        // show as OK.
        row->setData(StatusColumn, Failure);
        row->setData(AttemptsColumn, 0);
        row->setData(WorkspaceColumn, Workspace);
        row->setData(Zone1Column, Failure);
        row->setData(Zone2Column, Failure);
        row->setData(IpColumn, m_ip);
        if (energizer)
            row->updateTimer.start();

        // Cloned only after the row's caption, columns and bytes are filled in. The type is set
        // again at once, because a row and its element are different kinds of node.
        Node *device = row->clone(site);
        device->type = energizer ? NodeType::Energizer : NodeType::IOCard;
        // These become children 0, 1 and 2 of the device. The same numbers are saved as sector
        // ids, and readDevice uses them to find the node, so the order must stay and match
        // SectorCount.
        if (energizer) {
            (new Node(QStringLiteral("Sector1"), device))->type = NodeType::Sector;
            (new Node(QStringLiteral("Sector2"), device))->type = NodeType::Sector;
            (new Node(QStringLiteral("Gate"), device))->type = NodeType::Gate;
        }
        row->twin = device;
        device->twin = row;
        row->setEnabled(false);
    }
}

QUuid EnergizerSite::uuid() const
{
    return m_siteNode->data(UuidColumn).toUuid();
}

ControlUnitQX *EnergizerSite::unit() const
{
    return m_unit;
}

void EnergizerSite::setUnit(ControlUnitQX *unit)
{
    m_unit = unit;
}

void EnergizerSite::setIp(const QString &address)
{
    m_ip = address;
    m_siteNode->setData(SiteIpColumn, address);
    // Once the state rows are discarded, only the member and the site node are left to update.
    if (!m_stateNode)
        return;
    for (Node *row : qAsConst(m_stateNode->children))
        row->setData(IpColumn, address);
}

void EnergizerSite::setSiteCaption(const QString &text)
{
    if (!m_stateNode)
        return;
    // The site node has just three columns and no place for the caption, so it goes into the state
    // tree alone.
    m_stateNode->setData(WorkspaceColumn, text);
    for (Node *row : qAsConst(m_stateNode->children))
        row->setData(WorkspaceColumn, text);
}

void EnergizerSite::setCounts(int ok, int critical, int warning)
{
    // Set every second: the site's map item repaints only when they change.
    if (ok == m_okCount && critical == m_criticalCount && warning == m_warningCount)
        return;
    m_okCount = ok;
    m_criticalCount = critical;
    m_warningCount = warning;
    emit countsChanged();
}

// Sound alarms are compared by uuid as well as by pointer, because findAction puts a copy of the
// configured alarm into the sector. Two copies in Sector1 and one in Gate give Sector1, Sector1,
// Gate.
QList<Node *> EnergizerSite::actionsReferringTo(Node *target) const
{
    QList<Node *> sectors;
    if (!target)
        return sectors;
    const bool soundAlarm = target->type == NodeType::SoundAlarm;
    const QString targetUuid = target->data(UuidColumn).toString();
    // I/O cards are passed over, as buildTrees gives sectors to energizers alone.
    for (const Node *device : qAsConst(m_siteNode->children)) {
        if (device->type != NodeType::Energizer)
            continue;
        for (Node *sector : device->children)
            for (const Node *action : qAsConst(sector->children))
                if (action == target
                    || (soundAlarm && action->type == NodeType::SoundAlarm
                        && action->data(UuidColumn).toString() == targetUuid))
                    sectors.append(sector);
    }
    return sectors;
}

TreeModel *EnergizerSite::stateModel() const
{
    // m_unit is a QPointer and turns null by itself when the unit is deleted. Callers must
    // therefore cope with having no model.
    return m_unit ? m_unit->stateModel : nullptr;
}

void EnergizerSite::takeStateRowsOut()
{
    Node *state = m_stateNode;
    if (!state || !state->isListed())
        return;
    // The model gets the first try, so that its views hear of the removal. The second isListed
    // test then shows whether the node still has to be unhooked by hand.
    if (TreeModel *model = stateModel())
        model->detachNode(state);
    // A tree no model shows (or another model's) is told nothing.
    if (state->isListed())
        state->setParent(nullptr);
}

void EnergizerSite::putStateRowsBack()
{
    Node *state = m_stateNode;
    TreeModel *model = stateModel();
    // Nothing happens when the rows were discarded, already hang in a tree or have no model to go
    // to, so an undo without a matching removal changes nothing.
    if (!state || state->isListed() || !model || !model->rootNode())
        return;
    // Clears any parent link the unlisted node still carries before the model gives it a new one.
    state->setParent(nullptr);
    model->insertNode(model->rootNode(), 0, state);
}

void EnergizerSite::discardStateRows()
{
    // The rows must leave their tree before the delete, or that tree would keep a pointer to freed
    // memory. With the pointer null afterwards, later calls to take them out or put them back
    // return at once.
    takeStateRowsOut();
    delete m_stateNode;
    m_stateNode = nullptr;
}

// The site's name attribute, which the loader reads, is not written here and has to come from the
// caller.
void EnergizerSite::writeXml(QDomDocument &doc, QDomElement &item) const
{
    item.setAttribute(QStringLiteral("IP"), m_ip);
    item.setAttribute(QStringLiteral("Port"), QString::number(m_port));
    item.setAttribute(QStringLiteral("AlarmSensorMode"), flag(m_alarmSensorMode));
    item.setAttribute(QStringLiteral("ReverseLogic"), flag(m_reverseLogic));

    const Node *site = m_siteNode;
    for (const MapElement &entry : site->relayMap)
        item.appendChild(writeMapElement(doc, entry, true));
    // Disabled devices are written too. The loader counts elements, so leaving out the third
    // device would load the fourth one's settings into the third node.
    for (int k = 0; k < site->childCount(); ++k) {
        const Node *device = site->child(k);
        QDomElement energizer = doc.createElement(QStringLiteral("Energizer"));
        energizer.setAttribute(QStringLiteral("id"), QString::number(k + 1));
        energizer.setAttribute(QStringLiteral("name"), device->data(0).toString());
        energizer.setAttribute(QStringLiteral("enable"), flag(device->enabled));
        for (int s = 0; s < device->childCount(); ++s) {
            const Node *sector = device->child(s);
            QDomElement sectorElement = doc.createElement(QStringLiteral("Sector"));
            sectorElement.setAttribute(QStringLiteral("id"), QString::number(s));
            sectorElement.setAttribute(QStringLiteral("name"), sector->data(0).toString());
            for (const Node *action : sector->children) {
                QDomElement actionElement = doc.createElement(QStringLiteral("Action"));
                actionElement.setAttribute(QStringLiteral("actRefObjType"), QString::number(action->type));
                actionElement.setAttribute(QStringLiteral("StateEnable"), flag(action->enabled));
                // Other types are saved without a uuid, and readSector passes by an element that
                // has none. A new kind of action has to be added to isActionType to survive saving
                // and loading.
                if (isActionType(action->type))
                    actionElement.setAttribute(QStringLiteral("actRefObj"), action->data(UuidColumn).toString());
                sectorElement.appendChild(actionElement);
            }
            energizer.appendChild(sectorElement);
        }
        if (device->type == NodeType::Energizer) {
            energizer.setAttribute(QStringLiteral("DetectType"), QString::number(device->detectType()));
            for (const MapElement &entry : device->relayMap)
                energizer.appendChild(writeMapElement(doc, entry, true));
        } else if (device->type == NodeType::IOCard) {
            // A disabled card keeps its mapping for when it is enabled again.
            for (const MapElement &entry : device->inputMap)
                energizer.appendChild(writeMapElement(doc, entry, false));
        }
        item.appendChild(energizer);
    }
}

void EnergizerSite::readXml(const QDomElement &element, const ActionMover &moveAction)
{
    readXmlLeavingActions(element);
    // With no finder given, the actions are looked up in the element tree the site hangs in. The
    // count of dropped ones is not passed on.
    resolveActions({}, moveAction);
}

// Meant for a freshly built site: mapping entries are appended to the lists, so reading a second
// time would add them again. Only the queue of pending actions is emptied first.
void EnergizerSite::readXmlLeavingActions(const QDomElement &element)
{
    m_pendingActions.clear();
    m_ip = element.attribute(QStringLiteral("IP"));
    // Without the attribute the port is 6178; text that is no number gives 0.
    m_port = element.attribute(QStringLiteral("Port"), QString::number(DefaultPort)).toInt();
    m_alarmSensorMode = readFlag(element, QStringLiteral("AlarmSensorMode"), QStringLiteral("0"));
    m_reverseLogic = readFlag(element, QStringLiteral("ReverseLogic"), QStringLiteral("0"));
    const QString siteName = element.attribute(QStringLiteral("name"));
    m_siteNode->setData(0, siteName);
    if (m_stateNode)
        m_stateNode->setData(0, siteName);

    Node *site = m_siteNode;
    // Counts Energizer elements alone, so mappings standing between them do not shift the match.
    // Elements for which the site has no device node are ignored.
    int k = 0;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("MapElement")) {
            readRelayEntry(site, child);
        } else if (child.tagName() == QLatin1String("Energizer")) {
            // Devices are matched by their order; the id attribute is not used.
            if (Node *device = site->child(k++))
                readDevice(device, child);
        }
    }
}

int EnergizerSite::resolveActions(const ElementFinder &findElement, const ActionMover &moveAction)
{
    // The queue is taken over before any callback runs, and the clear makes sure the moved-from
    // member is empty. Each remembered action is therefore tried once, found or not.
    const QVector<PendingAction> pending = std::move(m_pendingActions);
    m_pendingActions.clear();
    int dropped = 0;
    for (const PendingAction &entry : pending) {
        Node *action = findAction(entry, findElement);
        if (!action) {
            ++dropped;
            continue;
        }
        action->setEnabled(entry.enabled);
        if (!adoptAction(entry.sector, action, moveAction))
            ++dropped;
    }
    return dropped;
}

// Has to be kept in step with readXmlLeavingActions, readDevice and readSector: a child element
// newly read there needs its entry here as well. The tables are static because they point at one
// another and are returned by reference, and the inner ones come first.
const XmlExcerpt::Use &EnergizerSite::elementUse()
{
    // A mapping's coded values are its first children, whatever their name.
    static const XmlExcerpt::Use mapping = {{QString(), CodedValues}};
    static const XmlExcerpt::Use actions = {{}};
    static const XmlExcerpt::Use device = {
        {QStringLiteral("Sector"), SectorCount, &actions, [](const QXmlStreamAttributes &attributes) {
             // Ids are judged as in readDevice: a missing or unreadable id counts as 0, while one
             // outside 0 to 2, such as 3, gives an empty string.
             const int id = attributes.value(QLatin1String("id")).toInt();
             return id >= 0 && id < SectorCount ? QString::number(id) : QString();
         }},
        {QStringLiteral("MapElement"), std::numeric_limits<int>::max(), &mapping},
    };
    static const XmlExcerpt::Use site = {
        {QStringLiteral("MapElement"), std::numeric_limits<int>::max(), &mapping},
        {QStringLiteral("Energizer"), DeviceCount, &device},
    };
    return site;
}

void EnergizerSite::readDevice(Node *device, const QDomElement &element)
{
    const QString deviceName = element.attribute(QStringLiteral("name"));
    device->setData(0, deviceName);
    // The element holds the name in columns 0 and 1. The state row gets it in column 0 alone,
    // since its column 1 is the status.
    device->setData(1, deviceName);
    if (device->twin)
        device->twin->setData(0, deviceName);
    // A device counts as enabled when the attribute is missing, although buildTrees starts it
    // disabled.
    device->setEnabled(readFlag(element, QStringLiteral("enable"), QStringLiteral("1")));
    if (device->type == NodeType::Energizer) {
        // The first element of each sector counts; a repeated one is passed by.
        QVector<bool> read(SectorCount, false);
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.tagName() == QLatin1String("Sector")) {
                const int id = child.attribute(QStringLiteral("id")).toInt();
                // The range is checked before the id is used as a child index and as an index into
                // the read flags. A missing id parses as 0 and so means Sector1.
                Node *sector = id >= 0 && id < SectorCount ? device->child(id) : nullptr;
                if (sector && !read.at(id)) {
                    read[id] = true;
                    readSector(sector, child);
                }
            } else if (child.tagName() == QLatin1String("MapElement")) {
                readRelayEntry(device, child);
            }
        }
        device->setDetectType(element.attribute(QStringLiteral("DetectType"), QStringLiteral("0")).toInt());
    } else if (device->type == NodeType::IOCard) {
        for (QDomElement child = element.firstChildElement(QStringLiteral("MapElement")); !child.isNull();
             child = child.nextSiblingElement(QStringLiteral("MapElement")))
            readInputEntry(device, child);
    }
}

// Places nothing in the tree: each action is queued with a pointer to its sector, so the sector
// node must live until resolveActions runs. The queue keeps file order, which becomes the order of
// the actions in the sector.
void EnergizerSite::readSector(Node *sector, const QDomElement &element)
{
    sector->setData(0, element.attribute(QStringLiteral("name")));
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString uuidText = child.attribute(QStringLiteral("actRefObj"));
        // The uuid alone decides whether a child is an action; its tag name is not looked at.
        if (QUuid::fromString(uuidText).isNull())
            continue;
        // The values follow the field order of PendingAction, as this is aggregate initialisation.
        // An action without StateEnable counts as enabled.
        m_pendingActions.append({sector, uuidText, child.attribute(QStringLiteral("actRefObjType")).toInt(),
                                 readFlag(child, QStringLiteral("StateEnable"), QStringLiteral("1"))});
    }
}

// A sound alarm is copied (without its children) from the configured ones, the
// last one of that uuid; any other action is the referenced element's own node,
// by default the first of that uuid in the element tree.
Node *EnergizerSite::findAction(const PendingAction &action, const ElementFinder &findElement) const
{
    if (action.type == NodeType::SoundAlarm) {
        if (!theConfiguration)
            return nullptr;
        const QList<Node *> &configured = theConfiguration->soundAlarms;
        for (auto it = configured.crbegin(); it != configured.crend(); ++it) {
            Node *alarm = *it;
            if (alarm->data(UuidColumn).toString() != action.uuidText)
                continue;
            QVector<Node *> children;
            // The children are set aside so that the clone is made without them, and they must be
            // swapped back before anything else uses the configured alarm.
            std::swap(children, alarm->children);
            Node *copy = alarm->clone(nullptr);
            std::swap(children, alarm->children);
            // The copy has no parent yet and passes to the caller. Being new, it is no ancestor of
            // the sector, so adoptAction does not refuse it.
            return copy;
        }
        return nullptr;
    }
    // The finder's answer is final: when it returns null, the element tree is not searched and the
    // action counts as dropped.
    if (findElement)
        return findElement(action.uuidText);
    // Climbs to the top so that the whole element tree is searched. A site not yet hung in that
    // tree would find only nodes below its own.
    Node *root = m_siteNode;
    while (root->parent())
        root = root->parent();
    return findByColumn(root, UuidColumn, action.uuidText);
}
