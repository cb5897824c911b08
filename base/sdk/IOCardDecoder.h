#pragma once

#include "base/sdk/DeviceData.h"
#include "base/sdk/ParamValue.h"
#include "base/vocabulary/Velkor.h"

// Reading half of the I/O-card status codec. Relay0, Input0 and InpHsty0 give the
// whole byte (uint8), the numbered keys one bit each (int32 0 or 1). `layout` is a
// RecordLayout value; only the plain and framed layouts carry temperature and input
// history, the station's layout answers 0 for both.
//
// A key outside IOCardParam throws std::runtime_error; a record too short for the
// key's byte throws std::out_of_range. All functions are pure and run on any thread.
ParamValue getIOCardParam(const DeviceData &record, Velkor::IOCardParam key, int layout);

// Whether input (relay, input-history bit) `number` differs between the two records,
// compared as toInt: 1 to 7 name themselves, -1 compares the whole byte, any other
// number compares the eighth.
bool ioCardInputChanged(const DeviceData &newRecord, const DeviceData &oldRecord, int input, int layout);
bool ioCardInputHistoryChanged(const DeviceData &newRecord, const DeviceData &oldRecord, int input, int layout);
bool ioCardRelayChanged(const DeviceData &newRecord, const DeviceData &oldRecord, int relay, int layout);
