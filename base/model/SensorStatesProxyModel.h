#pragma once

#include <QSortFilterProxyModel>

class Node;

// The taut-wire state panels' filter: hides disabled rows, sensor units of other
// workspaces and, on request, rows whose every state is Ready.
class SensorStatesProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit SensorStatesProxyModel(QObject *parent = nullptr);

    // Owners set the members directly and then re-apply the filter.
    using QSortFilterProxyModel::invalidateFilter;

    bool matchesFilter(const QString &text) const;

    // When not empty, sensor units pass only when their workspace column shows it.
    QString filter;
    bool showAll = true;

    static bool isQuiet(const Node &node);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
