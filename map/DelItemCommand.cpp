/*
 * Deletes the selected items as one undoable step, keeping them alive for undo. redo() takes them
 * out of the scene and their rows out of the element tree, undo() puts both back, and m_ownsItems
 * records whether the command or the scene must free them.
 */
#include "map/DelItemCommand.h"

#include "map/GraphicsHelperClass.h"
#include "map/GraphicsScene.h"
#include "model/Node.h"

#include <QGraphicsItem>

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
        GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        if (helper)
            helper->aboutToBeDeleted(*m_scene);
        m_scene->removeItem(item);
        if (helper && helper->node())
            m_scene->nodeRemoved(helper->node());
    }
    m_ownsItems = true;
}

void DelItemCommand::undo()
{
    for (QGraphicsItem *item : qAsConst(m_items)) {
        // Passes true because the item's signals stayed connected while it was out.
        m_scene->addMapItem(item, true);
        if (GraphicsHelperClass *helper = GraphicsHelperClass::of(item)) {
            restoreNode(*helper);
            helper->deletionUndone();
        }
    }
    m_scene->update();
    m_ownsItems = false;
}

void DelItemCommand::restoreNode(const GraphicsHelperClass &helper)
{
    Node *node = helper.node();
    if (!node)
        return;
    // Detached first, so that the insertion starts from a node without a parent.
    node->setParent(nullptr);
    Node *root = m_scene->rootNode();
    if (!root)
        return;
    if (Node *parent = helper.restoredParent(root))
        m_scene->nodeInserted(parent, 0, node);
}
