#pragma once

// Where a configuration record keeps each key of fixed place (bytes 6 to 50 apart
// from the PIN texts, the scaled bytes and the rearm time); shared by the
// configuration decoder and encoder tests.

#include "base/vocabulary/Velkor.h"

#include <QVector>

namespace CodecTest {

// The lengths a configuration record comes in: the long and the short form, and a
// length of neither form.
constexpr int LongForm = 59;
constexpr int ShortForm = 58;
constexpr int Unsized = 64;

struct ConfigField
{
    Velkor::EnergConf key;
    int byte;
    int shift;
    int width; // 8: the whole byte, read as a uint8
};

inline QVector<ConfigField> configFields()
{
    using namespace Velkor;
    QVector<ConfigField> fields = {
        {InstallerPIN_0, 6, 0, 8}, {InstallerPIN_1, 7, 0, 8}, {InstallerPIN_2, 8, 0, 8},
        {MasterPIN_0, 10, 0, 8}, {MasterPIN_1, 11, 0, 8}, {ResetPIN_0, 12, 0, 8}, {ResetPIN_1, 13, 0, 8},
        {GateAlarmInst, 34, 0, 1}, {GateAlarmByps, 34, 1, 1}, {GateChime, 34, 2, 1}, {GateChimeClose, 34, 3, 1},
        {GateAlarmDelay, 35, 0, 8},
        {GateInputFunction, 36, 0, 3}, {GateInputToggle, 36, 3, 1},
        {ZoneOnOffInputFunction1, 36, 4, 3}, {ZoneOnOffInputToggle1, 36, 7, 1},
        {ZoneOnOffInputFunction2, 37, 0, 3}, {ZoneOnOffInputToggle2, 37, 3, 1},
        {PanicInputFunction, 37, 4, 3}, {PanicInputToggle, 37, 7, 1},
        {ZoneHiLoInputFunction1, 38, 0, 3}, {ZoneHiLoInputToggle1, 38, 3, 1},
        {ZoneHiLoInputFunction2, 38, 4, 3}, {ZoneHiLoInputToggle2, 38, 7, 1},
        {FComs, 39, 0, 2},
        {AlarmRearmTimeLow, 40, 0, 8}, {AlarmRearmTimeHigh, 41, 0, 8}, {AlarmOnTime, 42, 0, 8},
        {AlarmOffTime, 43, 0, 8},
        {EventsBeforeRearm, 44, 0, 3}, {ArmRelayFunc, 44, 3, 2}, {SilentAlrm, 44, 5, 1}, {ActiveState, 44, 6, 1},
        {AlmMute, 44, 7, 1},
        {Z1StrobeRlyFunc, 45, 0, 2}, {Z2StrobeRlyFunc, 45, 2, 2}, {AlmSnsrStrb, 45, 7, 1},
        {LCD1, 46, 0, 4}, {LCD2, 46, 4, 4},
        {TamperAlrm, 47, 0, 1}, {ServiceAlrm, 47, 1, 1}, {MagSwitch, 47, 2, 1}, {Solar, 47, 3, 1},
        {ServiceTelNo, 47, 4, 1}, {DisplayKeyPress, 47, 5, 1}, {AlrmSensor, 47, 6, 1}, {MainFailChime, 47, 7, 1},
        {NetworkAdapterType, 48, 0, 3}, {KpdNwk, 48, 3, 1}, {ComFailSafe, 48, 4, 1}, {Rply2Brdcst, 48, 5, 1},
        {DisLegacyCmd, 48, 6, 1}, {PassiveSync, 48, 7, 1},
        {ExpCardMap, 49, 0, 4}, {BigNetworkAddress, 50, 0, 6},
    };
    // The zone settings: zone 2 keeps zone 1's fields 21 keys and 10 bytes further on.
    for (int zone = 0; zone < 2; ++zone) {
        const int k = 21 * zone;
        const int b = 10 * zone;
        const QVector<ConfigField> zoneFields = {
            {EnergConf(FncAlmDelay1 + k), 20 + b, 0, 4},
            {EnergConf(FncConditionChckLvl1 + k), 20 + b, 4, 3},
            {EnergConf(RxPacketCountChckThreshold1 + k), 20 + b, 4, 3},
            {EnergConf(FncInterferenceAlarm1 + k), 20 + b, 7, 1},
            {EnergConf(FncArcingDtctTreshold1 + k), 21 + b, 0, 7},
            {EnergConf(FncAlmByps1 + k), 21 + b, 7, 1},
            {EnergConf(FncArcingDtctFilter1 + k), 22 + b, 0, 3},
            {EnergConf(FncArcingReleaseFilter1 + k), 22 + b, 3, 5},
            {EnergConf(FncControlMethod1 + k), 23 + b, 0, 3},
            {EnergConf(FncUserSetMode1 + k), 23 + b, 3, 2},
            {EnergConf(FncStateAtPowerOn1 + k), 23 + b, 5, 2},
            {EnergConf(FncPwrOff1 + k), 23 + b, 7, 1},
        };
        fields += zoneFields;
    }
    return fields;
}

inline QByteArray confKeyName(int key)
{
    return Velkor::valueToKey("EnergConf", key).toLatin1();
}

} // namespace CodecTest
