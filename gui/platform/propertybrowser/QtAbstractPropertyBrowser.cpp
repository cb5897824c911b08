/*
 * Mirrors the properties' tree as a tree of rows and updates it from the managers' signals.
 * createItem() and removeItem() change the tree while the browser lives: they keep the top-level
 * list, the children lists and m_items, which finds all rows of a property, in agreement and tell
 * the subclass. followManager() makes the connections that lead to the slots below. m_factories
 * maps each manager to the factory asked for its editors, and releaseFactory() deletes a factory
 * the browser owns when its last mapping is gone.
 */
#include "gui/platform/propertybrowser/QtAbstractPropertyBrowser.h"

#include "gui/platform/propertybrowser/QtAbstractPropertyManager.h"
#include "gui/platform/propertybrowser/QtProperty.h"
#include "gui/platform/propertybrowser/QtPropertyManagerRelay.h"

QtAbstractPropertyBrowser::QtAbstractPropertyBrowser(QWidget *parent)
    : QWidget(parent)
{
}

QtAbstractPropertyBrowser::~QtAbstractPropertyBrowser()
{
    // The subclass has already torn down its view; only the items are left.
    // Managers and factories may outlive this part of the browser (factories it
    // adopted go with its QWidget part): none of them may call back into it.
    for (const QObject *manager : qAsConst(m_followedManagers))
        disconnect(manager, nullptr, this, nullptr);
    for (const QtAbstractEditorFactoryBase *factory : qAsConst(m_factories))
        disconnect(factory, nullptr, this, nullptr);
    for (const QtAbstractEditorFactoryBase *factory : findChildren<QtAbstractEditorFactoryBase *>(QString(), Qt::FindDirectChildrenOnly))
        disconnect(factory, nullptr, this, nullptr);
    // Rows are deleted directly rather than by removeItem(), because the subclass's itemRemoved()
    // can no longer be called here. A row's children are queued before the row goes.
    QList<QtBrowserItem *> pending = m_topLevelItems;
    while (!pending.isEmpty()) {
        QtBrowserItem *item = pending.takeLast();
        pending += item->m_children;
        delete item;
    }
}

QList<QtProperty *> QtAbstractPropertyBrowser::properties() const
{
    QList<QtProperty *> result;
    for (QtBrowserItem *item : m_topLevelItems)
        result.append(item->property());
    return result;
}

QtBrowserItem *QtAbstractPropertyBrowser::topLevelItem(QtProperty *property) const
{
    for (QtBrowserItem *item : m_topLevelItems) {
        if (item->property() == property)
            return item;
    }
    return nullptr;
}

void QtAbstractPropertyBrowser::clear()
{
    while (!m_topLevelItems.isEmpty())
        removeItem(m_topLevelItems.last());
}

void QtAbstractPropertyBrowser::unsetFactoryForManager(QtAbstractPropertyManager *manager)
{
    // take() drops the mapping first; releaseFactory() would otherwise still find the factory in
    // use and keep it.
    if (QtAbstractEditorFactoryBase *factory = m_factories.take(manager))
        releaseFactory(factory);
}

QtBrowserItem *QtAbstractPropertyBrowser::addProperty(QtProperty *property)
{
    // Naming the last top-level row as the one before makes this an append; null stands for the
    // first place.
    return insertProperty(property, m_topLevelItems.isEmpty() ? nullptr : m_topLevelItems.last()->property());
}

QtBrowserItem *QtAbstractPropertyBrowser::insertProperty(QtProperty *property, QtProperty *afterProperty)
{
    if (!property || topLevelItem(property))
        return nullptr;
    // An afterProperty that has no top-level row gives null too, so the new row then goes first.
    return createItem(property, nullptr, afterProperty ? topLevelItem(afterProperty) : nullptr);
}

void QtAbstractPropertyBrowser::removeProperty(QtProperty *property)
{
    if (QtBrowserItem *item = topLevelItem(property))
        removeItem(item);
}

QWidget *QtAbstractPropertyBrowser::createEditor(QtProperty *property, QWidget *parent)
{
    QtAbstractEditorFactoryBase *factory = m_factories.value(property->propertyManager());
    return factory ? factory->createEditor(property, parent) : nullptr;
}

void QtAbstractPropertyBrowser::useFactory(QtAbstractPropertyManager *manager, QtAbstractEditorFactoryBase *factory)
{
    QtAbstractEditorFactoryBase *previous = m_factories.value(manager);
    if (previous == factory)
        return;
    // The new mapping replaces the old one before the previous factory is released, so that the
    // check there no longer counts this manager.
    m_factories.insert(manager, factory);
    // One factory may serve several managers; the unique connection keeps its destruction from
    // being reported more than once.
    connect(factory, &QObject::destroyed, this, &QtAbstractPropertyBrowser::slotFactoryDestroyed, Qt::UniqueConnection);
    followManager(manager);
    if (!factory->parent())
        factory->setParent(this);
    if (previous)
        releaseFactory(previous);
}

void QtAbstractPropertyBrowser::releaseFactory(QtAbstractEditorFactoryBase *factory)
{
    // Factories with another parent are left to it. key() gives null only when no manager maps to
    // the factory, so one set for two managers survives losing the first and goes with the second.
    if (factory->parent() != this || m_factories.key(factory))
        return;
    // Later, not now: the factory may be the sender of the signal that led here.
    disconnect(factory, &QObject::destroyed, this, &QtAbstractPropertyBrowser::slotFactoryDestroyed);
    factory->deleteLater();
}

QtBrowserItem *QtAbstractPropertyBrowser::createItem(QtProperty *property, QtBrowserItem *parent, QtBrowserItem *after)
{
    auto *item = new QtBrowserItem(this, property, parent);
    QList<QtBrowserItem *> &siblings = parent ? parent->m_children : m_topLevelItems;
    // In A, B, C with B as the one before, indexOf gives 1 and the row goes in at 2, ahead of C.
    // Without one it goes in at 0.
    siblings.insert(after ? siblings.indexOf(after) + 1 : 0, item);
    m_items[property].append(item);
    followManager(property->propertyManager());
    // The subclass hears of a row before its children are created, so a child's parent is known to
    // it already.
    itemInserted(item, after);

    // Each child is placed after the one before it, which keeps the order of subProperties().
    QtBrowserItem *previous = nullptr;
    for (QtProperty *child : property->subProperties())
        previous = createItem(child, item, previous);
    return item;
}

void QtAbstractPropertyBrowser::removeItem(QtBrowserItem *item)
{
    // Children go first, each through this same method, so the subclass is told of every row below
    // before the row itself.
    while (!item->m_children.isEmpty())
        removeItem(item->m_children.last());
    // The subclass is told while the item is alive and still in its parent's list.
    itemRemoved(item);
    (item->m_parent ? item->m_parent->m_children : m_topLevelItems).removeOne(item);
    // An entry left empty has to go: slotPropertyDestroyed() loops until the property has none.
    QList<QtBrowserItem *> &shown = m_items[item->property()];
    shown.removeOne(item);
    if (shown.isEmpty())
        m_items.remove(item->property());
    delete item;
}

void QtAbstractPropertyBrowser::followManager(QtAbstractPropertyManager *manager)
{
    // Called for every new row, yet a manager is connected once; a second set of connections would
    // add each inserted sub-property twice.
    if (m_followedManagers.contains(manager))
        return;
    m_followedManagers.insert(manager);
    connect(manager, &QtAbstractPropertyManager::propertyInserted, this, &QtAbstractPropertyBrowser::slotPropertyInserted);
    connect(manager, &QtAbstractPropertyManager::propertyRemoved, this, &QtAbstractPropertyBrowser::slotPropertyRemoved);
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this, &QtAbstractPropertyBrowser::slotPropertyDestroyed);
    connect(manager, &QtAbstractPropertyManager::propertyChanged, this, &QtAbstractPropertyBrowser::slotPropertyChanged);
    // The relay emits in the manager's place while the manager's signals are blocked. Each event
    // comes from one of the two, so listening to both runs a slot once per event.
    const QtPropertyManagerRelay *relay = manager->relay();
    connect(relay, &QtPropertyManagerRelay::propertyInserted, this, &QtAbstractPropertyBrowser::slotPropertyInserted);
    connect(relay, &QtPropertyManagerRelay::propertyRemoved, this, &QtAbstractPropertyBrowser::slotPropertyRemoved);
    connect(relay, &QtPropertyManagerRelay::propertyDestroyed, this, &QtAbstractPropertyBrowser::slotPropertyDestroyed);
    connect(relay, &QtPropertyManagerRelay::propertyChanged, this, &QtAbstractPropertyBrowser::slotPropertyChanged);
    connect(manager, &QObject::destroyed, this, &QtAbstractPropertyBrowser::slotManagerDestroyed);
}

void QtAbstractPropertyBrowser::slotPropertyInserted(QtProperty *property, QtProperty *parent, QtProperty *after)
{
    // The parent may be shown in several rows, and each gets its own child row. The list is a copy
    // because createItem() changes m_items.
    const QList<QtBrowserItem *> parentItems = m_items.value(parent);
    for (QtBrowserItem *parentItem : parentItems) {
        QtBrowserItem *afterItem = nullptr;
        for (QtBrowserItem *sibling : qAsConst(parentItem->m_children)) {
            if (sibling->property() == after)
                afterItem = sibling;
        }
        createItem(property, parentItem, afterItem);
    }
}

void QtAbstractPropertyBrowser::slotPropertyRemoved(QtProperty *property, QtProperty *parent)
{
    const QList<QtBrowserItem *> shown = m_items.value(property);
    for (QtBrowserItem *item : shown) {
        // The property can also be shown at the top level or under another parent; those rows
        // stay.
        if (item->m_parent && item->m_parent->property() == parent)
            removeItem(item);
    }
}

void QtAbstractPropertyBrowser::slotPropertyDestroyed(QtProperty *property)
{
    // Removing one item may remove others of the same property below it.
    while (m_items.contains(property))
        removeItem(m_items.value(property).first());
}

void QtAbstractPropertyBrowser::slotPropertyChanged(QtProperty *property)
{
    for (QtBrowserItem *item : m_items.value(property))
        itemChanged(item);
}

void QtAbstractPropertyBrowser::slotFactoryDestroyed(QObject *factory)
{
    // The factory is only compared by address, as it is already being destroyed, and the whole map
    // is searched since several managers may share it.
    for (auto it = m_factories.begin(); it != m_factories.end();) {
        if (it.value() == factory)
            it = m_factories.erase(it);
        else
            ++it;
    }
}

void QtAbstractPropertyBrowser::slotManagerDestroyed(QObject *manager)
{
    // The manager deleted its properties first, so no row of it is left.
    m_followedManagers.remove(manager);
    if (QtAbstractEditorFactoryBase *factory = m_factories.take(manager))
        releaseFactory(factory);
}
