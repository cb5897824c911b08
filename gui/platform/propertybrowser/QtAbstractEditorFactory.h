#pragma once

#include "gui/platform/propertybrowser/QtAbstractEditorFactoryBase.h"
#include "gui/platform/propertybrowser/QtProperty.h"

#include <QSet>

// An editor factory for the properties of one kind of manager. A factory serves the
// managers added to it (a browser adds the manager it is given the factory for) and
// hears their changes through connectPropertyManager, so that open editors follow
// values set by the program.
template <class PropertyManager>
class QtAbstractEditorFactory : public QtAbstractEditorFactoryBase
{
public:
    explicit QtAbstractEditorFactory(QObject *parent = nullptr)
        : QtAbstractEditorFactoryBase(parent)
    {
    }

    QWidget *createEditor(QtProperty *property, QWidget *parent) override
    {
        PropertyManager *manager = propertyManager(property);
        return manager ? createEditor(manager, property, parent) : nullptr;
    }

    void addPropertyManager(PropertyManager *manager)
    {
        if (!manager || m_managers.contains(manager))
            return;
        m_managers.insert(manager);
        connectPropertyManager(manager);
        QObject::connect(manager, &QObject::destroyed, this, &QtAbstractEditorFactory::managerDestroyed);
    }

    void removePropertyManager(PropertyManager *manager)
    {
        if (!m_managers.remove(manager))
            return;
        QObject::disconnect(manager, &QObject::destroyed, this, &QtAbstractEditorFactory::managerDestroyed);
        disconnectPropertyManager(manager);
    }

    QSet<PropertyManager *> propertyManagers() const { return m_managers; }

    // The property's manager when this factory serves it, else null. The property is
    // never dereferenced, so an editor that outlived its property asks safely.
    PropertyManager *propertyManager(QtProperty *property) const
    {
        for (PropertyManager *manager : m_managers) {
            if (property && manager->properties().contains(property))
                return manager;
        }
        return nullptr;
    }

protected:
    virtual void connectPropertyManager(PropertyManager *manager) = 0;
    virtual QWidget *createEditor(PropertyManager *manager, QtProperty *property, QWidget *parent) = 0;
    virtual void disconnectPropertyManager(PropertyManager *manager) = 0;

    void forgetManager(QObject *object) override
    {
        for (PropertyManager *manager : m_managers) {
            if (static_cast<QObject *>(manager) == object) {
                m_managers.remove(manager);
                return;
            }
        }
    }

private:
    QSet<PropertyManager *> m_managers;
};
