#pragma once

#include "base/model/TreeModel.h"

#include <QAbstractItemModelTester>
#include <QStringList>

#include <memory>

class ControlUnitAbstract;
class Node;

// A workspace's root node of the element tree, as the workspace's map makes it.
Node *newWorkspaceNode(const QString &name);

// One workspace as the main window sets it up for its control units: the element
// tree with the workspace's node under its root and a state tree with the given
// header columns. When checked, a model tester watches each, so that every change a
// unit makes to either tree is held against the model contract; a tester walks its
// whole tree at every announcement, so only tests of that contract ask for it.
struct WorkspaceModels
{
    enum Checking { Unchecked, Checked };

    WorkspaceModels(const QString &workspaceName, const QStringList &stateHeaders, Checking checking = Unchecked);

    // Hands the unit both models, as the main window does before the unit builds its tree.
    void attach(ControlUnitAbstract &unit);

    TreeModel siteModel;
    TreeModel stateModel;
    // The workspace's root node in the element tree, which owns it.
    Node *workspace;
    std::unique_ptr<QAbstractItemModelTester> siteTester;
    std::unique_ptr<QAbstractItemModelTester> stateTester;
};
