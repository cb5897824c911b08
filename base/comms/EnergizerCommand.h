#pragma once

#include "base/vocabulary/Velkor.h"

#include <QVariant>
#include <optional>
#include <vector>

// The register write that one command for a device of an energizer-controller site
// turns into: the device address and the three bytes the link encodes.
struct EnergizerFrame
{
    int address = 0;
    unsigned char hvlv = 0;
    unsigned char onoff = 0;
    unsigned char clearAlrm = 0;

    bool operator==(const EnergizerFrame &other) const
    {
        return address == other.address && hvlv == other.hvlv && onoff == other.onoff
               && clearAlrm == other.clearAlrm;
    }
};

// How a command for one device of an energizer-controller site changes the
// device's commanded output state (output-state bytes of its state row) and which
// register write it sends. Pure: no link, no tree, no timer.
//
// Energizer rows keep the zone switches in byte 4 (bit 0 zone 1 on, bit 1 zone 2
// on) and the high-voltage flags in byte 3; I/O-card rows keep their relay states
// in byte 3 and nothing in byte 4.
namespace EnergizerCommand {

enum class Target {
    Energizer, // a state row of address 1 to 32
    IOCard,    // a state row of address 33 to 63
    Site,      // the site's state node (address 0)
};

constexpr unsigned char ClearAlarms = 3;

// Sets or clears the bits of `mask` in an output or record byte.
inline void setBits(unsigned char &byte, unsigned char mask, bool on)
{
    byte = on ? static_cast<unsigned char>(byte | mask) : static_cast<unsigned char>(byte & ~mask);
}
inline void setBit(unsigned char &byte, int bit, bool on)
{
    setBits(byte, static_cast<unsigned char>(1u << bit), on);
}

constexpr unsigned char OutputsMarked = 5; // byte 2 of an energizer once a zone command was built

// Applies `command` with `value` to the output bytes (at least five) and gives the
// frame to send; none when nothing is sent. A site-wide ClrAlms is a paced sweep
// that the unit runs itself, so it gives no frame here.
//
// Deliberate limits, for the controller's sake:
// - the site itself (address 0, every energizer at once) only ever takes GlobalEnerg;
// - an I/O card only takes its relay commands; any other command resends its
//   relay byte, never byte 4, so a resend cannot switch all its relays off;
// - an energizer takes no relay command; it resends its zone state instead.
std::optional<EnergizerFrame> apply(Target target, int address, Velkor::CommandSend command,
                                    const QVariant &value, std::vector<unsigned char> &outputs);

} // namespace EnergizerCommand
