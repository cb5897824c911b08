/*
 * Keeps the list of properties belonging to a manager and supplies the defaults for value, text
 * and icon that a derived manager may override. A property enters through adoptProperty and leaves
 * through releaseProperty.
 */
#include "platform/propertybrowser/QtAbstractPropertyManager.h"

#include "platform/propertybrowser/QtProperty.h"

QtAbstractPropertyManager::QtAbstractPropertyManager(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QtProperty *>();
}

QtAbstractPropertyManager::~QtAbstractPropertyManager()
{
    // The derived part is already gone here, so virtual calls reach only this class's versions.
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

void QtAbstractPropertyManager::releaseProperty(QtProperty *property)
{
    // Receivers are told first, while the property is still listed and its data not yet
    // uninitialized.
    emit propertyDestroyed(property);
    uninitializeProperty(property);
    m_properties.removeOne(property);
}
