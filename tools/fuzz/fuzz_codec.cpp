// libFuzzer target over the codec routines that take records from outside: the
// energizer configuration decoder and encoder, the status encoder, the KMPT and
// Solvane decoders, the KMPT evaluation and the frame checks, with arbitrary keys,
// sensors, layouts, values and record lengths.
//
// Input: <routine> <key> <sensor or device type> <options> <value bytes...> <record>.
// The routines may throw only what they document (std::out_of_range for a record
// too short, std::runtime_error for a key outside their table); anything else, a
// sanitizer report, or a result that contradicts the codec's own rules aborts.

#include "base/sdk/Checksums.h"
#include "base/sdk/EnergizerConfigDecoder.h"
#include "base/sdk/EnergizerConfigEncoder.h"
#include "base/sdk/EnergizerConfigLayout.h"
#include "base/sdk/EnergizerDecoder.h"
#include "base/sdk/EnergizerEncoder.h"
#include "base/sdk/KmptDecoder.h"
#include "base/sdk/SolvaneDecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void require(bool condition, const char *what)
{
    if (!condition)
        fail(what);
}

// Reads the input front to back; an exhausted input reads zeros.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }

    template<typename T>
    T raw()
    {
        T value{};
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char &b : bytes)
            b = byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // The rest of the input.
    DeviceData rest()
    {
        DeviceData data(m_data + m_at, m_data + m_size);
        m_at = m_size;
        return data;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Every alternative a caller might hand an encoder, from arbitrary bytes.
ParamValue valueFrom(Input &in, uint8_t kind)
{
    switch (kind % 7) {
    case 0: return in.raw<int32_t>();
    case 1: return in.raw<double>(); // NaN, infinities and huge values included
    case 2: return in.byte();
    case 3: return in.raw<uint32_t>();
    case 4: return bool(in.byte() & 1);
    case 5: {
        std::string text;
        for (uint8_t length = in.byte() % 16; length > 0; --length)
            text += char(in.byte());
        return text;
    }
    default: return ParamValue();
    }
}

int layoutFrom(uint8_t options)
{
    return options & 0x03; // plain, framed, the station's and one the codec does not know
}

void decodeConfiguration(Input &in)
{
    const int key = in.byte() & 0x7F; // every EnergConf value and a few beyond
    const uint8_t deviceType = in.byte();
    const uint8_t options = in.byte();
    const DeviceData record = in.rest();
    try {
        const ParamValue value = getEnergizerConf(record, deviceType, options >> 1, Velkor::EnergConf(key),
                                                  options & 1);
        require(key < EnergizerConfigLayout::KeyCount, "a key beyond the enum answered");
        require(value.hasValue(), "a configuration key answered nothing");
        if (key == Velkor::InstallerPhone && value.index() == ParamValue::Text)
            require(value.toString().size() == 10, "telephone text not ten characters");
    } catch (const std::out_of_range &) {
        require(record.size() != EnergizerConfigLayout::LongFormSize &&
                    record.size() != EnergizerConfigLayout::ShortFormSize,
                "a record of either form was too short");
    } catch (const std::runtime_error &) {
        require(key >= EnergizerConfigLayout::KeyCount, "a key of the enum was refused");
    }
}

void encodeConfiguration(Input &in)
{
    using namespace EnergizerConfigLayout;
    const int key = in.byte() & 0x7F;
    const auto deviceType = Velkor::DeviceType(in.byte() % 8);
    const uint8_t options = in.byte();
    const uint8_t families[] = {UnsizedFamily, LongFormFamily, ShortFormFamily, ShortFormFamilyAlt, options};
    const uint8_t family = families[(options >> 3) % 5];
    const ParamValue value = valueFrom(in, options);
    const DeviceData before = in.rest();
    DeviceData record = before;
    try {
        setEnergizerConfig(record, deviceType, family, Velkor::EnergConf(key), value);
    } catch (const std::out_of_range &) {
        require(record == before, "a refused write changed the record");
        require(before.size() <= 50, "a fixed-place field beyond byte 50 was out of range");
        return;
    } catch (const std::runtime_error &) {
        require(record == before, "a refused key changed the record");
        require(!isKey(key) || key == Velkor::FirmwareRevision || fieldOfKey[size_t(key)].kind == Kind::LongFormByte,
                "a writable key was refused");
        return;
    }
    require(record.size() == before.size(), "a write resized the record");
    size_t changed = 0;
    for (size_t i = 0; i < record.size(); ++i)
        changed += record[i] != before[i];
    require(changed <= 5, "a write changed more than one field");

    // Fields of fixed place read back exactly what was written, and nothing beside them changed.
    const Field field = fieldOfKey[size_t(key)];
    if (field.kind != Kind::Bits && field.kind != Kind::Byte)
        return;
    const int width = field.kind == Kind::Bits ? field.width : 8;
    const unsigned ones = (1u << width) - 1u;
    const ParamValue back = getEnergizerConf(record, uint8_t(deviceType), 0, Velkor::EnergConf(key), 0);
    if (field.kind == Kind::Bits)
        require(back == ParamValue(int32_t(unsigned(value.toInt()) & ones)), "bit field did not read back");
    else
        require(back == ParamValue(value.toUInt8()), "byte did not read back");
    for (size_t i = 0; i < record.size(); ++i) {
        const unsigned owned = i == field.byte ? ones << field.shift : 0u;
        require(((record[i] ^ before[i]) & ~owned) == 0, "a write changed bits beside its field");
    }
}

void encodeStatus(Input &in)
{
    const int key = in.byte() & 0x7F;
    in.byte();
    const uint8_t options = in.byte();
    const ParamValue value = valueFrom(in, options >> 2);
    const DeviceData before = in.rest();
    DeviceData record = before;
    try {
        setEnergizerParam(&record, Velkor::EnergParam(key), value, layoutFrom(options));
    } catch (const std::exception &) {
        require(record == before, "a refused write changed the record");
        return;
    }
    size_t changed = 0;
    for (size_t i = 0; i < record.size(); ++i)
        changed += record[i] != before[i];
    require(changed <= 1, "a status write changed more than one byte");
    // What was written decodes without error from the same record.
    (void)getEnergizerParam(record, Velkor::EnergParam(key), layoutFrom(options));
}

// A KMPT record is out of range only where its last entry is cut short.
void requireEntryCutShort(const DeviceData &record, int layout)
{
    const size_t lead = layout == RecordLayout::Framed ? 5 : 3;
    require(record.size() > lead && (record.size() - lead) % 37 != 0, "a whole entry was out of range");
}

void decodeKmpt(Input &in)
{
    const auto key = Velkor::KMPTParam(int8_t(in.byte()));
    const int sensor = in.byte();
    const uint8_t options = in.byte();
    const DeviceData record = in.rest();
    try {
        (void)getKMPTParam(record, key, sensor, layoutFrom(options));
    } catch (const std::out_of_range &) {
        requireEntryCutShort(record, layoutFrom(options));
    }
}

void evaluateKmpt(Input &in)
{
    const auto type = Velkor::SBobbinValueType(int8_t(in.byte()));
    const int sensor = in.byte();
    const uint8_t options = in.byte();
    KMPTThresholds thresholds;
    for (double &threshold : thresholds)
        threshold = in.raw<double>();
    const DeviceData record = in.rest();
    try {
        (void)evaluateKMPTSensor(record, sensor, options & 4, options & 8, type, thresholds, layoutFrom(options));
    } catch (const std::out_of_range &) {
        requireEntryCutShort(record, layoutFrom(options));
    }
}

void decodeSolvane(Input &in)
{
    const int key = int8_t(in.byte());
    const DeviceData record = in.rest();
    try {
        (void)solvaneParam(record, Velkor::VSSMParam(key));
        require(key >= 0 && key <= 10, "a key beyond the enum answered");
    } catch (const std::out_of_range &) {
        require(record.size() < 25, "a full record was out of range");
    } catch (const std::runtime_error &) {
        require(key < 0 || key > 10, "a key of the enum was refused");
    }
}

void checkFrames(Input &in)
{
    const char part = char(in.byte());
    const DeviceData frame = in.rest();
    (void)checkFrameCrc16(frame);
    try {
        (void)checkFrameCrc8(frame, part);
    } catch (const std::out_of_range &) {
        require((part == 'A' && frame.size() < 5) || (part == 'B' && frame.empty()), "a frame check read too far");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    Input in(data + 1, size - 1);
    switch (data[0] % 7) {
    case 0: decodeConfiguration(in); break;
    case 1: encodeConfiguration(in); break;
    case 2: encodeStatus(in); break;
    case 3: decodeKmpt(in); break;
    case 4: evaluateKmpt(in); break;
    case 5: decodeSolvane(in); break;
    default: checkFrames(in); break;
    }
    return 0;
}
