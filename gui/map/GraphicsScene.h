#pragma once

#include "gui/map/MapEditTarget.h"
#include "gui/map/MoveRecorder.h"

#include <QColor>
#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>

class AbstractGraphics;
class BlinkPhase;
class GraphicsCircle;
class LineHelper;
class Node;
class QAction;
class QDomDocument;
class QDomElement;
class QPixmap;
class QUndoStack;
class TreeModel;
class WidgetEmbedding;
struct CommandAction;

// The drawing surface of one workspace: it holds the map items, lets the operator
// insert, select, move, resize and delete them with undo, keeps each item's Node in
// the element tree in step through three callbacks into the tree model, switches
// between design mode (editing, grid shown) and run mode, and drives the alarm
// blinking of its items with a blink phase that flips on every one-second tick.
// The tick repaints only the blinking items that a view shows: a still map costs
// nothing per second, however many items it holds. Its items reach it as their
// MapItemHost, its undo steps as their MapEditTarget.
class GraphicsScene : public QGraphicsScene, public MapEditTarget
{
    Q_OBJECT
public:
    enum Mode {
        SelectMode = 1,
        LineMode,
        TextMode,
        EnergizerMode,
        ButtonMode,
        SectorMode,
        TriangleMode,
    };
    Q_ENUM(Mode)

    using NodeChangedCallback = std::function<bool(Node *)>;
    using NodeRemovedCallback = std::function<void(Node *)>;
    using NodeInsertedCallback = std::function<void(Node *parent, int row, Node *node)>;
    // Makes the map item that a press places in an insert mode; for LineMode a
    // fence line (a LineHelper). The item kinds register themselves through the owner.
    using ItemFactory = std::function<QGraphicsItem *()>;
    // By mode; one owner's scenes share one table rather than each holding a copy.
    using ItemFactories = QHash<int, ItemFactory>;

    GraphicsScene(const QString &name, int columnCount, QObject *parent = nullptr);
    ~GraphicsScene() override;

    void setWorkspace(const QString &name);
    QString workspaceName() const { return m_name; }
    QUndoStack *undoStack() const { return m_undoStack; }
    Node *rootNode() const override { return m_rootNode; }
    void setModel(TreeModel *model) { m_model = model; }
    TreeModel *model() const { return m_model; }
    void setActions(QAction *save, QAction *select);
    void setItemFactories(const ItemFactories &factories) { m_factories = factories; }

    void setNodeChangedCallback(NodeChangedCallback callback);
    void setNodeRemovedCallback(NodeRemovedCallback callback);
    void setNodeInsertedCallback(NodeInsertedCallback callback);
    // Each runs its callback only when one is set; false when none ran.
    bool nodeChanged(Node *node) const;
    bool nodeRemoved(Node *node) const override;
    bool nodeInserted(Node *parent, int row, Node *node) const override;

    // The text alarm's look: the labels in alarm show it; a change repaints the map.
    void setAlarmCaption(const QString &caption);
    QString alarmCaption() const override { return m_alarmCaption; }
    void setTextAlarmMode(int mode);
    int textAlarmMode() const override { return m_textAlarmMode; }
    void setTextAlarmColor(const QColor &color);
    QColor textAlarmColor() const override { return m_textAlarmColor; }

    void setSnapToGrid(bool on) { m_snapToGrid = on; }
    bool snapToGrid() const override { return m_snapToGrid; }
    int gridSize() const override { return m_gridSize; }
    bool isDesignMode() const override { return m_designMode; }
    int nameColumn() const override { return m_nameColumn; }
    int handleSize() const override { return m_handleSize; }
    bool attachToLine() const override { return m_attachToLine; }
    void setAttachToLine(bool on) { m_attachToLine = on; }
    bool blinkPhase() const override;
    // The ticks that turned the blink phase so far.
    quint64 blinkTicks() const override;
    Mode mode() const { return m_mode; }
    LineHelper *lineInProgress() const { return m_lineInProgress; }
    bool isRecording() const { return m_moves.isRecording(); }

    void setBackgroundItem(AbstractGraphics *item) { m_backgroundItem = item; }
    AbstractGraphics *backgroundItem() const { return m_backgroundItem; }
    // Replaces the background picture by the picture of the file. A file that gives
    // no picture (unreadable, or too large to decode) changes nothing and answers
    // false with the reason in `problem`, for the caller to report.
    bool setBackgroundImage(const QString &path, QString *problem = nullptr);
    // Replaces the background picture: a new picture item under every other item,
    // at its own size, that takes no mouse buttons.
    void setBackgroundImage(const QPixmap &picture);

    // Adds a map item, which joins the scene as its kind does (GraphicsHelperClass::
    // joinScene); an item back from undo is already wired. A box that joins the scene
    // for the first time is connected to setBtnState. The selection is reset
    // to the workspace, unless `resetSelection` is false: a reader adding thousands
    // of items resets it once at the end, as resetting visits every item.
    void addMapItem(QGraphicsItem *item, bool alreadyWired, bool resetSelection = true) override;
    // Deletes a map item whose last holder, an undo step, is dropped. The item's node
    // leaves the element tree first (announced through the node-removed callback), with
    // what its kind releases beside it (GraphicsHelperClass::aboutToBeReleased); then
    // node and item are deleted, with the items riding on it and their nodes.
    void releaseItem(QGraphicsItem *item) override;
    // A sector's members (sensors, alarm-action labels and sound alarms) move, one
    // after the other, to row 0 of the sector node's parent.
    void moveSectorMembersOut(Node *sectorNode) const override;
    // The clipboard copy of a map item, made by its kind, outside any scene; null for
    // an item that is not copied (an energizer site, anything not a map item).
    static QGraphicsItem *cloneItem(QGraphicsItem *item);
    // The map item's "Item" element of the workspace file, made by its kind, not yet
    // attached; a null element for anything else.
    static QDomElement saveItem(QGraphicsItem *item, QDomDocument &doc);
    void setMode(Mode mode);
    void assignDefaultName(QGraphicsItem *item);
    // Remembers where and how large `item` is as a gesture starts (a press on it or on
    // one of its handles); the release turns what really changed into undo steps.
    void recordItemState(QGraphicsItem *item) override;
    // `item` is about to move (a drag, a key, an undo step): an unsaved change in
    // design mode.
    void itemAboutToMove(QGraphicsItem *item) override;
    // Leaving design mode also deselects every item (no handle stays) and empties the
    // history of edits, so nothing moves the map in run mode. Design mode lets the
    // scene's rect grow with the edits; run mode fixes it (settleSceneRect).
    // `pause`, when given, is called between its passes over every item.
    void setDesignMode(bool on, const std::function<void()> &pause = {});
    // Fixes the scene's rect to what its items cover (a point at the origin for
    // none). Qt's growing rect is found again by a sorted pass over every item each
    // time an item joins a scene that a view shows: a map read, or whose buttons
    // are embedded, in slices would pay that pass at every slice.
    void settleSceneRect();
    // Asked at the start of every edit on the map in design mode (a press, a deletion,
    // a key that moves or resizes the selection): whether the user may still edit it;
    // the gate tells a refused user why. Unset, every edit may go ahead.
    void setEditGate(std::function<bool()> gate) { m_editGate = std::move(gate); }
    // The widgets that items embed (an action button's push button, its design-mode
    // caption) weigh kilobytes each: a scene that no view has shown yet, or that is
    // being read, may leave them out, and embeds them all when it is shown or read.
    // They come in slices of at most EmbedSliceMs, those a view shows first, top to
    // bottom, each slice drawn before the next: a map of thousands of buttons, each
    // drawn through its shadow, takes seconds to embed and draw at once. The first
    // slice is embedded at once.
    static constexpr int EmbedSliceMs = 15;
    void deferWidgets();
    void embedWidgets();
    bool widgetsDeferred() const override;
    void deselectAll();
    // Every item, in no particular order: for the passes that visit each item once.
    // The stacking order that items() sorts by costs a pass over a map of 50,000
    // items a tenth of a second more.
    QList<QGraphicsItem *> everyItem() const;
    // Qt's scene index leaves a list of items unsorted for this order.
    static constexpr auto UnsortedOrder = Qt::SortOrder(-1);
    void deleteSelected();
    bool nameExists(const QGraphicsItem *leftOut, const QString &name) const;
    // The map item drawn for an element node; null when none of this scene is.
    QGraphicsItem *itemOfNode(const Node *node) const;
    // Hangs a map item's node under the workspace's root, in type order, as an
    // announced change of the element tree (taken from where it hung before).
    void joinElementTree(Node *node) override;
    // The taut-wire sector markers in the scene, for the per-second pass over sectors:
    // a walk over the whole map would grow with it. Each marker lists and unlists
    // itself as it enters and leaves the scene; one deleted in the scene is null.
    const QList<QPointer<GraphicsCircle>> &sectors() const { return m_sectors; }
    void listSector(GraphicsCircle *sector) override;
    void unlistSector(GraphicsCircle *sector) override;
    QGraphicsScene *hostScene() override { return this; }
    // Emits btnCmdClick.
    void sendButtonCommand(CommandAction &action) override;

public slots:
    void deleteItem();
    // A map item reports that the operator selected it; null for none.
    void itemSelected(QGraphicsItem *item) override;
    void afterTimer();
    // Removes and deletes every item and, with them, every undo step, move record
    // and line in progress that still refers to them.
    void clear();

signals:
    void mousePos(QPointF pos);
    void textItemChanged(QGraphicsItem *item);
    void itemDeleted(QGraphicsItem *item);
    void itemAdded(QGraphicsItem *item);
    void itemClicked(QGraphicsItem *item);
    void showParams(QGraphicsItem *item);
    void nodeSelected(Node *node);
    void timerTick(bool show);
    void btnCmdClick(CommandAction &commandAction);
    void setBtnState(void *object);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private slots:
    void sceneModeChanged(QGraphicsItem *item, GraphicsScene::Mode mode);

private:
    bool mayEdit() const;

    QUndoStack *m_undoStack;
    MoveRecorder m_moves;
    QString m_name;
    int m_gridSize = 25;
    Mode m_mode = SelectMode;
    LineHelper *m_lineInProgress = nullptr;
    Node *m_rootNode = nullptr;
    AbstractGraphics *m_backgroundItem = nullptr;
    bool m_designMode = false;
    bool m_snapToGrid = false;
    QAction *m_saveAction = nullptr;
    QAction *m_selectAction = nullptr;
    TreeModel *m_model = nullptr;
    QColor m_textAlarmColor;
    QString m_alarmCaption;
    int m_textAlarmMode = 0;
    int m_nameColumn = 0;
    int m_columnCount;
    std::function<bool()> m_editGate;
    int m_handleSize = 6;
    bool m_attachToLine = true;
    NodeChangedCallback m_nodeChanged;
    NodeRemovedCallback m_nodeRemoved;
    NodeInsertedCallback m_nodeInserted;
    ItemFactories m_factories;
    QList<QPointer<GraphicsCircle>> m_sectors;

    void startLine(QPointF at);
    void finishLine();
    void selectUnderCursor(QPointF at);
    void pushMoveCommands();
    void forgetItems();
    void discardBackgroundNode();
    // Settles the nodes of the scene's items before the items are destroyed.
    void settleItemNodes();
    void releaseNodes(QGraphicsItem *item);
    void enableSave();
    bool isBackground(const QGraphicsItem *item) const;
    WidgetEmbedding *m_widgets;
    BlinkPhase *m_blink;
};
