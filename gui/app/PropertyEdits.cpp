/*
 * Carries an operator's edit from a property row to the element behind it. propertyChanged drops
 * values the program wrote, asks for the right, applies the value to the panel's node, then to
 * every item selected on the map, and at last enables saving; a false return from a step ends the
 * edit there. Rows corrected by the program are written inside a ValueWriteScope, so they do not
 * come back as edits. Check boxes and command buttons take another path and become a CommandAction
 * for the data centre. Filling a panel also sets which rows can be edited.
 */
#include "gui/app/PropertyEdits.h"

#include "base/admin/UserRights.h"
#include "base/comms/CommandAction.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/model/ElementTreeProxyModel.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/map/MapItemType.h"
#include "gui/platform/propertybrowser/QtProperty.h"
#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/platform/propertybrowser/QtVariantProperty.h"
#include "gui/properties/PropertySet.h"
#include "gui/properties/VariantManager.h"
#include "gui/session/RightsGate.h"
#include "gui/setup/SensorStatesPanel.h"
#include "gui/setup/StatesQX5_Widget.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"

#include <QAction>
#include <QBrush>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidgetItem>

#include <memory>

namespace {

// The label's alignment flags of the "Alignment" choices, in choice order.
constexpr int alignLeft = Qt::AlignLeft;
// Centres on both axes, while the left and right choices carry a horizontal flag only.
constexpr int alignCenter = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr int alignRight = Qt::AlignRight;

constexpr Qt::ItemFlags editableRow = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled; // 35
// Lacks only the editable bit (1 + 32 against 1 + 2 + 32), so the row can still be selected and
// clicked but opens no editor.
constexpr Qt::ItemFlags fixedRow = Qt::ItemIsSelectable | Qt::ItemIsEnabled;                         // 33

// Rows that command a unit instead of changing the workspace. mayChange lets them pass, and their
// editability follows the right to send commands, not design mode.
const QStringList &commandRowKeys()
{
    static const QStringList keys = {"LowVoltageZone1", "LowVoltageZone2", "FenceOn1", "FenceOn2",
                                     "Relay1",          "Relay2",          "Relay3",   "Relay4",
                                     "Relay5",          "Relay6",          "Relay7",   "Relay8",
                                     "GlobalCommand",   "ClearAlarm"};
    return keys;
}

// Matches a part of the key in any letter case, so a key with a prefix or suffix around the text
// is found too.
bool keyContains(const QString &key, const char *text)
{
    return key.contains(QLatin1String(text), Qt::CaseInsensitive);
}

// Accepts a null model or node, so callers can pass a twin or a tree that may not exist.
void repaint(TreeModel *model, Node *node)
{
    if (model && node)
        model->updateNode(node);
}

// The taut-wire unit a sensor hangs under, by type; -1 without one.
int tautWireUnitTypeAbove(const Node *node)
{
    // Starts at the parent, so a unit passed in is not its own answer; the nearest unit above
    // wins.
    for (const Node *up = node ? node->parent() : nullptr; up; up = up->parent()) {
        if (up->type == NodeType::TWSUnit || up->type == NodeType::TWNCUnit)
            return up->type;
    }
    return -1;
}

GraphicsTalvik *siteItemOf(const Node *node)
{
    // Gives null for a null node, a node without a map item and an item of another kind alike;
    // callers test only the one result.
    return node ? dynamic_cast<GraphicsTalvik *>(node->graphicsItem) : nullptr;
}

} // namespace

PropertyEdits::PropertyEdits(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
{
}

// Rows whose values come from the program. propertyChanged ignores changes in them, and
// explainFixedRow stays silent about them. Both compare the property's name, not the key the panel
// files it under.
const QStringList &PropertyEdits::programWrittenKeys()
{
    static const QStringList keys = {
        "SensorState", "Status", "GateStatus", "Duration", "Attempts", "LastTried", "BatteryVoltage", "Tamper",
        "MainFail", "FenceReturnVolt1", "FenceReturnVolt2", "FenceCondition1", "FenceCondition2", "FenceStatus1",
        "FenceStatus2", "Input1", "Input2", "Input3", "Input4", "Input5", "Input6", "Input7", "Input8"};
    return keys;
}

// Gives Velkor::Empty for a key that commands nothing, which chkClick takes as "send nothing".
int PropertyEdits::commandOfCheckBox(const QString &key)
{
    if (key == QLatin1String("FenceOn1"))
        return Velkor::ActivateEnergZone1;
    if (key == QLatin1String("FenceOn2"))
        return Velkor::ActivateEnergZone2;
    if (key == QLatin1String("LowVoltageZone1"))
        return Velkor::LowVoltageZone1;
    if (key == QLatin1String("LowVoltageZone2"))
        return Velkor::LowVoltageZone2;
    // The number after "Relay" is an offset from the first relay command: "Relay3" gives 3, hence
    // ActivateRelay1 + 2. This needs the eight relay commands to be consecutive in the
    // enumeration. "Relay" alone or "Relay9" falls through to Empty.
    if (key.startsWith(QLatin1String("Relay"))) {
        bool ok = false;
        const int relay = key.mid(5).toInt(&ok);
        if (ok && relay >= 1 && relay <= 8)
            return Velkor::ActivateRelay1 + relay - 1;
    }
    return Velkor::Empty;
}

GraphicsScene *PropertyEdits::currentScene() const
{
    // Calling an empty std::function would throw, so an unset callback counts as no scene.
    return m_parts.currentScene ? m_parts.currentScene() : nullptr;
}

void PropertyEdits::send(CommandAction &action)
{
    // The router checks the operator's right and audits a refusal.
    if (m_parts.dataCenter)
        m_parts.dataCenter->commandSending(action);
}

void PropertyEdits::propertyChanged(PropertySet *propertySet, QtProperty *property, const QVariant &value)
{
    // A value the program wrote is no edit: a filling or a device's refresh.
    if (!propertySet || propertySet->writingValues() || !propertySet->propertyKeys.contains(property))
        return;
    if (programWrittenKeys().contains(property->propertyName()))
        return;
    // From here on the edit is known by the panel's key; the lookup above has made sure there is
    // one.
    const QString key = propertySet->propertyKeys.value(property);
    if (!mayChange(*propertySet, key))
        return;
    // False means the edit was refused or is no change of the workspace: the map items are then
    // left alone and saving is not enabled.
    if (!applyToNode(*propertySet, key, propertySet->node(), value))
        return;
    if (GraphicsScene *scene = currentScene()) {
        // Every selected item is offered the value, not only the one the panel shows, so one edit
        // can format a whole selection.
        const QList<QGraphicsItem *> selected = scene->selectedItems();
        for (QGraphicsItem *item : selected) {
            if (!applyToItem(*propertySet, property, key, item, value))
                return;
        }
    }
    markChanged();
}

void PropertyEdits::markChanged()
{
    // Outside design mode the save action is left as it is.
    if (m_parts.designMode && m_parts.designMode->isChecked() && m_parts.save)
        m_parts.save->setEnabled(true);
}

// Says whether the edit may go on. The rights gate informs a refused user; this method then only
// arranges for the panel to show the stored values again.
bool PropertyEdits::mayChange(PropertySet &set, const QString &key)
{
    // The operator's silence is everyone's; a command row is the router's to check.
    if (key == QLatin1String("SoundAlarmActive") || commandRowKeys().contains(key))
        return true;
    const QString effect =
        key == QLatin1String("StateEnable") ? tr("switch an element's supervision") : tr("change the workspace");
    if (m_parts.rights->authorize(EditWorkspace, effect, m_parts.dialogParent))
        return true;
    // The rows show the element as it is again once this edit is over: filling the
    // panel now would take away the row whose editor is still committing.
    QPointer<PropertySet> panel(&set);
    Node *shown = set.node();
    // The Properties dock's panel shows a map element with its item; a page, without.
    const bool dockPanel = m_parts.panels && !m_parts.panels->isEmpty() && m_parts.panels->first() == &set;
    // Runs once control is back in the event loop. If the panel has gone or shows another node by
    // then, there is nothing to restore, and the captured node is read only after the panel is
    // found to show it still. With this object as context, the call is dropped when the object is
    // destroyed first.
    QTimer::singleShot(0, this, [this, panel, shown, dockPanel] {
        if (panel && panel->node() == shown)
            fill(panel, dockPanel && shown ? shown->graphicsItem : nullptr, shown);
    });
    return false;
}

// Returns true when the edit is to go on to the selected map items and the save action, also for a
// key that means nothing to the node. The settings of the whole station or workspace come first
// because they need no node.
bool PropertyEdits::applyToNode(PropertySet &set, const QString &key, Node *node, const QVariant &value)
{
    if (key == QLatin1String("SoundAlarmActive")) {
        // The operator's silence, the switch the alarm pop-up sets too: any user may
        // set it, it is no command for a unit, and it is no change of the workspace.
        setSoundAlarmActive(value.toBool());
        return false;
    }
    if (keyContains(key, "TextAlarmBackground") || keyContains(key, "TextAlarmCaption")
        || keyContains(key, "TextAlarmMode")) {
        setTextAlarmLook(key, value);
        return true;
    }
    if (keyContains(key, "Bground image")) {
        setBackgroundPicture(value.toString());
        return true;
    }
    if (key == QLatin1String("WorkspaceCaption")) {
        if (m_parts.renameCurrentWorkspace)
            m_parts.renameCurrentWorkspace(value.toString());
        return true;
    }
    // A null node ends the work here but not the edit, since the selected items may still take the
    // value. renameNode returns true only for a key it handled.
    if (!node || renameNode(node, key, value.toString()))
        return true;
    if (key == QLatin1String("StateEnable")) {
        setStateEnabled(node, value.toBool());
        return true;
    }
    if (key == QLatin1String("Port") || key == QLatin1String("IP"))
        return setSiteAddress(set, key, node, value);
    if (key == QLatin1String("PortTW") || key == QLatin1String("PortTWNC") || key == QLatin1String("IPTW")
        || key == QLatin1String("IPTWNC"))
        return setUnitAddress(set, key, node, value);
    // Keys that reach this point, such as "Font" or "BorderColor", are left to applyToItem.
    return true;
}

void PropertyEdits::setSoundAlarmActive(bool on)
{
    VelkorPalisor::Configuration *settings = theConfiguration;
    // A switch already in the wanted position returns early, so only real changes are logged.
    if (!settings || settings->soundAlarmActive == on)
        return;
    settings->soundAlarmActive = on;
    emit writeUserActionLog(QStringLiteral("Workplace"),
                            tr("SoundAlarmActive set to %1").arg(on ? QStringLiteral("true") : QStringLiteral("false")));
}

void PropertyEdits::showSoundSwitch(bool on)
{
    // The switch may be shown in several panels at once. showAgain skips a panel without this row
    // and writes as the program, so the refresh is not taken for another edit.
    for (PropertySet *panel : *m_parts.panels) {
        if (panel)
            showAgain(*panel, QStringLiteral("SoundAlarmActive"), on);
    }
}

void PropertyEdits::setTextAlarmLook(const QString &key, const QVariant &value)
{
    // applyToNode calls this for three kinds of key only, so the last branch is the alarm mode.
    if (VelkorPalisor::Configuration *settings = theConfiguration) {
        if (keyContains(key, "TextAlarmBackground"))
            settings->textAlarmBGColorMode = value.value<QColor>();
        else if (keyContains(key, "TextAlarmCaption"))
            settings->alarmCaption = value.canConvert<QString>() ? value.toString() : QString();
        else
            settings->textAlarmMode = value.toInt();
    }
    // Called after the settings are stored, so the callback can already read the new values.
    if (m_parts.applyTextAlarmSettings)
        m_parts.applyTextAlarmSettings();
}

// Writes a new name wherever the element appears: its workspace row, its twin in a states tree
// and, for a taut-wire sector, its map item. Returns false for a key that is no name, which lets
// applyToNode try the other keys.
bool PropertyEdits::renameNode(Node *node, const QString &key, const QString &text)
{
    if (key == QLatin1String("TWS Name") || key == QLatin1String("TWNC Name")) {
        node->setData(0, text);
        repaint(workspaceTreeModel, node);
        // The twin belongs to another tree, so it needs its own repaint in that tree's model; the
        // key tells which one.
        if (node->twin) {
            node->twin->setData(0, text);
            repaint(key == QLatin1String("TWS Name") ? twsStatesModel : twncStatesModel, node->twin);
        }
    } else if (key == QLatin1String("TWNodeName") || key == QLatin1String("SensorName")) {
        renameTautWire(node, text, key);
    } else if (key == QLatin1String("TWSectorName")) {
        node->setData(0, text);
        repaint(workspaceTreeModel, node);
        if (GraphicsHelperClass *item = node->graphicsItem ? GraphicsHelperClass::of(node->graphicsItem) : nullptr)
            item->setName(text);
    } else if (key == QLatin1String("SectorName")) {
        // These elements carry the name in both columns of the workspace tree.
        node->setData(0, text);
        node->setData(1, text);
        repaint(workspaceTreeModel, node);
    } else if (key == QLatin1String("EnergizerName") || key == QLatin1String("LVMonitorName")
               || key == QLatin1String("IOCardName")) {
        node->setData(0, text);
        node->setData(1, text);
        repaint(workspaceTreeModel, node);
        if (node->twin) {
            // The twin takes the name in its first column only; its second column is not touched.
            node->twin->setData(0, text);
            repaint(energizerStatesModel, node->twin);
        }
    } else {
        return false;
    }
    return true;
}

// Switching an element off takes it out of supervision (checked with every edit).
void PropertyEdits::setStateEnabled(Node *node, bool on)
{
    node->setEnabled(on);
    // A map item shows its element switched off (a sector turns blue) at once.
    if (node->graphicsItem)
        node->graphicsItem->update();
    // The log text is the same words in every language, so true and false are not passed through
    // tr().
    const QString onOff = on ? QStringLiteral("true") : QStringLiteral("false");
    emit writeUserActionLog(QStringLiteral("AlarmAction"),
                            tr("StateEnable for Alarm %1 set to %2").arg(node->data(0).toString(), onOff));
}

// Re-pointing a site's controller is its set-up; a refused one changes nothing,
// the workspace included.
bool PropertyEdits::setSiteAddress(PropertySet &set, const QString &key, Node *node, const QVariant &value)
{
    if (!m_parts.rights->authorize(OrnSetup, tr("set up sites"), m_parts.dialogParent)) {
        GraphicsTalvik *talvik = siteItemOf(node);
        if (talvik && talvik->site()) {
            const EnergizerSite &site = *talvik->site();
            showAgain(set, key, key == QLatin1String("IP") ? site.ip() : QString::number(site.port()));
        }
        return false;
    }
    // A port can be refused as out of range, and that result is passed on; the address branch has
    // no refusal of its own.
    if (key == QLatin1String("Port"))
        return setSitePort(set, set.propertyOf(key), node, value);
    setSiteIp(node, value.toString());
    return true;
}

// Serves sensor units and node controllers alike. A unit's address is kept in the node's second
// column, its port in the control unit itself, so a refused edit restores the row from two
// different places.
bool PropertyEdits::setUnitAddress(PropertySet &set, const QString &key, Node *node, const QVariant &value)
{
    const bool port = key == QLatin1String("PortTW") || key == QLatin1String("PortTWNC");
    if (!m_parts.rights->authorize(SensorsSetup, tr("set up taut-wire units"), m_parts.dialogParent)) {
        if (!port)
            showAgain(set, key, node->data(1));
        else if (ControlUnitAbstract *unit = m_parts.dataCenter ? m_parts.dataCenter->unitOfNode(node) : nullptr)
            showAgain(set, key, QString::number(unit->port()));
        return false;
    }
    if (port)
        return setUnitPort(set, set.propertyOf(key), node, value);
    const QString text = value.toString();
    // Read before the write below, because the audit entry names the old address as well as the
    // new one.
    const QString before = node->data(1).toString();
    node->setData(1, text);
    repaint(workspaceTreeModel, node);
    // Entering the same address again records nothing, though the unit is still given the host.
    if (before != text)
        auditControllerChange(node, tr("address %1 -> %2").arg(before, text));
    // The unit closes its link and opens it again to the new host.
    if (ControlUnitAbstract *unit = m_parts.dataCenter ? m_parts.dataCenter->unitOfNode(node) : nullptr)
        unit->setHost(text);
    return true;
}

void PropertyEdits::renameTautWire(Node *node, const QString &text, const QString &key)
{
    node->setData(0, text);
    if (node->twin)
        node->twin->setData(0, text);
    if (workspaceTreeModel)
        workspaceTreeModel->refreshNode(node);
    // A sensor can hang under either kind of unit, and its twin is in the states tree of that
    // kind. "SensorName" below a TWSUnit repaints twsStatesModel; the same key below a TWNCUnit,
    // and "TWNodeName" anywhere, repaint twncStatesModel.
    const bool ofSensorUnit = key == QLatin1String("SensorName") && tautWireUnitTypeAbove(node) == NodeType::TWSUnit;
    repaint(ofSensorUnit ? twsStatesModel : twncStatesModel, node->twin);
}

// Returns the port, or 0 after a refusal; 0 can serve as that mark because accepted ports start at
// 1. With a current port of 4001, " 8080 " is trimmed and gives 8080, while "70000" or "abc"
// brings the warning, puts 4001 back in the row and gives 0.
int PropertyEdits::portOrRefusal(PropertySet &set, QtProperty *property, const QVariant &value, int currentPort)
{
    bool ok = false;
    const int port = value.toString().trimmed().toInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        return port;
    // The site keeps the port it has; the row shows it again.
    Prompt::warning(m_parts.dialogParent, tr("Error"), tr("%1 is not a port number (1 to 65535).").arg(value.toString()));
    if (auto *row = set.manager->variantProperty(property)) {
        // While this scope lives, propertyChanged ignores the panel; without it the restored port
        // would be handled as a new edit.
        PropertySet::ValueWriteScope programWrite(set);
        row->setValue(QString::number(currentPort));
    }
    return 0;
}

bool PropertyEdits::setUnitPort(PropertySet &set, QtProperty *property, Node *node, const QVariant &value)
{
    ControlUnitAbstract *unit = m_parts.dataCenter ? m_parts.dataCenter->unitOfNode(node) : nullptr;
    // Without a unit there is no port to set, and the edit goes on as if handled.
    if (!unit)
        return true;
    const int port = portOrRefusal(set, property, value, unit->port());
    if (port == 0)
        return false;
    // Compared and logged before setPort, while the unit still reports the old port.
    if (port != unit->port())
        auditControllerChange(node, tr("port %1 -> %2").arg(unit->port()).arg(port));
    // The unit closes its link and opens it again on the new port.
    unit->setPort(port);
    return true;
}

bool PropertyEdits::setSitePort(PropertySet &set, QtProperty *property, Node *node, const QVariant &value)
{
    GraphicsTalvik *talvik = siteItemOf(node);
    if (!talvik)
        return true;
    // The site's own port is what the row falls back to when the entry is refused.
    const int port = portOrRefusal(set, property, value, talvik->site()->port());
    if (port == 0)
        return false;
    if (port != talvik->site()->port())
        auditControllerChange(talvik->node(), tr("port %1 -> %2").arg(talvik->site()->port()).arg(port));
    // The site keeps the port for the workspace, and the control unit holds the live link. Both
    // must be told, but a site may have no unit at the moment.
    talvik->site()->setPort(port);
    repaint(workspaceTreeModel, talvik->node());
    if (ControlUnitQX *unit = talvik->site()->unit())
        unit->setPort(port);
    return true;
}

// Shared by sites and taut-wire units. Callers use it before they store the new value, while the
// old one can still be read, and only when the two differ.
void PropertyEdits::auditControllerChange(const Node *siteNode, const QString &change)
{
    emit writeUserActionLog(QStringLiteral("Setup"), tr("Site %1: %2").arg(siteNode->data(0).toString(), change));
}

// Puts a stored value back into a row as the program's own write, so propertyChanged does not
// treat it as an edit. A panel without that row is left alone.
void PropertyEdits::showAgain(PropertySet &set, const QString &key, const QVariant &value)
{
    if (QtVariantProperty *row = set.propertyOf(key)) {
        PropertySet::ValueWriteScope programWrite(set);
        row->setValue(value);
    }
}

void PropertyEdits::setSiteIp(Node *node, const QString &ip)
{
    GraphicsTalvik *talvik = siteItemOf(node);
    if (!talvik)
        return;
    // The same order as for the port: audit against the old address, store it in the site, repaint
    // the row, then tell the live unit if there is one.
    if (talvik->site()->ip() != ip)
        auditControllerChange(talvik->node(), tr("address %1 -> %2").arg(talvik->site()->ip(), ip));
    talvik->site()->setIp(ip);
    repaint(workspaceTreeModel, talvik->node());
    if (ControlUnitQX *unit = talvik->site()->unit())
        unit->setHost(ip);
}

void PropertyEdits::setBackgroundPicture(const QString &path)
{
    GraphicsScene *scene = currentScene();
    if (!scene)
        return;
    // Filled by the scene with the reason when it refuses the picture, and shown to the operator
    // below the path.
    QString problem;
    if (!scene->setBackgroundImage(path, &problem))
        Prompt::warning(m_parts.dialogParent, tr("Error"), tr("The picture %1 cannot be used:\n%2").arg(path, problem));
}

bool PropertyEdits::applyToItem(PropertySet &set, QtProperty *property, const QString &key, QGraphicsItem *item,
                                const QVariant &value)
{
    // The item's type picks the branch and the cast confirms it. A key that does not fit the item
    // is ignored and still gives true, so a mixed selection takes the value where it applies:
    // "BorderColor" colours a selected label and line and passes over a Talvik. Only a refused
    // name gives false.
    switch (item->type()) {
    case MapItemType::Label:
        if (auto *label = dynamic_cast<GraphicsLabel *>(item))
            return applyToLabel(set, property, key, *label, value);
        break;
    case MapItemType::Talvik:
        if (key == QLatin1String("Logo")) {
            if (auto *talvik = dynamic_cast<GraphicsTalvik *>(item))
                talvik->setLogoByIndex(value.toInt());
        } else if (key == QLatin1String("ObjectName")) {
            return rename(set, property, item, value.toString());
        }
        break;
    case MapItemType::Box:
        if (auto *box = dynamic_cast<GraphicsBox *>(item))
            return applyToBox(set, property, key, *box, value);
        break;
    case MapItemType::Line:
        if (key == QLatin1String("BorderColor")) {
            if (auto *line = dynamic_cast<GraphicsLine *>(item)) {
                line->setConfiguredColor(value.value<QColor>());
                line->update();
            }
        } else if (key == QLatin1String("ObjectName")) {
            return rename(set, property, item, value.toString());
        }
        break;
    default:
        break;
    }
    return true;
}

bool PropertyEdits::applyToLabel(PropertySet &set, QtProperty *property, const QString &key, GraphicsLabel &label,
                                 const QVariant &value)
{
    if (key == QLatin1String("ObjectName"))
        return rename(set, property, &label, value.toString());
    if (key == QLatin1String("Alignment")) {
        // Both tables are indexed by the row's choice, so their order must match it: 1 gives the
        // centred flags and checks the centre action. The range test below guards both.
        static const int alignments[] = {alignLeft, alignCenter, alignRight};
        QAction *actions[] = {m_parts.toolBar.alignLeft, m_parts.toolBar.alignCenter, m_parts.toolBar.alignRight};
        const int choice = value.toInt();
        if (choice >= 0 && choice < 3) {
            label.setAlignment(alignments[choice]);
            if (actions[choice])
                actions[choice]->setChecked(true);
        }
    } else if (key == QLatin1String("Caption")) {
        label.setCaption(value.toString());
        // A label's caption is also the text of its row in the element tree, so node and map item
        // change together.
        label.node()->setData(0, value.toString());
        repaint(workspaceTreeModel, label.node());
    } else if (key == QLatin1String("Font")) {
        label.setFont(value.value<QFont>());
        // The font buttons of the tool bar would otherwise keep showing the former font.
        followFont(value.value<QFont>());
    } else if (key == QLatin1String("FontColor")) {
        label.setFontColor(value.value<QColor>());
    } else if (key == QLatin1String("BorderColor")) {
        label.setBorderColor(value.value<QColor>());
    } else if (key == QLatin1String("ShowBorder")) {
        label.setBorderVisible(value.toBool());
    } else if (key == QLatin1String("BackgroundColor")) {
        label.setBackgroundColor(value.value<QColor>());
    }
    // Reached for unknown keys too, where it costs only a repaint.
    label.update();
    return true;
}

bool PropertyEdits::applyToBox(PropertySet &set, QtProperty *property, const QString &key, GraphicsBox &box,
                               const QVariant &value)
{
    if (key == QLatin1String("ObjectName"))
        return rename(set, property, &box, value.toString());
    if (key == QLatin1String("BtnCaption")) {
        box.setCaption(value.toString());
        // The caption is also drawn by a separate label that may not exist; text and font are
        // passed to it when it does.
        if (box.captionLabel)
            box.captionLabel->setText(value.toString());
        repaint(workspaceTreeModel, box.node());
    } else if (key == QLatin1String("BtnCheckable")) {
        box.setCheckable(value.toBool());
    } else if (key == QLatin1String("BackgroundColor")) {
        box.setBackgroundColor(value.value<QColor>());
    } else if (key == QLatin1String("Font")) {
        const QFont font = value.value<QFont>();
        followFont(font);
        box.setButtonFont(font);
        if (box.captionLabel)
            box.captionLabel->setFont(font);
    }
    box.update();
    return true;
}

// Gives an item a name that must be unique in its scene. Returns false only when the name is
// taken; an item without a helper, or no current scene, counts as nothing to do.
bool PropertyEdits::rename(PropertySet &set, QtProperty *property, QGraphicsItem *item, const QString &name)
{
    GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
    GraphicsScene *scene = currentScene();
    if (!helper || !scene)
        return true;
    if (scene->nameExists(item, name)) {
        Prompt::warning(m_parts.dialogParent, tr("Error"), tr("Such name already present!"));
        // Written back as the program's value, so the row shows the kept name at once.
        if (QtVariantProperty *row = set.manager->variantProperty(property)) {
            PropertySet::ValueWriteScope programWrite(set);
            row->setValue(helper->name());
        }
        // Moves the keyboard focus out of the property row and back to the element tree after the
        // refusal.
        if (m_parts.treeView)
            m_parts.treeView->setFocus(Qt::OtherFocusReason);
        return false;
    }
    helper->setName(name);
    repaint(workspaceTreeModel, helper->node());
    return true;
}

// Brings the tool bar's buttons in line with a font chosen in the panel. setChecked emits toggled
// but not triggered, so handlers of triggered do not run and apply the font a second time.
void PropertyEdits::followFont(const QFont &font)
{
    if (m_parts.toolBar.bold)
        m_parts.toolBar.bold->setChecked(font.weight() > 57);
    if (m_parts.toolBar.italic)
        m_parts.toolBar.italic->setChecked(font.style() != QFont::StyleNormal);
    if (m_parts.toolBar.underline)
        m_parts.toolBar.underline->setChecked(font.underline());
}

void PropertyEdits::chkClick(PropertySet *propertySet, QtProperty *property, bool checked)
{
    if (!propertySet || !property)
        return;
    // Check boxes that command nothing, such as those for a label's border, end here; their value
    // travels through propertyChanged instead.
    const int command = commandOfCheckBox(propertySet->propertyKeys.value(property));
    if (command == Velkor::Empty)
        return;
    CommandAction action;
    // The command goes to the element this panel shows, whatever is selected in the tree or on the
    // map.
    action.node = propertySet->node();
    action.command = Velkor::CommandSend(command);
    action.value = checked;
    send(action);
}

// Tells the buttons apart by the property's name: the picture row opens a file dialog, the two
// command rows send at once, and any other button lets the operator choose the command it will
// carry.
void PropertyEdits::customBtnClick(PropertySet *propertySet, QtProperty *property)
{
    if (!propertySet || !property)
        return;
    const QString name = property->propertyName();
    if (name == tr("Bground image")) {
        // Who may not change the workspace is told before choosing anything; the chosen
        // picture passes the gate again where it takes effect.
        if (!mayChange(*propertySet, propertySet->propertyKeys.value(property)))
            return;
        // The panel may go while the dialog is open (its page closed by a workspace
        // change); a cancelled dialog keeps the picture the workspace has.
        QPointer<PropertySet> panel(propertySet);
        const QString path = Prompt::openFileName(m_parts.dialogParent, tr("Choose a file"));
        // The property may have been deleted while the dialog was open. It is only looked up as a
        // pointer here and not dereferenced until the panel is found to hold it still.
        if (!panel || path.isEmpty() || !panel->propertyKeys.contains(property))
            return;
        // Written without a ValueWriteScope, so the path counts as the operator's edit and
        // propertyChanged applies it to the scene.
        if (QtVariantProperty *row = panel->manager->variantProperty(property))
            row->setValue(path);
    } else if (name == tr("GlobalCommand")) {
        // A panel's buttons act on the element it shows: the tree's current row may be
        // another element (the alarm pop-up's pages never follow the tree).
        CommandAction action;
        action.node = propertySet->node();
        action.command = Velkor::ActivateAllEnerg;
        action.value = 0;
        send(action);
    } else if (name == tr("ClearAlarm")) {
        CommandAction action;
        action.node = propertySet->node();
        action.command = Velkor::ClrAlms;
        action.value = true;
        send(action);
    } else {
        chooseButtonCommand(*propertySet, property);
    }
}

void PropertyEdits::chooseButtonCommand(PropertySet &set, QtProperty *property)
{
    const QString key = set.propertyKeys.value(property);
    // Who may not change the workspace is told before choosing anything.
    if (!mayChange(set, key))
        return;
    // A workspace change while the dialog is open may take the panel, its rows or the
    // chosen node away: the panel is guarded and the node named only for its caption.
    QPointer<PropertySet> panel(&set);
    auto dialog = std::make_unique<CommonDlg>(m_parts.dialogParent);
    const CommandAction chosen = dialog->selectAction();
    // Any result but 1 leaves the button with the command it had.
    if (dialog->result() != 1 || !panel || !panel->propertyKeys.contains(property))
        return;
    // The right may have gone while the dialog was open (a lock, another user): the
    // choice takes effect only through the gate, and then whole.
    if (!mayChange(*panel, key))
        return;
    // The panel shows the command's key name and its target's caption, which is empty without a
    // target; the box below stores the whole action.
    panel->setValue(key, commandSendKeyName(chosen.command));
    panel->setValue(QStringLiteral("CmdTarget"), chosen.node ? chosen.node->data(0).toString() : QString());
    Node *current = panel->node();
    if (auto *box = current ? dynamic_cast<GraphicsBox *>(current->graphicsItem) : nullptr)
        box->setCommandAction(chosen);
    // The command is stored here and not by applyToBox, so the save action is enabled here as
    // well.
    markChanged();
}

// Despite the name, true makes the rows editable, and false fixes and hatches them. Each row
// starts from this mode, then the tests below override it in order, so a later test wins over an
// earlier one.
void PropertyEdits::setPropTreeElemReadOnly(bool mode)
{
    if (!m_parts.panels)
        return;
    const bool mayCommand = holdsRight(SendCommand);
    const bool mayEditWorkspace = holdsRight(EditWorkspace);
    const QBrush hatch(Qt::red, Qt::Dense6Pattern);
    for (PropertySet *panel : *m_parts.panels) {
        if (!panel || !panel->browser || !panel->manager)
            continue;
        QtTreePropertyBrowser &browser = *panel->browser;
        QList<QtBrowserItem *> rows;
        // Gathers the rows of three levels: top, children and grandchildren. Rows nested deeper
        // keep their flags.
        for (QtBrowserItem *top : browser.topLevelItems()) {
            rows << top;
            for (QtBrowserItem *sub : top->children())
                rows << sub << sub->children();
        }
        for (QtBrowserItem *item : qAsConst(rows)) {
            QTreeWidgetItem *treeItem = browser.treeItem(item);
            if (!treeItem)
                continue;
            const QString name = item->property()->propertyName();
            Qt::ItemFlags flags = mode ? editableRow : fixedRow;
            QBrush brush;
            // Command rows ignore the mode: they are open to whoever may send commands, in design
            // mode or out of it.
            if (commandRowKeys().contains(name)) {
                flags = mayCommand ? editableRow : fixedRow;
                if (!mayCommand)
                    brush = hatch;
            } else if (!mode) {
                brush = hatch;
            }
            // The operator's silence is everyone's, in either mode; supervision is
            // switched only by who may edit the workspace, in either mode too.
            if (name == QLatin1String("SoundAlarmActive")
                || (name == QLatin1String("StateEnable") && mayEditWorkspace)) {
                flags = editableRow;
                brush = QBrush();
            } else if (name == QLatin1String("StateEnable")) {
                flags = fixedRow;
                brush = hatch;
            }
            // A sensor name whose value contains "Ch", in exactly this case, is fixed whatever the
            // mode and the rights, and so is the sensor's state. This test stands last because it
            // must override the others.
            const bool channel = name == QLatin1String("SensorName")
                                 && panel->manager->value(item->property()).toString().contains(QLatin1String("Ch"));
            if (channel || name == QLatin1String("SensorState")) {
                flags = fixedRow;
                brush = hatch;
            }
            treeItem->setFlags(flags);
            // An empty brush is written as well, since it clears the hatching left by an earlier
            // call.
            treeItem->setData(0, Qt::BackgroundRole, brush);
        }
    }
}

// Answers a click on a row that cannot be edited. The rights are asked only for the message a
// refusal brings; the result is not used. The branches follow the same split of rows as
// setPropTreeElemReadOnly, so the two must be changed together.
void PropertyEdits::explainFixedRow(QtBrowserItem *item)
{
    const QString name = item ? item->property()->propertyName() : QString();
    // Rows only the program writes are fixed for everyone, whoever clicks.
    if (name.isEmpty() || programWrittenKeys().contains(name) || name == QLatin1String("SensorState"))
        return;
    // Says nothing to a user who holds the right: the row is fixed by the mode then.
    if (commandRowKeys().contains(name))
        m_parts.rights->authorize(SendCommand, tr("send commands"), m_parts.dialogParent);
    else if (name == QLatin1String("StateEnable"))
        m_parts.rights->authorize(EditWorkspace, tr("switch an element's supervision"), m_parts.dialogParent);
    else
        m_parts.rights->authorize(EditWorkspace, tr("change the workspace"), m_parts.dialogParent);
}

void PropertyEdits::fill(PropertySet *panel, QGraphicsItem *item, Node *node)
{
    // The same browser is filled again and again. Without the unique connection, each filling
    // would add one more call of explainFixedRow for a single click.
    if (panel && panel->browser)
        connect(panel->browser, &QtTreePropertyBrowser::fixedRowPressed, this, &PropertyEdits::explainFixedRow,
                Qt::UniqueConnection);
    if (m_parts.filler)
        m_parts.filler->fill(panel, item, node);
    // Comes after the filler so that the rows it has just made get their flags too. It goes
    // through all listed panels, not only this one.
    setPropTreeElemReadOnly(m_parts.designMode && m_parts.designMode->isChecked());
}

void PropertyEdits::showProperties(QGraphicsItem *item, Node *node)
{
    if (!m_parts.panels || m_parts.panels->isEmpty())
        return;
    PropertySet *panel = m_parts.panels->first();
    const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
    // An explicit node wins over the item's own; with neither, the panel is bound to nothing. Set
    // before filling, because edits and commands take their target from the panel's node.
    panel->currentNode = node ? node : helper ? helper->node() : nullptr;
    fill(panel, item, node);
}

void PropertyEdits::showCaption(Node *node, const QString &caption)
{
    if (!m_parts.panels)
        return;
    // More than one panel can show the same node, so the search does not stop at the first match.
    for (PropertySet *panel : *m_parts.panels) {
        if (panel->node() == node)
            panel->setValue(QStringLiteral("Caption"), caption);
    }
}

// Unbinds the panels that show the workspace or anything below it. Call it while those nodes still
// exist, because the ancestor test uses them; afterwards neither the rows nor currentNode refer to
// them.
void PropertyEdits::releasePanelsInto(const Node *workspaceRoot)
{
    if (!m_parts.panels)
        return;
    for (PropertySet *panel : *m_parts.panels) {
        const Node *shown = panel->node();
        if (shown && (shown == workspaceRoot || workspaceRoot->isAncestorOf(shown))) {
            panel->clear();
            panel->currentNode = nullptr;
        }
    }
}

void PropertyEdits::bindPage(CommonDlg *page)
{
    // The edits go before any page of the window when the window goes, and these
    // connections with them.
    connect(page, &CommonDlg::energizerPanelShown, this, [this](PropertySet *panel) {
        // Once listed, the page's panel receives the same caption, sound switch and editability
        // updates as the others. It is filled without a map item, which sets it apart from the
        // dock's panel.
        m_parts.panels->append(panel);
        fill(panel, nullptr, panel->node());
    });
    // Edits on a page take the same path, with the same rights checks, as those in the dock.
    connect(page, &CommonDlg::energizerPanelEdited, this, &PropertyEdits::propertyChanged);
    // Taken off the list before the panel goes, or the loops over the panels would reach one that
    // no longer exists.
    connect(page, &CommonDlg::energizerPanelGoing, this,
            [this](PropertySet *panel) { m_parts.panels->removeAll(panel); });
}

void PropertyEdits::openEnergizerPage(QGraphicsItem *item)
{
    if (!item || item->type() != MapItemType::Line)
        return;
    // The page stays open on its own and deletes itself when closed.
    auto *page = new CommonDlg(m_parts.dialogParent);
    // Connected before the page is asked to show its panel; a signal emitted during that call
    // would otherwise be missed and the panel would stay unlisted.
    bindPage(page);
    page->showEnergizerProperty(item);
    // A page that did not appear will not be closed by anyone, so its deletion on closing would
    // not come; it is deleted here.
    if (!page->isVisible())
        delete page;
}
