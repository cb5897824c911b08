/*
 * Keeps the items in a standard item model and shows them through a filter proxy in a list that is
 * a separate window. Rows in the public methods are source rows, while the list and its signals
 * speak in proxy indexes, so the two are mapped where they meet. An event filter on the whole
 * application turns key and mouse events into opening, closing and choosing; showPopup is a toggle
 * that also tidies up on closing. Another parent may delete the list, so hasList is asked before
 * the list is used.
 */
#include "gui/widgets/XYZ_ComboWidget.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

namespace {

const QString archiveIcon = QStringLiteral(":/images/16x/right/IconArchive16x16.png");
const QString archiveInactiveIcon = QStringLiteral(":/images/16x/right/IconArchiveInactive16x16.png");
const QString currentInactiveIcon = QStringLiteral(":/images/16x/right/IconArchiveInactiveWhite16x16.png");
const QString currentActiveIcon = QStringLiteral(":/images/16x/right/1_IconArchiveInactiveWhite16x16.png");

// An image that cannot be loaded gives an empty icon, not one that draws nothing.
QIcon loadedIcon(const QString &path)
{
    const QPixmap pixmap(path);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// Items of these names keep the icon their owner gave them.
bool keepsOwnIcon(const QString &text)
{
    return text == QLatin1String("Rifle") || text == QLatin1String("Handgun");
}

} // namespace

XYZ_ComboWidget::XYZ_ComboWidget(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_searchAction(new QAction(QIcon(QStringLiteral(":/XYZ_Images/IconSearch.png")), QStringLiteral("Search"), this))
    , m_list(new QListView(this))
    , m_listGuard(m_list)
    , m_items(new QStandardItemModel(this))
    , m_filter(new QSortFilterProxyModel(this))
    , m_watchedParent(parent)
    , m_archiveIcon(loadedIcon(archiveIcon))
    , m_archiveInactiveIcon(loadedIcon(archiveInactiveIcon))
    , m_currentIcon(loadedIcon(currentActiveIcon))
    , m_currentInactiveIcon(loadedIcon(currentInactiveIcon))
{
    Q_ASSERT(parent);
    m_edit->setObjectName(QStringLiteral("edtSearch"));
    m_edit->setPlaceholderText(QStringLiteral("Some text"));
    m_searchAction->setCheckable(true);
    m_edit->addAction(m_searchAction, QLineEdit::TrailingPosition);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);

    m_filter->setSourceModel(m_items);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_list->setWindowFlags(Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint
                           | Qt::WindowStaysOnTopHint);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setModel(m_filter);
    m_list->resize(width(), 200);
    m_list->hide();

    // The application's filter sees the events of all widgets, which the press outside and the
    // keys of the list need. Events of the parent and the edit arrive twice, through their own
    // filters too, so their handling must bear repetition. The list gets no filter of its own:
    // Return and Escape go through the toggling showPopup and must arrive once.
    qApp->installEventFilter(this);
    parent->installEventFilter(this);
    m_edit->installEventFilter(this);

    connect(m_searchAction, &QAction::triggered, this, &XYZ_ComboWidget::search);
    connect(m_list, &QListView::clicked, this, &XYZ_ComboWidget::ItemClicked);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &XYZ_ComboWidget::selectionChanged);
    // textEdited comes from typing, not from setText, so putting a chosen text into the edit does
    // not filter the list again.
    connect(m_edit, &QLineEdit::textEdited, m_edit, [this](const QString &text) { filterByTyping(text); },
            Qt::DirectConnection);
}

XYZ_ComboWidget::~XYZ_ComboWidget()
{
    // The list goes first; no event of its destruction may reach the filter.
    qApp->removeEventFilter(this);
    m_watchedParent->removeEventFilter(this);
    m_edit->removeEventFilter(this);
    if (hasList())
        delete m_list;
}

void XYZ_ComboWidget::addItem(const QString &text, const QVariant &value)
{
    auto *item = new QStandardItem(text);
    item->setData(value, Qt::UserRole);
    m_items->appendRow(item);
}

void XYZ_ComboWidget::clear()
{
    m_items->removeRows(0, m_items->rowCount());
    m_filter->invalidate();
    m_filter->setFilterWildcard(QString());
}

int XYZ_ComboWidget::findData(const QVariant &value) const
{
    for (int row = 0; row < m_items->rowCount(); ++row) {
        if (m_items->item(row)->data(Qt::UserRole) == value)
            return row;
    }
    return -1;
}

int XYZ_ComboWidget::currentIndex() const
{
    if (!hasList())
        return -1;
    // With Red, Green and Blue filtered by "bl", Blue is row 0 of the proxy but row 2 of the
    // model, and 2 is returned.
    const QModelIndex current = m_filter->mapToSource(m_list->currentIndex());
    return current.isValid() ? current.row() : -1;
}

void XYZ_ComboWidget::setCurrentIndex(int row)
{
    if (row < 0 || row >= m_items->rowCount())
        return;
    const QModelIndex source = m_items->index(row, 0);
    // An item the filter hides maps to an invalid index: the list is then left without a current
    // row, while the edit and the remembered value still take the item.
    if (hasList())
        m_list->setCurrentIndex(m_filter->mapFromSource(source));
    m_edit->setText(source.data(Qt::DisplayRole).toString());
    m_edit->setCursorPosition(0);
    m_lastChosenValue = source.data(Qt::UserRole);
}

QString XYZ_ComboWidget::currentText() const
{
    return m_edit->text();
}

// Follows the current row of the list, which arrow keys and typing move before anything is chosen,
// so it can differ from the remembered value.
QVariant XYZ_ComboWidget::currentData() const
{
    if (!hasList())
        return QVariant();
    return m_list->currentIndex().data(Qt::UserRole);
}

QVariant XYZ_ComboWidget::itemData(int row) const
{
    return m_items->index(row, 0).data(Qt::UserRole);
}

void XYZ_ComboWidget::setPopupParent(QWidget *parent)
{
    // Setting a parent without flags would turn the list into a plain child widget; passing its
    // flags keeps it a window. The change of parent also hides it.
    if (hasList())
        m_list->setParent(parent, m_list->windowFlags());
}

void XYZ_ComboWidget::textEdited(QString value)
{
    openPopup();
    m_filter->setFilterWildcard(value);
    if (m_edit->text().isEmpty())
        m_filter->setFilterWildcard(QString());
}

void XYZ_ComboWidget::ItemClicked(QModelIndex index)
{
    // Return in a list without a current row chooses nothing.
    if (!index.isValid())
        return;
    // The text must be in the edit before showPopup closes the list, since closing empties an edit
    // whose text equals no item.
    m_edit->setText(index.data(Qt::DisplayRole).toString());
    // Read before the list closes: closing clears the filter, which invalidates index.
    const QVariant value = m_filter->mapToSource(index).data(Qt::UserRole);
    showPopup();
    if (value != m_lastChosenValue)
        emit itemSelected();
    m_lastChosenValue = value;
}

void XYZ_ComboWidget::selectionChanged(QModelIndex cur, QModelIndex)
{
    for (int row = 0; row < m_filter->rowCount(); ++row) {
        QStandardItem *item = m_items->itemFromIndex(m_filter->mapToSource(m_filter->index(row, 0)));
        if (!keepsOwnIcon(item->text()))
            item->setIcon(item->data(InactiveRole).toBool() ? m_archiveInactiveIcon : m_archiveIcon);
    }
    if (!cur.isValid())
        return;
    QStandardItem *current = m_items->itemFromIndex(m_filter->mapToSource(cur));
    if (current && !keepsOwnIcon(current->text()))
        current->setIcon(current->data(InactiveRole).toBool() ? m_currentInactiveIcon : m_currentIcon);
}

void XYZ_ComboWidget::search(bool)
{
    showPopup();
}

void XYZ_ComboWidget::showPopup()
{
    if (!hasList())
        return;
    if (m_list->isHidden()) {
        // The signal goes out before the list is placed and shown, so a handler can still fill in
        // the items.
        emit popup();
        positionPopup();
        m_list->show();
        return;
    }
    m_list->hide();
    // Text left in the edit must equal an item exactly, case included. With an item Red, closing
    // on the typed text "re" empties the edit and reports itemSelected, and currentText is then
    // empty.
    const QString text = m_edit->text();
    bool matchesItem = false;
    for (int row = 0; row < m_items->rowCount() && !matchesItem; ++row)
        matchesItem = m_items->item(row)->text() == text;
    if (!matchesItem) {
        m_edit->setText(QString());
        emit itemSelected();
    }
    m_filter->setFilterWildcard(QString());
    m_edit->setCursorPosition(0);
    focusEdit();
}

// The toggle made one-way: an open list stays open, so the repeated events of the edit cannot
// close it.
void XYZ_ComboWidget::openPopup()
{
    if (hasList() && m_list->isHidden())
        showPopup();
}

void XYZ_ComboWidget::positionPopup()
{
    if (!hasList() || !isVisible())
        return;
    if (m_list->width() < width())
        m_list->resize(width(), m_list->height());
    m_list->move(mapToGlobal(QPoint(0, height())));
}

void XYZ_ComboWidget::filterByTyping(const QString &text)
{
    openPopup();
    if (!hasList())
        return;
    {
        // Filtering can drop the current row; without the blocker selectionChanged would run in
        // the middle of the change to the rows it maps.
        const QSignalBlocker blocker(m_list->selectionModel());
        m_filter->setFilterWildcard(text);
    }
    // Through an invalid index, so that the first matching row is always reported.
    m_list->setCurrentIndex(QModelIndex());
    // Without a match this index is invalid and no row is current, so Return then chooses nothing.
    m_list->setCurrentIndex(m_filter->index(0, 0));
}

bool XYZ_ComboWidget::ownsWidget(const QWidget *widget) const
{
    // Walks parents across window borders: the list is a window of its own.
    for (; widget; widget = widget->parentWidget()) {
        if (widget == this || widget == m_list)
            return true;
    }
    return false;
}

void XYZ_ComboWidget::focusEdit()
{
    setFocus(Qt::OtherFocusReason);
    m_edit->setFocus(Qt::OtherFocusReason);
}

bool XYZ_ComboWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (!isEnabled() || !hasList())
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (watched == m_watchedParent)
            positionPopup();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == m_list) {
            if (key == Qt::Key_Escape) {
                showPopup();
                focusEdit();
            } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ItemClicked(m_list->currentIndex());
            }
        } else if (watched == m_edit && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            openPopup();
            setFocus(Qt::OtherFocusReason);
            m_list->setFocus(Qt::OtherFocusReason);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (watched == m_edit) {
            openPopup();
            focusEdit();
        }
        break;
    case QEvent::MouseButtonPress: {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPos();
        // The position decides, not watched, because the application's filter also sees the press
        // on window objects that are no widgets. A spot without a widget gives null and counts as
        // outside. Hiding directly, unlike showPopup, leaves the text and the filter as they are
        // and reports nothing.
        if (!ownsWidget(QApplication::widgetAt(global)))
            m_list->hide();
        break;
    }
    default:
        break;
    }
    return false;
}
