/*
 * Reads one named parameter out of an energizer status record by way of a table, built at compile
 * time, that tells for each key which byte to take and how to turn it into a value. A read looks
 * up the entry, adds the layout's offset to its byte and converts by the entry's kind; a key
 * without an entry throws. The change test runs that same read on two records and compares the
 * results. Fence voltages need more than their own byte, since their multiplier comes from the
 * record's R40 flag and marker byte.
 */
#include "base/sdk/EnergizerDecoder.h"

#include <array>
#include <stdexcept>

namespace {

using namespace Velkor;

enum class Decode : uint8_t {
    Unsupported, // the format carries no such key
    Zero,        // Undefinied: always the int32 0, nothing read
    Bit,         // int32 0 or 1
    BitGroup,    // int32 (byte >> shift) & mask
    Byte,        // the raw uint8
    Eighths,     // double byte / 8 (battery and supply volts)
    FenceCond,   // int32 of bits 3-0, a value above 9 reading 0
    StatusWord,  // text of bits 5-4
    CapVoltage,  // double byte x 6.25, int32 0 on an R40
    FenceVoltage, // int32 byte x the model's multiplier
    IsR40,
};

// A default-built Field is Unsupported, so a key that buildFields leaves out throws instead of
// reading byte 0.
struct Field
{
    Decode decode = Decode::Unsupported;
    uint8_t byte = 0; // plain position; framed records carry two bytes more in front
    uint8_t shift = 0;
    uint8_t mask = 0;
};

// IsR40 has to stay the highest key in the table. An entry written past it would stop the
// compile-time build, and a lookup past it ends in the Unsupported exception.
constexpr int KeyCount = IsR40 + 1;
using Fields = std::array<Field, KeyCount>;

// Status bytes 4 to 8 hold one flag per bit, keys numbered bit by bit.
constexpr void setFlags(Fields &fields, int firstKey, int byte, int count)
{
    // Relies on the keys being consecutive in EnergParam: with firstKey MainsFail and byte 4, the
    // key three after MainsFail reads bit 3 of byte 4.
    for (int bit = 0; bit < count; ++bit)
        fields[firstKey + bit] = {Decode::Bit, uint8_t(byte), uint8_t(bit), 1};
}

// Zone 2's keys and fence block repeat zone 1's, 20 keys and 7 bytes further on.
constexpr void setZone(Fields &fields, int firstKey, int base)
{
    const auto at = [](Decode decode, int byte, int shift = 0, int mask = 0) {
        return Field{decode, uint8_t(byte), uint8_t(shift), uint8_t(mask)};
    };
    // Zero for zone 1 and 20 for zone 2, so the zone 1 names below serve both.
    // FenceReturnVoltage_1 lies at 12 + 5 = 17 and its zone 2 twin at 19 + 5 = 24.
    const int zoneKey = firstKey - FenceCond_1;
    fields[zoneKey + FenceCond_1] = at(Decode::FenceCond, base);
    fields[zoneKey + TxRcvd_1] = at(Decode::FenceCond, base);
    // The same two bits as the status word on the next line, here as a number: a byte of 0x25
    // gives (0x25 >> 4) & 3 = 2, and the word "Check".
    fields[zoneKey + FenceStatusInt_1] = at(Decode::BitGroup, base, 4, 3);
    fields[zoneKey + FenceStatus_1] = at(Decode::StatusWord, base);
    fields[zoneKey + FenceChk_1] = at(Decode::Bit, base, 6, 1);
    fields[zoneKey + FenceAlarm_1] = at(Decode::Bit, base, 7, 1);
    fields[zoneKey + ZoneHiLo_1] = at(Decode::BitGroup, base + 1, 0, 3);
    fields[zoneKey + FenceChkHsty_1] = at(Decode::Bit, base + 1, 5, 1);
    fields[zoneKey + FenceAlarmHsty_1] = at(Decode::Bit, base + 1, 6, 1);
    fields[zoneKey + FenceOnOff_1] = at(Decode::Bit, base + 1, 7, 1);
    fields[zoneKey + VautError_1] = at(Decode::Bit, base + 2, 0, 1);
    fields[zoneKey + SCRFail_1] = at(Decode::Bit, base + 2, 1, 1);
    fields[zoneKey + FlyBackFail_1] = at(Decode::Bit, base + 2, 2, 1);
    fields[zoneKey + Interference_1] = at(Decode::Bit, base + 2, 3, 1);
    fields[zoneKey + FenceHTCapVoltage_1] = at(Decode::CapVoltage, base + 3);
    fields[zoneKey + FenceHTCapVoltageByte_1] = at(Decode::Byte, base + 3);
    fields[zoneKey + FenceOutputVoltage_1] = at(Decode::FenceVoltage, base + 4);
    fields[zoneKey + FenceOutputVoltageByte_1] = at(Decode::Byte, base + 4);
    fields[zoneKey + FenceReturnVoltage_1] = at(Decode::FenceVoltage, base + 5);
    fields[zoneKey + FenceReturnVoltageByte_1] = at(Decode::Byte, base + 5);
}

constexpr Fields buildFields()
{
    Fields fields{};
    fields[Undefinied] = {Decode::Zero, 0, 0, 0};
    setFlags(fields, MainsFail, 4, 8);
    setFlags(fields, GateAlarm, 5, 8);
    setFlags(fields, InputZoneHiLo_1, 6, 6);
    setFlags(fields, ExpInput1, 7, 8);
    setFlags(fields, AuxFuse, 8, 6);
    // Set apart from the flags above because it sits in bit 7, while they end at bit 5; bit 6 of
    // byte 8 has no key.
    fields[Service] = {Decode::Bit, 8, 7, 1};
    fields[BatteryVoltage] = {Decode::Eighths, 9, 0, 0};
    fields[BatteryVoltageByte] = {Decode::Byte, 9, 0, 0};
    fields[SupplyVoltage] = {Decode::Eighths, 10, 0, 0};
    fields[SupplyVoltageByte] = {Decode::Byte, 10, 0, 0};
    // Byte 11 is shared: 0x6A gives 10 from its low five bits here and 3 from its top three for
    // ReedSwitchSelection.
    fields[InternalTemp] = {Decode::BitGroup, 11, 0, 0x1F};
    fields[ReedSwitchSelection] = {Decode::BitGroup, 11, 5, 0x07};
    setZone(fields, FenceCond_1, 12);
    setZone(fields, FenceCond_2, 19);
    // The position given here is not used in the read: isR40 picks the byte itself, as it differs
    // by layout in more than the usual offset.
    fields[IsR40] = {Decode::IsR40, 3, 1, 1};
    return fields;
}

constexpr Fields fieldOfKey = buildFields();

// Device type code of the R40 in a framed record's first byte.
constexpr unsigned char R40TypeCode = static_cast<unsigned char>(DeviceType::R40);

// A framed record is judged by its type code in byte 0, any other layout by bit 1 of byte 3, so a
// plain byte 3 of 0x02 means an R40.
bool isR40(const DeviceData &record, int layout)
{
    if (layout == RecordLayout::Framed)
        return record.at(0) == R40TypeCode;
    return (record.at(3) >> 1) & 1;
}

const char *fenceStatusWord(int status)
{
    switch (status) {
    case 1: return "Good";
    case 2: return "Check";
    case 3: return "Bad";
    default: return "";
    }
}

// Compared by the Undefinied key of energizerParamChanged, in this order.
constexpr EnergParam alarmRelevantKeys[] = {
    Panic, MainsFail, ZoneHiLo_1, ZoneHiLo_2, FenceOnOff_1, FenceOnOff_2, SyncLoss, TmprSw,
    Service, GateAlarm, FenceAlarm_1, FenceAlarm_2, ECommsFail, GateAlarmHsty, FenceAlarmHsty_1, FenceAlarmHsty_2,
};

} // namespace

ParamValue getEnergizerParam(const DeviceData &record, Velkor::EnergParam key, int layout)
{
    // The cast turns a negative key into a huge index, so the one upper bound check covers both
    // ends.
    const unsigned index = static_cast<unsigned>(key);
    const Field field = index < fieldOfKey.size() ? fieldOfKey[index] : Field{};
    const size_t position = field.byte + RecordLayout::fieldOffset(layout);

    switch (field.decode) {
    case Decode::Zero: return int32_t(0);
    case Decode::IsR40: return int32_t(isR40(record, layout));
    case Decode::Bit:
    case Decode::BitGroup: return int32_t((record.at(position) >> field.shift) & field.mask);
    case Decode::Byte: return uint8_t(record.at(position));
    case Decode::Eighths: return record.at(position) / 8.0;
    // Only the low four bits count: 0x47 gives 7, while 0x4B gives 11, which is above 9 and reads
    // 0.
    case Decode::FenceCond: {
        const int condition = record.at(position) & 0x0F;
        return int32_t(condition > 9 ? 0 : condition);
    }
    case Decode::StatusWord: return fenceStatusWord((record.at(position) >> 4) & 3);
    case Decode::CapVoltage:
        // Tested before the voltage byte is read. The result type changes with the model too:
        // int32 here, double below, where a byte of 64 gives 400.0.
        if (isR40(record, layout))
            return int32_t(0);
        return record.at(position) * 6.25;
    case Decode::FenceVoltage: {
        // Depends on the whole record, so the same byte 40 reads 40 on an R40, 3200 with a step of
        // 80 and 5000 with a step of 125.
        const int32_t multiplier = energizerFenceVoltageStep(record, layout);
        return int32_t(record.at(position) * multiplier);
    }
    case Decode::Unsupported: break;
    }
    throw std::runtime_error("Unexpected value in switch, getEnergizerParam");
}

bool energizerParamChanged(const DeviceData &newRecord, const DeviceData &oldRecord, Velkor::EnergParam key,
                           int layout)
{
    const auto differs = [&](EnergParam k) {
        return getEnergizerParam(newRecord, k, layout).toInt() != getEnergizerParam(oldRecord, k, layout).toInt();
    };
    // Any real key is compared alone; only Undefinied, whose own value is the constant 0, stands
    // for the whole list.
    if (key != Undefinied)
        return differs(key);
    // Stops at the first difference, so the bytes of later keys are read only while the earlier
    // ones agree.
    for (const EnergParam k : alarmRelevantKeys) {
        if (differs(k))
            return true;
    }
    return false;
}

int32_t energizerFenceVoltageStep(const DeviceData &record, int layout)
{
    // Comes first because the marker byte has no say on an R40.
    if (isR40(record, layout))
        return 1;
    size_t markerByte;
    switch (layout) {
    // The marker is byte 0 of a plain record, and the two extra bytes in front of a framed one
    // move it to 2.
    case RecordLayout::Framed: markerByte = 2; break;
    case RecordLayout::Plain:
    case RecordLayout::Station: markerByte = 0; break;
    default: return 1;
    }
    const unsigned char marker = record.at(markerByte);
    return marker == 193 || marker == 194 ? 80 : 125;
}
