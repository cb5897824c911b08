/*
 * Writes a model's tree as a flat list of strings that a test can compare, and builds single nodes
 * for such trees.
 */
#include "ModelRows.h"

#include "base/model/Node.h"

#include <QAbstractItemModel>

namespace ModelRows {

QStringList shownRows(const QAbstractItemModel &model, const QModelIndex &parent, int level)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // A row goes in before its children; at level 2 the caption "Gate" becomes "--Gate".
        rows << QString(level, QLatin1Char('-')) + index.data().toString();
        rows << shownRows(model, index, level + 1);
    }
    return rows;
}

Node *makeNode(const QString &caption, int type, Node *parent, QVector<QVariant> columns)
{
    auto *node = new Node(caption, parent);
    node->type = type;
    // Without given columns the node keeps those its constructor left.
    if (!columns.isEmpty()) {
        columns.prepend(caption);
        node->columns = columns;
    }
    return node;
}

} // namespace ModelRows
