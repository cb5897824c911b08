#include "gui/delegates/ComboboxDelegate.h"

#include "gui/widgets/RSComboBox.h"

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
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, &ComboboxDelegate::commitAndCloseEditor);
    connect(combo, &RSComboBox::popupHidden, this, &ComboboxDelegate::popupHidden);
    return combo;
}

void ComboboxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    // Stored texts may differ in case from the entries ("critical"); no matching entry
    // leaves the combo box without a current item.
    combo->setCurrentIndex(combo->findData(index.data(Qt::EditRole).toString(), Qt::DisplayRole, Qt::MatchFixedString));
}

// Only a choice is written: an editor opened and left without one keeps the cell's
// text, whatever its case, so a stored value never changes behind the user's back.
void ComboboxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo || combo->currentIndex() < 0)
        return;
    const QString chosen = combo->currentText();
    if (chosen.compare(index.data(Qt::EditRole).toString(), Qt::CaseInsensitive) != 0)
        model->setData(index, chosen, Qt::EditRole);
}

QVariant ComboboxDelegate::dataOf(const QString &text) const
{
    const ComboboxItem *item = itemOf(text);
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

const ComboboxItem *ComboboxDelegate::itemOf(const QString &text) const
{
    for (const ComboboxItem &item : m_items) {
        if (item.text.compare(text, Qt::CaseInsensitive) == 0)
            return &item;
    }
    return nullptr;
}
