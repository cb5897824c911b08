#pragma once

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>

class QtAbstractPropertyManager;

// One property: a name, a value kept by its manager, and sub-properties. The manager
// that created a property owns it; deleting a property (or clearing its manager)
// removes it from its parents and from every browser that shows it.
class QtProperty
{
public:
    virtual ~QtProperty();
    QtProperty(const QtProperty &) = delete;
    QtProperty &operator=(const QtProperty &) = delete;

    QtAbstractPropertyManager *propertyManager() const { return m_manager; }

    QString propertyName() const { return m_name; }
    void setPropertyName(const QString &name);

    // What a browser shows in the value column; false for rows that only group others.
    bool hasValue() const;
    QString valueText() const;
    QIcon valueIcon() const;

    QList<QtProperty *> subProperties() const { return m_subProperties; }
    // Appends a sub-property; a property that is already below this one, or that
    // would make a cycle, is not added.
    void addSubProperty(QtProperty *property);
    // Inserts after afterProperty (null = first).
    void insertSubProperty(QtProperty *property, QtProperty *afterProperty);
    void removeSubProperty(QtProperty *property);

protected:
    explicit QtProperty(QtAbstractPropertyManager *manager);

private:
    bool isBelow(const QtProperty *ancestor) const;

    QtAbstractPropertyManager *m_manager;
    QString m_name;
    QList<QtProperty *> m_subProperties;
    QList<QtProperty *> m_parents;
};

// Lets properties travel in QVariants, queued signals and signal spies.
Q_DECLARE_METATYPE(QtProperty *)
