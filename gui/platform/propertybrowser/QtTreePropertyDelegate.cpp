/*
 * Paints cells in layers: row colour, then the standard item painting, then grid lines. Editor
 * creation is handed to the function given at construction, and the two data-transfer overrides
 * are empty.
 */
#include "gui/platform/propertybrowser/QtTreePropertyDelegate.h"

#include <QApplication>
#include <QPainter>

QtTreePropertyDelegate::QtTreePropertyDelegate(EditorSource editorFor, QObject *parent)
    : QItemDelegate(parent)
    , m_editorFor(std::move(editorFor))
{
}

QWidget *QtTreePropertyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                              const QModelIndex &index) const
{
    return m_editorFor(index, parent);
}

// Left empty on purpose: the base class would copy the cell's model data into the editor, over the
// value it already shows.
void QtTreePropertyDelegate::setEditorData(QWidget *, const QModelIndex &) const
{
}

// The base class would write the editor's content into the model here, past the property's
// manager.
void QtTreePropertyDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
}

void QtTreePropertyDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                  const QModelIndex &) const
{
    // One pixel is left free at the bottom for the grid line: a 20-pixel row gets a 19-pixel
    // editor.
    editor->setGeometry(option.rect.adjusted(0, 0, 0, -1));
}

void QtTreePropertyDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    // An explicit row colour wins over the shading of rows without a value.
    QColor rowColor = index.data(RowColorRole).value<QColor>();
    if (!rowColor.isValid() && index.data(WithoutValueRole).toBool())
        rowColor = option.palette.color(QPalette::Midlight);
    if (rowColor.isValid())
        painter->fillRect(option.rect, rowColor);

    QItemDelegate::paint(painter, option, index);

    const QColor gridColor = QColor::fromRgba(QApplication::style()->styleHint(QStyle::SH_Table_GridLineColor, &option));
    painter->save();
    painter->setPen(gridColor);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    // Marked rows get no line between name and value, as they span both columns.
    if (index.column() == 0 && !index.data(WithoutValueRole).toBool())
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

QSize QtTreePropertyDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Room for the editors, which are a little taller than a line of text.
    return QItemDelegate::sizeHint(option, index) + QSize(3, 6);
}
