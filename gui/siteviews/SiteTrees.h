// gui/siteviews: the site trees and what shows them live: the state panels' tree view
// and header layout, the connection strip.
#pragma once

#include <QObject>
#include <QStringList>

class Node;
class TreeModel;

// The station's four tree models: the element tree (workspaces, their map elements,
// sites and devices) and the state trees of the energizer-controller, taut-wire and
// node-controller sites. Each model owns a root whose column values are the texts
// its views show as column headers.
//
// While it lives the global model pointers name its models; its destructor clears
// them before the models and their trees go, so nothing reaches a model that is
// being destroyed. Whatever refers to nodes of the trees (map items, control units)
// is to be gone first.
class SiteTrees : public QObject
{
    Q_OBJECT

public:
    explicit SiteTrees(QObject *parent = nullptr);
    ~SiteTrees() override;

    static const QStringList &energizerStateHeaders();
    static const QStringList &twsStateHeaders();
    static const QStringList &twncStateHeaders();

    TreeModel *const workspaceModel;
    TreeModel *const energizerStates;
    TreeModel *const twsStates;
    TreeModel *const twncStates;

private:
    static TreeModel *createModel(const QStringList &headers, QObject *parent);
};

// The element tree (workspaces, sites, devices) and the three state trees of the
// site trees that live; null while there are none.
extern TreeModel *workspaceTreeModel;
extern TreeModel *energizerStatesModel;
extern TreeModel *twsStatesModel;
extern TreeModel *twncStatesModel;
