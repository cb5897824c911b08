/*
 * Turns one gesture into undo steps by comparing each touched item before and after. record()
 * stores the old half of a record when an item is first touched; pushMoveCommands() reads the new
 * half from the same item, pushes a command that copies the record, and then clears the list.
 * Between the two calls the items are held by raw pointer, so they have to stay alive.
 */
#include "gui/map/MoveRecorder.h"

#include "gui/map/ItemMoveRecord.h"
#include "gui/map/MapItemShapes.h"
#include "gui/map/MoveItemCommand.h"
#include "gui/map/MoveLineCommand.h"

#include <QUndoStack>

#include <algorithm>

using MapItemShapes::asLine;
using MapItemShapes::asRectangular;

MoveRecorder::MoveRecorder(QUndoStack &undoStack)
    : m_undoStack(undoStack)
{
}

MoveRecorder::~MoveRecorder()
{
    clear();
}

void MoveRecorder::record(QGraphicsItem *item)
{
    if (!item)
        return;
    // A second record would take a state from the middle of the gesture as its old one and give
    // the item two undo steps.
    const bool recorded = std::any_of(m_records.cbegin(), m_records.cend(),
                                      [item](const ItemMoveRecord *r) { return r->item == item; });
    if (m_recording && !recorded) {
        if (AbstractGraphics *rectangular = asRectangular(item)) {
            auto *record = new ItemMoveRecord;
            record->item = item;
            record->oldPos = item->pos();
            record->oldWidth = rectangular->width();
            record->oldHeight = rectangular->height();
            m_records.append(record);
        } else if (LineHelper *line = asLine(item)) {
            auto *record = new ItemMoveRecord;
            record->item = item;
            record->oldPos = item->pos();
            record->oldPoints = line->points();
            m_records.append(record);
        }
    }
}

// A plain click records its item too and gives its undo step as before; only an
// item that really moved or changed size is an unsaved change.
bool MoveRecorder::pushMoveCommands()
{
    bool changed = false;
    for (ItemMoveRecord *record : qAsConst(m_records)) {
        if (AbstractGraphics *rectangular = asRectangular(record->item)) {
            record->newWidth = rectangular->width();
            record->newHeight = rectangular->height();
            record->newPos = rectangular->pos();
            changed = changed || record->newPos != record->oldPos || record->newWidth != record->oldWidth
                      || record->newHeight != record->oldHeight;
            // push() runs redo() at once, which sets the values just read and leaves the item
            // selected.
            m_undoStack.push(new MoveItemCommand(record));
        } else if (LineHelper *line = asLine(record->item)) {
            record->newPoints = line->points();
            record->newPos = record->item->pos();
            changed = changed || record->newPos != record->oldPos || record->newPoints != record->oldPoints;
            m_undoStack.push(new MoveLineCommand(record));
        }
    }
    clear();
    return changed;
}

void MoveRecorder::clear()
{
    // The list owns its records; commands already pushed hold copies and are not affected.
    qDeleteAll(m_records);
    m_records.clear();
}
