/*
 * Runs the map editor's canvas: it turns mouse and key events into new, moved, resized or deleted
 * items and keeps the items' nodes in step with the element tree through the owner's callbacks. A
 * press fills m_moveRecords or creates an item through the mode's factory; the release pushes the
 * records as undo steps or completes m_lineInProgress. Items are set up in addMapItem and
 * destroyed in releaseItem, while sceneModeChanged brings a finished item's node into the tree.
 * Undo commands refer back to this scene, so clearing empties the undo stack before the items go.
 */
#include "map/GraphicsScene.h"

#include "map/AbstractGraphics.h"
#include "map/AddCommand.h"
#include "map/DelItemCommand.h"
#include "map/GraphicsBox.h"
#include "map/GraphicsCircle.h"
#include "map/GraphicsHelperClass.h"
#include "map/GraphicsLabel.h"
#include "map/GraphicsLine.h"
#include "map/GraphicsTalvik.h"
#include "map/GraphicsTriangle.h"
#include "map/LineHelper.h"
#include "map/MapItemType.h"
#include "map/MoveItemCommand.h"
#include "map/MoveLineCommand.h"
#include "model/Node.h"
#include "model/PictureReader.h"

#include <QAction>
#include <QDomElement>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSet>
#include <QUndoStack>
#include <QVarLengthArray>

#include <algorithm>

namespace {
// Compares the whole set of pressed modifiers: Ctrl+Shift matches neither Ctrl nor Shift.
bool exactly(Qt::KeyboardModifier modifier)
{
    return QGuiApplication::keyboardModifiers() == modifier;
}

// Gives the pattern whose %1 assignDefaultName fills; a type without its own case is named as a
// field.
QString defaultNamePattern(int type)
{
    switch (type) {
    case MapItemType::Talvik:
        return QStringLiteral("Palisor Orvane%1");
    case MapItemType::Line:
        return QStringLiteral("fence%1");
    case MapItemType::Box:
        return QStringLiteral("box%1");
    case MapItemType::Circle:
        return QStringLiteral("twsector%1");
    case MapItemType::Label:
        return QStringLiteral("label%1");
    case MapItemType::Triangle:
        return QStringLiteral("triangle%1");
    default:
        return QStringLiteral("field%1");
    }
}

// Null for a null item and for a kind that is not rectangular, so callers can use the result as
// the test.
AbstractGraphics *asRectangular(QGraphicsItem *item)
{
    return item && MapItemType::isRectangular(item->type()) ? dynamic_cast<AbstractGraphics *>(item)
                                                             : nullptr;
}

LineHelper *asLine(QGraphicsItem *item)
{
    return item && item->type() == MapItemType::Line ? dynamic_cast<LineHelper *>(item) : nullptr;
}
} // namespace

GraphicsScene::GraphicsScene(const QString &name, int columnCount, QObject *parent)
    : QGraphicsScene(parent)
    , m_undoStack(new QUndoStack(this))
    , m_name(name)
    , m_columnCount(columnCount == 0 ? 1 : columnCount)
{
    setWorkspace(name);
}

// Undo steps may own items taken out of the scene; they go first, while the scene
// and the element tree they refer to are still whole.
GraphicsScene::~GraphicsScene()
{
    // Runs while items() still finds the items; once they are destroyed their nodes could not be
    // reached.
    unlinkItemNodes();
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

// Any of the actions may be null. Repeated calls with the same action add no second connection.
void GraphicsScene::setActions(QAction *undo, QAction *redo, QAction *deleteAction, QAction *save,
                               QAction *select)
{
    m_undoAction = undo;
    m_redoAction = redo;
    m_deleteAction = deleteAction;
    m_saveAction = save;
    m_selectAction = select;
    if (deleteAction)
        connect(deleteAction, &QAction::triggered, this, &GraphicsScene::deleteItem,
                Qt::UniqueConnection);
    if (undo) {
        // The signal reports later changes alone, so the present state is set by hand.
        undo->setEnabled(m_undoStack->canUndo());
        connect(m_undoStack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled,
                Qt::UniqueConnection);
    }
    if (redo) {
        redo->setEnabled(m_undoStack->canRedo());
        connect(m_undoStack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled,
                Qt::UniqueConnection);
    }
}

// A mode has one factory, a later one replacing it; without a factory a press in that mode creates
// nothing.
void GraphicsScene::setItemFactory(Mode mode, ItemFactory factory)
{
    m_factories.insert(mode, std::move(factory));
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

// The result tells whether a callback was set and called, not what it achieved. nodeRemoved and
// nodeInserted follow the same rule, so releaseItem and joinElementTree check the node's
// isListed() afterwards and do the work themselves if needed.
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

// withTick subscribes the item to the blink timer, withButtonState to setBtnState; for an item
// without the matching slot the flag must be false.
void GraphicsScene::wire(QObject *item, bool withTick, bool withButtonState)
{
    // By signature: every kind declares these under the same names, and an item that
    // comes back through undo must not be connected twice.
    connect(item, SIGNAL(selected(QGraphicsItem*)), this, SLOT(itemSelected(QGraphicsItem*)),
            Qt::UniqueConnection);
    if (withTick)
        connect(this, SIGNAL(timerTick(bool)), item, SLOT(timerTick(bool)), Qt::UniqueConnection);
    if (withButtonState)
        connect(this, SIGNAL(setBtnState(void*)), item, SLOT(setBtnState(void*)),
                Qt::UniqueConnection);
}

// Adds an item and sets it up by kind. alreadyWired is true for an item that was here before, as
// on undo of a deletion: its connections and a box's widgets still exist and are not made again.
void GraphicsScene::addMapItem(QGraphicsItem *item, bool alreadyWired)
{
    if (!item)
        return;
    itemSelected(nullptr);
    addItem(item);
    GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
    if (!helper)
        return;
    const int type = item->type();
    if (MapItemType::isShape(type)) {
        helper->setDesignMode(m_designMode);
        if (auto *marker = dynamic_cast<MarkerItem *>(item))
            marker->setAttachToLine(m_attachToLine);
        else if (auto *label = dynamic_cast<GraphicsLabel *>(item))
            label->setAttachToLine(m_attachToLine);
        if (!alreadyWired)
            wire(item->toGraphicsObject(), true, false);
    } else if (LineHelper *line = asLine(item)) {
        helper->setDesignMode(m_designMode);
        if (QGraphicsItem *icon = line->icon()) {
            // The line sees its icon's events before the icon does. Both must be in the same
            // scene, so this comes after addItem.
            icon->installSceneEventFilter(item);
            icon->setZValue(1000);
        }
        if (!alreadyWired)
            wire(line, true, false);
    } else if (type == MapItemType::Box) {
        if (!alreadyWired) {
            if (AbstractGraphics *box = asRectangular(item))
                box->createWidgets();
            wire(item->toGraphicsObject(), true, true);
        }
        helper->setDesignMode(m_designMode);
    } else if (type == MapItemType::Talvik) {
        helper->setDesignMode(m_designMode);
        if (!alreadyWired)
            wire(item->toGraphicsObject(), false, false);
    }
}

// Destroys an item together with its node, in an order that leaves no pointer behind: out of the
// scene first, then the node out of the tree, then the node, and the item last. An undo command
// that still owns its items calls this when it is destroyed.
void GraphicsScene::releaseItem(QGraphicsItem *item)
{
    if (!item)
        return;
    if (item->scene() == this)
        removeItem(item);
    if (GraphicsHelperClass *helper = GraphicsHelperClass::of(item)) {
        if (auto *site = dynamic_cast<GraphicsTalvik *>(item))
            site->discardStateRows();
        if (Node *node = helper->node()) {
            if (node->isListed()) {
                // Rows under the sector move up to its parent, since they must not go with the
                // sector's row.
                if (item->type() == MapItemType::Circle)
                    moveSectorMembersOut(node);
                // Detached by hand when no callback is set or the callback left the node listed; a
                // deleted node must not stay in a list.
                if (!nodeRemoved(node) || node->isListed())
                    node->setParent(nullptr);
            }
            node->graphicsItem = nullptr;
            delete node;
        }
    }
    delete item;
}

void GraphicsScene::moveSectorMembersOut(Node *sectorNode) const
{
    Node *parent = sectorNode->parent();
    if (!parent || !sectorNode->isListed())
        return;
    // A copy, because each move changes sectorNode->children.
    const QVector<Node *> members = sectorNode->children;
    for (Node *member : members) {
        // Each member goes to row 0, so A, B, C arrive as C, B, A at the top of the parent. If a
        // callback is missing, moveTo does the move.
        if (!(nodeRemoved(member) && nodeInserted(parent, 0, member)))
            member->moveTo(parent, 0);
    }
}

// The type selects the class, the cast confirms it. Null comes back for a null item and for kinds
// without a case, Talvik items among them, so the caller must check.
QGraphicsItem *GraphicsScene::cloneItem(QGraphicsItem *item)
{
    if (!item)
        return nullptr;
    switch (item->type()) {
    case MapItemType::Line:
        if (auto *line = dynamic_cast<GraphicsLine *>(item))
            return line->clone();
        break;
    case MapItemType::Label:
        if (auto *label = dynamic_cast<GraphicsLabel *>(item))
            return label->clone();
        break;
    case MapItemType::Circle:
        if (auto *sector = dynamic_cast<GraphicsCircle *>(item))
            return sector->clone();
        break;
    case MapItemType::Triangle:
        if (auto *triangle = dynamic_cast<GraphicsTriangle *>(item))
            return triangle->clone();
        break;
    case MapItemType::Box:
        if (auto *box = dynamic_cast<GraphicsBox *>(item))
            return box->clone();
        break;
    default:
        break;
    }
    return nullptr;
}

// Works as cloneItem does, but also covers Talvik items; an item that cannot be saved gives a null
// element.
QDomElement GraphicsScene::saveItem(QGraphicsItem *item, QDomDocument &doc)
{
    if (!item)
        return {};
    switch (item->type()) {
    case MapItemType::Line:
        if (auto *line = dynamic_cast<GraphicsLine *>(item))
            return line->writeXml(doc);
        break;
    case MapItemType::Label:
        if (auto *label = dynamic_cast<GraphicsLabel *>(item))
            return label->writeXml(doc);
        break;
    case MapItemType::Circle:
        if (auto *sector = dynamic_cast<GraphicsCircle *>(item))
            return sector->writeXml(doc);
        break;
    case MapItemType::Triangle:
        if (auto *triangle = dynamic_cast<GraphicsTriangle *>(item))
            return triangle->writeXml(doc);
        break;
    case MapItemType::Box:
        if (auto *box = dynamic_cast<GraphicsBox *>(item))
            return box->writeXml(doc);
        break;
    case MapItemType::Talvik:
        if (auto *site = dynamic_cast<GraphicsTalvik *>(item))
            return site->writeXml(doc);
        break;
    default:
        break;
    }
    return {};
}

void GraphicsScene::setMode(Mode mode)
{
    m_mode = mode;
    // Items can be selected and dragged in SelectMode alone, so a press in a drawing mode does not
    // move what lies beneath.
    const bool editable = mode == SelectMode;
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        if (!GraphicsHelperClass::of(item))
            continue;
        item->setFlag(QGraphicsItem::ItemIsSelectable, editable);
        item->setFlag(QGraphicsItem::ItemIsMovable, editable);
    }
}

// Picks the lowest free number among items of the same type: with box1 and box3 in the scene the
// new box is box2. The item itself is left out because an unfinished line is already in the scene.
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
    const QString pattern = defaultNamePattern(type);
    int n = 1;
    while (taken.contains(pattern.arg(n)))
        ++n;
    helper->setName(pattern.arg(n));
}

// Notes an item's position and its size or points at the start of a gesture. A second call for the
// item in the same gesture keeps the first record, so undo goes back to where the gesture began.
// Kinds that are neither rectangular nor lines get no record.
void GraphicsScene::recordItemState(QGraphicsItem *item)
{
    if (!item)
        return;
    const bool recorded = std::any_of(m_moveRecords.cbegin(), m_moveRecords.cend(),
                                      [item](const ItemMoveRecord *r) { return r->item == item; });
    if (m_recording && !recorded) {
        if (AbstractGraphics *rectangular = asRectangular(item)) {
            auto *record = new ItemMoveRecord;
            record->item = item;
            record->oldPos = item->pos();
            record->oldWidth = rectangular->width();
            record->oldHeight = rectangular->height();
            m_moveRecords.append(record);
        } else if (LineHelper *line = asLine(item)) {
            auto *record = new ItemMoveRecord;
            record->item = item;
            record->oldPos = item->pos();
            record->oldPoints = line->points();
            m_moveRecords.append(record);
        }
    }
    if (m_designMode)
        enableSave();
}

void GraphicsScene::setDesignMode(bool on)
{
    if (on) {
        // Sets the phase to true with a last tick before editing starts; afterTimer then holds it
        // until design mode ends.
        m_blinkPhase = true;
        emit timerTick(true);
    }
    m_designMode = on;
    update();
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        if (GraphicsHelperClass *helper = GraphicsHelperClass::of(item))
            helper->setDesignMode(on);
    }
}

void GraphicsScene::afterTimer()
{
    if (m_designMode) {
        m_blinkPhase = true;
        return;
    }
    m_blinkPhase = !m_blinkPhase;
    emit timerTick(m_blinkPhase);
    update();
}

void GraphicsScene::deselectAll()
{
    // Deselecting a map item destroys its handles, which are items of this scene
    // too: plain items go first, so no destroyed handle is visited.
    const QList<QGraphicsItem *> all = items();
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

void GraphicsScene::deleteSelected()
{
    // The command takes the selection in its constructor, so it must be pushed before
    // itemSelected(nullptr) clears it. push() runs redo() at once. An empty selection adds no undo
    // step.
    if (!selectedItems().isEmpty())
        m_undoStack->push(new DelItemCommand(this));
    itemSelected(nullptr);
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
    // Nodes are unlinked while the items still exist, then the undo stack is emptied, and the
    // items go last. m_rootNode stays.
    unlinkItemNodes();
    forgetItems();
    QGraphicsScene::clear();
}

// The element tree keeps the nodes of cleared items (the owner empties it after);
// none of them may point at an item that is gone.
void GraphicsScene::unlinkItemNodes()
{
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        if (helper && helper->node() && helper->node()->graphicsItem == item)
            helper->node()->graphicsItem = nullptr;
    }
}

void GraphicsScene::forgetItems()
{
    // Destroying the commands can call releaseItem, so it happens while the scene still works.
    m_undoStack->clear();
    clearMoveRecords();
    m_recording = false;
    if (m_lineInProgress) {
        // An unfinished line has not joined the element tree: its node goes with it.
        delete m_lineInProgress->node();
        // Its destructor takes it out of the scene, so QGraphicsScene::clear() will not meet it
        // again.
        delete m_lineInProgress->graphicsItem();
        m_lineInProgress = nullptr;
    }
    discardBackgroundNode();
    // Only the pointer is dropped; both callers clear the scene next, which destroys the picture
    // item.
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
    // On failure the present background stays.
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
        // Deletes the node if no tree holds it. One with a parent lives on in the tree, which is
        // why its graphicsItem was reset above.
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

void GraphicsScene::clearMoveRecords()
{
    // The scene owns the records, so a command must have copied what it needs before this runs.
    qDeleteAll(m_moveRecords);
    m_moveRecords.clear();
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
    if (m_mode == SelectMode) {
        // A press without Ctrl starts a new gesture with an empty record list; a Ctrl press leaves
        // the records and m_recording as they are.
        if (!exactly(Qt::ControlModifier)) {
            clearMoveRecords();
            m_recording = true;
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
    // A press at (100, 50) gives a line to (160, 50), which has a length even without a drag; with
    // Ctrl both points coincide until the pointer moves the last one.
    const QPointF second = exactly(Qt::ControlModifier) ? at : at + QPointF(60, 0);
    line->setLinePos(QPointF(0, 0));
    line->setPoints({at, second});
    m_lineInProgress = line;
    // Added directly, without an undo step; finishLine pushes the command once the line is
    // complete.
    addMapItem(item, false);
    line->setLineSelected(true);
}

// No pending events are processed here: a tick or a workspace change running inside a
// drag would find the gesture's records and the line in progress half done.
void GraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    emit mousePos(event->scenePos());
    if (m_mode == LineMode && m_lineInProgress) {
        // The base class does not get the move, so no other item is dragged while a line is drawn.
        m_lineInProgress->moveLastPoint(event->scenePos());
        return;
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void GraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF at = event->scenePos();
    if (m_lineInProgress) {
        // With Ctrl each release adds a corner and the line goes on; the first release without it
        // finishes the line.
        if (exactly(Qt::ControlModifier)) {
            m_lineInProgress->addPoint(at);
            QGraphicsScene::mouseReleaseEvent(event);
            return;
        }
        finishLine();
        selectUnderCursor(at);
        LineHelper *line = m_lineInProgress;
        // Reset after finishLine, which reads it, and before the signal, whose receivers then find
        // no line in progress.
        m_lineInProgress = nullptr;
        emit line->selected(line->graphicsItem());
        // Drawing the line is already one undo step; its records must not add a move step.
        clearMoveRecords();
        QGraphicsScene::mouseReleaseEvent(event);
        m_recording = false;
        return;
    }
    if (m_mode == SelectMode)
        selectUnderCursor(at);
    if (m_recording)
        pushMoveCommands();
    QGraphicsScene::mouseReleaseEvent(event);
    m_recording = false;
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
    // Outside design mode the selection is dropped even with Ctrl; in design mode Ctrl keeps it.
    if (!m_designMode)
        deselectAll();
    if (exactly(Qt::ControlModifier))
        return;
    QGuiApplication::restoreOverrideCursor();
    deselectAll();
    // Looked up after deselectAll, which destroys handles: a result from before could point at one
    // of them.
    QGraphicsItem *item = itemAt(at, QTransform());
    if (!item) {
        clearSelection();
        itemSelected(nullptr);
    } else if (isBackground(item) || isBackground(item->parentItem())) {
        // A click on the picture, or on a child of it, counts as a click on nothing.
        emit itemClicked(nullptr);
    } else if (GraphicsHelperClass *helper = GraphicsHelperClass::of(item)) {
        helper->setItemSelected(true);
    }
}

// Completes each record with the state at the end of the gesture and pushes one undo step for it.
void GraphicsScene::pushMoveCommands()
{
    for (ItemMoveRecord *record : qAsConst(m_moveRecords)) {
        if (AbstractGraphics *rectangular = asRectangular(record->item)) {
            record->newWidth = rectangular->width();
            record->newHeight = rectangular->height();
            record->newPos = rectangular->pos();
            m_undoStack->push(new MoveItemCommand(record));
        } else if (LineHelper *line = asLine(record->item)) {
            record->newPoints = line->points();
            record->newPos = record->item->pos();
            m_undoStack->push(new MoveLineCommand(record));
        }
    }
    clearMoveRecords();
}

void GraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (QGraphicsItem *item = itemAt(event->scenePos(), QTransform())) {
        const int type = item->type();
        QGraphicsItem *parent = item->parentItem();
        // The pixmap on a line is its icon, so the line is reported instead.
        if (type == QGraphicsPixmapItem::Type && parent && parent->type() == MapItemType::Line)
            emit showParams(parent);
        else if (type == MapItemType::Line || MapItemType::isShape(type))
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
    // Ctrl with an arrow moves by one unit, Shift with an arrow resizes by one: Ctrl+Right takes x
    // from 10 to 11, Shift+Up a height of 40 to 39. Lines react to Shift with left and right
    // alone, through their first segment. An arrow without one of these modifiers changes nothing
    // here and goes on to the base class.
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
    if ((dx || dy) && (move || resize)) {
        const QList<QGraphicsItem *> selection = selectedItems();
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
    }
    QGraphicsScene::keyPressEvent(event);
}

void GraphicsScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (!m_designMode)
        return;
    const int left = int(rect.left());
    const int top = int(rect.top());
    // Starts on a multiple of m_gridSize, so the grid stays put while the view scrolls: with a
    // size of 20, a left edge of 47 starts at 40, and -47 at -40, the first multiple inside.
    // m_gridSize must not be 0.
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

// Winds up the creation of an item: enables saving, checks the select action, and with SelectMode
// joins the node to the tree and announces the item. m_mode is not changed here; callers do that
// with setMode.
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
void GraphicsScene::joinElementTree(Node *node)
{
    if (node->parent() == m_rootNode && node->isListed())
        return;
    // A node listed elsewhere leaves that place first, before the target row is worked out.
    if (node->isListed() && !nodeRemoved(node))
        node->setParent(nullptr);
    const QVector<Node *> &rows = m_rootNode->children;
    // upper_bound relies on the rows being in type order: with ranks 1, 1, 3 a new row of rank 1
    // goes to row 2, behind its equals.
    const int row = int(std::upper_bound(rows.cbegin(), rows.cend(), node, nodeTypeLess) - rows.cbegin());
    // Placed by hand if no callback is set or the callback did not list the node.
    if (!nodeInserted(m_rootNode, row, node) || !node->isListed())
        node->moveTo(m_rootNode, row);
}

// Serves as a slot and as a direct call. With an item it reports the item's node and leaves the
// selection alone; with null it deselects everything and reports the workspace.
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
