#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"

#include "gui/platform/propertybrowser/QtProperty.h"
#include "gui/platform/propertybrowser/QtTreePropertyDelegate.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QVBoxLayout>

using Role = QtTreePropertyDelegate::Role;

QtTreePropertyBrowser::QtTreePropertyBrowser(QWidget *parent)
    : QtAbstractPropertyBrowser(parent)
    , m_tree(new QTreeWidget(this))
    , m_delegate(new QtTreePropertyDelegate(
          [this](const QModelIndex &index, QWidget *parent) { return createRowEditor(index, parent); }, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);

    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Property"), tr("Value")});
    m_tree->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_tree->setAlternatingRowColors(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing is started here, not by the view's triggers, so that a press on either
    // cell of a row opens the editor of its value.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setItemDelegate(m_delegate);
    // An editor the view closes is on its way out; it no longer counts as open.
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *editor) { m_openEditors.remove(editor); });
    setFocusProxy(m_tree);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        // Only the user's moves open editors: the view also moves the current row
        // when rows come and go, and a filling must not open editors on its way.
        if (!m_changingRows && m_tree->hasFocus())
            openEditor(current);
    });
    connect(m_tree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *row) {
        const QtBrowserItem *item = browserItem(row);
        if (item && item->property()->hasValue() && !row->flags().testFlag(Qt::ItemIsEditable))
            emit fixedRowPressed(browserItem(row));
        else
            openEditor(row);
    });
    connect(m_tree, &QTreeWidget::itemActivated, this, &QtTreePropertyBrowser::openEditor);
}

QtTreePropertyBrowser::~QtTreePropertyBrowser()
{
    // The tree and its editors go before the browser items they point at.
    delete m_tree;
}

void QtTreePropertyBrowser::setBackgroundColor(QtBrowserItem *item, const QColor &color)
{
    if (QTreeWidgetItem *row = treeItem(item)) {
        row->setData(0, Role::RowColorRole, color);
        row->setData(1, Role::RowColorRole, color);
    }
}

QColor QtTreePropertyBrowser::backgroundColor(QtBrowserItem *item) const
{
    const QTreeWidgetItem *row = treeItem(item);
    return row ? row->data(0, Role::RowColorRole).value<QColor>() : QColor();
}

void QtTreePropertyBrowser::setExpanded(QtBrowserItem *item, bool expanded)
{
    if (QTreeWidgetItem *row = treeItem(item))
        row->setExpanded(expanded);
}

bool QtTreePropertyBrowser::isExpanded(QtBrowserItem *item) const
{
    const QTreeWidgetItem *row = treeItem(item);
    return row && row->isExpanded();
}

void QtTreePropertyBrowser::setPropertiesWithoutValueMarked(bool mark)
{
    if (mark == m_markPropertiesWithoutValue)
        return;
    m_markPropertiesWithoutValue = mark;
    for (auto it = m_treeItems.cbegin(); it != m_treeItems.cend(); ++it)
        updateRow(it.key());
}

void QtTreePropertyBrowser::editItem(QtBrowserItem *item)
{
    if (QTreeWidgetItem *row = treeItem(item)) {
        m_tree->setCurrentItem(row);
        openEditor(row);
    }
}

void QtTreePropertyBrowser::openEditor(QTreeWidgetItem *row)
{
    const Qt::ItemFlags editable = Qt::ItemIsEditable | Qt::ItemIsEnabled;
    if (!row || (row->flags() & editable) != editable)
        return;
    // The view edits one cell at a time and refuses (and complains) otherwise: the
    // row's own editor takes the focus, any other one is closed first.
    const QtBrowserItem *item = browserItem(row);
    QList<QWidget *> others;
    for (auto it = m_openEditors.cbegin(); it != m_openEditors.cend(); ++it) {
        auto *editor = static_cast<QWidget *>(it.key());
        if (it.value() == item) {
            editor->setFocus();
            return;
        }
        others.append(editor);
    }
    for (QWidget *editor : qAsConst(others))
        emit m_delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_tree->editItem(row, 1);
}

void QtTreePropertyBrowser::itemInserted(QtBrowserItem *item, QtBrowserItem *afterItem)
{
    const QScopedValueRollback<bool> changing(m_changingRows, true);
    auto *row = new QTreeWidgetItem;
    row->setData(0, Role::BrowserItemRole, QVariant::fromValue(static_cast<void *>(item)));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (item->property()->hasValue())
        flags |= Qt::ItemIsEditable;
    row->setFlags(flags);

    QTreeWidgetItem *parentRow = treeItem(item->parent());
    QTreeWidgetItem *afterRow = treeItem(afterItem);
    if (parentRow)
        parentRow->insertChild(afterRow ? parentRow->indexOfChild(afterRow) + 1 : 0, row);
    else
        m_tree->insertTopLevelItem(afterRow ? m_tree->indexOfTopLevelItem(afterRow) + 1 : 0, row);
    m_treeItems.insert(item, row);
    m_browserItems.insert(row, item);
    updateRow(item);
    row->setExpanded(true);
}

void QtTreePropertyBrowser::itemRemoved(QtBrowserItem *item)
{
    const QScopedValueRollback<bool> changing(m_changingRows, true);
    // An open editor leaves with its row: hidden now, deleted once the event that led
    // here (perhaps the editor's own signal) is over. Its factory no longer links it
    // to the property, so it can do nothing meanwhile.
    for (auto it = m_openEditors.begin(); it != m_openEditors.end();) {
        if (it.value() == item) {
            auto *editor = static_cast<QWidget *>(it.key());
            editor->hide();
            editor->deleteLater();
            it = m_openEditors.erase(it);
        } else {
            ++it;
        }
    }

    QTreeWidgetItem *row = m_treeItems.take(item);
    m_browserItems.remove(row);
    delete row;
}

void QtTreePropertyBrowser::itemChanged(QtBrowserItem *item)
{
    updateRow(item);
}

QWidget *QtTreePropertyBrowser::createRowEditor(const QModelIndex &index, QWidget *parent)
{
    if (index.column() != 1)
        return nullptr;
    auto *item = static_cast<QtBrowserItem *>(index.siblingAtColumn(0).data(Role::BrowserItemRole).value<void *>());
    if (!m_treeItems.contains(item))
        return nullptr;
    QWidget *editor = createEditor(item->property(), parent);
    if (!editor)
        return nullptr;
    // The editor hides the row's own text; it must not show through.
    editor->setAutoFillBackground(true);
    m_openEditors.insert(editor, item);
    connect(editor, &QObject::destroyed, this, [this](QObject *object) { m_openEditors.remove(object); });
    return editor;
}

void QtTreePropertyBrowser::updateRow(QtBrowserItem *item)
{
    QTreeWidgetItem *row = treeItem(item);
    const QtProperty *property = item->property();
    const bool hasValue = property->hasValue();
    const QString text = hasValue ? property->valueText() : QString();
    row->setText(0, property->propertyName());
    row->setToolTip(0, property->propertyName());
    row->setText(1, text);
    row->setToolTip(1, text);
    row->setIcon(1, property->valueIcon());
    const bool marked = m_markPropertiesWithoutValue && !hasValue;
    row->setData(0, Role::WithoutValueRole, marked);
    row->setData(1, Role::WithoutValueRole, marked);
    row->setFirstColumnSpanned(marked);
}
