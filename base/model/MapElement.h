#pragma once

#include <QtGlobal>
#include <array>

// One energizer-to-I/O-card mapping entry. In a relay list `id` is the I/O-card
// address 33..63 and each coded value the condition mask of relay 1..8, in column
// order (bit c = condition column c, see IOCardRules::Condition); in an input list
// `id` is the energizer address 1..32 and each coded value the action bits of
// input 1..8. Id 0 is the global entry of an input list.
struct MapElement
{
    quint16 id = 0;
    // Relay lists: the conditions marked "Not latching", a 13-bit mask in device bit
    // order (see toDeviceConditionOrder), not in the column order of codedValue.
    // Input lists: 0, never evaluated.
    quint16 latchingCode = 0;
    std::array<qint32, 8> codedValue{};

    bool operator==(const MapElement &other) const
    {
        return id == other.id && latchingCode == other.latchingCode && codedValue == other.codedValue;
    }
    bool operator!=(const MapElement &other) const { return !(*this == other); }
};

// The controller numbers an energizer's conditions in its own order ("device bit
// order": bit 0 comms failure ... bit 12 panic), which differs from the column order
// the mapping dialog and the relay rules use. The latching code and the exported
// relay masks are in device order.

// The conditions of the low 13 bits of a column-order mask, in device bit order;
// bits 13 and up are ignored, so the result is at most 8191.
quint16 toDeviceConditionOrder(quint32 columnMask);
// Whether the device bit of condition column `column` is set in `code`; a column
// outside 0..12 tests device bit 0.
bool latchingBitOfColumn(quint16 code, int column);
// Relay r's (0..7) condition mask of `entry` in device bit order; 0 for r outside 0..7.
quint16 relayDeviceMask(const MapElement &entry, int relay);
