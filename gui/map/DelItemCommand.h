#pragma once

#include <QList>
#include <QUndoCommand>

class GraphicsHelperClass;
class MapEditTarget;
class QGraphicsItem;

// Deleting the scene's selection, with the items' Nodes taken out of the element tree
// (with what each kind takes out beside them, GraphicsHelperClass::aboutToBeDeleted)
// and put back on undo. While done, the items are out of the scene and this command
// is their only holder, so it deletes them, with their nodes, when the history drops
// it.
class DelItemCommand : public QUndoCommand
{
public:
    explicit DelItemCommand(MapEditTarget *scene, QUndoCommand *parent = nullptr);
    ~DelItemCommand() override;

    void undo() override;
    void redo() override;

private:
    QList<QGraphicsItem *> m_items;
    MapEditTarget *m_scene;
    bool m_ownsItems = false;

    void restoreNode(const GraphicsHelperClass &helper);
};
