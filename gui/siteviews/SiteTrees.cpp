/*
 * Builds the four tree models with their header rows and publishes them through the global
 * pointers below. createModel makes each model a child of the SiteTrees object, the constructor
 * then points the globals at them, and the destructor withdraws them before the QObject base
 * deletes the children. Code that goes through the globals has to expect null outside that
 * lifetime.
 */
#include "gui/siteviews/SiteTrees.h"

#include "base/model/Node.h"
#include "base/model/TreeModel.h"

TreeModel *workspaceTreeModel = nullptr;
TreeModel *energizerStatesModel = nullptr;
TreeModel *twsStatesModel = nullptr;
TreeModel *twncStatesModel = nullptr;

SiteTrees::SiteTrees(QObject *parent)
    : QObject(parent)
    , workspaceModel(createModel({QStringLiteral("Name")}, this))
    , energizerStates(createModel(energizerStateHeaders(), this))
    , twsStates(createModel(twsStateHeaders(), this))
    , twncStates(createModel(twncStateHeaders(), this))
{
    workspaceTreeModel = workspaceModel;
    energizerStatesModel = energizerStates;
    twsStatesModel = twsStates;
    twncStatesModel = twncStates;
}

SiteTrees::~SiteTrees()
{
    // Each pointer is cleared only while it still names this object's model: if a second SiteTrees
    // has taken the globals over, destroying the first leaves them alone.
    if (workspaceTreeModel == workspaceModel)
        workspaceTreeModel = nullptr;
    if (energizerStatesModel == energizerStates)
        energizerStatesModel = nullptr;
    if (twsStatesModel == twsStates)
        twsStatesModel = nullptr;
    if (twncStatesModel == twncStates)
        twncStatesModel = nullptr;
}

// The texts are stored in files and compared by the panels exactly as written.
const QStringList &SiteTrees::energizerStateHeaders()
{
    static const QStringList headers = {
        QStringLiteral("Name"),     QStringLiteral("Status"),  QStringLiteral("Sector1"),  QStringLiteral("Voltage1"),
        QStringLiteral("Sector2"),  QStringLiteral("Voltage2"), QStringLiteral("Gate"),    QStringLiteral("Duration"),
        QStringLiteral("Attemts"),  QStringLiteral("Last Try"), QStringLiteral("Workspace"), QStringLiteral("IP")};
    return headers;
}

const QStringList &SiteTrees::twsStateHeaders()
{
    static const QStringList headers = {QStringLiteral("Name"), QStringLiteral("Status"), QStringLiteral("Workplace"),
                                        QStringLiteral("WorkplaceID")};
    return headers;
}

const QStringList &SiteTrees::twncStateHeaders()
{
    static const QStringList headers = {QStringLiteral("Name"), QStringLiteral("Status Ch1"),
                                        QStringLiteral("Status Ch2"), QStringLiteral("Workplace"),
                                        QStringLiteral("WorkplaceID")};
    return headers;
}

TreeModel *SiteTrees::createModel(const QStringList &headers, QObject *parent)
{
    auto *root = new Node(QStringLiteral("Name"));
    // The column list is sized to the headers before setData writes each text at its own index.
    // The four texts of twsStateHeaders, for example, fill columns 0 to 3, with WorkplaceID in the
    // last.
    root->columns = QVector<QVariant>(headers.size(), QString());
    for (int column = 0; column < headers.size(); ++column)
        root->setData(column, headers.at(column));
    auto *model = new TreeModel(parent);
    model->setRootNode(root);
    return model;
}
