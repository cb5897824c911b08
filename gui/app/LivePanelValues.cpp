/*
 * Copies the live values of a device row into the rows of a property panel, addressed by their
 * text keys. The type of the bound element decides which group of keys is written, while the
 * values come from the separate device row. An energizer's panel reuses the writers for both zones
 * and the gate, so one key has the same meaning on each panel.
 */
#include "gui/app/LivePanelValues.h"

#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/vocabulary/Velkor.h"
#include "gui/properties/PropertySet.h"


namespace {

// Columns of the energizer's row that are read through data().
constexpr int DurationColumn = 7;
constexpr int AttemptsColumn = 8;
constexpr int LastTryColumn = 9;

// The keys of one fence zone and the record parameters behind them.
struct ZoneKeys
{
    const char *returnVolt;
    const char *condition;
    const char *status;
    const char *on;
    const char *lowVoltage;
    int returnVoltParam;
    int conditionParam;
    int statusParam;
    int onOffParam;
    int hiLoParam;
};

// Zone n is entry n - 1. The initialisers are positional, so their order must follow the fields of
// ZoneKeys.
const ZoneKeys zoneKeys[2] = {
    {"FenceReturnVolt1", "FenceCondition1", "FenceStatus1", "FenceOn1", "LowVoltageZone1",
     Velkor::FenceReturnVoltage_1, Velkor::FenceCond_1, Velkor::FenceStatus_1, Velkor::FenceOnOff_1,
     Velkor::ZoneHiLo_1},
    {"FenceReturnVolt2", "FenceCondition2", "FenceStatus2", "FenceOn2", "LowVoltageZone2",
     Velkor::FenceReturnVoltage_2, Velkor::FenceCond_2, Velkor::FenceStatus_2, Velkor::FenceOnOff_2,
     Velkor::ZoneHiLo_2},
};

// An invalid value becomes an empty text, so the panel row is blanked and does not keep an old
// reading.
QString text(const QVariant &value)
{
    return value.toString();
}

// A check-box row takes "true" or "false".
QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void LivePanelValues::write(PropertySet &panel, const Node &bound, Node &row)
{
    switch (bound.type) {
    case NodeType::Energizer:
        writeEnergizer(panel, row);
        break;
    case NodeType::Sector:
        // zoneKeys has two entries, so a sector with another address must not reach writeZone,
        // which does not check its index.
        if (bound.address() == 1 || bound.address() == 2)
            writeZone(panel, row, bound.address(), true);
        break;
    case NodeType::Gate:
        writeGate(panel, row);
        break;
    case NodeType::IOCard:
        writeIOCard(panel, row);
        break;
    default:
        break;
    }
}

void LivePanelValues::writeEnergizer(PropertySet &panel, Node &row)
{
    panel.setValue(QStringLiteral("Status"), AlarmVisualizer::statusText(row.status()));
    panel.setBackgroundColor(QStringLiteral("Status"), row.statusColor);
    panel.setValue(QStringLiteral("Duration"), text(row.data(DurationColumn)));
    panel.setValue(QStringLiteral("Attempts"), text(row.data(AttemptsColumn)));
    panel.setValue(QStringLiteral("LastTried"), text(row.data(LastTryColumn)));
    panel.setValue(QStringLiteral("BatteryVoltage"), text(row.energizerParam(Velkor::BatteryVoltage)));
    panel.setValue(QStringLiteral("MainFail"), text(row.energizerParam(Velkor::MainsFail)));
    panel.setValue(QStringLiteral("Tamper"), text(row.energizerParam(Velkor::TmprSw)));
    // The energizer's own rows show the zones' values; only a zone's panel colours them.
    writeZone(panel, row, 1, false);
    writeZone(panel, row, 2, false);
    writeGate(panel, row);
}

void LivePanelValues::writeZone(PropertySet &panel, Node &row, int zone, bool coloured)
{
    const ZoneKeys &keys = zoneKeys[zone - 1];
    panel.setValue(QLatin1String(keys.returnVolt), text(row.energizerParam(keys.returnVoltParam)));
    panel.setValue(QLatin1String(keys.condition), text(row.energizerParam(keys.conditionParam)));
    panel.setValue(QLatin1String(keys.status), text(row.energizerParam(keys.statusParam)));
    if (coloured)
        panel.setBackgroundColor(QLatin1String(keys.status), zone == 1 ? row.zone1Color : row.zone2Color);
    // These two come from outputState, whereas the three values above come from the energizer's
    // parameters.
    panel.setValue(QLatin1String(keys.on), flag(energizerOutputParam(row.outputState, keys.onOffParam).toBool()));
    // The flag is inverted: a set hiLoParam shows "false" for low voltage, and a cleared one shows
    // "true".
    panel.setValue(QLatin1String(keys.lowVoltage),
                   flag(!energizerOutputParam(row.outputState, keys.hiLoParam).toBool()));
}

void LivePanelValues::writeGate(PropertySet &panel, Node &row)
{
    // The history flag is read, not GateAlarm, so the text can stay "Open" after the alarm itself
    // is over.
    const bool open = row.energizerParam(Velkor::GateAlarmHsty).toBool();
    panel.setValue(QStringLiteral("GateStatus"), open ? QStringLiteral("Open") : QStringLiteral("Closed"));
    panel.setBackgroundColor(QStringLiteral("GateStatus"), row.gateColor);
}

void LivePanelValues::writeIOCard(PropertySet &panel, Node &row)
{
    panel.setValue(QStringLiteral("BatteryVoltage"), text(row.ioCardParam(Velkor::Voltage)));
    // Keys count from 1 and bits from 0: bit 0 fills Relay1 and Input1, bit 7 fills Relay8 and
    // Input8. Adding the bit to Velkor::Relay1 and Velkor::Input1 requires each group of eight
    // constants to be consecutive.
    for (int bit = 0; bit < 8; ++bit) {
        const QString number = QString::number(bit + 1);
        panel.setValue(QStringLiteral("Relay") + number,
                       flag(ioCardOutputParam(row.outputState, Velkor::Relay1 + bit).toBool()));
        panel.setValue(QStringLiteral("Input") + number, text(row.ioCardParam(Velkor::Input1 + bit)));
    }
}
