/*
 * Moves a pasted item and its node out of the scene and the element tree together, and back again,
 * while m_ownsItem, true after an undo and false after a redo, tells the destructor whether the
 * item is its to release.
 */
#include "gui/map/PasteCommand.h"

#include "base/model/Node.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/MapEditTarget.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

PasteCommand::PasteCommand(QGraphicsItem *item, MapEditTarget *scene, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_item(item)
    , m_scene(scene)
{
    setText(QObject::tr("Paste"));
}

PasteCommand::~PasteCommand()
{
    if (m_ownsItem)
        m_scene->releaseItem(m_item);
}

void PasteCommand::redo()
{
    // Pushing the command runs redo() with the copy already in the scene, so only a redo after an
    // undo adds it.
    if (m_item->scene() != m_scene->hostScene())
        m_scene->addMapItem(m_item, true);
    if (GraphicsHelperClass *helper = GraphicsHelperClass::of(m_item); helper && helper->node())
        m_scene->joinElementTree(helper->node());
    m_ownsItem = false;
}

void PasteCommand::undo()
{
    GraphicsHelperClass *helper = GraphicsHelperClass::of(m_item);
    if (helper)
        helper->setItemSelected(false);
    m_scene->hostScene()->removeItem(m_item);
    Node *node = helper ? helper->node() : nullptr;
    // The copy's row leaves the tree with it; the node stays the item's.
    if (node) {
        if (node->isListed())
            m_scene->nodeRemoved(node);
        node->setParent(nullptr);
    }
    m_scene->hostScene()->update();
    m_ownsItem = true;
}
