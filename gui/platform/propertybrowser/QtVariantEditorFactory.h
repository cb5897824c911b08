#pragma once

#include "gui/platform/propertybrowser/QtAbstractEditorFactory.h"
#include "gui/platform/propertybrowser/QtVariantPropertyManager.h"

#include <QHash>
#include <QList>

// Editors for the property types of QtVariantPropertyManager: a check box
// (QtBoolEdit) for booleans, a line edit for text (none while "readOnly" is set;
// the text is stored when editing finishes), spin boxes for numbers, a combo box for
// enumerations, and a "..." editor that asks through Prompt for colours and fonts.
// Groups get no editor. Open editors follow values and attributes set by the
// program without echoing them back, and go when their property is deleted.
class QtVariantEditorFactory : public QtAbstractEditorFactory<QtVariantPropertyManager>
{
    Q_OBJECT

public:
    explicit QtVariantEditorFactory(QObject *parent = nullptr);
    ~QtVariantEditorFactory() override;

protected:
    void connectPropertyManager(QtVariantPropertyManager *manager) override;
    QWidget *createEditor(QtVariantPropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void disconnectPropertyManager(QtVariantPropertyManager *manager) override;

private slots:
    void slotPropertyChanged(QtProperty *property);
    void slotPropertyDestroyed(QtProperty *property);
    void slotEditorDestroyed(QObject *editor);

private:
    QWidget *makeEditor(QtVariantPropertyManager *manager, QtProperty *property, QWidget *parent);
    void showValue(QWidget *editor, QtVariantPropertyManager *manager, QtProperty *property) const;
    void commit(QWidget *editor, const QVariant &value);
    void pick(QWidget *editor);

    QHash<QtProperty *, QList<QWidget *>> m_editorsOfProperty;
    QHash<QObject *, QtProperty *> m_propertyOfEditor;
};
