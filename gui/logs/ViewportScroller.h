#pragma once

#include <QObject>

class QKeyEvent;
class QModelIndex;
class QScrollBar;
class QTableView;
class QWheelEvent;
class ViewportModel;

// Moves a ViewportModel's rows over its source as a QTableView scrolling per item
// would move them over all the rows, so that a table of millions of rows scrolls
// as it did while the view itself held every row. The table's own vertical scroll
// bar is off; a scroll bar of the owner spans the source's rows: its value is the
// source row at the top, its maximum the rows that do not fit, its page the rows
// that do. Its drag and trough, the wheel over the table and the table's keys
// (the arrows, PageUp, PageDown, Home, End, with or without Ctrl) move the top;
// the table is a list of whole rows, so Home and End go to its first and last row.
// Resizing the table changes the span.
//
// The keyboard cursor is kept as a source row, following its row when rows are
// inserted or removed before it, and shown (current and selected in the table)
// where it is while in view: one row, since a selection of the table's rows would
// name places on the screen, not rows of the source. What moves the table's
// current cell itself (a click, the left and right arrows, Tab, a typed search)
// moves the cursor there.
class ViewportScroller : public QObject
{
    Q_OBJECT

public:
    // Sets `viewport` as the table's model; `bar` is vertical. All three outlive this.
    ViewportScroller(QTableView *table, ViewportModel *viewport, QScrollBar *bar, QObject *parent = nullptr);

    // The source row of the keyboard cursor, -1 for none.
    int currentRow() const { return m_current; }
    // Puts the cursor on a source row, in view, selected or not.
    void setCurrent(int row, int column, bool select);
    // The rows the table shows whole.
    int visibleRows() const { return m_visible; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitSpan();
    void followCount(int count);
    void showPlace(int value);
    // Keeps the table's own scroll bar at its start, or at its end where the last
    // row is shown whole beneath a row shown in part.
    void pinTableBar();
    void showCursor();
    void takeCurrent(const QModelIndex &current);
    bool moveCursor(const QKeyEvent &key);
    bool wheel(QWheelEvent *event);
    void shiftCursor(int first, int rows);

    QTableView *m_table;
    // Kept: the table's own would be asked of it while it is destroyed.
    QWidget *m_tableViewport;
    ViewportModel *m_viewport;
    QScrollBar *m_bar;
    int m_visible = 1;
    int m_current = -1;
    int m_column = 0;
    bool m_selected = false;
    bool m_atEnd = false;
    // While the cursor is shown, or rows of the viewport go: the table's current cell
    // follows the cursor, not the reverse.
    bool m_following = false;
};
