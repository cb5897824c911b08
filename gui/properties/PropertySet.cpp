/*
 * Keeps a panel's rows reachable by key: addProperty creates the property in the manager, records
 * its key and shows it in the browser, and propertyOf leads from the key back to the property for
 * later writes and colours. Value writes run inside a ValueWriteScope, on which writingValues()
 * rests. The browser and manager must be set before addProperty, which uses both unchecked.
 */
#include "gui/properties/PropertySet.h"

#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/platform/propertybrowser/QtVariantProperty.h"
#include "gui/properties/VariantManager.h"

PropertySet::PropertySet(QObject *parent)
    : QObject(parent)
{
}

PropertySet::~PropertySet() = default;

void PropertySet::setValue(const QString &key, const QVariant &value)
{
    if (QtVariantProperty *property = propertyOf(key)) {
        ValueWriteScope programWrite(*this);
        property->setValue(value);
    }
}

void PropertySet::setBackgroundColor(const QString &key, const QColor &color)
{
    QtVariantProperty *property = propertyOf(key);
    if (!property || !browser)
        return;
    if (QtBrowserItem *row = browser->items(property).value(0))
        browser->setBackgroundColor(row, color);
}

void PropertySet::clear()
{
    if (manager)
        manager->clear();
    // The manager's clear deletes the properties, so pointers left in this map would dangle.
    propertyKeys.clear();
}

QtVariantProperty *PropertySet::addProperty(const QString &key, int type, const QVariant &value, bool readOnly)
{
    QtVariantProperty *property = manager->addProperty(type, key);
    if (!property)
        return nullptr;
    // The scope lasts to the end of the function, so the read-only flag and the new row also count
    // as program writes.
    ValueWriteScope programWrite(*this);
    property->setValue(value);
    property->setAttribute(QStringLiteral("readOnly"), readOnly);
    propertyKeys.insert(property, key);
    browser->setExpanded(browser->addProperty(property), false);
    return property;
}

QtVariantProperty *PropertySet::propertyOf(const QString &key) const
{
    // A panel holds a few dozen properties at most; the first registration wins.
    if (!manager)
        return nullptr;
    for (auto it = propertyKeys.cbegin(); it != propertyKeys.cend(); ++it) {
        if (it.value() == key)
            return manager->variantProperty(it.key());
    }
    return nullptr;
}
