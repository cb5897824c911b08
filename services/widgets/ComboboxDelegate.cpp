/*
 * Edits a cell through a combo box of fixed entries. The model holds an entry's text;
 * setEditorData() and setModelData() carry it to and from the editor, and dataOf() and colorOf()
 * find the entry's other values by that same text. A pick in the box and the delegate's own
 * closeEditor signal both surface as editorClose.
 */
#include "services/widgets/ComboboxDelegate.h"

#include "services/widgets/RSComboBox.h"

ComboboxDelegate::ComboboxDelegate(const QList<ComboboxItem> &items, QObject *parent)
    : CellEditorDelegate(parent)
    , m_items(items)
{
    connect(this, &QAbstractItemDelegate::closeEditor, this, &ComboboxDelegate::editorClose);
}

QWidget *ComboboxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &) const
{
    auto *combo = new RSComboBox(parent);
    for (const ComboboxItem &item : m_items)
        combo->addItem(QIcon(), item.text, item.data);
    // activated fires for a user's pick, even of the entry already current, and not for the index
    // set by setEditorData().
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, &ComboboxDelegate::commitAndCloseEditor);
    connect(combo, &RSComboBox::popupHidden, this, &ComboboxDelegate::popupHidden);
    return combo;
}

void ComboboxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    // No matching entry leaves the combo box without a current item.
    combo->setCurrentIndex(
        combo->findData(index.data(Qt::EditRole).toString(), Qt::DisplayRole, Qt::MatchCaseSensitive));
}

void ComboboxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        model->setData(index, combo->currentText(), Qt::EditRole);
}

QVariant ComboboxDelegate::dataOf(const QString &text) const
{
    const ComboboxItem *item = itemOf(text);
    // An unknown text gives an invalid QVariant.
    return item ? item->data : QVariant();
}

QColor ComboboxDelegate::colorOf(const QString &text) const
{
    const ComboboxItem *item = itemOf(text);
    return item ? item->color : QColor();
}

// Committing and closing is left to the owner, who moves the current cell (see the
// class comment); a pick only tells it that one happened.
void ComboboxDelegate::commitAndCloseEditor()
{
    emit editorClose();
}

// Matches exactly, case included; the first of several equal texts wins. The pointer leads into
// m_items and holds only while that list is unchanged.
const ComboboxItem *ComboboxDelegate::itemOf(const QString &text) const
{
    for (const ComboboxItem &item : m_items) {
        if (item.text == text)
            return &item;
    }
    return nullptr;
}
