#pragma once

#include <QItemDelegate>

#include <functional>

// Paints the rows of a QtTreePropertyBrowser (row colours, shading of rows without
// a value, a light grid) and asks the browser, through the function it hands in,
// for the editor of a value cell. Editors write to their property's manager
// themselves, so nothing passes through the model.
class QtTreePropertyDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    enum Role { RowColorRole = Qt::UserRole + 1, WithoutValueRole, BrowserItemRole };

    // The editor of the cell at `index`, made in `parent`; null for none.
    using EditorSource = std::function<QWidget *(const QModelIndex &index, QWidget *parent)>;

    QtTreePropertyDelegate(EditorSource editorFor, QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    EditorSource m_editorFor;
};
