#pragma once

#include <QSortFilterProxyModel>

class QAbstractProxyModel;

// The energizer state panel's filter: hides disabled devices, rows of other
// workspaces and, on request, rows whose status is OK. Its owner sets the members
// and re-applies the filter (invalidateFilter).
//
// A change of columns the filter does not read (the duration and last-try texts,
// each second) leaves every row where it is: the rows are not filtered again. A
// disabled device changes no column; its owner re-applies the filter.
class AlarmStatesProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit AlarmStatesProxyModel(QObject *parent = nullptr);

    // Owners set the members directly and then re-apply the filter.
    using QSortFilterProxyModel::invalidateFilter;

    void setSourceModel(QAbstractItemModel *model) override;

    bool matchesFilter(const QString &text) const;

    // Leads from this filter's source rows to the tree model when the source is a
    // proxy (the flattening proxy, whose rows carry no Node); null over the tree.
    QAbstractProxyModel *nodeProxy = nullptr;
    bool showOk = true;
    // When not empty, only rows of this workspace (the Workspace column) pass.
    QString filter;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // Around the filter's own handling of a source change: whether the change
    // leaves the filtered rows as they are.
    void sourceChanging(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void sourceChanged();

    QMetaObject::Connection m_before;
    QMetaObject::Connection m_after;
    // While a change of columns the filter does not read is handled: a row passes
    // when it passed before.
    bool m_keepRows = false;
};
