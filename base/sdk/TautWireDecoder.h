#pragma once

#include "base/sdk/DeviceData.h"
#include "base/sdk/ParamValue.h"
#include "base/vocabulary/Velkor.h"

#include <QString>
#include <array>

// Reading half of the taut-wire codec: node records (two channels of up to 31
// sensors, one status byte each) and the two-byte entries of sensor units.
// `layout` is a RecordLayout value. A key a routine does not answer throws
// std::runtime_error; a record too short for a byte throws std::out_of_range.
// All functions are pure and run on any thread.

// One node parameter. Node keys ignore channel and sensor; Alarm, Service and
// CommsFail summarise a channel (1 or 2) as a SensorState; the SNS keys read sensor
// 1 to 31 of a channel and give nothing for a sensor the node does not have
// (SNSState: Inactive for a number above the channel's sensor count).
ParamValue getTWNodeParam(const DeviceData &record, Velkor::TWNodeParam key, int channel, int sensor, int layout);

// One byte read as `key`: Voltage (volts, byte / 10), Temperature, the input and
// input-change bits, and the sensor status keys SNSAlarmMask to SNSState.
ParamValue decodeTWNodeParam(unsigned char byte, Velkor::TWNodeParam key);

// SNSCommsFail, SNSCommsError, SNSServiceHighAlarm, SNSServiceLowAlarm, SNSHiAlarm
// and SNSLowAlarm of one sensor, in this order; all 0 for a sensor the node lacks.
using TWSensorFlags = std::array<int, 6>;
TWSensorFlags getTWSensorFlags(const DeviceData &record, int channel, int sensor, int layout);

// Status code of a sensor-unit entry (its second byte's nibbles: 15, 14, 13, 11, 7
// or 0) and the SensorState it stands for.
int twSensorCode(const DeviceData &entry);
Velkor::SensorState twSensorState(const DeviceData &entry);
// twSensorCode of sensor n of a longer record: kind 2 packs two-byte entries
// (bytes 2n-2, 2n-1), kind 1 takes bytes 9n-4 and 9n+4; other kinds give 0.
int twSensorCodeAt(const DeviceData &record, int n, int kind);

// The SensorState's key text ("Undefinied" ... "Inactive"), empty for other values.
QString sensorStateName(Velkor::SensorState state);
