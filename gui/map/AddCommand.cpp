#include "gui/map/AddCommand.h"

#include "gui/map/GraphicsScene.h"

#include <QGraphicsItem>

AddCommand::AddCommand(QGraphicsItem *item, GraphicsScene *scene, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_item(item)
    , m_scene(scene)
    , m_position(item->scenePos())
{
    scene->update();
    setText(QObject::tr("Add"));
}

AddCommand::~AddCommand()
{
    if (m_ownsItem)
        m_scene->releaseItem(m_item);
}

void AddCommand::redo()
{
    if (!m_item->scene())
        m_scene->addMapItem(m_item, false);
    m_item->setPos(m_position);
    m_scene->clearSelection();
    m_scene->update();
    m_ownsItem = false;
}

// The item's Node stays where it is in the element tree.
void AddCommand::undo()
{
    m_scene->removeItem(m_item);
    m_scene->update();
    m_ownsItem = true;
}
