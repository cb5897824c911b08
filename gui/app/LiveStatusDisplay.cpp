#include "gui/app/LiveStatusDisplay.h"

#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/alerting/AlarmSoundPlayer.h"
#include "gui/app/LivePanelValues.h"
#include "gui/app/WorkspaceTabPage.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/MapItemType.h"
#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/properties/PropertySet.h"
#include "gui/setup/StatesQX5_Widget.h"

#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>

LiveStatusDisplay::LiveStatusDisplay(const Parts &parts, std::unique_ptr<AlarmSoundPlayer> player, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_sound(std::move(player))
    , m_visual(m_sound, [this] { return currentScene(); })
    , m_mail(parts.mailOwner)
{
}

LiveStatusDisplay::~LiveStatusDisplay() = default;

GraphicsScene *LiveStatusDisplay::sceneOfTab(int tab) const
{
    return WorkspaceTabPage::sceneIn(m_parts.tabs, tab);
}

GraphicsScene *LiveStatusDisplay::currentScene() const
{
    return m_parts.tabs ? sceneOfTab(m_parts.tabs->currentIndex()) : nullptr;
}

void LiveStatusDisplay::energHearbeat(Node *stateNode, bool statusChanged)
{
    if (!stateNode)
        return;
    Node *element = stateNode->twin;
    const bool device = element && (element->type == NodeType::Energizer || element->type == NodeType::IOCard);
    // The unit sets the data flag once it has handled the record: the first report
    // after a reset, and the reset itself, find it clear and alert nobody.
    if (statusChanged && stateNode->hasData && device) {
        const bool sensorMode = m_parts.dataCenter && m_parts.dataCenter->alarmSensorModeOf(stateNode);
        if (!sensorMode && m_parts.alarmPopup)
            m_parts.alarmPopup->addAlarm(stateNode);
        m_mail.sendStatusMail(stateNode);
    }
    if (!element)
        return;
    // The map follows a change at once, not at the next tick.
    if (statusChanged && device)
        showDeviceOnMap(element);
    if (m_parts.tabs) {
        for (int tab = 0; tab < m_parts.tabs->count(); ++tab) {
            if (GraphicsScene *scene = sceneOfTab(tab))
                emit scene->setBtnState(element);
        }
    }
    if (!m_parts.propertySets)
        return;
    for (PropertySet *panel : *m_parts.propertySets) {
        // The panel's node is only compared: a panel may still name an element that
        // has gone. The device and its children are alive.
        const Node *bound = panel ? panel->node() : nullptr;
        if (!bound || (bound != element && !element->children.contains(const_cast<Node *>(bound))))
            continue;
        LivePanelValues::write(*panel, *bound, *stateNode);
        if (panel->browser)
            panel->browser->update();
    }
}

void LiveStatusDisplay::energTick(Node *elementNode)
{
    if (!elementNode || !elementNode->twin)
        return;
    // The unit announces its ticked rows as changed, and the panel's filter
    // follows changed rows by itself: no pass over every site's rows here.
    showDeviceOnMap(elementNode);
}

void LiveStatusDisplay::showDeviceOnMap(Node *elementNode)
{
    Node *row = elementNode->twin;
    // Asked once for the device's elements.
    const GraphicsScene *scene = m_visual.currentScene();
    int overall = AlarmStatus::OK;
    if (elementNode->type == NodeType::Energizer) {
        const bool failure = row->status() == AlarmStatus::Failure;
        int level = AlarmStatus::OK;
        // A row without data keeps the colours its reset gave it. A row that holds
        // its evaluation (a repeated record, no change since) is not evaluated again.
        const bool evaluate = row->hasData;
        int held[4];
        const bool holds = evaluate && row->heldLevels(held);
        int levels[3] = {AlarmStatus::OK, AlarmStatus::OK, AlarmStatus::OK};
        if (holds) {
            std::copy(held + 1, held + 4, levels);
        } else if (evaluate) {
            const AlarmStateInfo zone1 = row->zone1State();
            const AlarmStateInfo zone2 = row->zone2State();
            const AlarmStateInfo gate = row->gateState();
            row->zone1Color = zone1.color;
            row->zone2Color = zone2.color;
            row->gateColor = gate.color;
            levels[0] = zone1.level;
            levels[1] = zone2.level;
            levels[2] = gate.level;
        }
        for (int child = 0; child < elementNode->childCount(); ++child) {
            // A further child takes the level of the one before it.
            if (child < 3)
                level = failure ? int(AlarmStatus::Failure) : levels[child];
            m_visual.activateVisualAalrm(elementNode->child(child), level, scene);
        }
        overall = holds ? held[0] : row->updateEnergizerStatus();
    } else if (row->hasData || row->status() != AlarmStatus::Failure) {
        overall = row->setStatusOk();
    } else {
        // An I/O card whose link is lost keeps the failure its reset gave it.
        overall = AlarmStatus::Failure;
    }
    m_visual.activateVisualAalrm(elementNode, overall, scene);
}

void LiveStatusDisplay::sensorHearbeat(Node *sensorNode)
{
    if (!sensorNode || !m_parts.alarmPopup)
        return;
    if (m_parts.dataCenter && m_parts.dataCenter->alarmSensorModeOf(sensorNode))
        return;
    // The rows a lost link resets add no line: the loss is the site's one line.
    const auto *unit = qobject_cast<const ControlUnitAbstract *>(sender());
    if (unit && unit->isLinkLost())
        return;
    m_parts.alarmPopup->addAlarm(sensorNode);
}

void LiveStatusDisplay::twnsHeartbeat(Node *sensorNode)
{
    // A node's rows alert once the node has reported before; a reset (the state
    // root) finds its parent without data.
    if (!sensorNode || !m_parts.alarmPopup || !sensorNode->parent() || !sensorNode->parent()->hasData)
        return;
    m_parts.alarmPopup->addAlarm(sensorNode);
}

void LiveStatusDisplay::twsTick(Node *sensorNode)
{
    if (!sensorNode)
        return;
    Node *element = sensorNode->twin;
    if (!element)
        return;
    showSensorState(element, sensorNode, 1);
    recolourSectorOf(element);
}

void LiveStatusDisplay::twnTick(Node *unitRoot)
{
    if (!unitRoot)
        return;
    m_tickedUnits.insert(unitRoot);
    scheduleFinish();
}

void LiveStatusDisplay::linkLost(const QString &reason)
{
    auto *unit = qobject_cast<ControlUnitAbstract *>(sender());
    if (!unit || !m_parts.alarmPopup || unit->alarmSensorMode())
        return;
    m_parts.alarmPopup->addLinkAlarm(tr("%1: %2 status: %3 %4")
                                         .arg(unit->siteName(), unit->linkSource(),
                                              AlarmVisualizer::statusText(AlarmStatus::Failure), reason));
}

Node *LiveStatusDisplay::currentElement() const
{
    if (!m_parts.treeView || !m_parts.elementProxy)
        return nullptr;
    const QModelIndex index = m_parts.elementProxy->mapToSource(m_parts.treeView->currentIndex());
    return index.isValid() ? TreeModel::nodeOf(index) : nullptr;
}

void LiveStatusDisplay::showSensorState(Node *element, Node *row, int column) const
{
    // Asked once a second for every sensor of a station: the panels are a handful,
    // the current element a look through the element tree's filter.
    if (!m_parts.propertySets)
        return;
    const auto shows = [element](const PropertySet *panel) { return panel && panel->node() == element; };
    const QList<PropertySet *> &panels = *m_parts.propertySets;
    if (std::none_of(panels.cbegin(), panels.cend(), shows) || currentElement() != element)
        return;
    const AlarmStateInfo info = AlarmVisualizer::sensorStateInfo(row->data(column).toInt());
    for (PropertySet *panel : panels) {
        if (!shows(panel))
            continue;
        panel->setValue(QStringLiteral("SensorState"), info.texts.value(0));
        panel->setBackgroundColor(QStringLiteral("SensorState"), info.color);
    }
}

// A sector with many sensors is recoloured once per tick, after all of them reported.
void LiveStatusDisplay::recolourSectorOf(Node *element)
{
    if (listSectorOf(element))
        scheduleFinish();
}

bool LiveStatusDisplay::listSectorOf(Node *element)
{
    Node *sector = element->parent();
    if (!sector || sector->type != NodeType::TWSector || !sector->enabled || !sector->graphicsItem
        || sector->graphicsItem->type() != MapItemType::Circle)
        return false;
    auto *circle = static_cast<GraphicsCircle *>(sector->graphicsItem);
    if (m_sectorsListed.contains(circle))
        return false;
    m_sectorsListed.insert(circle);
    m_sectors.append(circle);
    return true;
}

void LiveStatusDisplay::scheduleFinish()
{
    if (m_finishPending)
        return;
    m_finishPending = true;
    QMetaObject::invokeMethod(this, &LiveStatusDisplay::finishTick, Qt::QueuedConnection);
}

bool LiveStatusDisplay::tickedNodeSensor(const Node *element, Node *&row, int &channel) const
{
    // Ticked: an enabled sensor row of an enabled node of a unit that ticked.
    row = element && element->type == NodeType::TWSensor ? element->twin : nullptr;
    const Node *node = row ? row->parent() : nullptr;
    if (!node || !row->enabled || !node->enabled || !m_tickedUnits.contains(node->parent()))
        return false;
    channel = row->stateNodes.indexOf(const_cast<Node *>(element)) + 1;
    return channel > 0;
}

void LiveStatusDisplay::showTickedNodeSensors()
{
    if (m_tickedUnits.isEmpty())
        return;
    Node *row = nullptr;
    int channel = 0;
    if (Node *element = currentElement(); tickedNodeSensor(element, row, channel))
        showSensorState(element, row, channel);
    // Each workspace lists its sectors: the pass walks them, not the map.
    const auto ticked = [&](const Node *member) { return tickedNodeSensor(member, row, channel); };
    for (int tab = 0; m_parts.tabs && tab < m_parts.tabs->count(); ++tab) {
        const GraphicsScene *scene = sceneOfTab(tab);
        if (!scene)
            continue;
        for (const QPointer<GraphicsCircle> &circle : scene->sectors()) {
            const Node *sector = circle ? circle->node() : nullptr;
            if (!sector)
                continue;
            const auto member = std::find_if(sector->children.cbegin(), sector->children.cend(), ticked);
            if (member != sector->children.cend())
                listSectorOf(*member);
        }
    }
    m_tickedUnits.clear();
}

void LiveStatusDisplay::finishTick()
{
    showTickedNodeSensors();
    m_finishPending = false;
    const QList<QPointer<GraphicsCircle>> sectors = std::exchange(m_sectors, {});
    m_sectorsListed.clear();
    for (const QPointer<GraphicsCircle> &circle : sectors) {
        // A sector deleted or disabled since its sensors reported is left alone.
        if (!circle || !circle->node() || !circle->node()->enabled)
            continue;
        circle->showSensorState();
        m_visual.activateVisualAalrm(circle->node(), AlarmVisualizer::sensorStateInfo(circle->sensorState()).level);
    }
}
