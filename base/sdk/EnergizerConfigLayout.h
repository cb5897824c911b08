#pragma once

// Where each EnergConf key lives in an energizer configuration record; shared by
// the configuration decoder and encoder so that both read one layout.
//
// The record is 59 bytes long (long form), 58 bytes (short form) or of another
// length. Its family code follows from the length when reading and is given by the
// caller when writing; with the device type it selects how power and threshold
// bytes are scaled. Bytes 51 to 57 mean different things in the two forms.

#include "base/vocabulary/Velkor.h"

#include <array>
#include <cstdint>

namespace EnergizerConfigLayout {

constexpr std::size_t LongFormSize = 59;
constexpr std::size_t ShortFormSize = 58;

constexpr uint8_t UnsizedFamily = 0x00;
constexpr uint8_t LongFormFamily = 0x10;
constexpr uint8_t ShortFormFamily = 0xC1;
constexpr uint8_t ShortFormFamilyAlt = 0xC2;

constexpr uint8_t familyOfSize(std::size_t size)
{
    return size == LongFormSize ? LongFormFamily : size == ShortFormSize ? ShortFormFamily : UnsizedFamily;
}

constexpr bool isShortFormFamily(uint8_t family)
{
    return family == ShortFormFamily || family == ShortFormFamilyAlt;
}

// Volts per step of the power and threshold bytes: 170 for an R4X of the long form
// (or of no known form), 80 for the short form, none for the rest.
enum class Scale { Step170, Step80, None };

constexpr Scale scaleOf(int deviceType, uint8_t family)
{
    if (deviceType == int(Velkor::DeviceType::R4X) && (family == UnsizedFamily || family == LongFormFamily))
        return Scale::Step170;
    if (isShortFormFamily(family))
        return Scale::Step80;
    return Scale::None;
}

constexpr double Step170Volts = 170.0;
constexpr double Step80Volts = 80.0;
// Storage capacitor setting per step (scale-170 family only).
constexpr double StorageStep = 3.9;

enum class Kind : uint8_t {
    Nothing,        // NotDefined
    Byte,           // the whole byte, uint8
    Bits,           // `width` bits from bit `shift`, int32
    PinText,        // two decimal digits per byte, `width` bytes from the highest (`byte`) down
    StorageCap,     // scaled byte, scale-170 family only
    PowerVoltage,   // scaled byte, 0 outside both families
    Threshold,      // scaled byte, unscaled outside both families
    RearmTime,      // bytes 40-41, 16 bits low byte first, six counts to the unit
    LongFormBits,   // bits of byte 51 in the long form
    LongFormByte,   // the installer's telephone bytes, read-only
    PhoneText,      // bytes 56 down to 52, one digit per nibble
    ShortFormByte,  // bytes 51 to 57 of the short form
};

struct Field
{
    Kind kind = Kind::Nothing;
    uint8_t byte = 0;
    uint8_t shift = 0;
    uint8_t width = 0;
};

constexpr int KeyCount = Velkor::FirmwareRevision + 1;
using Fields = std::array<Field, KeyCount>;

constexpr Field bits(int byte, int shift, int width)
{
    return {Kind::Bits, uint8_t(byte), uint8_t(shift), uint8_t(width)};
}

constexpr Field place(Kind kind, int byte, int width = 0)
{
    return {kind, uint8_t(byte), 0, uint8_t(width)};
}

// Zone 2's 21 keys and 10 bytes repeat zone 1's.
constexpr void setZone(Fields &fields, int firstKey, int base)
{
    using namespace Velkor;
    const int k = firstKey - StrgCapMaxAlldPwr1;
    fields[k + StrgCapMaxAlldPwr1] = place(Kind::StorageCap, base);
    fields[k + FncLowPwrVltg1] = place(Kind::PowerVoltage, base + 1);
    fields[k + FncHighPwrVltg1] = place(Kind::PowerVoltage, base + 2);
    fields[k + FncHighVltgChkThreshold1] = place(Kind::Threshold, base + 3);
    fields[k + FncChkVltgThreshold1] = place(Kind::Threshold, base + 3);
    fields[k + FncHighVltgAlrmThreshold1] = place(Kind::Threshold, base + 4);
    fields[k + FncAlrmVltgThreshold1] = place(Kind::Threshold, base + 4);
    fields[k + FncLowVltgAlrmThreshold1] = place(Kind::Threshold, base + 5);
    fields[k + RxPacketCountAlrmThreshold1] = place(Kind::Threshold, base + 5);
    fields[k + FncAlmDelay1] = bits(base + 6, 0, 4);
    fields[k + FncConditionChckLvl1] = bits(base + 6, 4, 3);
    fields[k + RxPacketCountChckThreshold1] = bits(base + 6, 4, 3);
    fields[k + FncInterferenceAlarm1] = bits(base + 6, 7, 1);
    fields[k + FncArcingDtctTreshold1] = bits(base + 7, 0, 7);
    fields[k + FncAlmByps1] = bits(base + 7, 7, 1);
    fields[k + FncArcingDtctFilter1] = bits(base + 8, 0, 3);
    fields[k + FncArcingReleaseFilter1] = bits(base + 8, 3, 5);
    fields[k + FncControlMethod1] = bits(base + 9, 0, 3);
    fields[k + FncUserSetMode1] = bits(base + 9, 3, 2);
    fields[k + FncStateAtPowerOn1] = bits(base + 9, 5, 2);
    fields[k + FncPwrOff1] = bits(base + 9, 7, 1);
}

// A byte of four fields: a 3-bit function and its toggle flag, twice.
constexpr void setInputPair(Fields &fields, int firstKey, int byte)
{
    fields[firstKey] = bits(byte, 0, 3);
    fields[firstKey + 1] = bits(byte, 3, 1);
    fields[firstKey + 2] = bits(byte, 4, 3);
    fields[firstKey + 3] = bits(byte, 7, 1);
}

constexpr Fields buildFields()
{
    using namespace Velkor;
    Fields f{};
    f[InstallerPIN] = place(Kind::PinText, 8, 3);
    f[InstallerPIN_0] = place(Kind::Byte, 6);
    f[InstallerPIN_1] = place(Kind::Byte, 7);
    f[InstallerPIN_2] = place(Kind::Byte, 8);
    f[MasterPIN] = place(Kind::PinText, 11, 2);
    f[MasterPIN_0] = place(Kind::Byte, 10);
    f[MasterPIN_1] = place(Kind::Byte, 11);
    f[ResetPIN] = place(Kind::PinText, 13, 2);
    f[ResetPIN_0] = place(Kind::Byte, 12);
    f[ResetPIN_1] = place(Kind::Byte, 13);
    setZone(f, StrgCapMaxAlldPwr1, 14);
    setZone(f, StrgCapMaxAlldPwr2, 24);
    for (int bit = 0; bit < 4; ++bit)
        f[GateAlarmInst + bit] = bits(34, bit, 1);
    f[GateAlarmDelay] = place(Kind::Byte, 35);
    setInputPair(f, GateInputFunction, 36);
    setInputPair(f, ZoneOnOffInputFunction2, 37);
    setInputPair(f, ZoneHiLoInputFunction1, 38);
    f[FComs] = bits(39, 0, 2);
    f[AlarmRearmTime] = place(Kind::RearmTime, 40);
    f[AlarmRearmTimeLow] = place(Kind::Byte, 40);
    f[AlarmRearmTimeHigh] = place(Kind::Byte, 41);
    f[AlarmOnTime] = place(Kind::Byte, 42);
    f[AlarmOffTime] = place(Kind::Byte, 43);
    f[EventsBeforeRearm] = bits(44, 0, 3);
    f[ArmRelayFunc] = bits(44, 3, 2);
    f[SilentAlrm] = bits(44, 5, 1);
    f[ActiveState] = bits(44, 6, 1);
    f[AlmMute] = bits(44, 7, 1);
    f[Z1StrobeRlyFunc] = bits(45, 0, 2);
    f[Z2StrobeRlyFunc] = bits(45, 2, 2);
    f[AlmSnsrStrb] = bits(45, 7, 1);
    f[LCD1] = bits(46, 0, 4);
    f[LCD2] = bits(46, 4, 4);
    for (int bit = 0; bit < 8; ++bit)
        f[TamperAlrm + bit] = bits(47, bit, 1);
    f[NetworkAdapterType] = bits(48, 0, 3);
    for (int bit = 3; bit < 8; ++bit)
        f[KpdNwk + bit - 3] = bits(48, bit, 1);
    f[ExpCardMap] = bits(49, 0, 4);
    f[BigNetworkAddress] = bits(50, 0, 6);
    f[SyncLosBhvr] = {Kind::LongFormBits, 51, 5, 2};
    f[NoCrcChk] = {Kind::LongFormBits, 51, 7, 1};
    f[InstallerPhone] = place(Kind::PhoneText, 56, 5);
    for (int part = 0; part < 5; ++part)
        f[InstallerPhone_0 + part] = place(Kind::LongFormByte, 52 + part);
    f[DeactivateTimeCommsLoss] = place(Kind::ShortFormByte, 51);
    f[DeactivateTimePowerLoss] = place(Kind::ShortFormByte, 52);
    for (int part = 0; part < 4; ++part)
        f[IDbyte0 + part] = place(Kind::ShortFormByte, 53 + part);
    f[FirmwareRevision] = place(Kind::ShortFormByte, 57);
    return f;
}

constexpr Fields fieldOfKey = buildFields();

constexpr bool isKey(int key)
{
    return key >= 0 && key < KeyCount;
}

} // namespace EnergizerConfigLayout
