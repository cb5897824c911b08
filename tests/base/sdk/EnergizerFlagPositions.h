/*
 * Tabulates the expected byte and bit of single-bit status keys as plain data, so a test can loop
 * over rows instead of naming keys. Keys ending in _1 and _2 lie seven bytes apart from byte 12
 * on, as FenceChk_1 at 12 and FenceChk_2 at 19, while those in byte 6 sit next to each other. No
 * two rows share a byte and bit.
 */
#pragma once

// Where a plain energizer status record keeps each single-bit key; shared by the
// decoder and encoder tests.

#include "base/vocabulary/Velkor.h"

namespace CodecTest {

// Rows are brace lists filled in member order; byte and bit are both int, so swapping the two
// members would still compile and misplace the keys.
struct FlagPosition
{
    Velkor::EnergParam key;
    int byte;
    // Runs from 0 to 7, with gaps: byte 8 has no row for bit 6.
    int bit;
};

// Every single-bit key and where a plain record keeps it.
inline const FlagPosition flagPositions[] = {
    {Velkor::MainsFail, 4, 0}, {Velkor::MagneticSwitch, 4, 1}, {Velkor::TmprSw, 4, 2}, {Velkor::SyncMasterSlave, 4, 3},
    {Velkor::MainsFailHsty, 4, 4}, {Velkor::TmprSwHsty, 4, 5}, {Velkor::PanicAlarmHsty, 4, 6}, {Velkor::BatteryAlarmHsty, 4, 7},
    {Velkor::GateAlarm, 5, 0}, {Velkor::SirenRly, 5, 1}, {Velkor::Strobe1Rly, 5, 2}, {Velkor::Strobe2Rly, 5, 3},
    {Velkor::GateAlarmHsty, 5, 4}, {Velkor::ECommsFail, 5, 5}, {Velkor::SyncLostPowerOvrd, 5, 6}, {Velkor::SyncLostHsty, 5, 7},
    {Velkor::InputZoneHiLo_1, 6, 0}, {Velkor::InputZoneHiLo_2, 6, 1}, {Velkor::Panic, 6, 2}, {Velkor::ZoneOnOff_1, 6, 3},
    {Velkor::ZoneOnOff_2, 6, 4}, {Velkor::Gate, 6, 5},
    {Velkor::ExpInput1, 7, 0}, {Velkor::ExpInput2, 7, 1}, {Velkor::ExpInput3, 7, 2}, {Velkor::ExpInput4, 7, 3},
    {Velkor::ExpInput5, 7, 4}, {Velkor::ExpInput6, 7, 5}, {Velkor::ExpInput7, 7, 6}, {Velkor::ExpInput8, 7, 7},
    {Velkor::AuxFuse, 8, 0}, {Velkor::BatteryFuse, 8, 1}, {Velkor::NoBattery, 8, 2}, {Velkor::BatteryFlat, 8, 3},
    {Velkor::SyncLoss, 8, 4}, {Velkor::TempFlag, 8, 5}, {Velkor::Service, 8, 7},
    {Velkor::FenceChk_1, 12, 6}, {Velkor::FenceAlarm_1, 12, 7},
    {Velkor::FenceChkHsty_1, 13, 5}, {Velkor::FenceAlarmHsty_1, 13, 6}, {Velkor::FenceOnOff_1, 13, 7},
    {Velkor::VautError_1, 14, 0}, {Velkor::SCRFail_1, 14, 1}, {Velkor::FlyBackFail_1, 14, 2}, {Velkor::Interference_1, 14, 3},
    {Velkor::FenceChk_2, 19, 6}, {Velkor::FenceAlarm_2, 19, 7},
    {Velkor::FenceChkHsty_2, 20, 5}, {Velkor::FenceAlarmHsty_2, 20, 6}, {Velkor::FenceOnOff_2, 20, 7},
    {Velkor::VautError_2, 21, 0}, {Velkor::SCRFail_2, 21, 1}, {Velkor::FlyBackFail_2, 21, 2}, {Velkor::Interference_2, 21, 3},
};

} // namespace CodecTest
