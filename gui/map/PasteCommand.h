#pragma once

#include <QUndoCommand>

class MapEditTarget;
class QGraphicsItem;

// A pasted copy of a map item, already in its scene with its node under the
// workspace's root. Undone, the copy leaves the scene and its node the element
// tree, and this command is their only holder: when the history drops it, both go
// for good (MapEditTarget::releaseItem).
class PasteCommand : public QUndoCommand
{
public:
    PasteCommand(QGraphicsItem *item, MapEditTarget *scene, QUndoCommand *parent = nullptr);
    ~PasteCommand() override;

    void undo() override;
    void redo() override;

private:
    QGraphicsItem *m_item;
    MapEditTarget *m_scene;
    bool m_ownsItem = false;
};
