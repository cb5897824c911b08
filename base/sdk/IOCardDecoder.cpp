#include "base/sdk/IOCardDecoder.h"

#include <stdexcept>

namespace {

using namespace Velkor;

// Plain positions; framed records carry two bytes more in front.
constexpr size_t InputByte = 4;
constexpr size_t VoltageByte = 5;
constexpr size_t RelayByte = 6;
// The whole-byte comparison of the input history always looks here, also where
// the compact form keeps the history one byte earlier.
constexpr size_t HistoryByte = 8;

// Cards of the 193/194 family send a compact record without temperature.
bool isCompactMarker(unsigned char byte)
{
    return byte == 193 || byte == 194;
}

// Where temperature and input history sit in this record; -1 where it has none.
struct ExtraPositions
{
    int temperature;
    int history;
};

ExtraPositions extraPositions(const DeviceData &record, int layout)
{
    switch (layout) {
    case RecordLayout::Plain: {
        const bool compact = isCompactMarker(record.at(0)) && (record.size() == 8 || record.size() == 9);
        return compact ? ExtraPositions{-1, 7} : ExtraPositions{7, 8};
    }
    case RecordLayout::Framed: return isCompactMarker(record.at(2)) ? ExtraPositions{-1, 9} : ExtraPositions{9, 10};
    default: return {-1, -1};
    }
}

// Key 0 of a group is the whole byte, keys 1 to 8 its bits 0 to 7.
ParamValue byteOrBit(unsigned char byte, int keyInGroup)
{
    if (keyInGroup == 0)
        return uint8_t(byte);
    return int32_t((byte >> (keyInGroup - 1)) & 1);
}

bool changed(const DeviceData &newRecord, const DeviceData &oldRecord, IOCardParam wholeByteKey, size_t wholeByte,
             int number, int layout)
{
    if (number == -1) {
        const size_t position = wholeByte + RecordLayout::fieldOffset(layout);
        return newRecord.at(position) != oldRecord.at(position);
    }
    const IOCardParam key = IOCardParam(wholeByteKey + (number >= 1 && number <= 7 ? number : 8));
    return getIOCardParam(newRecord, key, layout).toInt() != getIOCardParam(oldRecord, key, layout).toInt();
}

} // namespace

ParamValue getIOCardParam(const DeviceData &record, Velkor::IOCardParam key, int layout)
{
    const size_t offset = RecordLayout::fieldOffset(layout);
    const unsigned k = static_cast<unsigned>(key);
    if (k == Voltage)
        return record.at(VoltageByte + offset) * 0.125;
    if (k <= Relay8)
        return byteOrBit(record.at(RelayByte + offset), k - Relay0);
    if (k <= Input8)
        return byteOrBit(record.at(InputByte + offset), k - Input0);
    if (k > InpHsty8)
        throw std::runtime_error("Unexpected value in switch, getIOCardParam");

    const ExtraPositions extra = extraPositions(record, layout);
    if (k == Temperature) {
        if (extra.temperature < 0)
            return int32_t(0);
        return int32_t(static_cast<int8_t>(record.at(size_t(extra.temperature))));
    }
    if (extra.history < 0)
        return uint8_t(0);
    return byteOrBit(record.at(size_t(extra.history)), k - InpHsty0);
}

bool ioCardInputChanged(const DeviceData &newRecord, const DeviceData &oldRecord, int input, int layout)
{
    return changed(newRecord, oldRecord, Input0, InputByte, input, layout);
}

bool ioCardInputHistoryChanged(const DeviceData &newRecord, const DeviceData &oldRecord, int input, int layout)
{
    return changed(newRecord, oldRecord, InpHsty0, HistoryByte, input, layout);
}

bool ioCardRelayChanged(const DeviceData &newRecord, const DeviceData &oldRecord, int relay, int layout)
{
    return changed(newRecord, oldRecord, Relay0, RelayByte, relay, layout);
}
