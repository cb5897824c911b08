#pragma once

#include <QTreeView>

// A tree view for live state rows: a change announced for a range of rows repaints
// only the cells of that range that the viewport shows. The plain view repaints its
// whole viewport for any change of more than one cell, shown or not; the state
// panels hear of every site's rows each second, most of them scrolled away or under
// a collapsed site, and repainted all their rows each second.
//
// For rows of one height (uniform row heights) and without persistent editors: a
// view without them, a view while an editor is open and a view read by an
// accessibility client get the plain behaviour, as do the shown rows of a change
// that names column 0 (which may tell that a row gained children).
class LiveTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit LiveTreeView(QWidget *parent = nullptr);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;

private:
    // Whether the rows below the parent are laid out: every ancestor expanded.
    bool showsChildrenOf(const QModelIndex &parent) const;
    // The viewport's band of the changed columns, left to right as the header shows them.
    QPair<int, int> columnSpan(int firstColumn, int lastColumn) const;
};
