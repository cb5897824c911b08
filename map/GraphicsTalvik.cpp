/*
 * Shows one alarm site on the graphics scene and keeps it as two linked node trees: the configured
 * site with its devices, sectors and actions, and a parallel tree of state rows. The constructor
 * builds both, and each device and its state row point at each other through twin. writeXml saves
 * the configured tree; readXml loads it into the devices already built, matching them by position,
 * and moves each action it finds beneath its sector. The state tree enters and leaves the control
 * unit's model on its own calls, and paint draws the site's name, logo and three counts.
 */
#include "map/GraphicsTalvik.h"

#include "map/GraphicsScene.h"
#include "map/MapItemType.h"
#include "comms/ControlUnitQX.h"
#include "model/Node.h"
#include "model/TreeModel.h"
#include "services/Configuration.h"

#include <QDomDocument>
#include <QPainter>
#include <QUuid>

namespace {
// One more than the highest state column index, IpColumn at 11, so every state column below has a
// slot in a row built by emptyColumns.
constexpr int StateColumns = 12;
constexpr int StatusColumn = 1;
constexpr int Zone1Column = 2;
constexpr int Zone2Column = 4;
constexpr int AttemptsColumn = 8;
constexpr int WorkspaceColumn = 10;
constexpr int IpColumn = 11;
// This and UuidColumn index nodes of the configured tree, not state rows: column 1 holds the IP on
// the site but the status on a state row, and column 2 a uuid there but a zone here.
constexpr int SiteIpColumn = 1;
constexpr int UuidColumn = 2;
constexpr int Failure = 3; // AlarmStatus
constexpr unsigned char EnergizerOutputs = 5;
constexpr unsigned char IoCardOutputs = 7;
// Limits how many child values readMapElement takes, which keeps its index inside codedValue.
constexpr int CodedValues = 8;
const QString Workspace = QStringLiteral("workspace");

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The fallback counts only when the attribute is absent. Text that is present but not a number
// converts to 0 and reads as false, so "true" is false while "1" and "2" are true.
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
    for (qint32 value : entry.codedValue) {
        QDomElement child = doc.createElement(childName);
        child.setAttribute(QStringLiteral("codedValue"), QString::number(value));
        element.appendChild(child);
    }
    return element;
}

// Takes both the relay and the input form, because it never looks at the child tag; the caller
// supplies the id and latching code. Children past the eighth are ignored, and with fewer the
// remaining values stay as MapElement initialises them.
MapElement readMapElement(const QDomElement &element, int id, quint16 latchingCode)
{
    MapElement entry;
    entry.id = quint16(id);
    entry.latchingCode = latchingCode;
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
    // The narrowing comes before the zero test, so 65536 becomes 0 and is dropped, while 65537
    // becomes 1 and is kept.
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

// Searches depth first, testing a child before its own descendants and before its later siblings.
// The starting node itself is not tested, and null means no match.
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

// Actions of these types are saved with the uuid of the element they refer to. For other types
// writeXml leaves actRefObj out, and readSector skips an entry that has no valid uuid.
bool isActionType(int type)
{
    return type == NodeType::Label || type == NodeType::Line || type == NodeType::SoundAlarm;
}
} // namespace

GraphicsTalvik::GraphicsTalvik()
    : logo(QStringLiteral(":/icons/logoVelkor.png"))
{
    setGraphicsItem(this);
    setZValue(10);
    m_width = 250;
    m_height = 150;
    // Must come before buildTrees, which copies the item kind into the site node's type.
    setItemKind(NodeType::Stage);
    setBackgroundColor(Qt::white);
    buildTrees();
    setAlarmVisible(1);
    resizeBy(0, 0);
    setAcceptHoverEvents(true);
    setDesignMode(false);
}

// Creates the state rows first and clones each into the configured tree, so row n and device n
// share an address and stand at the same index. readXml relies on that device order, so changing
// it would load saved settings into the wrong devices.
void GraphicsTalvik::buildTrees()
{
    Node *site = node();
    site->type = itemKind();
    site->graphicsItem = this;
    site->setData(0, name());
    site->setData(SiteIpColumn, ip);

    auto *state = new Node(ip, nullptr);
    state->type = NodeType::Stage;
    state->outputState[2] = EnergizerOutputs;
    state->columns = emptyColumns();
    state->setData(0, name());
    state->setData(WorkspaceColumn, Workspace);
    // Links the two roots in the same way as the rows below, so either tree can be reached from
    // the other.
    state->twin = site;
    site->twin = state;
    setStateNode(state);

    for (int address = 1; address <= DeviceCount; ++address) {
        const bool energizer = address <= EnergizerCount;
        // Both kinds number their captions with the shared address, so the first I/O card is not
        // number 1 but EnergizerCount + 1.
        const QString caption = (energizer ? QStringLiteral("Energ%1") : QStringLiteral("IOCard%1")).arg(address);
        auto *row = new Node(caption, state);
        row->type = NodeType::DeviceState;
        std::fill(row->deviceData.begin(), row->deviceData.end(), 0);
        row->deviceData[0] = static_cast<unsigned char>(address);
        row->outputState.assign(8, 0);
        row->outputState[0] = static_cast<unsigned char>(address);
        row->outputState[2] = energizer ? EnergizerOutputs : IoCardOutputs;
        row->columns = emptyColumns();
        row->setData(0, caption);
        // Status and both zones start out as failure, so a row shows a fault until something
        // writes another state.
        row->setData(StatusColumn, Failure);
        row->setData(AttemptsColumn, 0);
        row->setData(WorkspaceColumn, Workspace);
        row->setData(Zone1Column, Failure);
        row->setData(Zone2Column, Failure);
        row->setData(IpColumn, ip);
        // Only energizer rows have their update timer started here; I/O card rows do not.
        if (energizer)
            row->updateTimer.start();

        // Cloned before the sectors and gate are added, so those exist only on the configured
        // device and the state row stays without children. The type is then changed from
        // DeviceState to the real device kind, which the XML code branches on.
        Node *device = row->clone(site);
        device->type = energizer ? NodeType::Energizer : NodeType::IOCard;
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

int GraphicsTalvik::type() const
{
    return MapItemType::Talvik;
}

// An unknown name is still remembered and saved by writeXml, but the picture shown so far stays.
void GraphicsTalvik::setLogo(const QString &name)
{
    logoName = name;
    if (name == QLatin1String("Talvik") || name == QLatin1String("Energizer") || name == QLatin1String("Velkor")) {
        logo = QPixmap(QStringLiteral(":/icons/logo%1.png").arg(name));
        // The scaled copy is cached by box size alone, so a new picture in an unchanged box would
        // otherwise keep showing the old one.
        m_scaledFor = QSize();
    }
    update();
}

// An index without an entry gives an empty name, which setLogo stores without changing the
// picture.
void GraphicsTalvik::setLogoByIndex(int index)
{
    setLogo(logoNames.value(index));
}

// Replaces the initial "workspace" text on the state root and its device rows; the configured tree
// is left alone. Needs a state node, so it must not be called after discardStateRows.
void GraphicsTalvik::setSiteCaption(const QString &text)
{
    Node *state = stateNode();
    state->setData(WorkspaceColumn, text);
    for (Node *row : qAsConst(state->children))
        row->setData(WorkspaceColumn, text);
}

// The address is held in three places: the member that is saved, column 1 of the site node and
// column 11 of each device's state row. They have to change together. Needs a state node, as
// setSiteCaption does.
void GraphicsTalvik::setIp(const QString &address)
{
    ip = address;
    node()->setData(SiteIpColumn, address);
    for (Node *row : qAsConst(stateNode()->children))
        row->setData(IpColumn, address);
}

// Returns the sectors, not the actions, with one entry per match, so a sector holding two matching
// actions appears twice. The gate is searched too, being a child of the energizer like the
// sectors. A null target gives an empty list.
QList<Node *> GraphicsTalvik::actionsReferringTo(Node *target) const
{
    QList<Node *> sectors;
    if (!target)
        return sectors;
    // Sectors hold copies of sound alarms, made by findAction, so comparing pointers would miss
    // them and the uuid is compared instead. Other actions are the element's own node and match by
    // pointer.
    const bool soundAlarm = target->type == NodeType::SoundAlarm;
    const QString targetUuid = target->data(UuidColumn).toString();
    for (const Node *device : qAsConst(node()->children)) {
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

// Null as long as no control unit is set; callers must check.
TreeModel *GraphicsTalvik::stateModel() const
{
    return controlUnit ? controlUnit->stateModel : nullptr;
}

// Does nothing when there is no state node or it is not listed, so repeated calls are harmless.
// The node is only unhooked, not deleted, and putStateRowsBack can insert it again.
void GraphicsTalvik::takeStateRowsOut()
{
    Node *state = stateNode();
    if (!state || !state->isListed())
        return;
    if (TreeModel *model = stateModel())
        model->detachNode(state);
    // A tree no model shows (or another model's) is told nothing.
    if (state->isListed())
        state->setParent(nullptr);
}

// Counterpart of takeStateRowsOut: inserts the state tree as the first row of the model. Without a
// control unit, model or root node it stays out, and a tree already listed is not inserted a
// second time.
void GraphicsTalvik::putStateRowsBack()
{
    Node *state = stateNode();
    TreeModel *model = stateModel();
    if (!state || state->isListed() || !model || !model->rootNode())
        return;
    state->setParent(nullptr);
    model->insertNode(model->rootNode(), 0, state);
}

// The rows leave the model before they are deleted, so no view is left holding a freed node. The
// pointer is then cleared, which the two methods above accept as having nothing to do.
void GraphicsTalvik::discardStateRows()
{
    takeStateRowsOut();
    delete stateNode();
    setStateNode(nullptr);
}

QDomElement GraphicsTalvik::writeXml(QDomDocument &doc) const
{
    QDomElement item = doc.createElement(QStringLiteral("Item"));
    item.setAttribute(QStringLiteral("itemType"), QStringLiteral("TalvikOrn"));
    item.setAttribute(QStringLiteral("IP"), ip);
    item.setAttribute(QStringLiteral("Port"), QString::number(port));
    item.setAttribute(QStringLiteral("AlarmSensorMode"), flag(alarmSensorMode));
    item.setAttribute(QStringLiteral("ReverseLogic"), flag(reverseLogic));
    item.setAttribute(QStringLiteral("logo"), logoName);
    writeCommonAttributes(item);
    item.setAttribute(QStringLiteral("width"), QString::number(m_width));
    item.setAttribute(QStringLiteral("height"), QString::number(m_height));

    const Node *site = node();
    for (const MapElement &entry : site->relayMap)
        item.appendChild(writeMapElement(doc, entry, true));
    // I/O cards are written under the "Energizer" tag as well. Their position tells the reader
    // which device is meant, so no device may be left out, not even a disabled one.
    for (int k = 0; k < site->childCount(); ++k) {
        const Node *device = site->child(k);
        QDomElement energizer = doc.createElement(QStringLiteral("Energizer"));
        energizer.setAttribute(QStringLiteral("id"), QString::number(k + 1));
        energizer.setAttribute(QStringLiteral("name"), device->data(0).toString());
        energizer.setAttribute(QStringLiteral("enable"), flag(device->enabled));
        for (int s = 0; s < device->childCount(); ++s) {
            const Node *sector = device->child(s);
            QDomElement sectorElement = doc.createElement(QStringLiteral("Sector"));
            // Sector ids count from 0 because readDevice uses them directly as the child index,
            // while the device id above counts from 1. The gate is the third child and is saved as
            // a Sector with id 2.
            sectorElement.setAttribute(QStringLiteral("id"), QString::number(s));
            sectorElement.setAttribute(QStringLiteral("name"), sector->data(0).toString());
            for (const Node *action : sector->children) {
                QDomElement actionElement = doc.createElement(QStringLiteral("Action"));
                actionElement.setAttribute(QStringLiteral("actRefObjType"), QString::number(action->type));
                actionElement.setAttribute(QStringLiteral("StateEnable"), flag(action->enabled));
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
    return item;
}

// Expects a freshly built item: map entries are appended to the lists and nothing here clears
// them, so a second read would double them. Both trees must exist, since the name goes to each
// root.
void GraphicsTalvik::readXml(const QDomElement &element)
{
    readCommonAttributes(element);
    setWidth(element.attribute(QStringLiteral("width")).toInt());
    setHeight(element.attribute(QStringLiteral("height")).toInt());
    setItemKind(NodeType::Stage);
    ip = element.attribute(QStringLiteral("IP"));
    port = element.attribute(QStringLiteral("Port"), QStringLiteral("6178")).toInt();
    alarmSensorMode = readFlag(element, QStringLiteral("AlarmSensorMode"), QStringLiteral("0"));
    reverseLogic = readFlag(element, QStringLiteral("ReverseLogic"), QStringLiteral("0"));
    const QString siteName = element.attribute(QStringLiteral("name"));
    node()->setData(0, siteName);
    stateNode()->setData(0, siteName);
    setLogo(element.attribute(QStringLiteral("logo")));

    Node *site = node();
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

void GraphicsTalvik::readDevice(Node *device, const QDomElement &element)
{
    const QString deviceName = element.attribute(QStringLiteral("name"));
    device->setData(0, deviceName);
    device->setData(1, deviceName);
    // The state row shows the same name, so it is updated along with the device.
    if (device->twin)
        device->twin->setData(0, deviceName);
    device->setEnabled(readFlag(element, QStringLiteral("enable"), QStringLiteral("1")));
    if (device->type == NodeType::Energizer) {
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.tagName() == QLatin1String("Sector")) {
                // A missing id converts to 0 and selects the first sector; an id with no matching
                // child is ignored.
                const int id = child.attribute(QStringLiteral("id")).toInt();
                if (Node *sector = device->child(id))
                    readSector(sector, child);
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

// Actions are resolved while loading, so the referenced element must already be in the element
// tree or, for a sound alarm, in the configuration. Entries that cannot be resolved are dropped
// without a message.
void GraphicsTalvik::readSector(Node *sector, const QDomElement &element)
{
    sector->setData(0, element.attribute(QStringLiteral("name")));
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString uuidText = child.attribute(QStringLiteral("actRefObj"));
        if (QUuid::fromString(uuidText).isNull())
            continue;
        Node *action = findAction(uuidText, child.attribute(QStringLiteral("actRefObjType")).toInt());
        if (!action)
            continue;
        action->setEnabled(readFlag(child, QStringLiteral("StateEnable"), QStringLiteral("1")));
        adoptAction(sector, action);
    }
}

// A sound alarm is copied (without its children) from the configured ones, the
// last one of that uuid; any other action is the referenced element's own node,
// the first of that uuid in the element tree.
Node *GraphicsTalvik::findAction(const QString &uuidText, int actionType) const
{
    if (actionType == NodeType::SoundAlarm) {
        if (!theConfiguration)
            return nullptr;
        const QList<Node *> &configured = theConfiguration->soundAlarms;
        for (auto it = configured.crbegin(); it != configured.crend(); ++it) {
            Node *alarm = *it;
            if (alarm->data(UuidColumn).toString() != uuidText)
                continue;
            // Lends the alarm an empty child list while it is cloned, then swaps the real one
            // back. Returning between the two swaps would lose the configured alarm's children.
            QVector<Node *> children;
            std::swap(children, alarm->children);
            Node *copy = alarm->clone(nullptr);
            std::swap(children, alarm->children);
            return copy;
        }
        return nullptr;
    }
    // Climbs from the site to the topmost node, so elements outside this site are found too. The
    // result is the element itself, so adopting it moves it: if two sectors name the same element,
    // it ends up under the later one.
    Node *root = node();
    while (root->parent())
        root = root->parent();
    return findByColumn(root, UuidColumn, uuidText);
}

// Actions keep the order they were saved in. The element tree's views are told of
// the move through the scene's tree callbacks when the scene has them.
void GraphicsTalvik::adoptAction(Node *sector, Node *action)
{
    // An action naming the sector or one of its ancestors (its own site) would take
    // that part of the tree out of the element tree.
    if (action == sector || action->isAncestorOf(sector))
        return;
    GraphicsScene *s = graphicsScene();
    // The conditions run left to right and stop at the first failure. A sound alarm copy has no
    // parent, so it goes straight to moveTo. The child count is read only after nodeRemoved
    // returns, so it gives the end position as it stands after the removal.
    const bool announced = s && action->parent() && s->nodeRemoved(action)
                           && s->nodeInserted(sector, sector->childCount(), action);
    if (!announced)
        action->moveTo(sector, -1);
}

// Rescales only when the box or the logo has changed, as paint runs often. The aspect ratio is
// kept: a 400 by 200 logo in a 140 by 105 box becomes 140 by 70. A null logo or an empty result
// gives a null pixmap, which paint skips. The reference points to the cached member, so a later
// call can change what it shows.
const QPixmap &GraphicsTalvik::scaledLogo(QSize box)
{
    if (box != m_scaledFor) {
        m_scaledFor = box;
        const QSize size = logo.size().scaled(box, Qt::KeepAspectRatio);
        m_scaledLogo = logo.isNull() || size.isEmpty()
                           ? QPixmap()
                           : logo.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return m_scaledLogo;
}

void GraphicsTalvik::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double L = m_left;
    const double R = m_right;
    const double B = m_bottom;
    const QBrush body(backgroundColor());
    painter->setBrush(body);
    painter->drawRoundedRect(QRectF(L + 3, L + 3, R - L, B - L), 10, 10, Qt::AbsoluteSize);

    const int w = int(R - L);
    const int h = int(B - L);
    // The division is in whole numbers and comes first: a span of 250 by 150 gives 35 * 4 = 140 by
    // 21 * 5 = 105.
    const QPixmap &picture = scaledLogo(QSize(w / 7 * 4, h / 7 * 5));
    if (!picture.isNull())
        painter->drawPixmap(QPoint(int(R / 2.5), int(L + 3)), picture);

    const double h7 = B / 7;
    const double w3 = (R - L) / 3;
    const double top = 6 * h7;
    const double x1 = L + 3;
    // Works out to one seventh of the bottom value plus 3, so the strip ends at B + 3, level with
    // the body. With B = 150 it starts at about 128.6, is about 24.4 high and ends at 153.
    const double segmentHeight = 7 * h7 + 3 - 6 * h7;
    const QRectF segments[3] = {
        QRectF(x1, top, w3, segmentHeight),
        QRectF(x1 + w3, top, w3, segmentHeight),
        QRectF(QPointF(x1 + 2 * w3, top), QPointF(R + 3, B + 3)),
    };
    const QColor fills[3] = {QColor(131, 224, 94), QColor(QStringLiteral("red")), QColor(232, 183, 98)};
    for (int i = 0; i < 3; ++i) {
        painter->setBrush(body);
        painter->drawRoundedRect(segments[i], 5, 5);
        painter->setBrush(fills[i]);
        painter->drawRoundedRect(segments[i], 5, 5);
    }

    // Kept so that the counts are drawn in the painter's own font after the bolder caption.
    const QFont plain = painter->font();
    QFont caption = plain;
    caption.setWeight(75);
    caption.setPointSize(10);
    painter->setFont(caption);
    painter->drawText(QRectF(QPointF(L + 5, 5 * h7), QPointF(R + 3, 6 * h7)), Qt::AlignCenter,
                      node()->data(0).toString());
    painter->setFont(plain);
    // Same order as segments and fills: ok on green, critical on red, warning on orange.
    // Reordering one array means reordering all three.
    const QString *counts[3] = {&okCount, &criticalCount, &warningCount};
    for (int i = 0; i < 3; ++i)
        painter->drawText(segments[i], Qt::AlignCenter, *counts[i]);
}

QString GraphicsTalvik::namePattern() const
{
    return QStringLiteral("Palisor Orvane%1");
}

// The design mode is taken from the scene in either case; connect only decides whether the
// selection is hooked up.
void GraphicsTalvik::joinScene(GraphicsScene &scene, bool connect)
{
    setDesignMode(scene.isDesignMode());
    if (connect)
        connectSelection(scene);
}
