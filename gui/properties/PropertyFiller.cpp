/*
 * Fills a property panel with the rows of the selected map item or tree node. fill() clears the
 * panel, picks the item or the node as source, lets the method for its kind add the rows, and then
 * attaches a fresh editor factory whose clicks go out as this object's signals. Names and settings
 * come from the element itself, live device values from its state row, the `twin`. Rows carry
 * string keys, by which the edit handling knows them. For labels and action buttons the text tool
 * bar is brought in line as well.
 */
#include "gui/properties/PropertyFiller.h"

#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/map/MapItemType.h"
#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/platform/propertybrowser/QtVariantProperty.h"
#include "gui/properties/PropertySet.h"
#include "gui/properties/VariantFactory.h"
#include "gui/properties/VariantManager.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

QString commandSendKeyName(int command)
{
    return DataCenter::commandName(Velkor::CommandSend(command));
}

namespace {

// The label's alignment flags the "Alignment" choices stand for, in choice order.
constexpr int alignLeft = Qt::AlignLeft;                       // 1
// The centre choice joins both directions: 4 + 128 = 132. The other two carry no vertical flag, so
// a label matches them only when its alignment has none either.
constexpr int alignCenter = Qt::AlignHCenter | Qt::AlignVCenter; // 132
constexpr int alignRight = Qt::AlignRight;                     // 2

void addText(PropertySet &set, const QString &key, const QString &value, bool readOnly = false)
{
    set.addProperty(key, QMetaType::QString, value, readOnly);
}

// A row of a name: its editor takes no more than the bound on names.
void addName(PropertySet &set, const QString &key, const QString &value)
{
    // The bound is set only when a row was really made, as addProperty() may return null.
    if (QtVariantProperty *row = set.addProperty(key, QMetaType::QString, value, false))
        row->setAttribute(QStringLiteral("maxLength"), Velkor::MaxNameLength);
}

void addCheck(PropertySet &set, const QString &key, bool value)
{
    set.addProperty(key, QMetaType::Bool, value, false);
}

// A button row: its editor is a single button that the edit handling answers.
void addButton(PropertySet &set, const QString &key, const QString &value = QString())
{
    // The path type is used for its "..." button; the value is the text of the row, such as the
    // command's name on an action button.
    set.addProperty(key, VariantManager::filePathTypeId(), value, false);
}

// A choice row made with the manager, its choices set before its index.
void addChoice(PropertySet &set, const QString &key, const QStringList &choices, int index)
{
    // This row does not go through PropertySet::addProperty(), so its key has to be entered in
    // propertyKeys here, before the browser shows it.
    QtVariantProperty *property = set.manager->addProperty(QtVariantPropertyManager::enumTypeId(), key);
    property->setAttribute(QStringLiteral("enumNames"), choices);
    property->setValue(index);
    set.propertyKeys.insert(property, key);
    set.browser->setExpanded(set.browser->addProperty(property), false);
}

QString text(const QVariant &value)
{
    return value.toString();
}

// The state row of an element; an empty row stands in for one that has none, so
// that its device rows show no values instead of stale ones.
Node &stateRowOf(const Node &element, Node &none)
{
    // The result may refer to `none`, so the caller's empty row must live as long as the reference
    // is used; the filling methods keep it as a local.
    return element.twin ? *element.twin : none;
}

int choiceOfAlignment(int alignment)
{
    // Whole flag values are compared, not single bits. 132 gives choice 1 and 2 gives choice 2;
    // any other value, such as left with vertical centring (1 + 128 = 129), is shown as "Left".
    switch (alignment) {
    case alignCenter: return 1;
    case alignRight: return 2;
    default: return 0;
    }
}

} // namespace

// The tool bar's widgets and the tabs may be null; each is checked where it is used, and a missing
// one is passed over.
PropertyFiller::PropertyFiller(const TextToolBar &toolBar, QTabWidget *tabs, QObject *parent)
    : QObject(parent)
    , m_toolBar(toolBar)
    , m_tabs(tabs)
{
}

bool PropertyFiller::fenceOn(const Node &stateRow, int zone)
{
    // The switch is read from the row's output state, not from energizerParam() as the measured
    // values are. Any zone number other than 2 is taken as zone 1.
    return energizerOutputParam(stateRow.outputState, zone == 2 ? Velkor::FenceOnOff_2 : Velkor::FenceOnOff_1).toBool();
}

bool PropertyFiller::lowVoltage(const Node &stateRow, int zone)
{
    // The parameter is true for high voltage, so the answer is its opposite: true unticks the
    // low-voltage row, false ticks it. A QVariant that holds no value converts to false and so
    // reads as low voltage.
    return !energizerOutputParam(stateRow.outputState, zone == 2 ? Velkor::ZoneHiLo_2 : Velkor::ZoneHiLo_1).toBool();
}

void PropertyFiller::fill(PropertySet *set, QGraphicsItem *item, Node *node)
{
    if (!set || !set->manager || !set->browser)
        return;
    // The scope lasts until fill() returns, so clearing, adding rows and attaching the factory all
    // happen inside it.
    PropertySet::ValueWriteScope programWrite(*set);
    // Clearing comes before the test for a source, so a call with neither item nor node empties
    // the panel instead of leaving the last element's rows.
    set->clear();
    if (!item && !node)
        return;
    // When both are given the item decides and the node is not looked at.
    if (item) {
        fillItem(*set, item);
    } else if (node->type == NodeType::TWSector) {
        // A sector of the taut-wire map shows what its map item shows.
        if (node->graphicsItem)
            fillItem(*set, node->graphicsItem);
    } else {
        fillNode(*set, node);
    }
    set->browser->setPropertiesWithoutValueMarked(true);
    attachFactory(*set);
}

void PropertyFiller::attachFactory(PropertySet &set)
{
    // The browser keeps the newest factory and lets the one it replaces go.
    auto *factory = new VariantFactory;
    // In this panel the path rows are plain buttons: a click is reported for the edit handling to
    // answer, and no file dialog opens first.
    factory->buttonOnly = true;
    // The lambdas live as long as the factory's connections and may be called after the panel is
    // gone; the guarded pointer then turns the click into nothing.
    QPointer<PropertySet> panel(&set);
    connect(factory, &VariantFactory::btnClicked, this, [this, panel](QtProperty *property) {
        if (panel)
            emit buttonClicked(panel, property);
    });
    connect(factory, &VariantFactory::chckClicked, this, [this, panel](QtProperty *property, bool checked) {
        if (panel)
            emit checkBoxClicked(panel, property, checked);
    });
    set.browser->setFactoryForManager(set.manager, factory);
}

void PropertyFiller::fillItem(PropertySet &set, QGraphicsItem *item)
{
    // The helper gives the item's name and node whatever its kind; an item without one gets no
    // rows.
    GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
    if (!helper)
        return;
    switch (item->type()) {
    case MapItemType::Label:
        // type() is only a number, so the cast confirms the class before its own methods are used;
        // an item that fails it is left without rows.
        if (auto *label = dynamic_cast<GraphicsLabel *>(item))
            fillLabel(set, *label);
        break;
    case MapItemType::Box:
        if (auto *box = dynamic_cast<GraphicsBox *>(item))
            fillBox(set, *box);
        break;
    case MapItemType::Talvik: {
        auto *talvik = dynamic_cast<GraphicsTalvik *>(item);
        if (!talvik)
            break;
        addName(set, QStringLiteral("ObjectName"), helper->name());
        addChoice(set, QStringLiteral("Logo"), talvik->logoNames, talvik->logoIndex());
        addText(set, QStringLiteral("IP"), talvik->site()->ip());
        addText(set, QStringLiteral("Port"), QString::number(talvik->site()->port()));
        addButton(set, QStringLiteral("GlobalCommand"));
        addButton(set, QStringLiteral("ClearAlarm"));
        break;
    }
    case MapItemType::Line:
        addName(set, QStringLiteral("ObjectName"), helper->name());
        addCheck(set, QStringLiteral("StateEnable"), helper->node()->enabled);
        break;
    // A circle has the same two rows as a line, but its name goes under a key of its own, so the
    // edit handling can tell a sector's name from an object's.
    case MapItemType::Circle:
        addName(set, QStringLiteral("TWSectorName"), helper->name());
        addCheck(set, QStringLiteral("StateEnable"), helper->node()->enabled);
        break;
    default:
        break;
    }
}

void PropertyFiller::fillLabel(PropertySet &set, GraphicsLabel &label)
{
    // The row holds an index, not the flags: a label with 132 shows entry 1, "Center". The order
    // of this list must match choiceOfAlignment().
    addChoice(set, QStringLiteral("Alignment"), {tr("Left"), tr("Center"), tr("Right")},
              choiceOfAlignment(label.alignment()));
    set.addProperty(QStringLiteral("BackgroundColor"), QMetaType::QColor, label.backgroundColor(), false);
    set.addProperty(QStringLiteral("Font"), QMetaType::QFont, label.font(), false);
    set.addProperty(QStringLiteral("FontColor"), QMetaType::QColor, label.fontColor(), false);
    set.addProperty(QStringLiteral("BorderColor"), QMetaType::QColor, label.borderColor(), false);
    addText(set, QStringLiteral("Caption"), label.caption());
    addCheck(set, QStringLiteral("ShowBorder"), label.borderVisible());
    addCheck(set, QStringLiteral("StateEnable"), label.node()->enabled);
    addName(set, QStringLiteral("ObjectName"), label.name());
    // The tool bar follows last, from the same values the rows show.
    followFont(label.font());
    followAlignment(label.alignment());
}

void PropertyFiller::fillBox(PropertySet &set, GraphicsBox &box)
{
    addName(set, QStringLiteral("ObjectName"), box.name());
    // Boxes of other kinds have a name only; the rows below belong to the action button, and the
    // tool bar keeps what it showed before.
    if (box.itemKind() != GraphicsBox::ActionButton)
        return;
    const QFont font = box.buttonFont();
    set.addProperty(QStringLiteral("Font"), QMetaType::QFont, font, false);
    const QString caption = box.caption();
    addName(set, QStringLiteral("BtnCaption"), caption);
    addCheck(set, QStringLiteral("BtnCheckable"), box.isCheckable());
    addButton(set, QStringLiteral("Command"), commandSendKeyName(box.commandAction.command));
    // The button keeps its target as site and device number; resolved afresh here.
    const Node *target = box.commandAction.siteUuid.isNull() || !theDataCenter
                             ? nullptr
                             : theDataCenter->findNode(box.commandAction.siteUuid, box.commandAction.devNo);
    // Read-only, and empty when the button has no site, the data centre does not exist or the
    // device is no longer found.
    addText(set, QStringLiteral("CmdTarget"), target ? target->data(0).toString() : QString(), true);
    // A button has no alignment row, so only the font part of the tool bar follows it.
    followFont(font);
}

// The port of the unit whose site node this is, beside its address.
QString PropertyFiller::unitPort(Node *siteNode)
{
    const ControlUnitAbstract *unit = theDataCenter ? theDataCenter->unitOfNode(siteNode) : nullptr;
    // Without a data centre or a unit for this node the port row stays, with an empty text.
    return unit ? QString::number(unit->port()) : QString();
}

void PropertyFiller::fillNode(PropertySet &set, Node *node)
{
    // Stands in for a missing state row in the cases below; it lives to the end of this method, as
    // the references to it do.
    Node none;
    switch (node->type) {
    case NodeType::TWNCUnit:
        addName(set, QStringLiteral("TWNC Name"), text(node->data(0)));
        addText(set, QStringLiteral("IPTWNC"), text(node->data(1)));
        addText(set, QStringLiteral("PortTWNC"), unitPort(node));
        break;
    case NodeType::TWNode:
        addName(set, QStringLiteral("TWNodeName"), text(node->data(0)));
        break;
    case NodeType::TWSUnit:
        addName(set, QStringLiteral("TWS Name"), text(node->data(0)));
        addText(set, QStringLiteral("IPTW"), text(node->data(1)));
        addText(set, QStringLiteral("PortTW"), unitPort(node));
        addButton(set, QStringLiteral("ClearAlarm"));
        break;
    case NodeType::TWSensor: {
        const QString name = text(node->data(0));
        addName(set, QStringLiteral("SensorName"), name);
        // The match is case-sensitive and anywhere in the name: "Ch1" gets no state row, "ch1"
        // does.
        addCheck(set, QStringLiteral("StateEnable"), node->enabled);
        // A node-controller channel ("Ch1", "Ch2") shows its state on the map only.
        if (!name.contains(QLatin1String("Ch"))) {
            // The state number is in column 1 of the state row, and a missing one converts to 0.
            // value(0) gives an empty text when the state has none, where an index would fail.
            const int state = stateRowOf(*node, none).data(1).toInt();
            addText(set, QStringLiteral("SensorState"), AlarmVisualizer::sensorStateInfo(state).texts.value(0), true);
        }
        break;
    }
    case NodeType::Gate: {
        // A gate has no state row of its own here: status and colour come from its parent's, and a
        // gate without a parent shows the empty row's.
        Node &row = node->parent() ? stateRowOf(*node->parent(), none) : none;
        addName(set, QStringLiteral("SectorName"), text(node->data(0)));
        addText(set, QStringLiteral("GateStatus"), text(row.energizerParam(Velkor::GateAlarmHsty)), true);
        set.setBackgroundColor(QStringLiteral("GateStatus"), row.gateColor);
        break;
    }
    case NodeType::Sector:
        fillSector(set, *node);
        break;
    case NodeType::SoundAlarm:
        addCheck(set, QStringLiteral("StateEnable"), node->enabled);
        break;
    case NodeType::Energizer:
        fillEnergizer(set, *node);
        break;
    case NodeType::IOCard:
        fillIOCard(set, *node);
        break;
    case NodeType::Workspace:
        // The node is not passed on, as these rows describe the open tab and the station's
        // settings.
        fillWorkspace(set);
        break;
    // A node of another type adds no rows, so the panel stays empty.
    default:
        break;
    }
}

void PropertyFiller::fillSector(PropertySet &set, Node &sector)
{
    Node none;
    // The values of a sector are kept by the energizer above it, so the parent's state row is
    // read; the name alone comes from the sector.
    Node &row = sector.parent() ? stateRowOf(*sector.parent(), none) : none;
    // The place under the parent gives the zone: the child at row 0 is zone 1, the child at row 1
    // is zone 2. Any other row counts as zone 1.
    const int zone = sector.row() == 1 ? 2 : 1;
    // The number ends each zone key, so row 1 makes "FenceStatus2" and "FenceOn2". These are the
    // keys fillEnergizer() writes out for both zones, and they have to stay equal if the edit
    // handling is to treat both panels alike.
    const QString n = QString::number(zone);
    const bool first = zone == 1;
    addName(set, QStringLiteral("SectorName"), text(sector.data(0)));
    addText(set, "FenceReturnVolt" + n,
            text(row.energizerParam(first ? Velkor::FenceReturnVoltage_1 : Velkor::FenceReturnVoltage_2)), true);
    addText(set, "FenceCondition" + n, text(row.energizerParam(first ? Velkor::FenceCond_1 : Velkor::FenceCond_2)),
            true);
    addText(set, "FenceStatus" + n,
            AlarmVisualizer::statusText(first ? row.zone1Status() : row.zone2Status()), true);
    // These two rows can be edited, unlike the measured ones above: a tick here is a request to
    // switch the zone.
    addCheck(set, "FenceOn" + n, fenceOn(row, zone));
    addCheck(set, "LowVoltageZone" + n, lowVoltage(row, zone));
    // The row is found by its key, so the text must be the same as in the addText() call above.
    set.setBackgroundColor("FenceStatus" + n, first ? row.zone1Color : row.zone2Color);
}

void PropertyFiller::fillEnergizer(PropertySet &set, Node &element)
{
    Node none;
    // Address and name are read from the element; everything the device reports is read from this
    // row, which is the empty one when the element has no twin.
    Node &row = stateRowOf(element, none);
    // The kind is itself a reported value. It chooses the key of the name row and decides whether
    // the low-voltage rows are shown.
    const bool r40 = row.energizerParam(Velkor::IsR40).toBool();
    auto param = [&row](int key) { return text(row.energizerParam(key)); };
    addText(set, QStringLiteral("ID"), QString::number(element.address()), true);
    addName(set, r40 ? QStringLiteral("LVMonitorName") : QStringLiteral("EnergizerName"), text(element.data(0)));
    addText(set, QStringLiteral("Status"), AlarmVisualizer::statusText(row.status()), true);
    // Columns 7, 8 and 9 of the state row are read by position, so a change in the order of its
    // columns has to be followed here.
    addText(set, QStringLiteral("Duration"), text(row.data(7)), true);
    addText(set, QStringLiteral("Attempts"), text(row.data(8)), true);
    addText(set, QStringLiteral("LastTried"), text(row.data(9)), true);
    addText(set, QStringLiteral("Tamper"), param(Velkor::TmprSw), true);
    addText(set, QStringLiteral("MainFail"), param(Velkor::MainsFail), true);
    addText(set, QStringLiteral("BatteryVoltage"), param(Velkor::BatteryVoltage), true);
    addText(set, QStringLiteral("FenceReturnVolt1"), param(Velkor::FenceReturnVoltage_1), true);
    addText(set, QStringLiteral("FenceReturnVolt2"), param(Velkor::FenceReturnVoltage_2), true);
    addText(set, QStringLiteral("FenceCondition1"), param(Velkor::FenceCond_1), true);
    addText(set, QStringLiteral("FenceCondition2"), param(Velkor::FenceCond_2), true);
    addText(set, QStringLiteral("FenceStatus1"), AlarmVisualizer::statusText(row.zone1Status()), true);
    addText(set, QStringLiteral("FenceStatus2"), AlarmVisualizer::statusText(row.zone2Status()), true);
    // Both zones are shown in one panel, so the zone number is given outright instead of being
    // taken from a sector's place.
    addCheck(set, QStringLiteral("FenceOn1"), fenceOn(row, 1));
    addCheck(set, QStringLiteral("FenceOn2"), fenceOn(row, 2));
    if (!r40) {
        addCheck(set, QStringLiteral("LowVoltageZone1"), lowVoltage(row, 1));
        addCheck(set, QStringLiteral("LowVoltageZone2"), lowVoltage(row, 2));
    }
    addText(set, QStringLiteral("GateStatus"), param(Velkor::GateAlarmHsty), true);
    addButton(set, QStringLiteral("ClearAlarm"));
    // Colours are set once their rows exist; the two fence status rows get none here, while
    // fillSector() colours its own.
    set.setBackgroundColor(QStringLiteral("Status"), row.statusColor);
    set.setBackgroundColor(QStringLiteral("GateStatus"), row.gateColor);
}

void PropertyFiller::fillIOCard(PropertySet &set, Node &element)
{
    Node none;
    Node &row = stateRowOf(element, none);
    addText(set, QStringLiteral("ID"), QString::number(element.address()), true);
    addName(set, QStringLiteral("IOCardName"), text(element.data(0)));
    addText(set, QStringLiteral("BatteryVoltage"), text(row.ioCardParam(Velkor::Voltage)), true);
    // Keys count from 1 and parameters from Relay1: the last turn has relay = 7, key "Relay8" and
    // parameter Relay1 + 7. The eight relay values must therefore follow one another in the
    // enumeration, and so must the inputs below.
    for (int relay = 0; relay < 8; ++relay)
        addCheck(set, QStringLiteral("Relay%1").arg(relay + 1),
                 ioCardOutputParam(row.outputState, Velkor::Relay1 + relay).toBool());
    // Inputs are reported by the card and are read-only; the relays above come from the output
    // state and can be switched.
    for (int input = 0; input < 8; ++input)
        addText(set, QStringLiteral("Input%1").arg(input + 1), text(row.ioCardParam(Velkor::Input1 + input)), true);
}

void PropertyFiller::fillWorkspace(PropertySet &set)
{
    // May be null; each setting below then falls back to an empty or zero value, so the rows are
    // still there.
    const VelkorPalisor::Configuration *settings = theConfiguration;
    // With no tab open the current index is -1, for which tabText() gives an empty name.
    addName(set, QStringLiteral("WorkspaceCaption"), m_tabs ? m_tabs->tabText(m_tabs->currentIndex()) : QString());
    addButton(set, QStringLiteral("Bground image"));
    addCheck(set, QStringLiteral("SoundAlarmActive"), settings && settings->soundAlarmActive);

    // The group's rows are named for the operator and keyed for the edit handling.
    VariantManager &manager = *set.manager;
    // The rows' names are translated and change with the language, so the edit handling must go by
    // the fixed keys entered in propertyKeys.
    QtVariantProperty *group = manager.addProperty(QtVariantPropertyManager::groupTypeId(), tr("Text alarm"));
    auto addSubRow = [&](int type, const QString &name, const QString &key) {
        QtVariantProperty *row = manager.addProperty(type, name);
        group->addSubProperty(row);
        set.propertyKeys.insert(row, key);
        return row;
    };
    addSubRow(QMetaType::QColor, tr("Blinking background"), QStringLiteral("TextAlarmBackground"))
        ->setValue(settings ? settings->textAlarmBGColorMode : QColor());
    addSubRow(QMetaType::QString, tr("Blinking caption"), QStringLiteral("TextAlarmCaption"))
        ->setValue(settings ? settings->alarmCaption : QString());
    QtVariantProperty *mode =
        addSubRow(QtVariantPropertyManager::enumTypeId(), tr("Blinking caption"), QStringLiteral("TextAlarmMode"));
    // The list comes before the index, which picks from it: 0 is "Blink background", 1 is "Change
    // caption". Without settings the mode shows 0.
    mode->setAttribute(QStringLiteral("enumNames"), QStringList{tr("Blink background"), tr("Change caption")});
    mode->setValue(settings ? settings->textAlarmMode : 0);
    // Only the group is handed to the browser, after its rows are in it; they appear beneath it,
    // folded at first.
    set.browser->setExpanded(set.browser->addProperty(group), false);
}

void PropertyFiller::followFont(const QFont &font)
{
    // The tool bar shows the font; its own change signals are for the operator's picks.
    if (m_toolBar.fontCombo) {
        // The blocker lasts to the end of this block, so showing a font does not come back as if
        // the operator had picked it.
        const QSignalBlocker quiet(m_toolBar.fontCombo);
        m_toolBar.fontCombo->setCurrentFont(font);
    }
    if (m_toolBar.fontSizeCombo) {
        const QSignalBlocker quiet(m_toolBar.fontSizeCombo);
        // In a combo box that is not editable this selects the matching entry and changes nothing
        // when the size is not in the list.
        m_toolBar.fontSizeCombo->setCurrentText(QString::number(font.pointSize()));
    }
    // The actions are not blocked: setChecked() may emit toggled() but not triggered(), so a slot
    // that must hear the operator alone belongs on triggered(). Only the exact weight Bold checks
    // the button; DemiBold or Black leaves it unchecked.
    if (m_toolBar.bold)
        m_toolBar.bold->setChecked(font.weight() == QFont::Bold);
    // Oblique counts as italic here, as any style but the normal one checks the button.
    if (m_toolBar.italic)
        m_toolBar.italic->setChecked(font.style() != QFont::StyleNormal);
    if (m_toolBar.underline)
        m_toolBar.underline->setChecked(font.underline());
}

void PropertyFiller::followAlignment(int alignment)
{
    QAction *action = nullptr;
    // Here an alignment outside the three choices changes no button: 129 shows as "Left" in the
    // panel, while the tool bar stays as it was.
    switch (alignment) {
    case alignLeft: action = m_toolBar.alignLeft; break;
    case alignCenter: action = m_toolBar.alignCenter; break;
    case alignRight: action = m_toolBar.alignRight; break;
    default: break;
    }
    if (action)
        action->setChecked(true);
}
