/*
 * Chooses an editor for a parameter's value by the kind stored in its index, and moves the value
 * between editor and model. createEditor, setEditorData and setModelData must agree on the widget
 * class for each kind, because the last two cast without a check. Spin boxes report each change
 * through valueChanged while the edit is open, colour, font and button editors pass their press on
 * as btnClicked, and a list commits as soon as an entry is chosen.
 */
#include "gui/widgets/EditorDelegate.h"

#include "base/model/Utilities.h"
#include "gui/widgets/BtnWdg.h"
#include "gui/widgets/XYZ_ColorSelector.h"
#include "gui/widgets/XYZ_ParamTree.h"

#include <QComboBox>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

namespace {

constexpr int valueColumn = 1;

int kindOf(const QModelIndex &index)
{
    return index.data(XYZ_ParamTree::KindRole).toInt();
}

} // namespace

EditorDelegate::EditorDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// Each entry of `choices` pairs a parameter name with one text, so a name recurs once per choice:
// ("mode", "A"), ("port", "1"), ("mode", "B") give "A", "B" for "mode". An unknown name gives an
// empty list.
QStringList EditorDelegate::choicesOf(const QString &name) const
{
    QStringList texts;
    for (const auto &choice : choices) {
        if (choice.first == name)
            texts << choice.second;
    }
    return texts;
}

void EditorDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() == valueColumn && kindOf(index) == XYZ_ParamTree::PARAM_COLOR) {
        // The margins leave a frame around the swatch: a cell of 50 by 20 is filled over 44 by 17.
        // Returning here skips the base painting, so the colour's text is not drawn.
        painter->fillRect(option.rect.adjusted(2, 1, -4, -2),
                          textToColor(index.data(Qt::DisplayRole).toString()));
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QSize EditorDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(50, 20);
}

QWidget *EditorDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    if (index.column() != valueColumn)
        return nullptr;
    const int kind = kindOf(index);
    const QString name = index.data(XYZ_ParamTree::NameRole).toString();
    const QString text = index.data(Qt::DisplayRole).toString();
    switch (kind) {
    case XYZ_ParamTree::PARAM_INT: {
        auto *spinBox = new QSpinBox(parent);
        // QSpinBox stops at 99 by default. Values outside this range are clamped when the editor
        // is filled, so -5 would show as 0.
        spinBox->setRange(0, 999999);
        auto *self = const_cast<EditorDelegate *>(this);
        // The spin box is the context object, so the connection ends with the editor. createEditor
        // is const and the signal is not, hence the cast; `name` is copied because the lambda
        // outlives this call.
        connect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), spinBox,
                [self, name](int value) { emit self->valueChanged(XYZ_ParamTree::PARAM_INT, name, value); },
                Qt::DirectConnection);
        return spinBox;
    }
    case XYZ_ParamTree::PARAM_COLOR: {
        auto *selector = new XYZ_ColorSelector(parent, QStringLiteral("rgba(255,255,255,255)"));
        selector->setLayoutMargins(QMargins(1, 1, 1, 1));
        connect(selector->colorButton, &QToolButton::clicked, this, &EditorDelegate::btnClicked);
        return selector;
    }
    case XYZ_ParamTree::PARAM_FONT:
    case XYZ_ParamTree::PARAM_BUTTON: {
        auto *buttonEditor = new BtnWdg(text, parent);
        connect(buttonEditor, &BtnWdg::btnClicked, this, &EditorDelegate::btnClicked);
        return buttonEditor;
    }
    case XYZ_ParamTree::PARAM_LIST: {
        auto *comboBox = new QComboBox(parent);
        // The current value is selected later by setEditorData. That does not end the edit, as
        // activated fires only for the user's own choice.
        comboBox->addItems(choicesOf(name));
        // A choice ends the edit at once.
        connect(comboBox, QOverload<int>::of(&QComboBox::activated), this, &EditorDelegate::commitAndCloseEditor);
        return comboBox;
    }
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

void EditorDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (index.column() != valueColumn)
        return;
    const QString text = index.data(Qt::DisplayRole).toString();
    switch (kindOf(index)) {
    case XYZ_ParamTree::PARAM_COLOR:
        static_cast<XYZ_ColorSelector *>(editor)->setColor(text);
        break;
    case XYZ_ParamTree::PARAM_FONT:
    case XYZ_ParamTree::PARAM_BUTTON:
        static_cast<BtnWdg *>(editor)->setText(text);
        break;
    case XYZ_ParamTree::PARAM_LIST: {
        auto *comboBox = static_cast<QComboBox *>(editor);
        // A text that is not among the choices gives -1, which leaves the box with nothing
        // selected.
        comboBox->setCurrentIndex(comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        break;
    }
    case XYZ_ParamTree::PARAM_INT: {
        // Filling the spin box is no change of the value: only the user's steps are
        // reported.
        const QSignalBlocker blocker(editor);
        QStyledItemDelegate::setEditorData(editor, index);
        break;
    }
    default:
        QStyledItemDelegate::setEditorData(editor, index);
        break;
    }
}

void EditorDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (index.column() != valueColumn)
        return;
    switch (kindOf(index)) {
    case XYZ_ParamTree::PARAM_COLOR:
        model->setData(index, static_cast<XYZ_ColorSelector *>(editor)->color(), Qt::EditRole);
        model->setData(index, QBrush(Qt::white), Qt::ForegroundRole);
        break;
    case XYZ_ParamTree::PARAM_FONT:
    case XYZ_ParamTree::PARAM_BUTTON:
        // These change only through their dialogs or setParam.
        break;
    case XYZ_ParamTree::PARAM_LIST:
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
        break;
    default:
        // Spin boxes come through here as well; the base class writes the editor's user property
        // to the model.
        QStyledItemDelegate::setModelData(editor, model, index);
        break;
    }
}

// Works only as a slot, since sender() supplies the editor. The commit must come before the close,
// after which the view disposes of the editor.
void EditorDelegate::commitAndCloseEditor()
{
    auto *editor = qobject_cast<QWidget *>(sender());
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    emit editorClose(this);
}
