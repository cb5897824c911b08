// How much of one second a refresh of every state row of a large installation costs:
// 100 energizer-controller sites of 63 devices each change state, and every row is
// refreshed as the main window does on arrival (TreeModel::refreshNode). Measured
// through the bare model, under the energizer state panel's tree view (tree mode) and
// through the panel's full stack with views attached (table mode): the flattening
// proxy, the panel's states filter under its view and the printing filter under a
// table, repainted after the refresh.

#include "BenchSites.h"
#include "base/model/AlarmStatesProxyModel.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/model/UngroupProxyModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTreeView>
#include <cstdio>
#include <memory>
#include <random>

namespace {

using namespace BenchSites;

constexpr int rounds = 20;
const QStringList headers = {"Name",     "Status",   "Sector1", "Voltage1", "Sector2",   "Voltage2",
                             "Gate",     "Duration", "Attemts", "Last Try", "Workspace", "IP"};

// One site as its unit builds it: 63 elements and their twin state rows, the site's
// state node inserted into the model with its rows already attached. No row latches
// an alarm, so no row asks the unit registry for its site's alarm-sensor mode.
void addSite(int number, Node &workspace, TreeModel &states)
{
    auto *site = new Node(siteName(number), &workspace);
    site->type = NodeType::Stage;
    auto *state = new Node(site->caption);
    state->type = NodeType::Stage;
    state->columns = QVector<QVariant>(headers.size(), QString());
    state->setData(0, site->caption);
    const QString workspaceName = number % 2 ? QStringLiteral("Main") : QStringLiteral("Annex");
    state->setData(10, workspaceName);
    addDevices(site, state, [&](Node &row, Node &, int) {
        row.columns = {row.caption, 0, 0, QVariant(), 0, QVariant(), 0, QString(), 0, QString(), workspaceName,
                       siteAddress(number)};
        row.hasData = true;
        row.deviceData[13] = 0x80; // both zones on
        row.deviceData[20] = 0x80;
    });
    states.insertNode(states.rootNode(), states.rootNode()->childCount(), state);
}

// Levels as a busy installation shows them: most rows OK, some in warning or alarm,
// a different pick each round so that rows enter and leave the filtered table.
void changeStates(Node &stateRoot, std::mt19937 &random)
{
    for (Node *site : stateRoot.children) {
        for (Node *row : site->children) {
            const unsigned pick = random() % 16;
            row->setDataAt(1, pick == 0 ? 2 : pick == 1 ? 1 : 0);
        }
    }
}

double refreshRound(TreeModel &model, bool withViews)
{
    QElapsedTimer timer;
    timer.start();
    for (Node *site : model.rootNode()->children) {
        for (Node *row : site->children)
            model.refreshNode(row);
    }
    if (withViews)
        QApplication::processEvents(); // the views repaint what changed
    return timer.nsecsElapsed() / 1e9;
}

double measure(TreeModel &model, bool withViews)
{
    std::mt19937 random(11);
    changeStates(*model.rootNode(), random);
    refreshRound(model, withViews); // warm up
    double total = 0;
    for (int round = 0; round < rounds; ++round) {
        changeStates(*model.rootNode(), random);
        total += refreshRound(model, withViews);
    }
    return total / rounds;
}

std::unique_ptr<TreeModel> makeStateModel(Node &workspace)
{
    auto model = std::make_unique<TreeModel>();
    auto *root = new Node(QStringLiteral("Name"));
    root->columns = QVector<QVariant>(headers.cbegin(), headers.cend());
    model->setRootNode(root);
    for (int site = 1; site <= siteCount; ++site)
        addSite(site, workspace, *model);
    return model;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Node workspace(QStringLiteral("Workspace"));

    const std::unique_ptr<TreeModel> bare = makeStateModel(workspace);
    const double bareSeconds = measure(*bare, false);

    // The state panel in tree mode: the model itself under an expanded tree view.
    const std::unique_ptr<TreeModel> treeModel = makeStateModel(workspace);
    QTreeView tree;
    tree.setModel(treeModel.get());
    tree.expandAll();
    tree.resize(1200, 800);
    tree.show();
    const double treeSeconds = measure(*treeModel, true);
    tree.hide();

    // The state panel in table mode: the flattening proxy, the panel's filter (OK rows
    // hidden, one workspace) under its view, and the printing filter beside it.
    const std::unique_ptr<TreeModel> model = makeStateModel(workspace);
    UngroupProxyModel flat;
    flat.setSourceModel(model.get());
    AlarmStatesProxyModel filter;
    filter.nodeProxy = &flat;
    filter.showOk = false;
    filter.filter = QStringLiteral("Main");
    filter.setSourceModel(&flat);
    AlarmStatesProxyModel printFilter;
    printFilter.nodeProxy = &flat;
    printFilter.setSourceModel(&flat);
    QTreeView panel;
    panel.setModel(&filter);
    panel.resize(1200, 800);
    panel.show();
    QTableView printTable;
    printTable.setModel(&printFilter);
    printTable.resize(1200, 800);
    printTable.show();
    QApplication::processEvents();
    const double stackSeconds = measure(*model, true);

    const int rows = siteCount * devicesPerSite;
    std::printf("rows per refresh: %d (%d sites x %d devices), mean of %d rounds\n", rows, siteCount,
                devicesPerSite, rounds);
    std::printf("rows shown by the panel's filter after the last round: %d of %d\n", filter.rowCount(),
                flat.rowCount());
    std::printf("refresh of every row through the bare model: %.4f of a second\n", bareSeconds);
    std::printf("refresh of every row under an expanded tree view (tree mode): %.4f of a second\n", treeSeconds);
    std::printf("full stack costs %.1f times the bare model\n", stackSeconds / bareSeconds);
    std::printf("refresh of every row through the full proxy stack with views: %.4f of a second\n",
                stackSeconds);
    return 0;
}
