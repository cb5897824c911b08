#pragma once

#include <QSortFilterProxyModel>

class Node;

// The element tree as the main window and the node selection page show it: enabled
// elements only, narrowed to one kind of device by the first flag set, or else to
// one workspace.
class ElementTreeProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ElementTreeProxyModel(QObject *parent = nullptr);

    // Owners set the members directly and then re-apply the filter.
    using QSortFilterProxyModel::invalidateFilter;

    bool showTautWire = false;
    bool showFence = false;
    bool showIOCards = false;
    bool showEnergizers = false;
    bool showDevices = false;
    // With a device flag set: the one energizer-controller site whose devices are
    // shown (mappings tie devices of one site only); null shows every site.
    const Node *siteFilter = nullptr;
    // Used only when no flag is set: the caption of the one workspace shown.
    QString workspaceFilter;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
