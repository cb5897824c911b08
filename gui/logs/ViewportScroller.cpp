#include "gui/logs/ViewportScroller.h"

#include "base/model/ViewportModel.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <utility>

ViewportScroller::ViewportScroller(QTableView *table, ViewportModel *viewport, QScrollBar *bar, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_tableViewport(table->viewport())
    , m_viewport(viewport)
    , m_bar(bar)
{
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The table would scroll its few rows to its current cell: the top is moved here.
    table->setAutoScroll(false);
    // The table holds only the rows in sight: a selection of several rows would be
    // places on the screen, not rows of the log. One row is selected, kept by its
    // key as the view scrolls; nothing confirms, prints or deletes several at once.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Before the table's own: while rows of the viewport go, its selection model moves
    // the current cell to another row, which is no move of the operator's.
    connect(viewport, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_following = true; });
    connect(viewport, &QAbstractItemModel::rowsRemoved, this, [this] { m_following = false; });
    table->setModel(viewport);
    // A click, Tab or a typed search moves the table's current cell: the cursor goes there.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this, &ViewportScroller::takeCurrent);
    bar->setSingleStep(1);
    table->installEventFilter(this);
    m_tableViewport->installEventFilter(this);

    connect(bar, &QScrollBar::valueChanged, this, &ViewportScroller::showPlace);
    // The end of the rows moves with their count: whether the bar stands at it too.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { showPlace(m_bar->value()); });
    QScrollBar *tableBar = table->verticalScrollBar();
    connect(tableBar, &QScrollBar::rangeChanged, this, &ViewportScroller::pinTableBar);
    connect(tableBar, &QScrollBar::valueChanged, this, &ViewportScroller::pinTableBar);

    connect(viewport, &ViewportModel::sourceRowCountChanged, this, &ViewportScroller::followCount);
    // The source moved the rows (a reset, rows removed): the bar follows them. Or
    // the rows where the bar stands came: the cursor is shown among them.
    connect(viewport, &ViewportModel::topChanged, this, [this] {
        const int top = m_viewport->top();
        if (top != m_bar->value() - (m_atEnd ? 1 : 0))
            m_bar->setValue(top);
        else
            showCursor();
    });
    // A reset shows the source's first rows, whatever rows there are now.
    connect(viewport, &QAbstractItemModel::modelReset, this, [this] {
        m_current = -1;
        m_bar->setValue(0);
        showCursor();
    });
    // After the viewport, which follows the source first.
    const QAbstractItemModel *source = viewport->sourceModel();
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (!parent.isValid())
                    shiftCursor(first, last - first + 1);
            });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &parent, int first, int last) {
        if (!parent.isValid())
            shiftCursor(first, -(last - first + 1));
    });
    fitSpan();
    followCount(viewport->sourceRowCount());
}

void ViewportScroller::setCurrent(int row, int column, bool select)
{
    m_current = row;
    m_column = column;
    m_selected = select;
    // Into view as QTableView scrolls to its cursor: no further than it must.
    int value = m_bar->value();
    if (row >= 0 && row < value)
        value = row;
    else if (row >= value + m_visible)
        value = row - m_visible + 1;
    m_bar->setValue(value);
    showCursor();
}

void ViewportScroller::fitSpan()
{
    const int rowHeight = std::max(1, m_table->verticalHeader()->defaultSectionSize());
    m_visible = std::max(1, m_tableViewport->height() / rowHeight);
    // The rows shown whole and the one below them, shown in part.
    m_viewport->setSpan(m_visible + 1);
    m_bar->setPageStep(m_visible);
    followCount(m_viewport->sourceRowCount());
    showPlace(m_bar->value());
}

void ViewportScroller::followCount(int count)
{
    m_bar->setRange(0, std::max(0, count - m_visible));
}

void ViewportScroller::showPlace(int value)
{
    // At its maximum a table scrolling per item shows its last row whole at the
    // bottom, beneath one shown in part: the rows start a row earlier and the
    // table's own bar goes to its end.
    m_atEnd = value > 0 && value == m_bar->maximum();
    m_viewport->setTop(m_atEnd ? value - 1 : value);
    pinTableBar();
    showCursor();
}

void ViewportScroller::pinTableBar()
{
    QScrollBar *tableBar = m_table->verticalScrollBar();
    tableBar->setValue(m_atEnd ? tableBar->maximum() : tableBar->minimum());
}

void ViewportScroller::showCursor()
{
    QItemSelectionModel *selection = m_table->selectionModel();
    const int row = m_current - m_viewport->top();
    const bool following = std::exchange(m_following, true);
    if (m_current >= 0 && row >= 0 && row < m_viewport->rowCount()) {
        selection->setCurrentIndex(m_viewport->index(row, m_column),
                                   m_selected ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                              : QItemSelectionModel::Clear);
    } else {
        selection->clear();
    }
    m_following = following;
}

void ViewportScroller::takeCurrent(const QModelIndex &current)
{
    if (m_following || !current.isValid())
        return;
    m_current = m_viewport->top() + current.row();
    m_column = current.column();
    m_selected = true;
}

bool ViewportScroller::moveCursor(const QKeyEvent &key)
{
    const int from = std::max(m_current, 0);
    const int count = m_viewport->sourceRowCount();
    int row = 0;
    switch (key.key()) {
    case Qt::Key_Up:
        row = from - 1;
        break;
    case Qt::Key_Down:
        row = m_current < 0 ? 0 : from + 1;
        break;
    case Qt::Key_PageUp:
        row = from - m_visible;
        break;
    case Qt::Key_PageDown:
        row = from + m_visible;
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = count - 1;
        break;
    default:
        return false;
    }
    if (count > 0)
        setCurrent(std::clamp(row, 0, count - 1), m_column, true);
    return true;
}

bool ViewportScroller::wheel(QWheelEvent *event)
{
    // Sideways, the table scrolls its columns itself.
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.x()) > std::abs(delta.y()))
        return false;
    QCoreApplication::sendEvent(m_bar, event);
    return true;
}

void ViewportScroller::shiftCursor(int first, int rows)
{
    // The cursor stays on its row, as a table's current index does.
    if (m_current < first)
        return;
    if (rows < 0 && m_current < first - rows)
        m_current = std::min(first, m_viewport->sourceRowCount() - 1);
    else
        m_current += rows;
    showCursor();
}

bool ViewportScroller::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress)
        return moveCursor(*static_cast<QKeyEvent *>(event));
    if (watched != m_tableViewport)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        fitSpan();
        break;
    case QEvent::Wheel:
        return wheel(static_cast<QWheelEvent *>(event));
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
