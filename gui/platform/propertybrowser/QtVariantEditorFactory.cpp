/*
 * Makes an editor widget to suit a property's type and keeps it in step with the manager in both
 * directions. A user's edit goes through commit or pick to the manager's setValue; a change
 * announced by the manager or its relay comes back through slotPropertyChanged to showValue. Two
 * maps tie editors and properties together, one for each direction, and must be changed together.
 * An editor that is no longer in them has lost its way to the property, which is how editors
 * waiting for deletion are kept quiet.
 */
#include "gui/platform/propertybrowser/QtVariantEditorFactory.h"

#include "gui/delegates/CharacterBound.h"
#include "gui/platform/propertybrowser/QtBoolEdit.h"
#include "gui/platform/propertybrowser/QtPickerEdit.h"
#include "gui/platform/propertybrowser/QtPropertyManagerRelay.h"
#include "gui/stationwindows/Prompt.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace {
const QString ReadOnly = QStringLiteral("readOnly");
// A line editor's own bound on its text.
constexpr int LineEditLongest = 32767;
}

QtVariantEditorFactory::QtVariantEditorFactory(QObject *parent)
    : QtAbstractEditorFactory<QtVariantPropertyManager>(parent)
{
}

QtVariantEditorFactory::~QtVariantEditorFactory()
{
    // Editors left open would lose their link to the manager; they go with the factory.
    const QList<QObject *> editors = m_propertyOfEditor.keys();
    // The links are cut first so that the deletions below do not call back into maps that are
    // about to go.
    for (QObject *editor : editors)
        disconnect(editor, &QObject::destroyed, this, &QtVariantEditorFactory::slotEditorDestroyed);
    qDeleteAll(editors);
}

void QtVariantEditorFactory::connectPropertyManager(QtVariantPropertyManager *manager)
{
    // The manager and its relay declare signals with the same signatures, so one loop serves both.
    // The signatures are matched as text at run time: a mismatch gives only a warning and no
    // updates.
    for (const QObject *source : {static_cast<const QObject *>(manager), static_cast<const QObject *>(manager->relay())}) {
        connect(source, SIGNAL(propertyChanged(QtProperty *)), this, SLOT(slotPropertyChanged(QtProperty *)));
        connect(source, SIGNAL(propertyDestroyed(QtProperty *)), this, SLOT(slotPropertyDestroyed(QtProperty *)));
    }
}

void QtVariantEditorFactory::disconnectPropertyManager(QtVariantPropertyManager *manager)
{
    for (const QObject *source : {static_cast<const QObject *>(manager), static_cast<const QObject *>(manager->relay())}) {
        disconnect(source, SIGNAL(propertyChanged(QtProperty *)), this, SLOT(slotPropertyChanged(QtProperty *)));
        disconnect(source, SIGNAL(propertyDestroyed(QtProperty *)), this, SLOT(slotPropertyDestroyed(QtProperty *)));
    }
    // Editors of a manager no longer served could not store what they edit.
    const QList<QtProperty *> properties = m_editorsOfProperty.keys();
    // The loop runs over a copy of the keys, because slotPropertyDestroyed takes entries out of
    // the map.
    for (QtProperty *property : properties) {
        if (property->propertyManager() == manager)
            slotPropertyDestroyed(property);
    }
}

QWidget *QtVariantEditorFactory::createEditor(QtVariantPropertyManager *manager, QtProperty *property, QWidget *parent)
{
    QWidget *editor = makeEditor(manager, property, parent);
    if (!editor)
        return nullptr;
    // The editor is filled before it enters the maps, so it already shows the current value when
    // it is first linked to its property.
    showValue(editor, manager, property);
    m_editorsOfProperty[property].append(editor);
    m_propertyOfEditor.insert(editor, property);
    // The view may delete an editor at any time; this link takes it out of the maps when that
    // happens.
    connect(editor, &QObject::destroyed, this, &QtVariantEditorFactory::slotEditorDestroyed);
    return editor;
}

// Chooses the widget by property type and links its edit signal, but sets no value or range;
// showValue does that. Each handler passes the editor rather than the property, so the property is
// looked up when the edit happens and not remembered from creation.
QWidget *QtVariantEditorFactory::makeEditor(QtVariantPropertyManager *manager, QtProperty *property, QWidget *parent)
{
    const int type = manager->propertyType(property);
    if (type == QMetaType::Bool) {
        auto *editor = new QtBoolEdit(parent);
        connect(editor, &QtBoolEdit::toggled, this, [this, editor](bool checked) { commit(editor, checked); });
        return editor;
    }
    if (type == QMetaType::QString) {
        if (manager->attributeValue(property, ReadOnly).toBool())
            return nullptr;
        auto *editor = new QLineEdit(parent);
        // editingFinished comes on Return or when the focus leaves, so the manager gets the
        // finished text and not every keystroke.
        connect(editor, &QLineEdit::editingFinished, this, [this, editor] { commit(editor, editor->text()); });
        return editor;
    }
    if (type == QMetaType::Int) {
        auto *editor = new QSpinBox(parent);
        // Without this, typing 250 would commit 2, 25 and 250 in turn; now only the finished
        // number is committed.
        editor->setKeyboardTracking(false);
        connect(editor, QOverload<int>::of(&QSpinBox::valueChanged), this,
                [this, editor](int value) { commit(editor, value); });
        return editor;
    }
    if (type == QMetaType::Double) {
        auto *editor = new QDoubleSpinBox(parent);
        editor->setKeyboardTracking(false);
        connect(editor, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, editor](double value) { commit(editor, value); });
        return editor;
    }
    if (type == QtVariantPropertyManager::enumTypeId()) {
        auto *editor = new QComboBox(parent);
        // activated is emitted only for a choice by the user. The committed value is the entry's
        // index, so the third name is stored as 2.
        connect(editor, QOverload<int>::of(&QComboBox::activated), this,
                [this, editor](int index) { commit(editor, index); });
        return editor;
    }
    if (type == QMetaType::QColor || type == QMetaType::QFont) {
        auto *editor = new QtPickerEdit(parent);
        connect(editor, &QtPickerEdit::buttonClicked, this, [this, editor] { pick(editor); });
        return editor;
    }
    // Any other type has no editor; createEditor passes the null on and records nothing.
    return nullptr;
}

// Serves both the first filling and later refreshes of an open editor. The branch is chosen by the
// editor's class, which makeEditor derived from the property's type.
void QtVariantEditorFactory::showValue(QWidget *editor, QtVariantPropertyManager *manager, QtProperty *property) const
{
    // Showing a value must not look like an edit.
    const QSignalBlocker blocker(editor);
    const QVariant value = manager->value(property);
    auto attribute = [&](const char *name) { return manager->attributeValue(property, QString::fromLatin1(name)); };
    if (auto *boolEdit = qobject_cast<QtBoolEdit *>(editor)) {
        boolEdit->setChecked(value.toBool());
        boolEdit->setText(property->valueText());
    } else if (auto *lineEdit = qobject_cast<QLineEdit *>(editor)) {
        // makeEditor gives read-only text no editor, so this matters for an editor that was open
        // when the attribute was turned on.
        lineEdit->setReadOnly(attribute("readOnly").toBool());
        const int longest = attribute("maxLength").toInt();
        // A missing or zero maxLength means no bound of the property's own: 0 gives 32767, while
        // 40 gives 40.
        CharacterBound::apply(lineEdit, longest > 0 ? longest : LineEditLongest);
        // Setting the text again would move the cursor to the end and drop the selection, so equal
        // text is left alone.
        if (lineEdit->text() != value.toString())
            lineEdit->setText(value.toString());
    } else if (auto *spinBox = qobject_cast<QSpinBox *>(editor)) {
        // The range comes before the value because a spin box clamps to its current range: a new
        // one allows 0 to 99 and would turn 250 into 99.
        spinBox->setRange(attribute("minimum").toInt(), attribute("maximum").toInt());
        spinBox->setSingleStep(attribute("singleStep").toInt());
        spinBox->setValue(value.toInt());
    } else if (auto *doubleSpinBox = qobject_cast<QDoubleSpinBox *>(editor)) {
        // Decimals come first because the box rounds its range and value to them: at the default
        // of two, 0.1234 would become 0.12.
        doubleSpinBox->setDecimals(attribute("decimals").toInt());
        doubleSpinBox->setRange(attribute("minimum").toDouble(), attribute("maximum").toDouble());
        doubleSpinBox->setSingleStep(attribute("singleStep").toDouble());
        doubleSpinBox->setValue(value.toDouble());
    } else if (auto *comboBox = qobject_cast<QComboBox *>(editor)) {
        const QStringList names = attribute("enumNames").toStringList();
        QStringList shown;
        for (int i = 0; i < comboBox->count(); ++i)
            shown.append(comboBox->itemText(i));
        // The list is rebuilt only when the names differ. Rebuilding loses the current entry, so
        // the index is set afterwards.
        if (shown != names) {
            comboBox->clear();
            comboBox->addItems(names);
        }
        comboBox->setCurrentIndex(value.toInt());
    } else if (auto *pickerEdit = qobject_cast<QtPickerEdit *>(editor)) {
        pickerEdit->setDisplay(property->valueIcon(), property->valueText());
    }
}

void QtVariantEditorFactory::commit(QWidget *editor, const QVariant &value)
{
    QtProperty *property = m_propertyOfEditor.value(editor);
    if (QtVariantPropertyManager *manager = propertyManager(property))
        manager->setValue(property, value);
}

void QtVariantEditorFactory::pick(QWidget *editor)
{
    QtProperty *property = m_propertyOfEditor.value(editor);
    // The dialog runs its own event loop, in which the manager may be deleted; the QPointer then
    // turns null.
    const QPointer<QtVariantPropertyManager> manager = propertyManager(property);
    if (!manager)
        return;
    // The dialog takes the focus, and losing it closes the editor: the dialog hangs on
    // the window, and the property is looked for again when the dialog returns.
    QWidget *window = editor->window();
    const QVariant current = manager->value(property);
    // Stays invalid when the user cancels, so one test below covers both dialogs. A cancelled
    // colour shows as an invalid QColor; a font has no such state and needs the ok flag.
    QVariant chosen;
    if (manager->propertyType(property) == QMetaType::QColor) {
        const QColor color = Prompt::color(current.value<QColor>(), window, tr("Choose a colour"));
        if (color.isValid())
            chosen = color;
    } else {
        bool ok = false;
        const QFont font = Prompt::font(&ok, current.value<QFont>(), window, tr("Choose a font"));
        if (ok)
            chosen = font;
    }
    // contains only compares addresses, so a property deleted during the dialog is never
    // dereferenced.
    if (chosen.isValid() && manager && manager->properties().contains(property))
        manager->setValue(property, chosen);
}

void QtVariantEditorFactory::slotPropertyChanged(QtProperty *property)
{
    QtVariantPropertyManager *manager = propertyManager(property);
    // One property may have several open editors, for example in two browsers. The one that caused
    // the change is refreshed too and shows what the manager stored.
    const QList<QWidget *> editors = m_editorsOfProperty.value(property);
    for (QWidget *editor : editors) {
        if (manager)
            showValue(editor, manager, property);
    }
}

void QtVariantEditorFactory::slotPropertyDestroyed(QtProperty *property)
{
    // The editors are forgotten at once, so nothing they do reaches the property any
    // more, and deleted later: this may run inside one of their own signals.
    const QList<QWidget *> editors = m_editorsOfProperty.take(property);
    for (QWidget *editor : editors) {
        m_propertyOfEditor.remove(editor);
        disconnect(editor, &QObject::destroyed, this, &QtVariantEditorFactory::slotEditorDestroyed);
        editor->hide();
        editor->deleteLater();
    }
}

// destroyed is emitted when only the QObject part of the widget is left, so the pointer is used
// just as a key and for comparison.
void QtVariantEditorFactory::slotEditorDestroyed(QObject *editor)
{
    QtProperty *property = m_propertyOfEditor.take(editor);
    if (!property)
        return;
    QList<QWidget *> &editors = m_editorsOfProperty[property];
    editors.erase(std::remove_if(editors.begin(), editors.end(), [editor](QWidget *w) { return w == editor; }),
                  editors.end());
    // Empty lists are dropped, so the map's keys are just the properties with open editors.
    if (editors.isEmpty())
        m_editorsOfProperty.remove(property);
}
