#pragma once

#include "gui/platform/propertybrowser/QtAbstractEditorFactory.h"
#include "gui/platform/propertybrowser/QtBrowserItem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <type_traits>

class QtAbstractPropertyManager;
class QtProperty;

// Shows properties as rows and keeps the rows in step with their managers: a
// sub-property added or removed, a value or name changed, a property deleted (for
// instance by QtAbstractPropertyManager::clear) all show at once. Editors come from
// the factory set for the property's manager. How rows are drawn is up to the
// subclass, told through itemInserted, itemRemoved and itemChanged.
class QtAbstractPropertyBrowser : public QWidget
{
    Q_OBJECT

public:
    ~QtAbstractPropertyBrowser() override;

    QList<QtProperty *> properties() const;
    QList<QtBrowserItem *> items(QtProperty *property) const { return m_items.value(property); }
    QtBrowserItem *topLevelItem(QtProperty *property) const;
    QList<QtBrowserItem *> topLevelItems() const { return m_topLevelItems; }
    void clear();

    // The factory makes the editors of the manager's properties in this browser,
    // replacing the one set before. A factory given without parent becomes this
    // browser's child, and such a factory is deleted once it serves none of this
    // browser's managers any more, so a panel that makes a new factory at every
    // filling does not pile them up.
    // The manager type is taken from the factory alone, so that a subclass of the
    // manager (VariantManager) goes with a factory for its base.
    template <class PropertyManager>
    void setFactoryForManager(std::common_type_t<PropertyManager> *manager,
                              QtAbstractEditorFactory<PropertyManager> *factory)
    {
        if (!manager || !factory)
            return;
        factory->addPropertyManager(manager);
        useFactory(manager, factory);
    }
    void unsetFactoryForManager(QtAbstractPropertyManager *manager);

    // Top-level rows. A property is shown at most once at the top level: adding it
    // again gives null.
    QtBrowserItem *addProperty(QtProperty *property);
    QtBrowserItem *insertProperty(QtProperty *property, QtProperty *afterProperty);
    void removeProperty(QtProperty *property);

protected:
    explicit QtAbstractPropertyBrowser(QWidget *parent = nullptr);

    virtual void itemInserted(QtBrowserItem *item, QtBrowserItem *afterItem) = 0;
    virtual void itemRemoved(QtBrowserItem *item) = 0;
    virtual void itemChanged(QtBrowserItem *item) = 0;
    // An editor for the property from the factory of its manager; null when there is none.
    QWidget *createEditor(QtProperty *property, QWidget *parent);

private slots:
    void slotPropertyInserted(QtProperty *property, QtProperty *parent, QtProperty *after);
    void slotPropertyRemoved(QtProperty *property, QtProperty *parent);
    void slotPropertyDestroyed(QtProperty *property);
    void slotPropertyChanged(QtProperty *property);
    void slotFactoryDestroyed(QObject *factory);
    void slotManagerDestroyed(QObject *manager);

private:
    void useFactory(QtAbstractPropertyManager *manager, QtAbstractEditorFactoryBase *factory);
    void releaseFactory(QtAbstractEditorFactoryBase *factory);
    QtBrowserItem *createItem(QtProperty *property, QtBrowserItem *parent, QtBrowserItem *after);
    void removeItem(QtBrowserItem *item);
    void followManager(QtAbstractPropertyManager *manager);

    QList<QtBrowserItem *> m_topLevelItems;
    QHash<QtProperty *, QList<QtBrowserItem *>> m_items;
    // Keyed by QObject, so that a manager can be forgotten while it is being destroyed.
    QHash<const QObject *, QtAbstractEditorFactoryBase *> m_factories;
    QSet<const QObject *> m_followedManagers;
};
