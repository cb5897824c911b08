/*
 * Keeps the links between properties, each stored twice: in the parent's m_subProperties and in
 * the child's m_parents. Inserting, removing and deleting must change both sides. Value queries
 * and row announcements go through the manager, which must still be alive when a property is
 * deleted, because the destructor calls it.
 */
#include "gui/platform/propertybrowser/QtProperty.h"

#include "gui/platform/propertybrowser/QtAbstractPropertyManager.h"

QtProperty::QtProperty(QtAbstractPropertyManager *manager)
    : m_manager(manager)
{
    m_manager->adoptProperty(this);
}

QtProperty::~QtProperty()
{
    // Browsers drop their rows while the tree of properties is still intact.
    m_manager->releaseProperty(this);
    for (QtProperty *parent : qAsConst(m_parents))
        parent->m_subProperties.removeAll(this);
    // Sub-properties are not deleted with their parent; they only lose the link to it.
    for (QtProperty *child : qAsConst(m_subProperties))
        child->m_parents.removeAll(this);
}

void QtProperty::setPropertyName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    m_manager->announceChange(this);
}

bool QtProperty::hasValue() const
{
    return m_manager->hasValue(this);
}

QString QtProperty::valueText() const
{
    return m_manager->valueText(this);
}

QIcon QtProperty::valueIcon() const
{
    return m_manager->valueIcon(this);
}

void QtProperty::addSubProperty(QtProperty *property)
{
    insertSubProperty(property, m_subProperties.isEmpty() ? nullptr : m_subProperties.last());
}

void QtProperty::insertSubProperty(QtProperty *property, QtProperty *afterProperty)
{
    if (!property || property == this || m_subProperties.contains(property) || isBelow(property))
        return;
    // With sub-properties A and B, inserting after A gives 0 + 1 = 1. An unknown afterProperty
    // gives -1 + 1 = 0, the same as "first", hence the test below.
    const int position = afterProperty ? m_subProperties.indexOf(afterProperty) + 1 : 0;
    if (afterProperty && position == 0)
        return; // afterProperty is not a sub-property of this one
    m_subProperties.insert(position, property);
    property->m_parents.append(this);
    m_manager->announceInsertion(property, this, afterProperty);
}

void QtProperty::removeSubProperty(QtProperty *property)
{
    if (!m_subProperties.contains(property))
        return;
    // Announced while both links still stand, the reverse of insertion, which links first.
    m_manager->announceRemoval(property, this);
    m_subProperties.removeAll(property);
    property->m_parents.removeAll(this);
}

bool QtProperty::isBelow(const QtProperty *ancestor) const
{
    for (const QtProperty *parent : m_parents) {
        if (parent == ancestor || parent->isBelow(ancestor))
            return true;
    }
    return false;
}
