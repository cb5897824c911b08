#pragma once

#include "gui/platform/propertybrowser/QtAbstractPropertyBrowser.h"

#include <QColor>
#include <QHash>

class QModelIndex;
class QTreeWidget;
class QTreeWidgetItem;
class QtTreePropertyDelegate;

// Shows properties as a two-column tree (name, value) on a QTreeWidget. A row's
// editor is made when the user makes the row current, presses or activates it (or
// editItem asks), and only when its tree
// item carries Qt::ItemIsEditable: a caller that clears that flag through treeItem()
// makes the row fixed. Row colours (setBackgroundColor) are painted behind both cells;
// a brush that a caller sets for Qt::BackgroundRole on a tree item is drawn over them,
// so the two never overwrite each other.
class QtTreePropertyBrowser : public QtAbstractPropertyBrowser
{
    Q_OBJECT

public:
    explicit QtTreePropertyBrowser(QWidget *parent = nullptr);
    ~QtTreePropertyBrowser() override;

    void setBackgroundColor(QtBrowserItem *item, const QColor &color);
    QColor backgroundColor(QtBrowserItem *item) const;

    void setExpanded(QtBrowserItem *item, bool expanded);
    bool isExpanded(QtBrowserItem *item) const;

    // Rows of properties without a value (groups) span both columns and are shaded.
    void setPropertiesWithoutValueMarked(bool mark);
    bool propertiesWithoutValueMarked() const { return m_markPropertiesWithoutValue; }

    // Opens the row's editor, as a press on the row would.
    void editItem(QtBrowserItem *item);

    // The tree row of a browser item, for callers that set its flags (editable or
    // fixed) or a Qt::BackgroundRole brush of its own; null for an unknown item. The
    // row belongs to the browser: it goes when the item goes.
    QTreeWidgetItem *treeItem(QtBrowserItem *item) const { return m_treeItems.value(item); }
    QtBrowserItem *browserItem(const QTreeWidgetItem *treeItem) const { return m_browserItems.value(treeItem); }

signals:
    // The user pressed a row with a value that its flags keep from being edited, for
    // a caller to tell why.
    void fixedRowPressed(QtBrowserItem *item);

protected:
    void itemInserted(QtBrowserItem *item, QtBrowserItem *afterItem) override;
    void itemRemoved(QtBrowserItem *item) override;
    void itemChanged(QtBrowserItem *item) override;

private:
    QWidget *createRowEditor(const QModelIndex &index, QWidget *parent);
    void openEditor(QTreeWidgetItem *row);
    void updateRow(QtBrowserItem *item);

    QTreeWidget *m_tree;
    QtTreePropertyDelegate *m_delegate;
    QHash<QtBrowserItem *, QTreeWidgetItem *> m_treeItems;
    QHash<const QTreeWidgetItem *, QtBrowserItem *> m_browserItems;
    QHash<QObject *, QtBrowserItem *> m_openEditors;
    bool m_markPropertiesWithoutValue = false;
    bool m_changingRows = false;
};
