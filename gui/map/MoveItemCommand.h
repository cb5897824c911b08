#pragma once

#include "gui/map/ItemMoveRecord.h"

#include <QUndoCommand>

// Moving or resizing a rectangular map item; both directions leave it selected.
class MoveItemCommand : public QUndoCommand
{
public:
    explicit MoveItemCommand(const ItemMoveRecord *record, QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;

private:
    ItemMoveRecord m_record;

    void apply(QPointF position, double width, double height);
};
