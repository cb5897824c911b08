/*
 * Switches a map item between the two geometries of one recorded gesture, always writing position,
 * width and height together, from a copy of the record because the recorder deletes its own after
 * pushing.
 */
#include "gui/map/MoveItemCommand.h"

#include "gui/map/AbstractGraphics.h"

MoveItemCommand::MoveItemCommand(const ItemMoveRecord *record, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_record(*record)
{
}

void MoveItemCommand::undo()
{
    apply(m_record.oldPos, m_record.oldWidth, m_record.oldHeight);
}

void MoveItemCommand::redo()
{
    apply(m_record.newPos, m_record.newWidth, m_record.newHeight);
}

void MoveItemCommand::apply(QPointF position, double width, double height)
{
    auto *item = dynamic_cast<AbstractGraphics *>(m_record.item);
    if (!item)
        return;
    item->setPosition(position);
    item->setWidth(width);
    item->setHeight(height);
    item->setItemSelected(true);
}
