#pragma once

#include "base/sdk/DeviceData.h"
#include "base/sdk/ParamValue.h"
#include "base/vocabulary/Velkor.h"

#include <cstdint>

// Writing half of the energizer configuration codec: stores `value` as `key` into a
// configuration record in the layout getEnergizerConf reads.
//
// `familyCode` stands for the record's form (0x10 long, 0xC1 or 0xC2 short, 0x00
// none) and with `deviceType` selects the scaling of the power and threshold bytes;
// it is given, not taken from the record's length. PINs take the value's text,
// padded with "0" or cut to their digits; the telephone number is padded with "?".
// Long-form keys are skipped without error in a record too short for them, and
// short-form keys likewise unless the family is a short-form one.
//
// NotDefined writes nothing. A key that cannot be written (the telephone number's
// parts, FirmwareRevision, or no EnergConf) throws std::runtime_error naming the
// key's number; a record too short for a key's bytes throws std::out_of_range.
// Either leaves the record unchanged.
void setEnergizerConfig(DeviceData &record, Velkor::DeviceType deviceType, uint8_t familyCode, Velkor::EnergConf key,
                        const ParamValue &value);
