#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QVector>

// Shows a two-level source as one flat list: the children of every top-level source
// row (a site's device rows), group after group, without the top-level rows
// themselves. Its own indexes carry no Node; mapToSource leads to the device row.
//
// The proxy keeps its own count of every group's rows and changes it only while it
// announces the change, so that views never see a size before the rows that make it
// up were announced: a site inserted with its 63 rows already attached arrives as an
// insertion of 63 flat rows.
class UngroupProxyModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit UngroupProxyModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void setSourceModel(QAbstractItemModel *model) override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

private slots:
    void source_rowsAboutToBeInserted(QModelIndex parent, int first, int last);
    void source_rowsAboutToBeRemoved(QModelIndex parent, int first, int last);
    void source_rowsInserted(QModelIndex parent, int first, int last);
    void source_rowsRemoved(QModelIndex parent, int first, int last);
    void source_dataChanged(QModelIndex topLeft, QModelIndex bottomRight);
    void source_modelReset();
    void source_rowsAboutToBeMoved(QModelIndex sourceParent, int first, int last, QModelIndex destinationParent,
                                   int destination);
    void source_rowsMoved(QModelIndex sourceParent, int first, int last, QModelIndex destinationParent,
                          int destination);
    void source_layoutAboutToBeChanged();
    void source_layoutChanged();

private:
    // Depth of a source parent: 0 the root, 1 a group, 2 anything below.
    static int depth(const QModelIndex &sourceParent);
    void countGroups();
    int groupCount() const { return int(groupRowCounts.size()); }
    int offset(int group) const;
    // Group of the table <-> top-level source row, across a top-level insertion
    // that the source has made and this proxy is still announcing.
    int sourceRowOfGroup(int group) const;
    int groupOfSourceRow(int sourceRow) const;

    // Rows of every top-level source row, as far as this proxy has announced them.
    QVector<int> groupRowCounts;
    // Flat row of each group's first child; one more entry for the end.
    mutable QVector<int> groupOffsets;
    mutable bool offsetsValid = false;
    bool removingGroups = false;
    bool movingRows = false;
    bool resettingForMove = false;
    int insertingGroupsAt = -1;
    int insertingGroupCount = 0;
    QModelIndexList layoutProxyIndexes;
    QVector<QPersistentModelIndex> layoutSourceIndexes;
};
