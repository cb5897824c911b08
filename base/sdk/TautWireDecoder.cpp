/*
 * Reads taut-wire status in two separate encodings. In node records each status byte is a set of
 * bits: getTWNodeParam finds the byte from the layout offset, the channel and the sensor counts,
 * and decodeTWNodeParam interprets it. In sensor-unit entries the status is a pair of nibbles,
 * which sensorCode reduces to one code and twSensorState maps to a state. The two must not be
 * mixed, since a zero status is Ready in a node record but Inactive in a sensor-unit entry.
 */
#include "base/sdk/TautWireDecoder.h"

#include <algorithm>
#include <stdexcept>

namespace {

using Velkor::SensorState;
using Key = Velkor::TWNodeParam;

// Plain positions of a node record; framed records carry two bytes more in front.
constexpr size_t VoltageByte = 3;
constexpr size_t TemperatureByte = 4;
constexpr size_t InputsByte = 5;
constexpr size_t InputChangesByte = 6;
constexpr size_t Channel1CountByte = 8;
constexpr size_t Channel2CountByte = 9;
// Sensor s of channel 1 sits at SensorBase + s, channel 2 after all of channel 1.
constexpr size_t SensorBase = 9;
// The count bytes can hold up to 255, so this limit is applied separately wherever sensors are
// looked up or scanned.
constexpr int MaxSensor = 31;

int bitOf(unsigned char byte, int bit)
{
    return (byte >> bit) & 1;
}

// A sensor's flags mean nothing while its alarm mask (bit 7) is set.
int sensorFlag(unsigned char status, int bit)
{
    return bitOf(status, 7) ? 0 : bitOf(status, bit);
}

// Comms states outrank service states, which outrank alarms.
SensorState sensorState(unsigned char status)
{
    if (status == 0)
        return SensorState::Ready;
    if (status & 0x30)
        return SensorState::Inactive;
    if (status & 0x0C)
        return SensorState::Maintenance;
    if (status & 0x03)
        return SensorState::Alarm;
    // Reached when only bits 6 and 7 are set, for example 0x80.
    return SensorState::Undefinied;
}

int32_t stateCode(SensorState state)
{
    return static_cast<int32_t>(state);
}

bool isChannel(int channel)
{
    return channel == 1 || channel == 2;
}

int sensorCount(const DeviceData &record, int channel, size_t offset)
{
    return record.at((channel == 1 ? Channel1CountByte : Channel2CountByte) + offset);
}

// Position of the status byte of an existing sensor (1 <= sensor <= count).
size_t sensorPosition(const DeviceData &record, int channel, int sensor, size_t offset)
{
    size_t position = SensorBase + size_t(sensor) + offset;
    // The full channel 1 count is added, without the limit of 31, because it gives the real length
    // of that block. With 4 sensors in channel 1 and offset 0, sensor 1 of channel 2 sits at 9 + 1
    // + 4 = 14.
    if (channel == 2)
        position += record.at(Channel1CountByte + offset);
    return position;
}

// Alarm, Service, CommsFail: `wanted` when any sensor of the channel is in it, else Ready.
ParamValue channelState(const DeviceData &record, int channel, SensorState wanted, int layout)
{
    if (!isChannel(channel))
        return stateCode(SensorState::Ready);
    const size_t offset = RecordLayout::fieldOffset(layout);
    // Sensor numbers above 31 have no state, so they never match.
    const int count = std::min(sensorCount(record, channel, offset), MaxSensor);
    const size_t first = sensorPosition(record, channel, 1, offset);
    // The index is zero-based because `first` is already the position of sensor 1. The scan stops
    // at the first match, so a record cut short throws only if no earlier sensor matched; a count
    // of 0 gives Ready.
    for (int sensor = 0; sensor < count; ++sensor) {
        if (sensorState(record.at(first + size_t(sensor))) == wanted)
            return stateCode(wanted);
    }
    return stateCode(SensorState::Ready);
}

ParamValue sensorParam(const DeviceData &record, Key key, int channel, int sensor, int layout)
{
    if (!isChannel(channel) || sensor < 1 || sensor > MaxSensor)
        return ParamValue();
    const size_t offset = RecordLayout::fieldOffset(layout);
    if (sensor > sensorCount(record, channel, offset))
        return key == Key::SNSState ? ParamValue(stateCode(SensorState::Inactive)) : ParamValue();
    const size_t position = sensorPosition(record, channel, sensor, offset);
    switch (key) {
    // Gives the position within the whole record, layout offset included, without reading the
    // status byte itself, so this key can answer even when the record ends before that byte.
    case Key::SNSByteNum: return uint32_t(position);
    case Key::SNSByte: return uint8_t(record.at(position));
    default: return decodeTWNodeParam(record.at(position), key);
    }
}

int sensorCode(unsigned char status)
{
    if (status == 0)
        return 0;
    const int high = status >> 4;
    const int low = status & 0x0F;
    if (high == 15 && low == 15)
        return 15;
    // The order decides when the nibbles hold different codes: 0xBE has 11 and 14 and gives 14. A
    // single 15 does not count, so 0xF7 gives 7 and 0xF0 gives 0.
    for (const int code : {14, 13, 11, 7}) {
        if (high == code || low == code)
            return code;
    }
    return 0;
}

} // namespace

ParamValue decodeTWNodeParam(unsigned char byte, Velkor::TWNodeParam key)
{
    switch (key) {
    case Key::Voltage: return byte / 10.0;
    case Key::Temperature: return double(byte);
    case Key::Input1:
    case Key::Input2:
    case Key::Input3:
    // The bit number is the distance from Input1, so the four enumerators must stay consecutive
    // and in bit order; the same holds for InpChng1 to InpChng4 below.
    case Key::Input4: return int32_t(bitOf(byte, int(key) - int(Key::Input1)));
    case Key::InpChng1:
    case Key::InpChng2:
    case Key::InpChng3:
    case Key::InpChng4: return int32_t(bitOf(byte, int(key) - int(Key::InpChng1)));
    // Read with bitOf because sensorFlag answers 0 whenever bit 7 is set, which would hide the
    // mask itself.
    case Key::SNSAlarmMask: return int32_t(bitOf(byte, 7));
    case Key::SNSCommsFail: return int32_t(sensorFlag(byte, 5));
    case Key::SNSCommsError: return int32_t(sensorFlag(byte, 4));
    case Key::SNSServiceHighAlarm: return int32_t(sensorFlag(byte, 3));
    case Key::SNSServiceLowAlarm: return int32_t(sensorFlag(byte, 2));
    case Key::SNSHiAlarm: return int32_t(sensorFlag(byte, 1));
    case Key::SNSLowAlarm: return int32_t(sensorFlag(byte, 0));
    case Key::SNSState: return stateCode(sensorState(byte));
    default: break;
    }
    // Keys that need a whole record, such as the sensor counts, the channel summaries, SNSByte and
    // SNSByteNum, also end here.
    throw std::runtime_error("Unexpected value in switch, decodeTWNodeParam");
}

ParamValue getTWNodeParam(const DeviceData &record, Velkor::TWNodeParam key, int channel, int sensor, int layout)
{
    const size_t offset = RecordLayout::fieldOffset(layout);
    switch (key) {
    case Key::Voltage: return decodeTWNodeParam(record.at(VoltageByte + offset), key);
    case Key::Temperature: return decodeTWNodeParam(record.at(TemperatureByte + offset), key);
    case Key::Input1:
    case Key::Input2:
    case Key::Input3:
    case Key::Input4: return decodeTWNodeParam(record.at(InputsByte + offset), key);
    case Key::InpChng1:
    case Key::InpChng2:
    case Key::InpChng3:
    case Key::InpChng4: return decodeTWNodeParam(record.at(InputChangesByte + offset), key);
    case Key::CntSnCh1: return int32_t(record.at(Channel1CountByte + offset));
    case Key::CntSnCh2: return int32_t(record.at(Channel2CountByte + offset));
    case Key::Alarm: return channelState(record, channel, SensorState::Alarm, layout);
    case Key::Service: return channelState(record, channel, SensorState::Maintenance, layout);
    case Key::CommsFail: return channelState(record, channel, SensorState::Inactive, layout);
    case Key::SNSAlarmMask:
    case Key::SNSCommsFail:
    case Key::SNSCommsError:
    case Key::SNSServiceHighAlarm:
    case Key::SNSServiceLowAlarm:
    case Key::SNSHiAlarm:
    case Key::SNSLowAlarm:
    case Key::SNSState:
    case Key::SNSByte:
    case Key::SNSByteNum: return sensorParam(record, key, channel, sensor, layout);
    }
    throw std::runtime_error("Unexpected value in switch, TWNodeParam");
}

TWSensorFlags getTWSensorFlags(const DeviceData &record, int channel, int sensor, int layout)
{
    if (!isChannel(channel) || sensor < 1 || sensor > MaxSensor)
        return {};
    const size_t offset = RecordLayout::fieldOffset(layout);
    if (sensor > sensorCount(record, channel, offset))
        return {};
    const unsigned char status = record.at(sensorPosition(record, channel, sensor, offset));
    // All six flags come from one status byte, so a set mask clears them together: 0x22 gives {1,
    // 0, 0, 0, 1, 0}, while 0xA2 gives six zeros.
    return {sensorFlag(status, 5), sensorFlag(status, 4), sensorFlag(status, 3),
            sensorFlag(status, 2), sensorFlag(status, 1), sensorFlag(status, 0)};
}

int twSensorCode(const DeviceData &entry)
{
    return sensorCode(entry.at(1));
}

Velkor::SensorState twSensorState(const DeviceData &entry)
{
    switch (twSensorCode(entry)) {
    case 15: return SensorState::Ready;
    case 13:
    case 14: return SensorState::Alarm;
    case 7:
    case 11: return SensorState::Maintenance;
    // Code 0 lands here, which covers both a zero status byte and nibbles that match no code.
    default: return SensorState::Inactive;
    }
}

int twSensorCodeAt(const DeviceData &record, int n, int kind)
{
    // Both bytes of the entry must be present, though only the second carries the code.
    // A negative position wraps to a huge index, which the checked access refuses.
    const auto entryCode = [&record](long first, long second) {
        // This read also rejects sensor 0 of kind 1, whose second position, 9 * 0 + 4 = 4, could
        // be a valid byte while its first is -4.
        record.at(size_t(first));
        return sensorCode(record.at(size_t(second)));
    };
    // Sensors count from 1: sensor 3 of kind 2 uses bytes 4 and 5, and sensor 2 of kind 1 uses
    // bytes 14 and 22.
    switch (kind) {
    case 2: return entryCode(2L * n - 2, 2L * n - 1);
    case 1: return entryCode(9L * n - 4, 9L * n + 4);
    default: return 0;
    }
}

QString sensorStateName(Velkor::SensorState state)
{
    // The enum is named by text, so the compiler will not notice if this string and the type's
    // name drift apart.
    return Velkor::valueToKey("SensorState", static_cast<int>(state));
}
