/*
 * Turns one command into the frame to send and keeps the commanded state in the device's output
 * bytes. apply pads those bytes, answers GlobalEnerg on its own and otherwise branches by target.
 * The branches change the caller's vector in place, so a command for one zone or relay sends the
 * others as they were last stored.
 */
#include "base/comms/EnergizerCommand.h"

namespace EnergizerCommand {

namespace {
constexpr int MarkByte = 2;
constexpr int HighVoltageByte = 3; // I/O cards: the relay byte
constexpr int ZoneOnByte = 4;
constexpr unsigned char BothZones = 3;

bool isRelayCommand(Velkor::CommandSend command)
{
    // Needs the eight relay commands to be consecutive enum values.
    return command >= Velkor::ActivateRelay1 && command <= Velkor::ActivateRelay8;
}

std::optional<EnergizerFrame> applyToEnergizer(int address, Velkor::CommandSend command, bool on,
                                               std::vector<unsigned char> &out)
{
    unsigned char &hv = out[HighVoltageByte];
    unsigned char &zones = out[ZoneOnByte];
    // The bit changes before the frame is built from the same references: with zones at 1,
    // ActivateEnergZone2 on sends 3.
    auto zoneCommand = [&](unsigned char &byte, unsigned char mask, bool set, unsigned char clear) {
        setBits(byte, mask, set);
        out[MarkByte] = OutputsMarked;
        return EnergizerFrame{address, hv, zones, clear};
    };
    switch (command) {
    case Velkor::ActivateAllEnerg:
        return EnergizerFrame{address, BothZones, on ? BothZones : static_cast<unsigned char>(0), ClearAlarms};
    case Velkor::ActivateEnergZone1:
        return zoneCommand(zones, 0x01, on, ClearAlarms);
    case Velkor::ActivateEnergZone2:
        return zoneCommand(zones, 0x02, on, ClearAlarms);
    case Velkor::ActivateEnerg:
        return zoneCommand(zones, BothZones, on, ClearAlarms);
    case Velkor::LowVoltageZoneAllEnerg:
        // Both zones go on whatever byte 4 holds; bytes 2 and 4 stay as they are.
        hv = on ? 0 : BothZones;
        return EnergizerFrame{address, hv, BothZones, 0};
    case Velkor::LowVoltageEnerg:
        // A set bit means high voltage, so switching low voltage on clears it.
        return zoneCommand(hv, BothZones, !on, 0);
    case Velkor::LowVoltageZone1:
        return zoneCommand(hv, 0x01, !on, 0);
    case Velkor::LowVoltageZone2:
        return zoneCommand(hv, 0x02, !on, 0);
    case Velkor::ClrAlms:
        return EnergizerFrame{address, hv, zones, ClearAlarms};
    default:
        // Anything else (relay commands included) resends the zone state.
        return EnergizerFrame{address, hv, zones, 0};
    }
}

std::optional<EnergizerFrame> applyToIOCard(int address, Velkor::CommandSend command, bool on,
                                            std::vector<unsigned char> &out)
{
    unsigned char &relays = out[HighVoltageByte];
    // The distance from ActivateRelay1 is the bit number: a distance of 2 turns 0x01 into 0x05.
    if (isRelayCommand(command))
        setBit(relays, command - Velkor::ActivateRelay1, on);
    // The card's frame carries its relay mask in the onoff place.
    return EnergizerFrame{address, 0, relays, 0};
}

EnergizerFrame globalFrame(int address, const QVariant &value)
{
    // Bits 0 and 1 switch the zones, bits 2 and 3 are the high-voltage flags: 13 gives onoff 1 and
    // hvlv 3.
    const unsigned v = value.toUInt();
    return {address, static_cast<unsigned char>((v >> 2) & BothZones),
            static_cast<unsigned char>(v & BothZones), ClearAlarms};
}
} // namespace

std::optional<EnergizerFrame> apply(Target target, int address, Velkor::CommandSend command,
                                    const QVariant &value, std::vector<unsigned char> &outputs)
{
    // Must come before the helpers take references to bytes 3 and 4; added bytes are 0.
    if (outputs.size() <= ZoneOnByte)
        outputs.resize(ZoneOnByte + 1, 0);
    // The site sends to address 0, whatever address was passed.
    if (command == Velkor::GlobalEnerg && target != Target::IOCard)
        return globalFrame(target == Target::Site ? 0 : address, value);
    const bool on = value.toBool();
    switch (target) {
    case Target::Energizer:
        return applyToEnergizer(address, command, on, outputs);
    case Target::IOCard:
        return applyToIOCard(address, command, on, outputs);
    case Target::Site:
        break;
    }
    return std::nullopt;
}

} // namespace EnergizerCommand
