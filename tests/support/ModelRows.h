#pragma once

#include <QModelIndex>
#include <QStringList>
#include <QVariant>
#include <QVector>

class Node;
class QAbstractItemModel;

namespace ModelRows {
// Captions (column 0) of every row a model shows, depth first, each indented by
// one "-" per level below the top.
QStringList shownRows(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex(), int level = 0);
// A tree node of that type under `parent`; when columns are given, they follow the
// caption as the node's column values.
Node *makeNode(const QString &caption, int type, Node *parent, QVector<QVariant> columns = {});
}
