#pragma once

#include <QSortFilterProxyModel>

class QAbstractProxyModel;

// The energizer state panel's filter: hides disabled devices, rows of other
// workspaces and, on request, rows whose status is OK. Its owner sets the members
// and re-applies the filter (invalidateFilter).
class AlarmStatesProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit AlarmStatesProxyModel(QObject *parent = nullptr);

    // Owners set the members directly and then re-apply the filter.
    using QSortFilterProxyModel::invalidateFilter;

    bool matchesFilter(const QString &text) const;

    // Leads from this filter's source rows to the tree model when the source is a
    // proxy (the flattening proxy, whose rows carry no Node); null over the tree.
    QAbstractProxyModel *nodeProxy = nullptr;
    bool showOk = true;
    // When not empty, only rows of this workspace (the Workspace column) pass.
    QString filter;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
