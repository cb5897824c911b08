/*
 * Writes one named parameter into an energizer status record, using a compile-time table that
 * gives each writable key its byte and its way of storing. A write first rejects keys without an
 * entry, then finds the target byte, and only then computes and assigns the new value, so an
 * exception leaves the record as it was. Positions and scales mirror those of the decoder, whose
 * fence voltage step is called here directly; a change to one table has to be made in the other.
 */
#include "base/sdk/EnergizerEncoder.h"

#include "base/sdk/CodecArithmetic.h"
#include "base/sdk/EnergizerDecoder.h"

#include <array>
#include <stdexcept>

namespace {

using namespace Velkor;

enum class Store : uint8_t {
    NotWritable,
    Bits,        // the low `width` bits of toInt() into bits shift.. of the byte
    Eighths,     // volts x 8 (battery and supply)
    CapVoltage,  // volts / 6.25
    FenceVoltage // volts / the record's fence voltage step
};

// The default is NotWritable, so leaving a key out of buildFields is what makes it read-only.
struct Field
{
    Store store = Store::NotWritable;
    uint8_t byte = 0; // plain position
    uint8_t shift = 0;
    // A count of bits, where the decoder's table holds a mask: width 2 here matches mask 3 there.
    uint8_t width = 0;
};

constexpr int KeyCount = IsR40 + 1;
using Fields = std::array<Field, KeyCount>;

constexpr void setFlags(Fields &fields, int firstKey, int byte, int count)
{
    for (int bit = 0; bit < count; ++bit)
        fields[firstKey + bit] = {Store::Bits, uint8_t(byte), uint8_t(bit), 1};
}

// Zone 2's keys and fence block repeat zone 1's, 20 keys and 7 bytes further on.
// TxRcvd, the status word and the raw voltage bytes are read-only views.
constexpr void setZone(Fields &fields, int firstKey, int base)
{
    const auto at = [](Store store, int byte, int shift = 0, int width = 0) {
        return Field{store, uint8_t(byte), uint8_t(shift), uint8_t(width)};
    };
    // Zero for zone 1 and 20 for zone 2, which lets the zone 1 names below address either zone.
    const int zoneKey = firstKey - FenceCond_1;
    // Shares its byte with the three entries that follow: bits 0-3 here, then 4-5, 6 and 7, with
    // no overlap.
    fields[zoneKey + FenceCond_1] = at(Store::Bits, base, 0, 4);
    fields[zoneKey + FenceStatusInt_1] = at(Store::Bits, base, 4, 2);
    fields[zoneKey + FenceChk_1] = at(Store::Bits, base, 6, 1);
    fields[zoneKey + FenceAlarm_1] = at(Store::Bits, base, 7, 1);
    fields[zoneKey + ZoneHiLo_1] = at(Store::Bits, base + 1, 0, 2);
    fields[zoneKey + FenceChkHsty_1] = at(Store::Bits, base + 1, 5, 1);
    fields[zoneKey + FenceAlarmHsty_1] = at(Store::Bits, base + 1, 6, 1);
    fields[zoneKey + FenceOnOff_1] = at(Store::Bits, base + 1, 7, 1);
    fields[zoneKey + VautError_1] = at(Store::Bits, base + 2, 0, 1);
    fields[zoneKey + SCRFail_1] = at(Store::Bits, base + 2, 1, 1);
    fields[zoneKey + FlyBackFail_1] = at(Store::Bits, base + 2, 2, 1);
    fields[zoneKey + Interference_1] = at(Store::Bits, base + 2, 3, 1);
    fields[zoneKey + FenceHTCapVoltage_1] = at(Store::CapVoltage, base + 3);
    fields[zoneKey + FenceOutputVoltage_1] = at(Store::FenceVoltage, base + 4);
    fields[zoneKey + FenceReturnVoltage_1] = at(Store::FenceVoltage, base + 5);
}

constexpr Fields buildFields()
{
    Fields fields{};
    setFlags(fields, MainsFail, 4, 8);
    setFlags(fields, GateAlarm, 5, 8);
    setFlags(fields, InputZoneHiLo_1, 6, 6);
    setFlags(fields, ExpInput1, 7, 8);
    setFlags(fields, AuxFuse, 8, 6);
    fields[Service] = {Store::Bits, 8, 7, 1};
    fields[BatteryVoltage] = {Store::Eighths, 9, 0, 0};
    fields[SupplyVoltage] = {Store::Eighths, 10, 0, 0};
    setZone(fields, FenceCond_1, 12);
    setZone(fields, FenceCond_2, 19);
    return fields;
}

constexpr Fields fieldOfKey = buildFields();

} // namespace

void setEnergizerParam(DeviceData *record, Velkor::EnergParam key, const ParamValue &value, int layout)
{
    if (!record)
        return;
    const unsigned index = static_cast<unsigned>(key);
    const Field field = index < fieldOfKey.size() ? fieldOfKey[index] : Field{};
    // Thrown before the record is touched, and also for keys outside the table, which got a
    // default Field.
    if (field.store == Store::NotWritable)
        throw std::runtime_error("Unexpected value in switch, setEnergizerParam");

    // A reference into the record, so the assignments below write in place. A record too short for
    // this byte throws here.
    unsigned char &target = record->at(field.byte + RecordLayout::fieldOffset(layout));
    switch (field.store) {
    case Store::Bits: target = withBits(target, field.shift, field.width, value.toInt()); break;
    // 12.6 volts become 100.8 and are stored as 101, which reads back as 12.625.
    case Store::Eighths: target = lowByteOfRounded(value.toDouble() * 8.0); break;
    case Store::CapVoltage: target = lowByteOfRounded(value.toDouble() / 6.25); break;
    case Store::FenceVoltage: {
        // The step reads the model byte and the address; either may be missing.
        const int32_t step = energizerFenceVoltageStep(*record, layout);
        // The step is 1, 80 or 125, never 0. At 80, 1000 volts give 12.5, stored as 13 and read
        // back as 1040; at 125 they give exactly 8.
        target = lowByteOfRounded(value.toDouble() / step);
        break;
    }
    case Store::NotWritable: break;
    }
}
