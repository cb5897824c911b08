#pragma once

#include <QVector>
#include <cstddef>
#include <vector>

// One device record as a controller reports it: byte 0 is the device address;
// controller table records are 32 bytes long.
using DeviceData = std::vector<unsigned char>;
// All records of one controller link (64 on an energizer controller).
using DeviceDataVector = QVector<DeviceData>;

// Record layout argument of every codec routine: framed records carry two leading
// bytes (the first a device type code); every other value means the plain layout.
// The station passes Station.
namespace RecordLayout {
constexpr int Plain = 0;
constexpr int Framed = 1;
constexpr int Station = 2;

// How far a field sits from its plain position.
constexpr std::size_t fieldOffset(int layout)
{
    return layout == Framed ? 2 : 0;
}
} // namespace RecordLayout
