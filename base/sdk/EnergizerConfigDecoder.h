#pragma once

#include "base/sdk/DeviceData.h"
#include "base/sdk/ParamValue.h"
#include "base/vocabulary/Velkor.h"

#include <cstdint>

// Reading half of the energizer configuration codec: one named set-up parameter of
// a configuration record (59 bytes long form, 58 bytes short form, or another
// length whose every read is bounds-checked).
//
// `deviceType` is a Velkor::DeviceType value; only R4X is told apart, for the
// scaling of the power and threshold bytes. `spare` is part of the codec's call
// form and is not read. With `raw` set, those bytes come back unscaled.
// PINs and the installer's telephone number come back as text; bytes that only one
// form carries read as int32 0 in the other (InstallerPhone: the bool true).
//
// A key outside EnergConf throws std::runtime_error; a record of another length
// too short for the key's bytes throws std::out_of_range. Pure; any thread.
ParamValue getEnergizerConf(const DeviceData &record, uint8_t deviceType, uint8_t spare, Velkor::EnergConf key,
                            uint8_t raw);
