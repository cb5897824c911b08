#include "gui/map/GraphicsScene.h"

#include "base/model/Node.h"
#include "base/model/PictureReader.h"
#include "gui/map/AbstractGraphics.h"
#include "gui/map/AddCommand.h"
#include "gui/map/BlinkPhase.h"
#include "gui/map/DelItemCommand.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/LineHelper.h"
#include "gui/map/MapItemShapes.h"
#include "gui/map/MapItemType.h"
#include "gui/map/WidgetEmbedding.h"

#include <QAction>
#include <QDomElement>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSet>
#include <QUndoStack>
#include <QVarLengthArray>

#include <algorithm>

namespace {
bool exactly(Qt::KeyboardModifier modifier)
{
    return QGuiApplication::keyboardModifiers() == modifier;
}
} // namespace

using MapItemShapes::asLine;
using MapItemShapes::asRectangular;

GraphicsScene::GraphicsScene(const QString &name, int columnCount, QObject *parent)
    : QGraphicsScene(parent)
    , m_undoStack(new QUndoStack(this))
    , m_moves(*m_undoStack)
    , m_name(name)
    , m_columnCount(columnCount == 0 ? 1 : columnCount)
    , m_widgets(new WidgetEmbedding(*this))
    , m_blink(new BlinkPhase(*this))
{
    connect(m_blink, &BlinkPhase::shown, this, &GraphicsScene::timerTick);
    setWorkspace(name);
}

// Undo steps may own items taken out of the scene; they go first, while the scene
// and the element tree they refer to are still whole.
GraphicsScene::~GraphicsScene()
{
    settleItemNodes();
    forgetItems();
    QGraphicsScene::clear();
    if (m_rootNode && !m_rootNode->parent())
        delete m_rootNode;
}

void GraphicsScene::setWorkspace(const QString &name)
{
    m_name = name;
    m_rootNode = new Node(name, nullptr);
    m_rootNode->columns = QVector<QVariant>(m_columnCount, QString());
    m_rootNode->setData(m_nameColumn, name);
    m_rootNode->type = NodeType::Workspace;
}

void GraphicsScene::setActions(QAction *save, QAction *select)
{
    m_saveAction = save;
    m_selectAction = select;
}

void GraphicsScene::setNodeChangedCallback(NodeChangedCallback callback)
{
    m_nodeChanged = std::move(callback);
}

void GraphicsScene::setNodeRemovedCallback(NodeRemovedCallback callback)
{
    m_nodeRemoved = std::move(callback);
}

void GraphicsScene::setNodeInsertedCallback(NodeInsertedCallback callback)
{
    m_nodeInserted = std::move(callback);
}

bool GraphicsScene::nodeChanged(Node *node) const
{
    return m_nodeChanged ? (m_nodeChanged(node), true) : false;
}

bool GraphicsScene::nodeRemoved(Node *node) const
{
    return m_nodeRemoved ? (m_nodeRemoved(node), true) : false;
}

bool GraphicsScene::nodeInserted(Node *parent, int row, Node *node) const
{
    return m_nodeInserted ? (m_nodeInserted(parent, row, node), true) : false;
}

void GraphicsScene::addMapItem(QGraphicsItem *item, bool alreadyWired, bool resetSelection)
{
    if (!item)
        return;
    if (resetSelection)
        itemSelected(nullptr);
    // An item riding on another (a marker on its fence line) may be back already.
    if (item->scene() != this)
        addItem(item);
    GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
    if (!helper)
        return;
    // Plain connections, made once per scene: a unique connection would search the
    // scene's connections of every item for each item joining, which made reading a
    // large file quadratic.
    const bool newcomer = !alreadyWired && !helper->follows(*this);
    helper->joinScene(*this, !alreadyWired);
    auto *box = item->type() == MapItemType::Box ? dynamic_cast<GraphicsBox *>(item) : nullptr;
    if (newcomer && box)
        connect(this, &GraphicsScene::setBtnState, box, &GraphicsBox::setBtnState);
}

void GraphicsScene::releaseItem(QGraphicsItem *item)
{
    if (!item)
        return;
    if (item->scene() == this)
        removeItem(item);
    releaseNodes(item);
    delete item;
}

// Deleting an item deletes the items riding on it: their nodes go too.
void GraphicsScene::releaseNodes(QGraphicsItem *item)
{
    const QList<QGraphicsItem *> riders = item->childItems();
    for (QGraphicsItem *rider : riders)
        releaseNodes(rider);
    GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
    if (!helper || !helper->node())
        return;
    helper->aboutToBeReleased(*this);
    Node *node = helper->node();
    if (node->isListed() && (!nodeRemoved(node) || node->isListed()))
        node->setParent(nullptr);
    delete node;
}

void GraphicsScene::moveSectorMembersOut(Node *sectorNode) const
{
    Node *parent = sectorNode->parent();
    if (!parent || !sectorNode->isListed())
        return;
    const QVector<Node *> members = sectorNode->children;
    for (Node *member : members) {
        if (!(nodeRemoved(member) && nodeInserted(parent, 0, member)))
            member->moveTo(parent, 0);
    }
}

QGraphicsItem *GraphicsScene::cloneItem(QGraphicsItem *item)
{
    const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
    return helper ? helper->clone() : nullptr;
}

QDomElement GraphicsScene::saveItem(QGraphicsItem *item, QDomDocument &doc)
{
    const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
    return helper ? helper->writeXml(doc) : QDomElement();
}

void GraphicsScene::setMode(Mode mode)
{
    m_mode = mode;
    const bool editable = mode == SelectMode;
    const QList<QGraphicsItem *> all = everyItem();
    for (QGraphicsItem *item : all) {
        if (!GraphicsHelperClass::of(item))
            continue;
        item->setFlag(QGraphicsItem::ItemIsSelectable, editable);
        item->setFlag(QGraphicsItem::ItemIsMovable, editable && m_designMode);
    }
}

void GraphicsScene::assignDefaultName(QGraphicsItem *item)
{
    GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
    if (!helper)
        return;
    const int type = item->type();
    QSet<QString> taken;
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *other : all) {
        if (other == item || other->type() != type)
            continue;
        if (const GraphicsHelperClass *otherHelper = GraphicsHelperClass::of(other))
            taken.insert(otherHelper->name());
    }
    const QString pattern = helper->namePattern();
    int n = 1;
    while (taken.contains(pattern.arg(n)))
        ++n;
    helper->setName(pattern.arg(n));
}

void GraphicsScene::recordItemState(QGraphicsItem *item)
{
    m_moves.record(item);
}

void GraphicsScene::itemAboutToMove(QGraphicsItem *item)
{
    recordItemState(item);
    if (m_designMode)
        enableSave();
}

void GraphicsScene::setDesignMode(bool on, const std::function<void()> &pause)
{
    const auto between = [&pause] {
        if (pause)
            pause();
    };
    if (on) {
        m_blink->restart();
        // Edits move and add items: the scene's rect grows with them, as Qt keeps it.
        // Qt takes in what joined while the rect was fixed only once an item joins.
        setSceneRect(QRectF());
        QGraphicsRectItem joining;
        addItem(&joining);
        removeItem(&joining);
    } else {
        // Run mode shows no handles, and its history of edits ends with design mode:
        // an undo must never move the map while it is supervised.
        deselectAll();
        m_moves.clear();
        m_moves.setRecording(false);
        m_undoStack->clear();
        between();
    }
    m_designMode = on;
    update();
    const QList<QGraphicsItem *> all = everyItem();
    for (QGraphicsItem *item : all) {
        if (GraphicsHelperClass *helper = GraphicsHelperClass::of(item))
            helper->setDesignMode(on);
    }
    if (!on) {
        between();
        settleSceneRect();
    }
}

void GraphicsScene::settleSceneRect()
{
    QRectF covered;
    const QList<QGraphicsItem *> all = everyItem();
    for (const QGraphicsItem *item : all)
        covered |= item->sceneBoundingRect();
    // A null rect would hand the scene back to Qt's growing one.
    setSceneRect(covered.isNull() ? QRectF(0, 0, 1, 1) : covered);
}

bool GraphicsScene::mayEdit() const
{
    return !m_editGate || m_editGate();
}

void GraphicsScene::deferWidgets()
{
    m_widgets->defer();
}

void GraphicsScene::embedWidgets()
{
    m_widgets->embed();
}

bool GraphicsScene::widgetsDeferred() const
{
    return m_widgets->deferred();
}

void GraphicsScene::setAlarmCaption(const QString &caption)
{
    if (caption == m_alarmCaption)
        return;
    m_alarmCaption = caption;
    update();
}

void GraphicsScene::setTextAlarmMode(int mode)
{
    if (mode == m_textAlarmMode)
        return;
    m_textAlarmMode = mode;
    update();
}

void GraphicsScene::setTextAlarmColor(const QColor &color)
{
    if (color == m_textAlarmColor)
        return;
    m_textAlarmColor = color;
    update();
}

bool GraphicsScene::blinkPhase() const
{
    return m_blink->isOn();
}

quint64 GraphicsScene::blinkTicks() const
{
    return m_blink->ticks();
}

void GraphicsScene::afterTimer()
{
    m_blink->tick(m_designMode);
}

void GraphicsScene::deselectAll()
{
    // Deselecting a map item destroys its handles, which are items of this scene
    // too: plain items go first, so no destroyed handle is visited.
    const QList<QGraphicsItem *> all = everyItem();
    QList<GraphicsHelperClass *> mapItems;
    for (QGraphicsItem *item : all) {
        if (GraphicsHelperClass *helper = GraphicsHelperClass::of(item))
            mapItems.append(helper);
        else
            item->setSelected(false);
    }
    for (GraphicsHelperClass *helper : qAsConst(mapItems))
        helper->setItemSelected(false);
}

QList<QGraphicsItem *> GraphicsScene::everyItem() const
{
    return items(UnsortedOrder);
}

void GraphicsScene::deleteSelected()
{
    // Only design mode edits the map, and a change is marked only when something went.
    if (!m_designMode)
        return;
    const bool deleting = !selectedItems().isEmpty();
    if (deleting && !mayEdit())
        return;
    if (deleting)
        m_undoStack->push(new DelItemCommand(this));
    itemSelected(nullptr);
    if (deleting)
        enableSave();
}

bool GraphicsScene::nameExists(const QGraphicsItem *leftOut, const QString &name) const
{
    const QList<QGraphicsItem *> all = items();
    return std::any_of(all.cbegin(), all.cend(), [&](QGraphicsItem *item) {
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        return item != leftOut && helper && helper->name() == name;
    });
}

void GraphicsScene::deleteItem()
{
    deleteSelected();
}

void GraphicsScene::clear()
{
    settleItemNodes();
    forgetItems();
    QGraphicsScene::clear();
    m_sectors.clear();
}

void GraphicsScene::listSector(GraphicsCircle *sector)
{
    m_sectors.append(sector);
}

void GraphicsScene::unlistSector(GraphicsCircle *sector)
{
    m_sectors.removeOne(sector);
}

void GraphicsScene::sendButtonCommand(CommandAction &action)
{
    emit btnCmdClick(action);
}

// The element tree keeps the nodes of cleared items (the owner empties it after);
// none of them may point at an item that is gone. A node that hangs in no tree (a
// line being drawn, the background picture, an item whose node never found its
// place) is the scene's and goes with its item.
void GraphicsScene::settleItemNodes()
{
    const QList<QGraphicsItem *> all = everyItem();
    for (QGraphicsItem *item : all) {
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        Node *node = helper ? helper->node() : nullptr;
        if (node && !node->parent())
            delete node;
        else if (node && node->graphicsItem == item)
            node->graphicsItem = nullptr;
    }
}

void GraphicsScene::forgetItems()
{
    // Qt looks through every scene event filter for each item that leaves the
    // scene: with a filter per fence line, clearing a large map took minutes.
    const QList<QGraphicsItem *> all = everyItem();
    QVector<GraphicsBox *> boxes;
    for (QGraphicsItem *item : all) {
        if (const auto *line = dynamic_cast<const LineHelper *>(GraphicsHelperClass::of(item)); line && line->icon())
            line->icon()->removeSceneEventFilter(item);
        if (auto *box = item->type() == MapItemType::Box ? dynamic_cast<GraphicsBox *>(item) : nullptr)
            boxes << box;
    }
    m_widgets->forget();
    for (GraphicsBox *box : qAsConst(boxes))
        box->dropWidgets();
    m_undoStack->clear();
    m_moves.clear();
    m_moves.setRecording(false);
    m_lineInProgress = nullptr;
    m_backgroundItem = nullptr;
}

// A background picture's node that no element tree holds goes with the picture.
void GraphicsScene::discardBackgroundNode()
{
    GraphicsHelperClass *helper = GraphicsHelperClass::of(m_backgroundItem);
    if (helper && helper->node() && !helper->node()->parent())
        delete helper->node();
}

bool GraphicsScene::setBackgroundImage(const QString &path, QString *problem)
{
    const QImage picture = PictureReader::readFile(path, problem);
    if (picture.isNull())
        return false;
    setBackgroundImage(QPixmap::fromImage(picture));
    return true;
}

void GraphicsScene::setBackgroundImage(const QPixmap &picture)
{
    if (m_backgroundItem) {
        if (Node *node = GraphicsHelperClass::of(m_backgroundItem)->node();
            node && node->graphicsItem == m_backgroundItem)
            node->graphicsItem = nullptr;
        discardBackgroundNode();
        removeItem(m_backgroundItem);
        delete m_backgroundItem;
        m_backgroundItem = nullptr;
    }
    auto *background = new GraphicsBox(GraphicsBox::BackgroundPicture);
    background->showPicture(picture);
    background->setName(QStringLiteral("backgroundImage"));
    addMapItem(background, false);
    background->setPositionXY(-23, -23);
    background->setWidth(picture.width());
    background->setHeight(picture.height());
    background->setAcceptedMouseButtons(Qt::NoButton);
    background->setZValue(0);
    m_backgroundItem = background;
}

void GraphicsScene::enableSave()
{
    if (m_saveAction)
        m_saveAction->setEnabled(true);
}

bool GraphicsScene::isBackground(const QGraphicsItem *item) const
{
    return item && m_backgroundItem && item == static_cast<const QGraphicsItem *>(m_backgroundItem);
}

void GraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF at = event->scenePos();
    // Run mode only clicks (a site's page, an action button): nothing is recorded,
    // drawn or moved. In design mode the press is the start of an edit.
    if (!m_designMode) {
        emit itemClicked(itemAt(at, QTransform()));
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    if (!mayEdit()) {
        event->accept();
        return;
    }
    if (m_mode == SelectMode) {
        if (!exactly(Qt::ControlModifier)) {
            m_moves.clear();
            m_moves.setRecording(true);
        }
        QGraphicsItem *item = itemAt(at, QTransform());
        recordItemState(item);
        emit itemClicked(item);
    } else if (m_mode == LineMode) {
        if (!m_lineInProgress)
            startLine(at);
    } else if (const ItemFactory factory = m_factories.value(m_mode)) {
        if (QGraphicsItem *item = factory()) {
            if (AbstractGraphics *rectangular = asRectangular(item))
                rectangular->setPosition(at);
            else
                item->setPos(at);
            assignDefaultName(item);
            m_undoStack->push(new AddCommand(item, this));
            if (GraphicsHelperClass *helper = GraphicsHelperClass::of(item))
                helper->setDesignMode(m_designMode);
            sceneModeChanged(item, SelectMode);
            setMode(SelectMode);
        }
    }
    QGraphicsScene::mousePressEvent(event);
}

void GraphicsScene::startLine(QPointF at)
{
    const ItemFactory factory = m_factories.value(LineMode);
    QGraphicsItem *item = factory ? factory() : nullptr;
    LineHelper *line = asLine(item);
    if (!line) {
        delete item;
        return;
    }
    const QPointF second = exactly(Qt::ControlModifier) ? at : at + QPointF(60, 0);
    line->setLinePos(QPointF(0, 0));
    line->setPoints({at, second});
    m_lineInProgress = line;
    addMapItem(item, false);
    line->setLineSelected(true);
}

// No pending events are processed here: a tick or a workspace change running inside a
// drag would find the gesture's records and the line in progress half done.
void GraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    emit mousePos(event->scenePos());
    if (m_mode == LineMode && m_lineInProgress) {
        m_lineInProgress->moveLastPoint(event->scenePos());
        return;
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void GraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF at = event->scenePos();
    if (m_lineInProgress) {
        if (exactly(Qt::ControlModifier)) {
            m_lineInProgress->addPoint(at);
            QGraphicsScene::mouseReleaseEvent(event);
            return;
        }
        finishLine();
        selectUnderCursor(at);
        LineHelper *line = m_lineInProgress;
        m_lineInProgress = nullptr;
        emit line->selected(line->graphicsItem());
        m_moves.clear();
        QGraphicsScene::mouseReleaseEvent(event);
        m_moves.setRecording(false);
        return;
    }
    if (m_mode == SelectMode)
        selectUnderCursor(at);
    if (m_moves.isRecording())
        pushMoveCommands();
    QGraphicsScene::mouseReleaseEvent(event);
    m_moves.setRecording(false);
}

void GraphicsScene::finishLine()
{
    QGraphicsItem *item = m_lineInProgress->graphicsItem();
    assignDefaultName(item);
    m_undoStack->push(new AddCommand(item, this));
    sceneModeChanged(item, SelectMode);
    setMode(SelectMode);
}

void GraphicsScene::selectUnderCursor(QPointF at)
{
    if (!m_designMode)
        deselectAll();
    if (exactly(Qt::ControlModifier))
        return;
    QGuiApplication::restoreOverrideCursor();
    deselectAll();
    QGraphicsItem *item = itemAt(at, QTransform());
    if (!item) {
        clearSelection();
        itemSelected(nullptr);
    } else if (isBackground(item) || isBackground(item->parentItem())) {
        emit itemClicked(nullptr);
    } else if (GraphicsHelperClass *helper = GraphicsHelperClass::of(item)) {
        helper->setItemSelected(true);
    }
}

void GraphicsScene::pushMoveCommands()
{
    if (m_moves.pushMoveCommands() && m_designMode)
        enableSave();
}

void GraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (QGraphicsItem *item = itemAt(event->scenePos(), QTransform())) {
        // A fence line's lightning mark stands for its line.
        if (item->type() == QGraphicsPixmapItem::Type && item->parentItem())
            item = item->parentItem();
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        if (helper && helper->showsParamsOnDoubleClick())
            emit showParams(item);
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

void GraphicsScene::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        deleteSelected();
        return;
    }
    if (!m_designMode) {
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    const bool move = exactly(Qt::ControlModifier);
    const bool resize = exactly(Qt::ShiftModifier);
    int dx = 0;
    int dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        break;
    }
    const QList<QGraphicsItem *> selection = (dx || dy) && (move || resize) ? selectedItems()
                                                                             : QList<QGraphicsItem *>();
    // A key edit is an edit like a drag: the gate is asked once per key press.
    if (!selection.isEmpty() && !mayEdit()) {
        event->accept();
        return;
    }
    for (QGraphicsItem *item : selection) {
        AbstractGraphics *rectangular = asRectangular(item);
        LineHelper *line = asLine(item);
        if (move && rectangular)
            rectangular->setPositionXY(item->x() + dx, item->y() + dy);
        else if (move && line)
            item->setPos(item->pos() + QPointF(dx, dy));
        else if (resize && rectangular && dx)
            rectangular->setWidth(rectangular->width() + dx);
        else if (resize && rectangular)
            rectangular->setHeight(rectangular->height() + dy);
        else if (resize && line && dx)
            line->setFirstSegmentLength(line->firstSegmentLength() + dx);
    }
    QGraphicsScene::keyPressEvent(event);
}

void GraphicsScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (!m_designMode)
        return;
    const int left = int(rect.left());
    const int top = int(rect.top());
    const double xs = left - left % m_gridSize;
    const double ys = top - top % m_gridSize;
    QVarLengthArray<QLineF, 100> lines;
    for (double x = xs; x < rect.right(); x += m_gridSize)
        lines.append(QLineF(x, rect.top(), x, rect.bottom()));
    for (double y = ys; y < rect.bottom(); y += m_gridSize)
        lines.append(QLineF(rect.left(), y, rect.right(), y));
    painter->setPen(QColor(200, 200, 255, 125));
    painter->drawLines(lines.constData(), lines.size());
}

void GraphicsScene::sceneModeChanged(QGraphicsItem *item, GraphicsScene::Mode mode)
{
    enableSave();
    if (m_selectAction)
        m_selectAction->setChecked(true);
    if (mode == SelectMode) {
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        if (helper && helper->node() && m_rootNode) {
            joinElementTree(helper->node());
            nodeChanged(m_rootNode);
        }
        emit itemAdded(item);
    }
    QGuiApplication::restoreOverrideCursor();
}

// The workspace's rows stay in type order: the new row goes in after the rows that
// rank before or with it, as one announced insertion, so that every view and proxy
// of the element tree shows it at once. Sorting the rows behind the views' back
// would leave them showing the old rows.
QGraphicsItem *GraphicsScene::itemOfNode(const Node *node) const
{
    if (!node)
        return nullptr;
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        if (helper && helper->node() == node)
            return item;
    }
    return nullptr;
}

void GraphicsScene::joinElementTree(Node *node)
{
    if (node->parent() == m_rootNode && node->isListed())
        return;
    if (node->isListed() && !nodeRemoved(node))
        node->setParent(nullptr);
    const QVector<Node *> &rows = m_rootNode->children;
    const int row = int(std::upper_bound(rows.cbegin(), rows.cend(), node, nodeTypeLess) - rows.cbegin());
    if (!nodeInserted(m_rootNode, row, node) || !node->isListed())
        node->moveTo(m_rootNode, row);
}

void GraphicsScene::itemSelected(QGraphicsItem *item)
{
    if (item) {
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        if (helper && helper->node())
            emit nodeSelected(helper->node());
        return;
    }
    deselectAll();
    if (m_rootNode)
        emit nodeSelected(m_rootNode);
}
