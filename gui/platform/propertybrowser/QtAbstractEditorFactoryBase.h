#pragma once

#include <QObject>

class QtProperty;
class QWidget;

// What a browser needs of an editor factory: an editor for one of the properties it
// shows. QtAbstractEditorFactory ties a factory to the managers it serves.
class QtAbstractEditorFactoryBase : public QObject
{
    Q_OBJECT

public:
    // Null when the property's manager is not served or the property has no editor.
    virtual QWidget *createEditor(QtProperty *property, QWidget *parent) = 0;

protected:
    explicit QtAbstractEditorFactoryBase(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // A served manager is being destroyed; forget it without calling into it.
    virtual void forgetManager(QObject *manager) = 0;

protected slots:
    void managerDestroyed(QObject *manager) { forgetManager(manager); }
};
