/*
 * Turns one field of a power-monitor record into a ParamValue, with position, width and scale
 * picked by the key. Multi-byte fields go through littleEndian, which checks the length, and then
 * through scaled, except BatVoltage, which stays an unscaled integer.
 */
#include "base/sdk/SolvaneDecoder.h"

#include <stdexcept>

namespace {

using Key = Velkor::VSSMParam;

// The last byte is read first, so a short record fails before anything is read.
uint32_t littleEndian(const DeviceData &record, size_t first, size_t count)
{
    record.at(first + count - 1);
    uint32_t value = 0;
    // Counting down takes the highest byte first: bytes 0x34, 0x12 give 0x1234, or 4660.
    for (size_t i = count; i-- > 0;)
        value = value << 8 | record[first + i];
    return value;
}

uint32_t word(const DeviceData &record, size_t first)
{
    return littleEndian(record, first, 2);
}

double scaled(uint32_t value, float step)
{
    // float holds every integer exactly only up to 16777216, so a larger four-byte PanelWatt count
    // may be rounded before scaling.
    return double(float(value) * step);
}

} // namespace

ParamValue solvaneParam(const DeviceData &record, Velkor::VSSMParam key)
{
    switch (key) {
    case Key::SubCmdPending: return uint8_t(record.at(6) & 0x0F);
    case Key::SubCmdReady: return uint8_t(record.at(6) >> 4);
    case Key::PanelVoltage: return scaled(word(record, 7), 0.01f);
    case Key::PanelCurrent: return scaled(word(record, 9), 0.01f);
    case Key::PanelWatt: return scaled(littleEndian(record, 11, 4), 0.01f);
    case Key::StateFlags: return uint8_t(record.at(15));
    case Key::BatVoltage: return int32_t(word(record, 16));
    case Key::BatCurrent: return scaled(word(record, 18), 0.1f);
    case Key::LoadState: return uint8_t(record.at(20));
    case Key::LoadVoltage: return scaled(word(record, 21), 0.01f);
    case Key::LoadCurrent: return scaled(word(record, 23), 0.1f);
    }
    throw std::runtime_error("Unexpected value in switch, solvaneParam");
}
