#pragma once

#include <QList>

struct ItemMoveRecord;
class QGraphicsItem;
class QUndoStack;

// Where and how large the items a select-mode gesture touches were as it started;
// at the release, each becomes an undo step that moves it or changes its size.
class MoveRecorder
{
public:
    explicit MoveRecorder(QUndoStack &undoStack);
    ~MoveRecorder();
    MoveRecorder(const MoveRecorder &) = delete;
    MoveRecorder &operator=(const MoveRecorder &) = delete;

    bool isRecording() const { return m_recording; }
    void setRecording(bool on) { m_recording = on; }
    // Remembers the item's state once per gesture, while recording.
    void record(QGraphicsItem *item);
    // An undo step for each item recorded, then the records go; true when an item
    // really moved or changed size.
    bool pushMoveCommands();
    void clear();

private:
    QUndoStack &m_undoStack;
    QList<ItemMoveRecord *> m_records;
    bool m_recording = false;
};
