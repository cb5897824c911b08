/*
 * Presents a tree of Nodes to Qt's views: an index carries a Node pointer, and what a cell shows
 * is worked out on request from the node's type, its twin and its stored device data. The invalid
 * index stands for the root throughout. Changes to rows that views can see are wrapped in the
 * matching begin and end calls, and isAttached tells the node operations whether a node is in the
 * shown tree and needs them. A drag carries only a token and entry numbers, which the drop
 * resolves through the persistent indexes kept in DragData.
 */
#include "base/model/TreeModel.h"

#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/vocabulary/Characters.h"
#include "base/vocabulary/Velkor.h"

#include <QDataStream>
#include <QIcon>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>

namespace {

const QString dragFormat = QStringLiteral("application/vnd.text.list");
// Splits the device addresses for the tool tip: 32 is still described as an energizer, 33 as an
// I/O card.
constexpr int lastEnergizerAddress = 32;

QString iconPath(const Node *node)
{
    switch (node->type) {
    case NodeType::Workspace: return QStringLiteral(":/icons/workplace.png");
    case NodeType::Stage: return QStringLiteral(":/icons/stage.png");
    case NodeType::Label: return QStringLiteral(":/icons/label.png");
    case NodeType::Line: return QStringLiteral(":/icons/line.png");
    case NodeType::Button: return QStringLiteral(":/icons/button.png");
    case NodeType::ActionFrontEnd: return QStringLiteral(":/icons/actionFrontEnd.png");
    case NodeType::ActionBackEnd: return QStringLiteral(":/icons/actionBackEnd.png");
    case NodeType::SoundAlarm: return QStringLiteral(":/icons/soundAlarm.png");
    case NodeType::Energizer: return QStringLiteral(":/icons/energizer.png");
    case NodeType::IOCard: return QStringLiteral(":/icons/network_adapter.png");
    case NodeType::Sector: return QStringLiteral(":/icons/lightning.png");
    case NodeType::Gate: return QStringLiteral(":/icons/door_in.png");
    case NodeType::TWSUnit:
    case NodeType::TWNode: return QStringLiteral(":/icons/network_hub.png");
    case NodeType::TWSensor: return QStringLiteral(":/icons/sensor_BW.png");
    case NodeType::TWSector: return QStringLiteral(":/icons/light_circle_green.png");
    case NodeType::TWNCUnit: return QStringLiteral(":/icons/network_ethernet.png");
    case NodeType::DeviceState:
        // A state row's picture follows its status. A status without a case here gives an empty
        // path, which decoration turns into an empty icon.
        switch (node->status()) {
        case AlarmStatus::OK: return QStringLiteral(":/icons/okStatus.png");
        case AlarmStatus::Warning: return QStringLiteral(":/icons/warningStatus.png");
        case AlarmStatus::Critical: return QStringLiteral(":/icons/criticalStatus.png");
        default: return QString();
        }
    default: return QString(); // no picture of its own: an empty icon
    }
}

// Gives -1 without a twin, so callers can compare the result with a node type and need no null
// check of their own.
int twinType(const Node *node)
{
    return node->twin ? node->twin->type : -1;
}

// Separates the two ways a sensor is listed. Below its taut-wire node its columns go through
// reportedSensorState; anywhere else it shows a single state, in column 1.
bool isSensorUnderNode(const Node *node)
{
    return node->parent() && node->parent()->type == NodeType::TWNode;
}

// A taut-wire unit's or node's row, which shows the most severe state of its sensors.
bool summarisesSensors(const Node *node)
{
    return node->type == NodeType::TWSUnit || node->type == NodeType::TWNCUnit || node->type == NodeType::TWNode;
}

} // namespace

// The drag's entry in the station's registry of its own drags: the dragged rows,
// held as persistent indexes of the source model. A drop reads node identities only
// from here; the payload bytes merely name the entry and its rows, so bytes from
// outside the station (or a drag of another station process) never become a
// pointer. The entry dies with the drag's mime data.
class TreeModel::DragData : public QMimeData
{
public:
    // Written at the head of the payload and compared again at the drop, which ties the bytes to
    // this very object.
    quint64 token = QRandomGenerator::global()->generate64();
    // Turns null when the source model is destroyed during the drag, and node() then answers null
    // instead of reaching into a dead model.
    QPointer<TreeModel> source;
    // The entry numbers in the payload are positions in this list. A persistent index follows its
    // row when others come or go, and becomes invalid when its own row is removed.
    QVector<QPersistentModelIndex> rows;

    // The node of dragged row k while it is still in its model, else null.
    Node *node(int k) const
    {
        // The number k is read from payload bytes, so its range is checked before it is used.
        if (!source || k < 0 || k >= rows.size() || !rows.at(k).isValid())
            return nullptr;
        return source->nodeFromIndex(rows.at(k));
    }
};

TreeModel::TreeModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

TreeModel::~TreeModel()
{
    delete root;
}

void TreeModel::setRootNode(Node *node)
{
    // A reset makes views drop the indexes they hold, which carry raw pointers into the former
    // tree.
    beginResetModel();
    root = node;
    endResetModel();
}

Node *TreeModel::nodeOf(const QModelIndex &index)
{
    // An invalid index has no model, so the cast gives null and so does this function, whereas
    // nodeFromIndex answers the root for it.
    const auto *model = qobject_cast<const TreeModel *>(index.model());
    return model ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

Node *TreeModel::nodeFromIndex(const QModelIndex &index) const
{
    // The root may still be null before setRootNode, so callers check the result even for an
    // invalid index. Those that must not act on the root test the index themselves.
    if (!index.isValid())
        return root;
    // A proxy's index carries a pointer of the proxy's own, never a Node.
    return index.model() == this ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex TreeModel::indexFromNode(Node *node) const
{
    if (!node || node == root)
        return QModelIndex();
    const int row = node->row();
    // A detached node still knows its parent but has a row below 0, and so gets no index.
    return row < 0 ? QModelIndex() : createIndex(row, 0, node);
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex compares row and column with rowCount and columnCount, so past this test the parent
    // resolves to a node and the row is in its range.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    return createIndex(row, column, nodeFromIndex(parent)->child(row));
}

QModelIndex TreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    const Node *node = nodeFromIndex(index);
    Node *parentNode = node ? node->parent() : nullptr;
    // Top-level rows report no parent, because the root has no index of its own.
    if (!parentNode || parentNode == root)
        return QModelIndex();
    return indexFromNode(parentNode);
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    // Children hang off column 0; an index of another column has none, or its
    // children's parent() would not lead back to it.
    const Node *node = nodeFromIndex(parent);
    return node && parent.column() <= 0 ? node->childCount() : 0;
}

bool TreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = nodeFromIndex(parent);
    return node && parent.column() <= 0 && (node->childCount() > 0 || node->rowsPending());
}

bool TreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeFromIndex(parent);
    return node && parent.column() <= 0 && node->rowsPending();
}

void TreeModel::fetchMore(const QModelIndex &parent)
{
    // canFetchMore passes only when the parent resolves to a node with pending rows, so the
    // pointer used next is not null.
    if (canFetchMore(parent))
        nodeFromIndex(parent)->fetchRows();
}

int TreeModel::columnCount(const QModelIndex &parent) const
{
    // The width of a row is set by its parent node, not by the row's own node; refreshNode and
    // refreshRows count columns the same way.
    const Node *node = nodeFromIndex(parent);
    return node ? node->columnCount() : 0;
}

bool TreeModel::latched(const Node *node) const
{
    // The latch counts for display only while alarmSensorMode does not hold for the node.
    return node->alarmLatched(0) && !AlarmVisualizer::alarmSensorMode(node);
}

QVariant TreeModel::reportedSensorState(const Node *row, int column)
{
    const QVariant value = row->data(column);
    // This test separates the state columns from the rest: a caption, being text, yields the
    // invalid value.
    if (value.userType() != qMetaTypeId<Velkor::SensorState>())
        return QVariant();
    const Node *node = row->parent();
    if (row->type != NodeType::TWSensor || !node || node->type != NodeType::TWNode || !node->hasData
        || (column != 1 && column != 2) || value.value<Velkor::SensorState>() == Velkor::SensorState::Alarm)
        return value;
    // Bytes 8 and 9 of a node record count the sensors of channels 1 and 2.
    const size_t countByte = column == 1 ? 8 : 9;
    const DeviceData &record = node->deviceData;
    // With record[8] equal to 4, addresses up to 4 show their channel 1 state and address 5 gets
    // the invalid value. A record too short to hold the count byte hides nothing.
    if (record.size() > countByte && row->address() > record[countByte])
        return QVariant();
    return value;
}

// Goes from the special rows to the plain ones: sensors and their summaries first, then sensors
// listed elsewhere, then device states. A cell that no case answers falls through to the stored
// value at the end.
QVariant TreeModel::displayText(Node *node, int column) const
{
    if (summarisesSensors(node) || (node->type == NodeType::TWSensor && isSensorUnderNode(node))) {
        // A sensor its node does not report, like a row with nothing below it
        // reported, reads blank.
        const QVariant state = reportedSensorState(node, column);
        if (state.isValid())
            return AlarmVisualizer::sensorStateInfo(state.toInt()).texts.value(0);
        // Only a sensor's two state columns go blank. Its other columns, and a summary row's
        // columns without a state, show what is stored.
        if (node->type == NodeType::TWSensor && (column == 1 || column == 2))
            return QString();
    }
    if (node->type == NodeType::TWSensor && !isSensorUnderNode(node)) {
        if (column == 1) {
            // A latched alarm keeps the cell at Critical even after the stored sensor state has
            // changed.
            if (latched(node))
                return AlarmVisualizer::statusText(AlarmStatus::Critical);
            return AlarmVisualizer::sensorStateInfo(node->data(1).toInt()).texts.value(0);
        }
        if (column == 2 || column == 3)
            return QString();
    }
    if (node->type == NodeType::DeviceState) {
        const bool failed = node->status() == AlarmStatus::Failure;
        const QString failure = AlarmVisualizer::statusText(AlarmStatus::Failure);
        // A latched alarm reads Critical until it is confirmed or cleared, except while
        // the link is lost: then the row, like every row of its site, reads Failure.
        if (column == 1)
            return AlarmVisualizer::statusText(latched(node) && !failed ? int(AlarmStatus::Critical)
                                                                        : node->status());
        // The twin's type decides what the columns of a state row mean, as energizers and I/O
        // cards share the DeviceState type.
        if (twinType(node) == NodeType::Energizer) {
            // Failure comes before Off, and Off before the level: a switched-off zone with a
            // critical level reads Off while the link stands and Failure once it is lost.
            auto zone = [&](int onOff, int level) {
                if (failed)
                    return failure;
                return node->energizerParam(onOff).toBool() ? AlarmVisualizer::statusText(level)
                                                            : QStringLiteral("Off");
            };
            switch (column) {
            case 2: return zone(Velkor::FenceOnOff_1, node->zone1Status());
            // The two voltage cells show their number even in a row that reads Failure, unlike the
            // zone and gate cells.
            case 3: return node->energizerParam(Velkor::FenceReturnVoltage_1).toInt();
            case 4: return zone(Velkor::FenceOnOff_2, node->zone2Status());
            case 5: return node->energizerParam(Velkor::FenceReturnVoltage_2).toInt();
            case 6: {
                if (failed)
                    return failure;
                QString gate = node->energizerParam(Velkor::Gate).toBool() ? QStringLiteral("Opened")
                                                                           : QStringLiteral("Closed");
                // A present alarm hides the history mark: with both set an open gate reads
                // "Opened, Alarm", with the history alone "Opened, History".
                if (node->energizerParam(Velkor::GateAlarm).toBool())
                    gate += QLatin1String(", Alarm");
                else if (node->energizerParam(Velkor::GateAlarmHsty).toBool())
                    gate += QLatin1String(", History");
                return gate;
            }
            default: break;
            }
        } else if (twinType(node) == NodeType::IOCard && (column == 2 || column == 4)) {
            return QString();
        }
    }
    return node->data(column);
}

QVariant TreeModel::decoration(const Node *node) const
{
    const QString path = iconPath(node);
    if (path.isEmpty())
        return QIcon();
    // Views ask for the icon of every row they lay out; an icon made from a file
    // name resolves its path anew, so each picture is made once.
    auto cached = icons.constFind(path);
    // The cache is filled from a const method, which is why the member is mutable.
    if (cached == icons.constEnd())
        cached = icons.insert(path, QIcon(path));
    return *cached;
}

QVariant TreeModel::toolTip(Node *node) const
{
    if (node->type == NodeType::DeviceState) {
        if (node->address() > lastEnergizerAddress) {
            // An I/O card reports no status of its own: its state is always OK.
            QString relays;
            for (int k = 1; k <= 8; ++k) {
                // Relies on Relay1 to Relay8 being consecutive values: k = 3 reads Relay1 + 2.
                const bool active = node->ioCardParam(Velkor::Relay1 + k - 1).toInt() != 0;
                relays += QStringLiteral("Relay%1: %2\n").arg(k).arg(active ? QStringLiteral("Active")
                                                                             : QStringLiteral("NotActive"));
            }
            return QStringLiteral("IOCard %1\nStatus: %2\n%3")
                .arg(node->caption, AlarmVisualizer::statusText(AlarmStatus::OK), relays);
        }
        const QString kind = node->energizerParam(Velkor::IsR40).toBool() ? QStringLiteral("LVMonitor")
                                                                          : QStringLiteral("Energizer");
        // The places are filled by number, not by position: %4 stands first but takes the last
        // argument, the kind. One arg call with all the texts replaces them in a single pass, so a
        // percent sign and digit within a caption are not taken for a place.
        return QStringLiteral("%4 %1\nstatus: %2\n%3")
            .arg(node->caption, AlarmVisualizer::statusText(node->status()), node->statusText, kind);
    }
    if (node->type == NodeType::TWSensor && node->twin && node->twin->parent()) {
        const Node *owner = node->twin->parent();
        if (owner->type == NodeType::TWNode && owner->parent()) {
            // The position among the twin's state rows gives the channel: the first entry is
            // channel 1, and a row found anywhere else counts as channel 2.
            const int channel = node->twin->stateNodes.value(0) == node ? 1 : 2;
            return QStringLiteral("TWNC: %1, %2, Ch%3").arg(owner->parent()->caption, owner->caption, QString::number(channel));
        }
        if (owner->type == NodeType::TWSUnit)
            return QStringLiteral("TWS: ") + owner->caption;
    }
    return QVariant();
}

QVariant TreeModel::background(const Node *node, int column) const
{
    if (node->type == NodeType::TWSensor) {
        if (isSensorUnderNode(node)) {
            // The same lookup as in displayText, so a sensor its node does not report loses its
            // colour together with its text.
            const QVariant state = reportedSensorState(node, column);
            return state.isValid() ? QVariant(AlarmVisualizer::sensorStateInfo(state.toInt()).color) : QVariant();
        }
        if (column == 1)
            return AlarmVisualizer::sensorStateInfo(node->data(column).toInt()).color;
        return QVariant();
    }
    if (summarisesSensors(node)) {
        const QVariant state = reportedSensorState(node, column);
        return state.isValid() ? QVariant(AlarmVisualizer::sensorStateInfo(state.toInt()).color) : QVariant();
    }
    if (node->type != NodeType::DeviceState)
        return QVariant();
    if (twinType(node) == NodeType::Energizer) {
        // The colours are kept ready on the node; the voltage columns 3 and 5 have none.
        switch (column) {
        case 1: return node->statusColor;
        case 2: return node->zone1Color;
        case 4: return node->zone2Color;
        case 6: return node->gateColor;
        default: return QVariant();
        }
    }
    if (twinType(node) == NodeType::IOCard && column == 1)
        return node->cardColor;
    return QVariant();
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    Node *node = nodeFromIndex(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return displayText(node, index.column());
    // Gives the stored value, where the display role may put Failure, Critical or a blank in its
    // place.
    case Qt::EditRole: return node->data(index.column());
    case Qt::DecorationRole: return index.column() == 0 ? decoration(node) : QVariant();
    case Qt::ToolTipRole: return toolTip(node);
    case Qt::BackgroundRole: return background(node, index.column());
    default: return QVariant();
    }
}

bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    // An invalid index (column -1) changes nothing, like any column outside the row.
    Node *node = nodeFromIndex(index);
    if (!node)
        return false;
    // Column 0 is the element's name, which the station shows and prints whole.
    if (index.column() == 0 && Velkor::characterCount(value.toString()) > Velkor::MaxNameLength)
        return false;
    // The answer is true even when the node's setData returns false; only the repaint is left out.
    if (!index.isValid() || !node->setData(index.column(), value.toString()))
        return true;
    // The other cells of a row are drawn from its columns (a stored Failure shows
    // in the zone and gate cells), so the rest of the row repaints too.
    emit dataChanged(index, index.sibling(index.row(), columnCount(index.parent()) - 1));
    return true;
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (root && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return root->data(section);
    return QVariant();
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    // The root is no item: it only takes drops.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
           | Qt::ItemIsDragEnabled;
}

Qt::DropActions TreeModel::supportedDropActions() const
{
    // Views are offered moves only, though dropMimeData also handles a copy when it is called with
    // one.
    return Qt::MoveAction;
}

Qt::DropActions TreeModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

bool TreeModel::insertRows(int row, int count, const QModelIndex &parent)
{
    Node *parentNode = nodeFromIndex(parent);
    // A row equal to the child count is allowed and appends. Two rows inserted at 3 are announced
    // as 3 to 4.
    if (!parentNode || row < 0 || count <= 0 || row > parentNode->childCount())
        return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        (new Node(QStringLiteral("No Data")))->moveTo(parentNode, row + i);
    endInsertRows();
    return true;
}

bool TreeModel::removeRows(int row, int count, const QModelIndex &parent)
{
    Node *parentNode = nodeFromIndex(parent);
    if (!parentNode || row < 0 || count <= 0 || row + count > parentNode->childCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    // The same row each time, because every removal moves the next child up into it: two removals
    // at 3 take the former rows 3 and 4.
    for (int i = 0; i < count; ++i)
        parentNode->removeChild(row);
    endRemoveRows();
    return true;
}

QStringList TreeModel::mimeTypes() const
{
    return {dragFormat};
}

QMimeData *TreeModel::mimeData(const QModelIndexList &indexes) const
{
    auto *drag = new DragData;
    // The source is held as non-const because a drop into another model may have to remove the
    // dragged rows from it.
    drag->source = const_cast<TreeModel *>(this);
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // The token comes first and the entry numbers after it; dropMimeData reads them back in this
    // order.
    out << drag->token;
    for (const QModelIndex &index : indexes) {
        // A selected row arrives with one index per column, so taking column 0 alone gives one
        // entry per row.
        if (index.column() != 0 || index.model() != this)
            continue;
        // The list's size before the append is the position the row is about to get, so the first
        // row is entry 0.
        out << qint32(drag->rows.size());
        drag->rows.append(QPersistentModelIndex(index));
    }
    drag->setData(dragFormat, qCompress(payload, 9));
    return drag;
}

bool TreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int /*column*/,
                             const QModelIndex &parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !data->hasFormat(dragFormat))
        return false;
    const auto *drag = dynamic_cast<const DragData *>(data);
    if (!drag)
        return false; // not a drag of this station
    const QByteArray payload = qUncompress(data->data(dragFormat));
    QDataStream in(payload);
    quint64 token = 0;
    in >> token;
    QVector<int> entries;
    // The payload holds no count, so entries are read until the bytes run out. A last number cut
    // short sets the stream's status and the whole drop is refused below.
    while (in.status() == QDataStream::Ok && !in.atEnd()) {
        qint32 entry = -1;
        in >> entry;
        entries.append(entry);
    }
    if (in.status() != QDataStream::Ok || token != drag->token)
        return false;
    // All entries are checked before the first change, so a drop refused here leaves both models
    // as they were.
    for (int entry : qAsConst(entries)) {
        if (!drag->node(entry))
            return false; // a dragged row left its model during the drag
    }

    // An invalid parent, as for a drop on the empty area of a view, makes the root the target.
    Node *target = nodeFromIndex(parent);
    if (!target)
        return false;
    const bool sameModel = drag->source == this;
    for (int entry : qAsConst(entries)) {
        // Looked up again for every entry: an earlier step may have removed it.
        Node *node = drag->node(entry);
        if (!node)
            continue;
        if (action == Qt::CopyAction) {
            // The drop's row plays no part in a copy: each clone goes in at row 0 and pushes the
            // one before it down.
            insertAt(target, 0, node->clone(nullptr));
            continue;
        }
        if (action != Qt::MoveAction)
            continue;
        if (node == target)
            break;
        if (sameModel && parent.isValid()) {
            // A row of -1 means the drop fell on the parent itself and not between its rows, so a
            // child dropped on its own parent stays where it is.
            if (node->parent() != target || row != -1)
                moveWithinModel(node, target, row);
            break; // a move within the tree takes the first dragged row only
        }
        // Reached by a drop at the top level of the same tree or by one from another model. Either
        // way a clone is inserted, and only the second case can remove the original here.
        insertAt(sameModel ? root : target, row, node->clone(nullptr));
        if (!sameModel && removeSourceOnMove) {
            const QPersistentModelIndex &dragged = drag->rows.at(entry);
            // The persistent index gives the row's present place, which may have shifted since the
            // drag began, for instance when an earlier entry was removed.
            drag->source->removeRows(dragged.row(), 1, dragged.parent());
        }
    }
    return true;
}

// The parent must be the root or be attached: a detached one has no index, and views would take
// the insert for one at the top level.
void TreeModel::insertAt(Node *parent, int row, Node *node)
{
    const int count = parent->childCount();
    // A row outside the range appends: with 5 children both -1 and 9 become 5.
    const int at = row < 0 || row > count ? count : row;
    beginInsertRows(indexFromNode(parent), at, at);
    node->moveTo(parent, at);
    endInsertRows();
}

void TreeModel::moveWithinModel(Node *node, Node *newParent, int row)
{
    Node *oldParent = node->parent();
    const int from = node->row();
    // A node put below itself or one of its own descendants would cut the whole branch off from
    // the root.
    if (!oldParent || from < 0 || node == newParent || node->isAncestorOf(newParent))
        return;
    int to;
    int destination;
    if (oldParent == newParent) {
        // Here `to` is the row the node ends up at, counted without the node itself, so the
        // highest is the count less one. The node is among these children, so the count is at
        // least 1 and the bounds stay in order.
        to = std::clamp(row, 0, oldParent->childCount() - 1);
        if (to == from)
            return;
        // beginMoveRows wants the row before which the node goes, counted with the node still in
        // place. With rows A B C D, moving A to row 2 needs destination 3 and gives B C A D;
        // moving D to row 1 needs 1 and gives A D B C.
        destination = to > from ? to + 1 : to;
    } else {
        // The clamp turns -1 into 0, so a node moved without a definite row comes first, whereas
        // insertAt would put it last.
        to = std::clamp(row, 0, newParent->childCount());
        destination = to;
    }
    // When Qt refuses the move, endMoveRows must not be called, so the tree is left untouched.
    if (!beginMoveRows(indexFromNode(oldParent), from, from, indexFromNode(newParent), destination))
        return;
    node->moveTo(newParent, to);
    endMoveRows();
}

Node *TreeModel::findNode(const QModelIndex &parent, int column, const QVariant &value) const
{
    // A std::function, because the search calls itself. It compares stored values, not displayed
    // texts, and does not test the start node itself.
    const std::function<Node *(const Node *)> search = [&](const Node *below) -> Node * {
        for (Node *child : below->children) {
            if (child->data(column) == value)
                return child;
            if (Node *found = search(child))
                return found;
        }
        return nullptr;
    };
    const Node *start = nodeFromIndex(parent);
    return start ? search(start) : nullptr;
}

void TreeModel::insertNode(Node *parent, int row, Node *node)
{
    if (!node)
        return;
    // A null parent stands for the root, so callers need not know it.
    if (!parent)
        parent = root;
    if (!parent)
        return;
    if (node == parent || node->isAncestorOf(parent))
        return;
    // A node still listed by its parent here is moved, not inserted twice.
    if (node->parent() && node->row() >= 0 && node->parent() != parent) {
        if (isAttached(node)) {
            moveWithinModel(node, parent, row);
            return;
        }
        // The node hangs in a tree no view shows, so it is unlinked there without an announcement.
        node->setParent(nullptr);
    }
    // A node already listed under this parent stays at its row, whatever row was asked for. One
    // that was detached from it has a row below 0 and passes on to be inserted again.
    if (node->parent() == parent && node->row() >= 0)
        return;
    if (!isAttached(parent)) {
        node->moveTo(parent, row); // below a detached node: nothing a view shows
        return;
    }
    insertAt(parent, row, node);
}

bool TreeModel::isAttached(const Node *node) const
{
    // Climbs until it meets the root, so the root itself counts as attached. Every ancestor must
    // be listed too: a row below a detached node is not shown either.
    for (const Node *n = node; n != root; n = n->parent()) {
        // A detached node keeps its parent link but is no longer among its rows.
        if (!n || !n->parent() || n->row() < 0)
            return false;
    }
    return true;
}

void TreeModel::appendNodes(Node *parent, const QVector<Node *> &nodes)
{
    if (!parent || nodes.isEmpty())
        return;
    const bool shown = isAttached(parent);
    // Taken before setParent adds anything: with 10 rows and 3 new nodes, rows 10 to 12 are
    // announced.
    const int first = parent->childCount();
    if (shown)
        beginInsertRows(indexFromNode(parent), first, first + nodes.size() - 1);
    parent->children.reserve(first + nodes.size());
    for (Node *node : nodes)
        node->setParent(parent);
    if (shown)
        endInsertRows();
}

void TreeModel::detachNode(Node *node)
{
    if (!node || !isAttached(node))
        return;
    Node *parentNode = node->parent();
    const int row = node->row();
    if (row < 0)
        return;
    beginRemoveRows(indexFromNode(parentNode), row, row);
    // Only the list entry goes, and the parent link stays, which is the state isAttached and
    // insertNode recognise as detached. No child list leads to the node afterwards, so the caller
    // has to keep hold of it.
    parentNode->children.removeAt(row);
    endRemoveRows();
}

bool TreeModel::refreshNode(Node *node)
{
    if (!node)
        return false;
    node->setDataAt(0, node->data(0).toString());
    // For the root or a detached node the caption is still stored and the answer is still true,
    // but there is no row to repaint.
    if (node != root && isAttached(node)) {
        const QModelIndex first = indexFromNode(node);
        const int lastColumn = node->parent()->columnCount() - 1;
        if (first.isValid() && lastColumn >= 0)
            emit dataChanged(first, createIndex(first.row(), lastColumn, node));
    }
    return true;
}

void TreeModel::refreshRows(Node *parent, int first, int last, int firstColumn, int lastColumn)
{
    // A range that does not fit is dropped whole and not clipped: with 4 children, a refresh of
    // rows 2 to 4 repaints nothing.
    if (!parent || first < 0 || last < first || last >= parent->childCount())
        return;
    if (parent != root && !isAttached(parent))
        return;
    const int columns = parent->columnCount();
    // Columns are treated more leniently than rows: a last column beyond the width is cut back to
    // the last one there is.
    if (lastColumn < 0 || lastColumn >= columns)
        lastColumn = columns - 1;
    // Also catches a parent without columns, for which lastColumn has just become -1.
    if (firstColumn < 0 || firstColumn > lastColumn)
        return;
    emit dataChanged(createIndex(first, firstColumn, parent->child(first)),
                     createIndex(last, lastColumn, parent->child(last)));
}

bool TreeModel::updateNode(Node *node)
{
    return refreshNode(node);
}

bool TreeModel::moveNode(Node *target, Node *node, int row)
{
    if (!target || !node)
        return false;
    // The answer true says only that both nodes were given: when either is outside this tree,
    // nothing moves.
    if (isAttached(node) && isAttached(target))
        moveWithinModel(node, target, row);
    return true;
}

void TreeModel::detachAll()
{
    if (!root)
        return;
    beginResetModel();
    // Unlike detachNode, this cuts the parent links as well, so the nodes that live on do not
    // point to a root that no longer lists them.
    for (Node *child : qAsConst(root->children))
        child->parentNode = nullptr;
    root->children.clear();
    endResetModel();
}

void TreeModel::clear()
{
    if (!root)
        return;
    beginResetModel();
    // The root itself stays in place, so the model can be filled again without another
    // setRootNode.
    root->clearChildren();
    endResetModel();
}
