/*
 * Keeps the list of a manager's properties and reports what happens to them. Each announcement
 * goes out from the manager itself or, while its signals are blocked, from m_relay, so a listener
 * has to connect to both to miss nothing. The value functions are defaults for subclasses to
 * override: a property has a value, but no text or icon.
 */
#include "gui/platform/propertybrowser/QtAbstractPropertyManager.h"

#include "gui/platform/propertybrowser/QtProperty.h"
#include "gui/platform/propertybrowser/QtPropertyManagerRelay.h"

QtAbstractPropertyManager::QtAbstractPropertyManager(QObject *parent)
    : QObject(parent)
    , m_relay(new QtPropertyManagerRelay(this))
{
    // Queued connections can carry a QtProperty pointer only once its type is registered.
    qRegisterMetaType<QtProperty *>();
}

QtAbstractPropertyManager::~QtAbstractPropertyManager()
{
    // The subclass part is gone by now, so virtual calls made during this clear() reach the
    // versions in this class, such as the empty uninitializeProperty().
    clear();
}

void QtAbstractPropertyManager::clear()
{
    // Deleting a property may delete others with it (the channels of a colour), so
    // each one is checked before it is deleted.
    const QList<QtProperty *> properties = m_properties;
    for (QtProperty *property : properties) {
        if (m_properties.contains(property))
            delete property;
    }
}

bool QtAbstractPropertyManager::hasValue(const QtProperty *) const
{
    return true;
}

QString QtAbstractPropertyManager::valueText(const QtProperty *) const
{
    return QString();
}

QIcon QtAbstractPropertyManager::valueIcon(const QtProperty *) const
{
    return QIcon();
}

void QtAbstractPropertyManager::uninitializeProperty(QtProperty *)
{
}

void QtAbstractPropertyManager::adoptProperty(QtProperty *property)
{
    m_properties.append(property);
}

void QtAbstractPropertyManager::announceChange(QtProperty *property)
{
    if (signalsBlocked())
        emit m_relay->propertyChanged(property);
    else
        emit propertyChanged(property);
}

void QtAbstractPropertyManager::announceInsertion(QtProperty *property, QtProperty *parent, QtProperty *after)
{
    if (signalsBlocked())
        emit m_relay->propertyInserted(property, parent, after);
    else
        emit propertyInserted(property, parent, after);
}

void QtAbstractPropertyManager::announceRemoval(QtProperty *property, QtProperty *parent)
{
    if (signalsBlocked())
        emit m_relay->propertyRemoved(property, parent);
    else
        emit propertyRemoved(property, parent);
}

void QtAbstractPropertyManager::releaseProperty(QtProperty *property)
{
    // Listeners are told first, while the property is still in the list and its data has not been
    // uninitialized.
    if (signalsBlocked())
        emit m_relay->propertyDestroyed(property);
    else
        emit propertyDestroyed(property);
    uninitializeProperty(property);
    m_properties.removeOne(property);
}
