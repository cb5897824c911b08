#pragma once

#include <QtGlobal>
#include <array>

// One energizer-to-I/O-card mapping entry. In a relay list `id` is the I/O-card
// address 33..63 and each coded value the condition mask of relay 1..8; in an input
// list `id` is the energizer address 1..32 and each coded value the action bits of
// input 1..8. Id 0 is the global entry.
struct MapElement
{
    quint16 id = 0;
    quint16 latchingCode = 0; // relays that do not latch
    std::array<qint32, 8> codedValue{};

    bool operator==(const MapElement &other) const
    {
        return id == other.id && latchingCode == other.latchingCode && codedValue == other.codedValue;
    }
    bool operator!=(const MapElement &other) const { return !(*this == other); }
};
