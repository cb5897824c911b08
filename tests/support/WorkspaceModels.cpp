#include "WorkspaceModels.h"

#include "comms/ControlUnitAbstract.h"
#include "model/Node.h"

namespace {

Node *headerRow(const QStringList &headers)
{
    auto *root = new Node(headers.value(0));
    root->columns.clear();
    for (const QString &header : headers)
        root->columns << header;
    return root;
}

} // namespace

WorkspaceModels::WorkspaceModels(const QString &workspaceName, const QStringList &stateHeaders, Checking checking)
    : scene(workspaceName, 3)
{
    if (checking == Checked) {
        const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
        siteTester = std::make_unique<QAbstractItemModelTester>(&siteModel, mode);
        stateTester = std::make_unique<QAbstractItemModelTester>(&stateModel, mode);
    }
    siteModel.setRootNode(headerRow({QStringLiteral("Name"), QString(), QString()}));
    stateModel.setRootNode(headerRow(stateHeaders));
    siteModel.insertNode(siteModel.rootNode(), -1, scene.rootNode());
}

void WorkspaceModels::attach(ControlUnitAbstract &unit)
{
    unit.stateModel = &stateModel;
    unit.siteModel = &siteModel;
}
