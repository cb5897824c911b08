/*
 * Lets the user pick actions in a tree: the configured sound alarms, then the lines and labels of
 * one workspace, each with the energizer elements that already refer to it below it.
 * selectActions() rebuilds the tree, runs the dialog and turns the selected rows into nodes. A row
 * keeps only a kind and a uuid, never a pointer, and its node is looked up again on each use.
 * Sound alarms are handed out as fresh copies, map actions as the map item's own node.
 */
#include "gui/app/ActionManagerDlg.h"

#include "base/comms/EnergizerSite.h"
#include "base/model/Node.h"
#include "base/model/SoundAlarmCopies.h"
#include "base/settings/Configuration.h"
#include "gui/app/WorkspaceTabPage.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/map/MapItemType.h"
#include "ui_ActionManagerDlg.h"

namespace {

// Both roles sit on column 0 of an offered row. The root and the reference rows set neither, so
// they read back as kind 0 with a null uuid.
constexpr int KindRole = Qt::UserRole;
constexpr int UuidRole = Qt::UserRole + 1;

// The returned node is the configured alarm itself, not a copy; null without settings or once the
// uuid is no longer listed.
Node *configuredSoundAlarm(const QUuid &uuid)
{
    if (!theConfiguration)
        return nullptr;
    for (Node *soundAlarm : qAsConst(theConfiguration->soundAlarms)) {
        if (SoundAlarmCopies::uuidOf(soundAlarm) == uuid)
            return soundAlarm;
    }
    return nullptr;
}

QGraphicsItem *mapItemByUuid(const GraphicsScene *scene, const QUuid &uuid)
{
    if (!scene)
        return nullptr;
    const QList<QGraphicsItem *> all = scene->items();
    for (QGraphicsItem *item : all) {
        // A scene can hold items that are no map elements; those give no helper and are passed
        // over.
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        if (helper && helper->uuid() == uuid)
            return item;
    }
    return nullptr;
}

} // namespace

ActionManagerDlg::ActionManagerDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ActionManagerDlg)
{
    ui->setupUi(this);
    // Accepting with nothing selected is allowed: the caller then gets an empty list, just as
    // after a cancel.
    connect(ui->btnSelect, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

ActionManagerDlg::~ActionManagerDlg()
{
    delete ui;
}

void ActionManagerDlg::showEvent(QShowEvent *event)
{
    // exec() makes the dialog modal before it is shown; undone here, the other windows stay usable
    // while exec() waits, so the workspace may change under the open dialog.
    setWindowModality(Qt::NonModal);
    // The base centres the dialog on its owner.
    QDialog::showEvent(event);
}

QList<Node *> ActionManagerDlg::selectActions(GraphicsScene *workspaceScene)
{
    fill(workspaceScene);
    if (exec() != QDialog::Accepted)
        return {};
    return chosenActions();
}

void ActionManagerDlg::fill(GraphicsScene *workspaceScene)
{
    setWindowTitle(tr("Action manager"));
    // Set before the first row is offered, because offer() already searches this scene for the
    // row's node and its references.
    scene = workspaceScene;
    QTreeWidget *tree = ui->treeWidget;
    tree->clear();
    tree->setColumnWidth(0, 250);
    rootItem = new QTreeWidgetItem(tree);
    rootItem->setText(0, tr("Frontend failure action"));
    rootItem->setIcon(0, QIcon(QStringLiteral(":/icons/actionFrontEnd.png")));
    rootItem->setExpanded(true);

    if (theConfiguration) {
        for (const Node *soundAlarm : qAsConst(theConfiguration->soundAlarms))
            offer(tr("Sound action"), QStringLiteral(":/icons/alarmStates.png"), soundAlarm->data(0).toString(),
                  SoundAction, SoundAlarmCopies::uuidOf(soundAlarm).toString());
    }
    // Without a workspace the sound actions above are still offered.
    if (!scene)
        return;
    // One list, topmost item first, serves two passes, so that the lines stand before the labels
    // whatever their stacking on the map.
    const QList<QGraphicsItem *> items = scene->items(Qt::DescendingOrder);
    for (QGraphicsItem *item : items) {
        if (item->type() == MapItemType::Line) {
            const GraphicsHelperClass *line = GraphicsHelperClass::of(item);
            offer(tr("Visual action"), QStringLiteral(":/icons/line.png"), line->name(), MapAction,
                  line->uuid().toString());
        }
    }
    for (QGraphicsItem *item : items) {
        if (auto *label = dynamic_cast<GraphicsLabel *>(item))
            offer(tr("Text action"), QStringLiteral(":/icons/label.png"), label->caption(), MapAction,
                  label->uuid().toString());
    }
}

QTreeWidgetItem *ActionManagerDlg::offer(const QString &kindText, const QString &icon, const QString &name,
                                         OfferedKind kind, const QString &uuid)
{
    auto *item = new QTreeWidgetItem(rootItem);
    item->setText(0, kindText);
    item->setIcon(0, QIcon(icon));
    item->setText(1, name);
    item->setData(0, KindRole, int(kind));
    item->setData(0, UuidRole, uuid);
    // Comes after both roles are set: it finds the action by reading them back from the row.
    addReferencedEnergizers(item);
    return item;
}

// Null when the alarm or map item has gone since the row was made.
Node *ActionManagerDlg::offeredNode(const QTreeWidgetItem *item) const
{
    const QUuid uuid(item->data(0, UuidRole).toString());
    switch (item->data(0, KindRole).toInt()) {
    case SoundAction:
        return configuredSoundAlarm(uuid);
    case MapAction:
        if (QGraphicsItem *mapItem = mapItemByUuid(scene, uuid))
            return GraphicsHelperClass::of(mapItem)->node();
        return nullptr;
    default:
        return nullptr;
    }
}

void ActionManagerDlg::addReferencedEnergizers(QTreeWidgetItem *item)
{
    Node *action = offeredNode(item);
    if (!action)
        return;
    for (const GraphicsTalvik *site : WorkspaceTabPage::talvikItemsOf(scene)) {
        if (!site->site())
            continue;
        for (const Node *holder : site->site()->actionsReferringTo(action)) {
            auto *reference = new QTreeWidgetItem(item);
            reference->setText(0, tr("Ref energizer(Sector)"));
            reference->setIcon(0, QIcon(QStringLiteral(":/icons/energizer.png")));
            // A holder "Gate" below an energizer "E5" shows as "E5/Gate"; without a parent it
            // shows as "/Gate".
            const QString energizer = holder->parent() ? holder->parent()->caption : QString();
            reference->setText(1, energizer + QLatin1Char('/') + holder->caption);
        }
    }
}

QList<Node *> ActionManagerDlg::chosenActions() const
{
    QList<Node *> chosen;
    const QList<QTreeWidgetItem *> selected = ui->treeWidget->selectedItems();
    for (const QTreeWidgetItem *item : selected) {
        Node *node = offeredNode(item);
        // A row whose action has disappeared meanwhile is dropped, so the result can be shorter
        // than the selection.
        if (!node)
            continue;
        // Each element sounding an alarm holds a copy of its own, which the alarm
        // does not own: the copy is found again by its uuid.
        chosen.append(node->type == NodeType::SoundAlarm ? SoundAlarmCopies::makeCopy(*node) : node);
    }
    return chosen;
}
