/*
 * Takes the selected items and their nodes off the map and brings them back. The selection is read
 * once, at construction, and sorted so that carriers come before their riders; redo and undo both
 * walk the list in that order, the destructor in reverse. Each step also passes ownership between
 * the scene and this command.
 */
#include "gui/map/DelItemCommand.h"

#include "base/model/Node.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/MapEditTarget.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

#include <algorithm>

namespace {
int depth(const QGraphicsItem *item)
{
    int ancestors = 0;
    for (const QGraphicsItem *up = item->parentItem(); up; up = up->parentItem())
        ++ancestors;
    return ancestors;
}

// Items riding on others (markers on their fence line) after them: they leave and
// come back with them, still attached.
QList<QGraphicsItem *> carriersFirst(QList<QGraphicsItem *> items)
{
    // A fence line at depth 0 comes before its marker at depth 1; items of equal depth keep the
    // order of the selection.
    std::stable_sort(items.begin(), items.end(),
                     [](const QGraphicsItem *a, const QGraphicsItem *b) { return depth(a) < depth(b); });
    return items;
}
} // namespace

DelItemCommand::DelItemCommand(MapEditTarget *scene, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_items(carriersFirst(scene->hostScene()->selectedItems()))
    , m_scene(scene)
{
    setText(QObject::tr("Delete"));
}

DelItemCommand::~DelItemCommand()
{
    if (!m_ownsItems)
        return;
    // Riders first, so that no item is deleted with its carrier before its turn.
    std::for_each(m_items.crbegin(), m_items.crend(),
                  [this](QGraphicsItem *item) { m_scene->releaseItem(item); });
}

void DelItemCommand::redo()
{
    for (QGraphicsItem *item : qAsConst(m_items)) {
        GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        if (helper)
            helper->aboutToBeDeleted(*m_scene);
        // Removing a carrier takes its children out of the scene too, so a selected rider may have
        // left already when its turn comes.
        if (item->scene() == m_scene->hostScene())
            m_scene->hostScene()->removeItem(item);
        if (helper && helper->node())
            m_scene->nodeRemoved(helper->node());
    }
    m_ownsItems = true;
}

void DelItemCommand::undo()
{
    for (QGraphicsItem *item : qAsConst(m_items)) {
        m_scene->addMapItem(item, true);
        if (GraphicsHelperClass *helper = GraphicsHelperClass::of(item)) {
            restoreNode(*helper);
            helper->deletionUndone();
        }
    }
    m_scene->hostScene()->update();
    m_ownsItems = false;
}

void DelItemCommand::restoreNode(const GraphicsHelperClass &helper)
{
    Node *node = helper.node();
    if (!node)
        return;
    // Without a root, or a parent to restore to, the node stays parentless.
    node->setParent(nullptr);
    Node *root = m_scene->rootNode();
    if (!root)
        return;
    if (Node *parent = helper.restoredParent(root))
        m_scene->nodeInserted(parent, 0, node);
}
