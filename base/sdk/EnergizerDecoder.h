#pragma once

#include "base/sdk/DeviceData.h"
#include "base/sdk/ParamValue.h"
#include "base/vocabulary/Velkor.h"

// Reading half of the energizer status codec: one named parameter of an energizer
// status record, scaled and typed. `layout` is a RecordLayout value.
//
// A key the record format does not carry (StateIsOK, or no EnergParam at all) throws
// std::runtime_error; a record too short for the key's byte throws std::out_of_range.
// Both are pure functions of their arguments and run on any thread.
ParamValue getEnergizerParam(const DeviceData &record, Velkor::EnergParam key, int layout);

// True when `key` reads differently (compared as toInt) in the two records. Undefinied
// compares the alarm-relevant keys: panic, mains, zones, sync, tamper, service, gate,
// fence alarms, comms and the alarm histories.
bool energizerParamChanged(const DeviceData &newRecord, const DeviceData &oldRecord, Velkor::EnergParam key,
                           int layout);

// Volts per step of the fence output and return voltage bytes: 1 on an R40 (IsR40),
// 80 on the models whose address byte is 193 or 194, 125 on the others, and 1 for a
// layout the codec does not know. Shared by the decoder and the encoder so that both
// scale alike. Throws std::out_of_range when the record lacks a byte it reads.
int32_t energizerFenceVoltageStep(const DeviceData &record, int layout);
