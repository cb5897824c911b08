#include "map/DelItemCommand.h"

#include "map/GraphicsHelperClass.h"
#include "map/GraphicsScene.h"
#include "map/GraphicsTalvik.h"
#include "map/MapItemType.h"
#include "model/Node.h"

#include <QGraphicsItem>

namespace {
Node *nodeOf(QGraphicsItem *item)
{
    const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
    return helper ? helper->node() : nullptr;
}
} // namespace

DelItemCommand::DelItemCommand(GraphicsScene *scene, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_items(scene->selectedItems())
    , m_scene(scene)
{
    setText(QObject::tr("Delete"));
}

DelItemCommand::~DelItemCommand()
{
    if (!m_ownsItems)
        return;
    for (QGraphicsItem *item : qAsConst(m_items))
        m_scene->releaseItem(item);
}

void DelItemCommand::redo()
{
    for (QGraphicsItem *item : qAsConst(m_items)) {
        Node *node = nodeOf(item);
        // The sensors placed in a sector stay in the tree, beside the sector.
        if (node && item->type() == MapItemType::Circle)
            m_scene->moveSectorMembersOut(node);
        if (auto *site = dynamic_cast<GraphicsTalvik *>(item))
            site->takeStateRowsOut();
        m_scene->removeItem(item);
        if (node)
            m_scene->nodeRemoved(node);
    }
    m_ownsItems = true;
}

void DelItemCommand::undo()
{
    for (QGraphicsItem *item : qAsConst(m_items)) {
        m_scene->addMapItem(item, true);
        if (Node *node = nodeOf(item))
            restoreNode(item, node);
        if (auto *site = dynamic_cast<GraphicsTalvik *>(item))
            site->putStateRowsBack();
    }
    m_scene->update();
    m_ownsItems = false;
}

void DelItemCommand::restoreNode(QGraphicsItem *item, Node *node)
{
    Node *root = m_scene->rootNode();
    node->setParent(nullptr);
    if (!root)
        return;
    if (item->type() != MapItemType::Circle) {
        m_scene->nodeInserted(root, 0, node);
        return;
    }
    // A sector belongs under the workspace's last taut-wire sensor unit.
    for (int row = root->childCount() - 1; row >= 0; --row) {
        const Node *candidate = root->child(row);
        if (candidate->twin && candidate->twin->type == NodeType::TWSUnit) {
            m_scene->nodeInserted(root->child(row), 0, node);
            return;
        }
    }
}
