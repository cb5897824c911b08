#pragma once

#include "base/sdk/DeviceData.h"
#include "base/sdk/ParamValue.h"
#include "base/vocabulary/Velkor.h"

#include <array>

// Reading half of the KMPT fence-sensor codec. A KMPT record is a list of 37-byte
// sensor entries from byte 3 (framed layout: byte 5), each starting with its
// sensor's number. `layout` is a RecordLayout value. Pure; any thread.

// One parameter of sensor `sensor`. A record too short to hold any entry answers
// every key with the int32 0; a sensor the record lists nowhere, or a key outside
// KMPTParam, gives nothing. An entry cut short by the record's end throws
// std::out_of_range for the keys that read past it.
ParamValue getKMPTParam(const DeviceData &record, Velkor::KMPTParam key, int sensor, int layout);

// Alarm thresholds used when a record's own are not: voltage low and high, current
// low and high (in thousandths), load low and high, period low and high and pulse
// width low and high (in hundredths), in this order.
using KMPTThresholds = std::array<double, 10>;

// One evaluated value of a sensor: alarm grades (int32 1 flagged by the sensor, 2
// at or beyond 1.2 x its low or 0.8 x its high threshold, 3 within), whether it is
// online (bool), its supply and fence readings while online (double, 0.0 otherwise)
// and the fence resistance worked out from voltage and current (double, or the
// int32 0 when it cannot be). FPulseWidth, and any other type, gives nothing.
// `invertCurrent` negates the current of a sensor wired the other way round.
ParamValue evaluateKMPTSensor(const DeviceData &record, int sensor, bool invertCurrent, bool useRecordThresholds,
                              Velkor::SBobbinValueType type, const KMPTThresholds &fallbackThresholds, int layout);
