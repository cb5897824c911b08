#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QtProperty;
class QtPropertyManagerRelay;

// Creates, owns and describes properties. Browsers follow a manager through its
// signals: rows appear on propertyInserted, refresh on propertyChanged and go on
// propertyRemoved and propertyDestroyed.
class QtAbstractPropertyManager : public QObject
{
    Q_OBJECT

public:
    ~QtAbstractPropertyManager() override;

    // Every property this manager made and still owns, in the order they were made.
    QList<QtProperty *> properties() const { return m_properties; }
    // Deletes every property this manager made; browsers drop their rows and editors.
    void clear();

    // Where browsers and factories hear of row changes made while this manager's
    // signals are blocked; they follow both it and the signals below.
    QtPropertyManagerRelay *relay() const { return m_relay; }

signals:
    void propertyInserted(QtProperty *property, QtProperty *parent, QtProperty *after);
    void propertyChanged(QtProperty *property);
    void propertyRemoved(QtProperty *property, QtProperty *parent);
    void propertyDestroyed(QtProperty *property);

protected:
    explicit QtAbstractPropertyManager(QObject *parent = nullptr);

    virtual bool hasValue(const QtProperty *property) const;
    virtual QString valueText(const QtProperty *property) const;
    virtual QIcon valueIcon(const QtProperty *property) const;
    // Called once for every new property, before anyone else sees it.
    virtual void initializeProperty(QtProperty *property) = 0;
    // Called once for every property being deleted, after browsers have dropped it.
    virtual void uninitializeProperty(QtProperty *property);

    // Tells browsers that a row's text changed: propertyChanged, or the relay's while
    // signals are blocked.
    void announceChange(QtProperty *property);

private:
    friend class QtProperty;
    void adoptProperty(QtProperty *property);
    void releaseProperty(QtProperty *property);

    void announceInsertion(QtProperty *property, QtProperty *parent, QtProperty *after);
    void announceRemoval(QtProperty *property, QtProperty *parent);

    QList<QtProperty *> m_properties;
    QtPropertyManagerRelay *m_relay;
};
