/*
 * Builds the two tree models a control unit works on, each with a header row as its root, and puts
 * the workspace's node under the root of the element tree. Attaching stores only pointers to the
 * models, so this struct has to outlive the unit's use of them.
 */
#include "WorkspaceModels.h"

#include "base/comms/ControlUnitAbstract.h"
#include "base/model/Node.h"

namespace {

Node *headerRow(const QStringList &headers)
{
    // value(0) gives an empty name for an empty list, where at(0) would assert.
    auto *root = new Node(headers.value(0));
    // Clears what the constructor may have put there, so the row holds exactly the headers, in
    // order.
    root->columns.clear();
    for (const QString &header : headers)
        root->columns << header;
    return root;
}

} // namespace

Node *newWorkspaceNode(const QString &name)
{
    auto *workspace = new Node(name, nullptr);
    // Three columns, to match the three headers of the element tree's root.
    workspace->columns = QVector<QVariant>(3, QString());
    workspace->setData(0, name);
    workspace->type = NodeType::Workspace;
    return workspace;
}

WorkspaceModels::WorkspaceModels(const QString &workspaceName, const QStringList &stateHeaders, Checking checking)
    : workspace(newWorkspaceNode(workspaceName))
{
    // The testers come before the roots and the workspace node, so they watch those changes as
    // well.
    if (checking == Checked) {
        const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
        siteTester = std::make_unique<QAbstractItemModelTester>(&siteModel, mode);
        stateTester = std::make_unique<QAbstractItemModelTester>(&stateModel, mode);
    }
    siteModel.setRootNode(headerRow({QStringLiteral("Name"), QString(), QString()}));
    stateModel.setRootNode(headerRow(stateHeaders));
    siteModel.insertNode(siteModel.rootNode(), -1, workspace);
}

void WorkspaceModels::attach(ControlUnitAbstract &unit)
{
    unit.stateModel = &stateModel;
    unit.siteModel = &siteModel;
}
