#pragma once

#include "map/GraphicsScene.h"
#include "model/TreeModel.h"

#include <QAbstractItemModelTester>
#include <QStringList>

// One workspace as the main window sets it up for its control units: the element
// tree with the workspace's scene node under its root, a state tree with the given
// header columns, and a model tester on each, so that every change a unit makes
// to either tree is checked against the model contract.
struct WorkspaceModels
{
    WorkspaceModels(const QString &workspaceName, const QStringList &stateHeaders);

    TreeModel siteModel;
    TreeModel stateModel;
    GraphicsScene scene;
    QAbstractItemModelTester siteTester{&siteModel, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester stateTester{&stateModel, QAbstractItemModelTester::FailureReportingMode::QtTest};
};
