#pragma once

#include <QPointF>
#include <QUndoCommand>

class MapEditTarget;
class QGraphicsItem;

// Inserting a map item. While undone, the item is out of the scene and this command
// is its only holder: when the history drops it, the item goes for good, its node
// leaving the element tree first (MapEditTarget::releaseItem).
class AddCommand : public QUndoCommand
{
public:
    AddCommand(QGraphicsItem *item, MapEditTarget *scene, QUndoCommand *parent = nullptr);
    ~AddCommand() override;

    void undo() override;
    void redo() override;

private:
    QGraphicsItem *m_item;
    MapEditTarget *m_scene;
    QPointF m_position;
    bool m_ownsItem = false;
};
