/*
 * Edits what hangs below the elements of the element tree, working from the tree's current row.
 * The view shows a proxy, so a row is mapped back to the source model before its node is taken;
 * expanding a row goes the opposite way. An edit asks for the right first, changes the tree
 * through the tree model and then enables the save action. Where a dialog runs in between, the
 * target is held as a persistent index and looked up again afterwards, because its node may be
 * gone by then.
 */
#include "gui/app/AlarmActionEditor.h"

#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/app/ActionManagerDlg.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/map/AbstractGraphics.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/MapItemType.h"
#include "gui/session/PrivilegedWindows.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/Prompt.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QMenu>
#include <QTreeView>

#include <algorithm>
#include <limits>

namespace {

constexpr int OffLineState = 8;

// Sound alarms are not among these: removing one deletes its node, while a map element keeps its
// node.
bool isMapElementType(int type)
{
    return type == NodeType::Stage || type == NodeType::Label || type == NodeType::Line || type == NodeType::Button;
}

bool isSectorOrGate(int type)
{
    return type == NodeType::Sector || type == NodeType::Gate;
}

} // namespace

// The parent is required because attachActions reports a change with element->parent(). Null is
// answered with false, so a row that has vanished can be passed in directly.
bool AlarmActionEditor::carriesActions(const Node *element)
{
    return element && element->parent() && (isSectorOrGate(element->type) || element->type == NodeType::TWSector);
}

Node *AlarmActionEditor::sensorHome(const Node *sensor)
{
    // The way home leads through the state row (the sensor's twin), since the sensor's own parent
    // is by now the taut-wire sector.
    const Node *stateRow = sensor ? sensor->twin : nullptr;
    const Node *stateParent = stateRow ? stateRow->parent() : nullptr;
    if (stateParent && stateParent->type == NodeType::TWNode && stateParent->twin) {
        const bool firstChannel = stateRow->stateNodes.value(0) == sensor;
        return stateParent->twin->child(firstChannel ? 0 : 1);
    }
    return stateParent ? stateParent->twin : nullptr;
}

// A sensor goes back among the sensors of its unit (or node channel) in the order
// of their state rows, which is the order the unit reports them in.
int AlarmActionEditor::homeRow(const Node *home, const Node *sensor)
{
    const auto order = [](const Node *node) {
        const Node *state = node->twin;
        const Node *parent = state ? state->parent() : nullptr;
        // Without a state row the sensor ranks behind everything and so ends up last.
        if (!parent)
            return std::numeric_limits<int>::max();
        return int(std::find(parent->children.cbegin(), parent->children.cend(), state) - parent->children.cbegin());
    };
    // The sensor goes before the first row that ranks higher, which relies on the rows standing in
    // ascending rank. With rows ranked 0, 1 and 4, a sensor of rank 3 gets row 2; with no higher
    // row it gets the end.
    const int rank = order(sensor);
    const QVector<Node *> &rows = home->children;
    return int(std::find_if(rows.cbegin(), rows.cend(), [&](const Node *row) { return order(row) > rank; })
               - rows.cbegin());
}

AlarmActionEditor::AlarmActionEditor(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
{
}

GraphicsScene *AlarmActionEditor::scene() const
{
    return m_parts.currentScene ? m_parts.currentScene() : nullptr;
}

QModelIndex AlarmActionEditor::currentSourceIndex() const
{
    QModelIndex index = m_parts.treeView ? m_parts.treeView->currentIndex() : QModelIndex();
    // An index may be mapped only by the proxy it belongs to. An invalid index has no model and
    // passes through unchanged.
    if (m_parts.elementProxy && index.model() == m_parts.elementProxy)
        index = m_parts.elementProxy->mapToSource(index);
    return index;
}

Node *AlarmActionEditor::currentElement() const
{
    return TreeModel::nodeOf(currentSourceIndex());
}

void AlarmActionEditor::buildMenu(QMenu *menu)
{
    // Clearing deletes the entries the menu owns, and their connections with them, so repeated
    // builds do not pile up. The return below leaves the menu empty, which showMenu takes as
    // nothing to show.
    menu->clear();
    Node *element = currentElement();
    if (!element || !element->parent() || !m_parts.mayConnectActions || !m_parts.mayConnectActions())
        return;
    const bool design = m_parts.designMode && m_parts.designMode->isChecked();
    const int type = element->type;
    const int parentType = element->parent()->type;
    const auto add = [menu, design](const QString &text, const QString &icon) {
        QAction *entry = icon.isEmpty() ? menu->addAction(text) : menu->addAction(QIcon(icon), text);
        // Outside design mode the entries stay visible but disabled; the same holds when no
        // designMode action was given.
        entry->setEnabled(design);
        return entry;
    };
    const auto addDelete = [this, &add] {
        QAction *entry = add(tr("Delete item"), QStringLiteral(":/icons/delete.png"));
        if (m_parts.deleteItem)
            connect(entry, &QAction::triggered, m_parts.deleteItem, &QAction::trigger);
    };
    const QString managerIcon = QStringLiteral(":/icons/actionManager.png");
    if (type == NodeType::TWSector) {
        connect(add(tr("Add action"), managerIcon), &QAction::triggered, this, &AlarmActionEditor::showActionManager);
        connect(add(tr("Add sensor"), QStringLiteral(":/icons/sensor_BW.png")), &QAction::triggered, this,
                &AlarmActionEditor::selectSensor);
        addDelete();
    } else if (isSectorOrGate(type)) {
        connect(add(tr("Add action"), managerIcon), &QAction::triggered, this, &AlarmActionEditor::showActionManager);
    } else if (type == NodeType::TWSensor && parentType == NodeType::TWSector) {
        connect(add(tr("Remove from sector"), QString()), &QAction::triggered, this, &AlarmActionEditor::removeSensor);
    } else if (type == NodeType::SoundAlarm && isSectorOrGate(parentType)) {
        connect(add(tr("Remove action"), QString()), &QAction::triggered, this,
                &AlarmActionEditor::removeEnergAction);
    } else if (isMapElementType(type) && (parentType == NodeType::Energizer || isSectorOrGate(parentType))) {
        // This case has to be tested before the plain map-element one, which matches the same
        // types but offers no removal.
        connect(add(tr("Remove action"), QString()), &QAction::triggered, this,
                &AlarmActionEditor::removeEnergAction);
        addDelete();
    } else if (isMapElementType(type)) {
        addDelete();
    }
}

void AlarmActionEditor::showMenu(QMenu *menu, const QPoint &point)
{
    buildMenu(menu);
    // Entries exist only if there was a current element, and that came from the tree view, so
    // treeView needs no null test here.
    if (!menu->isEmpty())
        menu->popup(m_parts.treeView->viewport()->mapToGlobal(point));
}

bool AlarmActionEditor::mayConnect() const
{
    return m_parts.rights->authorize(ConnectVisualAlarm, tr("connect alarm actions"), m_parts.dialogParent);
}

void AlarmActionEditor::showActionManager()
{
    if (!mayConnect())
        return;
    // The element is taken again once the dialog has closed: the station stays usable
    // while it is open, and the row may have gone with its workspace.
    const QPersistentModelIndex element(currentSourceIndex());
    // Any other row would take the actions among its own children, where its devices
    // or sectors are found by position: they would shift, be renamed and be saved so.
    if (!carriesActions(TreeModel::nodeOf(element))) {
        Prompt::warning(m_parts.dialogParent, tr("Action manager"),
                        tr("Alarm actions are attached to a sector, a gate or a taut-wire sector.\n"
                           "Choose one in the element tree first."));
        return;
    }
    QList<Node *> actions;
    {
        ActionManagerDlg dialog(m_parts.dialogParent);
        if (m_parts.privilegedWindows)
            m_parts.privilegedWindows->add(&dialog, tr("action manager"));
        actions = dialog.selectActions(scene());
    }
    // A null target is passed on all the same: sound-alarm copies in the list have no owner yet,
    // and attachActions deletes them.
    Node *target = element.isValid() ? TreeModel::nodeOf(element) : nullptr;
    attachActions(target, actions);
    enableSave();
}

void AlarmActionEditor::attachActions(Node *element, const QList<Node *> &actions)
{
    // Nothing chosen (the manager cancelled, or closed by the lock) is nothing to ask for.
    if (actions.isEmpty())
        return;
    if (!m_parts.elements || !mayConnect() || !carriesActions(element)) {
        // A parent marks a node that lives in a tree and must survive.
        for (Node *action : actions) {
            if (!action->parent())
                delete action; // a sound-alarm copy made for nothing
        }
        return;
    }
    for (Node *action : actions) {
        // Moving a node below itself or below its own descendant would cut a loop out of the tree.
        if (action == element || action->isAncestorOf(element))
            continue;
        // Each action goes in front of the one before: A, B, C chosen in that order end up as C,
        // B, A.
        if (action->parent())
            m_parts.elements->moveNode(element, action);
        else
            m_parts.elements->insertNode(element, 0, action);
        emit elementActionsChanged(element->parent());
    }
    expand(element);
}

void AlarmActionEditor::selectSensor()
{
    if (!mayConnect())
        return;
    // Held as an index of the source model: a proxy index would be lost as soon as a filter change
    // hid the row.
    const QPersistentModelIndex element(currentSourceIndex());
    CommonDlg chooser(m_parts.dialogParent);
    Node *sensor = chooser.selectNode(4);
    Node *target = element.isValid() ? TreeModel::nodeOf(element) : nullptr;
    // A sensor that already has a parent is moved, not copied, so it leaves its former place. The
    // ancestor test keeps a branch from being moved into itself.
    if (sensor && target && m_parts.elements && !sensor->isAncestorOf(target)) {
        if (sensor->parent())
            m_parts.elements->moveNode(target, sensor);
        else
            m_parts.elements->insertNode(target, 0, sensor);
        expand(target);
    }
    enableSave();
}

void AlarmActionEditor::removeSensor()
{
    Node *sensor = currentElement();
    Node *sector = sensor ? sensor->parent() : nullptr;
    // The right is asked for last, so a row that does not fit is turned away without a refusal
    // being shown and audited.
    if (!sensor || !sector || sensor->type != NodeType::TWSensor || sector->type != NodeType::TWSector
        || !mayConnect())
        return;
    emit writeUserActionLog(QStringLiteral("AlarmAction"),
                            tr("From TWSector %1 removed Sensor %2").arg(sector->caption, sensor->caption));

    Node *destination = sensorHome(sensor);
    if (destination && m_parts.elements)
        m_parts.elements->moveNode(destination, sensor, homeRow(destination, sensor));

    GraphicsScene *current = scene();
    // The cast gives null for a missing item as well as for one of another kind, so a sector
    // without a circle on the current map is skipped.
    if (auto *marker = dynamic_cast<GraphicsCircle *>(current ? current->itemOfNode(sector) : nullptr))
        marker->setVisualAlarm(OffLineState, QColor(196, 196, 196));
    enableSave();
}

void AlarmActionEditor::removeEnergAction()
{
    Node *action = currentElement();
    Node *holder = action ? action->parent() : nullptr;
    if (!action || !holder || !m_parts.elements || !mayConnect())
        return;
    const Node *energizer = holder->parent();
    // Written while both nodes still exist: a sound alarm is deleted further down, and its caption
    // with it.
    emit writeUserActionLog(QStringLiteral("AlarmAction"),
                            tr("From Energizer %1 removed AlarmAction %2")
                                .arg(energizer ? energizer->caption : QString(), action->caption));
    if (action->type == NodeType::SoundAlarm) {
        // The element's own copy: the tree was its one owner.
        m_parts.elements->detachNode(action);
        // The node has left the model and its parent link is cut before it is freed, so that the
        // tree keeps no pointer to it.
        action->setParent(nullptr);
        delete action;
    } else if (GraphicsScene *current = scene()) {
        // A map element's node is not freed: it is handed to the scene, and the steps after that
        // undo the zone's colouring on its item.
        current->joinElementTree(action);
        QGraphicsItem *item = current->itemOfNode(action);
        GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        auto *box = dynamic_cast<AbstractGraphics *>(item);
        if (box && item->type() == MapItemType::Box) {
            box->setBorderColor(Qt::black);
            helper->setAlarmVisible(true);
        } else if (auto *line = dynamic_cast<GraphicsLine *>(item)) {
            // Only painted: black shows that no zone colours the line any more; a save
            // keeps the colour the line was given.
            line->setVisualAlarm(line->visualAlarmState(), Qt::black);
            helper->setAlarmVisible(true);
        }
        if (item)
            item->update();
    }
    enableSave();
}

void AlarmActionEditor::expand(Node *element)
{
    if (!m_parts.treeView || !m_parts.elements)
        return;
    QModelIndex index = m_parts.elements->indexFromNode(element);
    if (m_parts.elementProxy)
        index = m_parts.elementProxy->mapFromSource(index);
    // An element filtered out of the view has no valid proxy index, and nothing is expanded.
    if (index.isValid())
        m_parts.treeView->expand(index);
}

void AlarmActionEditor::enableSave()
{
    if (m_parts.save)
        m_parts.save->setEnabled(true);
}
