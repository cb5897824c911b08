#pragma once

#include "gui/platform/propertybrowser/QtVariantEditorFactory.h"

#include <QList>
#include <QMap>

class FileEdit;
class QtBoolEdit;

// The property panel's editor factory: a FileEdit for file-path properties, whose
// "..." button leaves as btnClicked, and the standard editors for the rest, of which
// a user's click on a check box also leaves as chckClicked (after the value change).
class VariantFactory : public QtVariantEditorFactory
{
    Q_OBJECT

public:
    explicit VariantFactory(QObject *parent = nullptr);
    ~VariantFactory() override;

    // Copied into every FileEdit made from now on.
    bool buttonOnly = true;

signals:
    void btnClicked(QtProperty *property);
    void chckClicked(QtProperty *property, bool checked);

protected:
    void connectPropertyManager(QtVariantPropertyManager *manager) override;
    QWidget *createEditor(QtVariantPropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void disconnectPropertyManager(QtVariantPropertyManager *manager) override;

private slots:
    void slotPropertyChanged(QtProperty *property, const QVariant &value);
    void slotPropertyAttributeChanged(QtProperty *property, const QString &attribute, const QVariant &value);
    void slotSetValue(const QString &value);
    void slotEditorDestroyed(QObject *object);
    // An editor outlives its property until its deferred deletion; a property made
    // since may have the gone one's address, so the editor must no longer name it.
    void forgetEditorsOf(QtProperty *property);
    void slotBtnClicked();
    void slotChkClicked();

private:
    QMap<QtProperty *, QList<FileEdit *>> fileEditorsOfProperty;
    QMap<FileEdit *, QtProperty *> propertyOfFileEditor;
    QMap<QtBoolEdit *, QtProperty *> propertyOfBoolEditor;
};
