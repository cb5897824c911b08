/*
 * Makes the panel's editors and ties each FileEdit and check box to its property. A path changed
 * in an editor goes through slotSetValue to the manager, whose valueChanged returns through
 * slotPropertyChanged to every FileEdit of that property. The maps are the state the slots share:
 * a slot looks up the sending editor's property there, and entries leave when either the property
 * or the editor is destroyed.
 */
#include "gui/properties/VariantFactory.h"

#include "gui/platform/propertybrowser/QtBoolEdit.h"
#include "gui/properties/FileEdit.h"
#include "gui/properties/VariantManager.h"

VariantFactory::VariantFactory(QObject *parent)
    : QtVariantEditorFactory(parent)
{
}

VariantFactory::~VariantFactory()
{
    // Check boxes outlive this part of the factory (the base deletes them): they must
    // not report their end to it.
    for (auto it = propertyOfBoolEditor.cbegin(); it != propertyOfBoolEditor.cend(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    // The keys are copied first because each deletion emits destroyed, and slotEditorDestroyed
    // then erases from the map itself.
    const QList<FileEdit *> editors = propertyOfFileEditor.keys();
    qDeleteAll(editors);
}

void VariantFactory::connectPropertyManager(QtVariantPropertyManager *manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty *, const QVariant &)), this,
            SLOT(slotPropertyChanged(QtProperty *, const QVariant &)));
    connect(manager, SIGNAL(attributeChanged(QtProperty *, const QString &, const QVariant &)), this,
            SLOT(slotPropertyAttributeChanged(QtProperty *, const QString &, const QVariant &)));
    connect(manager, SIGNAL(propertyDestroyed(QtProperty *)), this, SLOT(forgetEditorsOf(QtProperty *)));
    QtVariantEditorFactory::connectPropertyManager(manager);
}

void VariantFactory::disconnectPropertyManager(QtVariantPropertyManager *manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty *, const QVariant &)), this,
               SLOT(slotPropertyChanged(QtProperty *, const QVariant &)));
    disconnect(manager, SIGNAL(attributeChanged(QtProperty *, const QString &, const QVariant &)), this,
               SLOT(slotPropertyAttributeChanged(QtProperty *, const QString &, const QVariant &)));
    disconnect(manager, SIGNAL(propertyDestroyed(QtProperty *)), this, SLOT(forgetEditorsOf(QtProperty *)));
    QtVariantEditorFactory::disconnectPropertyManager(manager);
}

QWidget *VariantFactory::createEditor(QtVariantPropertyManager *manager, QtProperty *property, QWidget *parent)
{
    // Only the property type tells a file path from an ordinary text, since the manager reports
    // QString as the value type of both.
    if (manager->propertyType(property) == VariantManager::filePathTypeId()) {
        auto *editor = new FileEdit(parent);
        editor->buttonOnly = buttonOnly;
        editor->setPathText(manager->value(property).toString());
        editor->setPathFilter(manager->attributeValue(property, QStringLiteral("filter")).toString());
        // The comparison is with the displayed name as translated in this class's context, so a
        // row takes part only when its name is exactly one of these texts.
        const QString name = property->propertyName();
        if (name == tr("GlobalCommand") || name == tr("ClearAlarm") || name == tr("ClrAlarmHsty"))
            editor->setLineEditHidden(true);
        // A property can have several editors at once, but an editor has one property: hence a
        // list in one direction and a single entry in the other.
        fileEditorsOfProperty[property].append(editor);
        propertyOfFileEditor.insert(editor, property);
        // The signals are connected after the path and filter are set, so filling a new editor
        // cannot come back through slotSetValue as a change.
        connect(editor, SIGNAL(btnClicked()), this, SLOT(slotBtnClicked()));
        connect(editor, SIGNAL(filePathChanged(const QString &)), this, SLOT(slotSetValue(const QString &)));
        connect(editor, SIGNAL(destroyed(QObject *)), this, SLOT(slotEditorDestroyed(QObject *)));
        return editor;
    }
    QWidget *editor = QtVariantEditorFactory::createEditor(manager, property, parent);
    // The cast gives null for any other kind of editor, and for no editor at all; those are
    // returned without being tracked.
    if (auto *boolEdit = qobject_cast<QtBoolEdit *>(editor)) {
        propertyOfBoolEditor.insert(boolEdit, property);
        connect(boolEdit, SIGNAL(clicked()), this, SLOT(slotChkClicked()));
        connect(boolEdit, SIGNAL(destroyed(QObject *)), this, SLOT(slotEditorDestroyed(QObject *)));
    }
    return editor;
}

void VariantFactory::slotPropertyChanged(QtProperty *property, const QVariant &value)
{
    // A property without a FileEdit yields an empty list, so changes of the standard types pass
    // through here without effect.
    const QList<FileEdit *> editors = fileEditorsOfProperty.value(property);
    for (FileEdit *editor : editors)
        editor->setPathText(value.toString());
}

void VariantFactory::slotPropertyAttributeChanged(QtProperty *property, const QString &attribute,
                                                  const QVariant &value)
{
    if (attribute != QLatin1String("filter"))
        return;
    const QList<FileEdit *> editors = fileEditorsOfProperty.value(property);
    for (FileEdit *editor : editors)
        editor->setPathFilter(value.toString());
}

void VariantFactory::slotSetValue(const QString &value)
{
    // Once forgetEditorsOf has run for the property, the lookup gives null; the value is written
    // only when a manager is found for what the lookup returns.
    QtProperty *property = propertyOfFileEditor.value(qobject_cast<FileEdit *>(sender()));
    if (QtVariantPropertyManager *manager = propertyManager(property))
        manager->setValue(property, QVariant(value));
}

void VariantFactory::slotBtnClicked()
{
    QtProperty *property = propertyOfFileEditor.value(qobject_cast<FileEdit *>(sender()));
    if (propertyManager(property))
        emit btnClicked(property);
}

void VariantFactory::slotChkClicked()
{
    // The state is read from the check box at the moment of the click, not from the manager.
    auto *editor = qobject_cast<QtBoolEdit *>(sender());
    QtProperty *property = propertyOfBoolEditor.value(editor);
    if (propertyManager(property))
        emit chckClicked(property, editor->isChecked());
}

void VariantFactory::forgetEditorsOf(QtProperty *property)
{
    fileEditorsOfProperty.remove(property);
    // Erasing returns the next iterator, so the loop advances only where it keeps an entry. With
    // two editors open on the property, both entries go in one pass.
    for (auto it = propertyOfFileEditor.begin(); it != propertyOfFileEditor.end();)
        it = it.value() == property ? propertyOfFileEditor.erase(it) : std::next(it);
    for (auto it = propertyOfBoolEditor.begin(); it != propertyOfBoolEditor.end();)
        it = it.value() == property ? propertyOfBoolEditor.erase(it) : std::next(it);
}

void VariantFactory::slotEditorDestroyed(QObject *object)
{
    // The editor is half gone: it is found by address, never cast.
    for (auto it = propertyOfFileEditor.begin(); it != propertyOfFileEditor.end(); ++it) {
        if (static_cast<QObject *>(it.key()) != object)
            continue;
        QtProperty *property = it.value();
        QList<FileEdit *> &editors = fileEditorsOfProperty[property];
        editors.removeOne(it.key());
        // An empty list is dropped, so the map names only properties that still have an editor.
        // The list reference must not be used after this.
        if (editors.isEmpty())
            fileEditorsOfProperty.remove(property);
        propertyOfFileEditor.erase(it);
        return;
    }
    // Reached only when the object was no tracked FileEdit. Check boxes have no list by property,
    // so one erase is enough.
    for (auto it = propertyOfBoolEditor.begin(); it != propertyOfBoolEditor.end(); ++it) {
        if (static_cast<QObject *>(it.key()) == object) {
            propertyOfBoolEditor.erase(it);
            return;
        }
    }
}
