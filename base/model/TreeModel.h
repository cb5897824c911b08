#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>

class Node;

// The item model over a tree of Nodes: the element tree and the three state trees.
// Every index carries its Node; the root (whose column values are the header texts)
// has no index and is owned by the model.
//
// The rest of the station changes the trees only through the node operations below,
// so that every change a view may show is announced. A refresh of a row is a ranged
// dataChanged, never a layout change: the live data of a large installation refreshes
// thousands of rows a second through the filter and flattening proxies.
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TreeModel(QObject *parent = nullptr);
    ~TreeModel() override;

    Node *rootNode() const { return root; }
    // The previous root is left to the caller.
    void setRootNode(Node *node);

    // The node behind an index of any model; null when the index is not one of a
    // TreeModel (a proxy's own index, an index of a table model).
    static Node *nodeOf(const QModelIndex &index);
    // The sensor state a taut-wire row shows in a column, or an invalid value: for a
    // column that holds none, and for a sensor its node's last record does not
    // report (beyond the channel's count), unless a latched alarm shows there. A
    // unit's or a node's row shows the most severe state of its sensors.
    static QVariant reportedSensorState(const Node *row, int column);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // A node whose rows are put off has children: expanding it makes them.
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The root for the invalid index; null for an index of another model.
    Node *nodeFromIndex(const QModelIndex &index) const;
    QModelIndex indexFromNode(Node *node) const;
    // Depth first, each node before its children: the first node below the parent
    // whose column holds the value.
    Node *findNode(const QModelIndex &parent, int column, const QVariant &value) const;

    // The map editor receives these three as callbacks.
    void insertNode(Node *parent, int row, Node *node);
    // Lists the nodes after the parent's last row, one announcement for all when
    // the parent is in this model's tree. The nodes have no parent yet.
    void appendNodes(Node *parent, const QVector<Node *> &nodes);
    // Takes the node out of its parent's rows without destroying it; the node keeps
    // its parent link.
    void detachNode(Node *node);
    // Re-stores the caption text and repaints the node's whole row.
    bool refreshNode(Node *node);

    // Repaints the rows first to last of the parent's children with one ranged
    // dataChanged over the columns firstColumn to lastColumn (-1: the last one):
    // the per-second refresh of a site's rows. A refresh that names only the
    // columns that changed (the duration and last-try texts each second) spares
    // the filters and views that depend on none of them. Captions are not re-stored.
    void refreshRows(Node *parent, int first, int last, int firstColumn = 0, int lastColumn = -1);

    bool updateNode(Node *node);
    // Moves the node to `row` of the target.
    bool moveNode(Node *target, Node *node, int row = 0);
    // Empties the root without destroying a node: the map items and control units
    // keep theirs.
    void detachAll();
    void clear();

    // When set, a drop that moves rows in from another model removes them there.
    bool removeSourceOnMove = false;

private:
    class DragData;

    QVariant displayText(Node *node, int column) const;
    QVariant decoration(const Node *node) const;
    QVariant toolTip(Node *node) const;
    QVariant background(const Node *node, int column) const;
    bool latched(const Node *node) const;
    // Announced moves and inserts for the drop.
    void moveWithinModel(Node *node, Node *newParent, int row);
    void insertAt(Node *parent, int row, Node *node);
    // Listed, level by level, in the rows below the root.
    bool isAttached(const Node *node) const;

    Node *root = nullptr;
    mutable QHash<QString, QIcon> icons;
};
