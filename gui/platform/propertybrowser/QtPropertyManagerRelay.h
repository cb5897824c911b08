#pragma once

#include <QObject>

class QtProperty;

// Carries a manager's row changes to its browsers and editor factories while the
// manager's own signals are blocked. A caller that blocks a manager to change a
// value without running its own handlers (reverting a refused rename) still wants
// the row and its editor to show the value.
class QtPropertyManagerRelay : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void propertyInserted(QtProperty *property, QtProperty *parent, QtProperty *after);
    void propertyChanged(QtProperty *property);
    void propertyRemoved(QtProperty *property, QtProperty *parent);
    void propertyDestroyed(QtProperty *property);
};
