/*
 * Adds an item as an undoable step: the item returns on redo to the scene position it had when the
 * command was made, and the destructor releases it only in the undone state.
 */
#include "gui/map/AddCommand.h"

#include "gui/map/MapEditTarget.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

AddCommand::AddCommand(QGraphicsItem *item, MapEditTarget *scene, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_item(item)
    , m_scene(scene)
    , m_position(item->scenePos())
{
    scene->hostScene()->update();
    setText(QObject::tr("Add"));
}

AddCommand::~AddCommand()
{
    if (m_ownsItem)
        m_scene->releaseItem(m_item);
}

void AddCommand::redo()
{
    // An item that is in a scene already is not added again.
    if (!m_item->scene())
        m_scene->addMapItem(m_item, false);
    m_item->setPos(m_position);
    m_scene->hostScene()->clearSelection();
    m_scene->hostScene()->update();
    m_ownsItem = false;
}

// The item's Node stays where it is in the element tree.
void AddCommand::undo()
{
    m_scene->hostScene()->removeItem(m_item);
    m_scene->hostScene()->update();
    m_ownsItem = true;
}
