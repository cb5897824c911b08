#include "WorkspaceModels.h"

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

WorkspaceModels::WorkspaceModels(const QString &workspaceName, const QStringList &stateHeaders)
    : scene(workspaceName, 3)
{
    siteModel.setRootNode(headerRow({QStringLiteral("Name"), QString(), QString()}));
    stateModel.setRootNode(headerRow(stateHeaders));
    siteModel.insertNode(siteModel.rootNode(), -1, scene.rootNode());
}
