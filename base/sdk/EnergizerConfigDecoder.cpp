/*
 * Turns one key of an energizer configuration record into a typed value. The key picks a Field
 * from the shared layout table and the field's kind picks how its bytes are read, while the
 * record's length and the device type pick the voltage scale. Record bytes are read through at(),
 * so a short record throws instead of being read past its end.
 */
#include "base/sdk/EnergizerConfigDecoder.h"

#include "base/sdk/EnergizerConfigLayout.h"

#include <stdexcept>
#include <string>

namespace {

using namespace EnergizerConfigLayout;

// Each nibble written as a decimal number, highest byte first: a nibble above 9
// (no digit the keypad can enter) shows as two characters rather than being hidden.
std::string pinText(const DeviceData &record, const Field &field)
{
    // Bytes 8, 7 and 6 holding 0x12, 0x34 and 0x56 give "123456"; a byte 0x1A gives "110", so the
    // text can outgrow two characters per byte.
    std::string text;
    for (int i = 0; i < field.width; ++i) {
        const unsigned char byte = record.at(size_t(field.byte - i));
        text += std::to_string(byte >> 4);
        text += std::to_string(byte & 0x0F);
    }
    return text;
}

// Ten characters, byte 56 first; the filler nibble 15 reads '?'.
std::string phoneText(const DeviceData &record, const Field &field)
{
    std::string text;
    for (int i = 0; i < field.width; ++i) {
        const unsigned char byte = record.at(size_t(field.byte - i));
        text += char('0' + (byte >> 4));
        text += char('0' + (byte & 0x0F));
    }
    return text;
}

int32_t bitsOf(unsigned char byte, const Field &field)
{
    // 0xB4 with shift 4 and width 3 gives 0xB, then 3: the mask drops bit 7.
    return (byte >> field.shift) & ((1 << field.width) - 1);
}

double scaled(unsigned char byte, Scale scale)
{
    return byte * (scale == Scale::Step170 ? Step170Volts : Step80Volts);
}

} // namespace

ParamValue getEnergizerConf(const DeviceData &record, uint8_t deviceType, uint8_t /*spare*/, Velkor::EnergConf key,
                            uint8_t raw)
{
    // Must precede the lookup, since the key indexes the table directly.
    if (!isKey(key))
        throw std::runtime_error("Unexpected value in switch, getEnergizerConf");
    const Field field = fieldOfKey[size_t(key)];
    const size_t size = record.size();
    const Scale scale = scaleOf(deviceType, familyOfSize(size));
    // Reads only when called, so a branch returning a fixed value never throws on a short record.
    const auto byte = [&record, &field] { return record.at(field.byte); };

    switch (field.kind) {
    case Kind::Nothing: return int32_t(0);
    case Kind::Byte: return uint8_t(byte());
    case Kind::Bits: return bitsOf(byte(), field);
    case Kind::PinText: return pinText(record, field);
    case Kind::StorageCap:
        // Tested before raw, unlike PowerVoltage: outside this scale even a raw request gets 0.
        if (scale != Scale::Step170)
            return int32_t(0);
        return raw ? double(byte()) : byte() * StorageStep;
    case Kind::PowerVoltage:
        if (raw)
            return double(byte());
        if (scale == Scale::None)
            return int32_t(0);
        return scaled(byte(), scale);
    case Kind::Threshold:
        if (raw || scale == Scale::None)
            return double(byte());
        return scaled(byte(), scale);
    case Kind::RearmTime: {
        // Bytes 0x2C and 0x01 make 300 counts, returned as 50; a remainder is dropped.
        const unsigned counts = record.at(field.byte) | (record.at(field.byte + 1u) << 8);
        return int32_t(counts / 6);
    }
    case Kind::LongFormBits:
        if (size != LongFormSize)
            return int32_t(0);
        return bitsOf(byte(), field);
    case Kind::LongFormByte:
        if (size != LongFormSize)
            return int32_t(0);
        return uint8_t(byte());
    case Kind::PhoneText:
        if (size != LongFormSize)
            return true;
        return phoneText(record, field);
    case Kind::ShortFormByte:
        if (size != ShortFormSize)
            return int32_t(0);
        return uint8_t(byte());
    }
    throw std::runtime_error("Unexpected value in switch, getEnergizerConf");
}
