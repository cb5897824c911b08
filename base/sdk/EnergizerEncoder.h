#pragma once

#include "base/sdk/DeviceData.h"
#include "base/sdk/ParamValue.h"
#include "base/vocabulary/Velkor.h"

// Writing half of the energizer status codec: stores `value` into the bits or byte
// of `key` in an energizer status record, scaled so that getEnergizerParam reads it
// back. `layout` is a RecordLayout value (layouts other than Framed place fields as
// the plain one). A call changes at most one byte; a null record does nothing.
//
// Flags take bit 0 of value.toInt(), bit fields its low bits; voltages are stored
// rounded to the nearest step, halves away from zero, as the low 8 bits.
// A key that is not writable (raw bytes, status words, TxRcvd, IsR40, StateIsOK, ...)
// throws std::runtime_error; a record too short for the key's byte, or for the bytes
// that give the fence voltage step, throws std::out_of_range. The record is left
// unchanged by either.
void setEnergizerParam(DeviceData *record, Velkor::EnergParam key, const ParamValue &value, int layout);
