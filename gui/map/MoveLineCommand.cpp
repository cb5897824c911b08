/*
 * Undo and redo give a fence line its recorded position and then its points, out of a copy of the
 * record that outlives the one the recorder deletes after pushing.
 */
#include "gui/map/MoveLineCommand.h"

#include "gui/map/LineHelper.h"

#include <QGraphicsItem>

MoveLineCommand::MoveLineCommand(const ItemMoveRecord *record, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_record(*record)
{
}

void MoveLineCommand::undo()
{
    apply(m_record.oldPos, m_record.oldPoints);
}

void MoveLineCommand::redo()
{
    apply(m_record.newPos, m_record.newPoints);
}

void MoveLineCommand::apply(QPointF position, const QList<QPointF> &points)
{
    auto *line = dynamic_cast<LineHelper *>(m_record.item);
    if (!line)
        return;
    line->setLinePos(position);
    line->setPoints(points);
}
