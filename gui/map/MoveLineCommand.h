#pragma once

#include "gui/map/ItemMoveRecord.h"

#include <QUndoCommand>

// Moving a fence line or its points; the line's selection is left alone.
class MoveLineCommand : public QUndoCommand
{
public:
    explicit MoveLineCommand(const ItemMoveRecord *record, QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;

private:
    ItemMoveRecord m_record;

    void apply(QPointF position, const QList<QPointF> &points);
};
