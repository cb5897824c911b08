#pragma once

#include "base/sdk/DeviceData.h"
#include "base/sdk/ParamValue.h"
#include "base/vocabulary/Velkor.h"

// Reading half of the Solvane power-monitor codec: one parameter of its record
// (plain positions, multi-byte values low byte first). Scaled values are worked in
// single precision and returned as doubles.
// A key outside VSSMParam throws std::runtime_error; a record too short for the
// key's last byte throws std::out_of_range. Pure; any thread.
ParamValue solvaneParam(const DeviceData &record, Velkor::VSSMParam key);
