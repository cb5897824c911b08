#include "base/sdk/EnergizerConfigEncoder.h"

#include "base/sdk/CodecArithmetic.h"
#include "base/sdk/EnergizerConfigLayout.h"

#include <stdexcept>
#include <string>

namespace {

using namespace EnergizerConfigLayout;

// Records too short for these keys are left alone: they belong to one form only.
constexpr size_t LongFormBitsMinSize = 56;
constexpr size_t PhoneMinSize = 57;

// PINs and the telephone number keep two digits per byte.
constexpr size_t DigitsPerByte = 2;
constexpr size_t PhoneDigits = 10;

// The text brought to `length` characters: padded at its end with `filler`, or cut.
std::string fitted(std::string text, size_t length, char filler)
{
    text.resize(length, filler);
    return text;
}

// A character's code less that of '0', kept to 4 bits: digits give themselves.
uint8_t pinNibble(char c)
{
    return uint8_t((unsigned(static_cast<unsigned char>(c)) - unsigned('0')) & 0x0Fu);
}

// Digits are themselves; anything else is the filler 15.
uint8_t phoneNibble(char c)
{
    return c >= '0' && c <= '9' ? uint8_t(c - '0') : uint8_t(0x0F);
}

// Two characters per byte from the highest byte of the field down, first in the high nibble.
template<typename Nibble>
void writeDigits(DeviceData &record, const Field &field, const std::string &text, Nibble nibble)
{
    record.at(field.byte); // the highest byte; the others lie below it
    for (int i = 0; i < field.width; ++i) {
        const size_t first = size_t(i) * DigitsPerByte;
        record[size_t(field.byte - i)] = uint8_t(nibble(text[first]) << 4 | nibble(text[first + 1]));
    }
}

uint8_t powerOrThresholdByte(double volts, Scale scale, bool isThreshold)
{
    switch (scale) {
    case Scale::Step170: return lowByteOfTruncated(volts / Step170Volts);
    case Scale::Step80: return lowByteOfTruncated(volts / Step80Volts);
    case Scale::None: break;
    }
    return isThreshold ? lowByteOfTruncated(volts) : 0;
}

[[noreturn]] void refuse(int key)
{
    throw std::runtime_error("Unexpected value in switch, setEnergizerConfig: " + std::to_string(key));
}

} // namespace

void setEnergizerConfig(DeviceData &record, Velkor::DeviceType deviceType, uint8_t familyCode, Velkor::EnergConf key,
                        const ParamValue &value)
{
    if (key == Velkor::NotDefined)
        return;
    if (!isKey(key) || key == Velkor::FirmwareRevision)
        refuse(key);
    const Field field = fieldOfKey[size_t(key)];
    const Scale scale = scaleOf(int(deviceType), familyCode);

    switch (field.kind) {
    case Kind::Nothing: return;
    case Kind::LongFormByte: refuse(key);
    case Kind::Byte: record.at(field.byte) = value.toUInt8(); return;
    case Kind::Bits: {
        unsigned char &byte = record.at(field.byte);
        byte = withBits(byte, field.shift, field.width, value.toInt());
        return;
    }
    case Kind::PinText:
        writeDigits(record, field, fitted(value.toString(), field.width * DigitsPerByte, '0'), pinNibble);
        return;
    case Kind::StorageCap: {
        unsigned char &byte = record.at(field.byte);
        byte = scale == Scale::Step170 ? lowByteOfRounded(value.toDouble() / StorageStep) : 0;
        return;
    }
    case Kind::PowerVoltage:
    case Kind::Threshold: {
        unsigned char &byte = record.at(field.byte);
        byte = powerOrThresholdByte(value.toDouble(), scale, field.kind == Kind::Threshold);
        return;
    }
    case Kind::RearmTime: {
        record.at(field.byte + 1u);
        // Six counts to the unit; only the low 16 bits are kept, so wrapping is harmless.
        const uint32_t counts = uint32_t(value.toInt()) * 6u;
        record[field.byte] = uint8_t(counts & 0xFF);
        record[field.byte + 1u] = uint8_t((counts >> 8) & 0xFF);
        return;
    }
    case Kind::LongFormBits:
        if (record.size() >= LongFormBitsMinSize)
            record[field.byte] = withBits(record[field.byte], field.shift, field.width, value.toInt());
        return;
    case Kind::PhoneText:
        if (record.size() >= PhoneMinSize)
            writeDigits(record, field, fitted(value.toString(), PhoneDigits, '?'), phoneNibble);
        return;
    case Kind::ShortFormByte:
        if (record.size() >= ShortFormSize && isShortFormFamily(familyCode))
            record[field.byte] = value.toUInt8();
        return;
    }
}
