/*
 * Finds a sensor's fixed-size entry in a record, scales single bytes of it into parameters, and
 * derives alarm grades, online readings and a calculated resistance from them. getKMPTParam walks
 * the entries by sensor number and hands the match to entryParam. evaluateKMPTSensor first has
 * readSensor gather all readings and thresholds through getKMPTParam, then picks or grades the one
 * asked for. Nothing is kept between calls, so each evaluation searches the record afresh for
 * every value.
 */
#include "base/sdk/KmptDecoder.h"

#include <cmath>

namespace {

using Key = Velkor::KMPTParam;
using Type = Velkor::SBobbinValueType;

// In a plain record the entries start at bytes 3, 40, 77 and so on; the layout's offset moves them
// all.
constexpr size_t FirstEntry = 3;
constexpr size_t EntrySize = 37;

// Pseudo-logarithmic byte: a 3-bit exponent k (bits 7-5) and a 5-bit mantissa m
// give (2^k - 1) x 32 + m x 2^k, so the steps double every 32 values (0 to 8032).
int32_t logarithmic(unsigned char byte)
{
    // Byte 69 has k = 2 and m = 5, giving 3 x 32 + 5 x 4 = 116. The added (2^k - 1) x 32 makes
    // each range start one step after the previous one ends: 31 gives 31 and 32 gives 32.
    const int k = byte >> 5;
    const int m = byte & 0x1F;
    return ((1 << k) - 1) * 32 + m * (1 << k);
}

// The signed current: sign in bit 7, a 2-bit exponent and 0.256 per step, worked
// in single precision (128, a negative zero, reads -0).
double signedCurrent(unsigned char byte)
{
    // The mask drops the sign bit, leaving two exponent bits. Byte 165 has the sign set, k = 1 and
    // m = 5, so 32 + 10 = 42 steps, or about -10.752.
    const int k = (byte >> 5) & 0x03;
    const int m = byte & 0x1F;
    const float magnitude = float(((1 << k) - 1) * 32 + m * (1 << k)) * 0.256f;
    return (byte & 0x80) ? -magnitude : magnitude;
}

// Offsets count from the sensor number at the start of the entry. Reads go through at(), so a last
// entry cut short throws std::out_of_range for a key whose byte is gone, while keys further
// forward still answer.
ParamValue entryParam(const DeviceData &record, size_t entry, Key key, int sensor)
{
    const auto byte = [&record, entry](size_t offset) { return record.at(entry + offset); };
    switch (key) {
    case Key::SensorNum: return int32_t(sensor);
    case Key::Comm: return int32_t(byte(1));
    // Bytes 10 and 11 each hold two settings, one per half. The added 1 keeps the thresholds above
    // zero: 0x21 in byte 10 gives 2 x 76 = 152 for the voltage and 3 x 256 = 768 for the current.
    case Key::VoltageThreshold: return int32_t(((byte(10) & 0x0F) + 1) * 76);
    case Key::CurrentThreshold: return int32_t(((byte(10) >> 4) + 1) * 256);
    case Key::PulseWidthFilter: return (byte(11) & 0x0F) * 2.11 + 4.22;
    case Key::PulseCountAveraging: return int32_t((byte(11) >> 4) + 1);
    case Key::LoadResistanceLowAlm: return logarithmic(byte(12));
    case Key::LoadResistanceHighAlm: return logarithmic(byte(13));
    case Key::VoltageLowAlm: return int32_t(byte(14) * 64);
    case Key::VoltageHighAlm: return int32_t(byte(15) * 64);
    case Key::CurrentLowAlm: return logarithmic(byte(16));
    case Key::CurrentHighAlm: return logarithmic(byte(17));
    case Key::PulsePeriodLow: return byte(18) * 0.02;
    case Key::PulsePeriodHigh: return byte(19) * 0.02;
    case Key::PulseWidthLowAlm: return byte(20) * 2.11;
    case Key::PulseWidthHighAlm: return byte(21) * 2.11;
    case Key::LoadMovingAverageFilterRate: return uint8_t(byte(22));
    case Key::LoadRapidChangeAlmThreshold: return int32_t(byte(23) * 32);
    case Key::PulsePeaktoPulseAvgRatio: return uint8_t(byte(24));
    // A byte of 34 gives 1.7 + 3.3 = 5.0, and 3.3 is the lowest value that can be read.
    case Key::SupplyVoltage: return byte(25) * 0.05 + 3.3;
    case Key::AlarmFlagLow: return int32_t(byte(26));
    case Key::AlarmFlagHigh: return int32_t(byte(27));
    // The raw byte, whereas LoadResistaceExpanded decodes the same byte on the logarithmic scale.
    // FenceCurrent and FenceCurrentExpanded are paired in the same way, and the raw current still
    // has its sign bit in it.
    case Key::LoadResistace: return int32_t(byte(28));
    case Key::LoadResistaceExpanded: return logarithmic(byte(28));
    case Key::FenceVoltage: return int32_t(byte(29) * 64);
    case Key::FenceCurrent: return int32_t(byte(30));
    case Key::FenceCurrentExpanded: return signedCurrent(byte(30));
    case Key::FencePulsePeriod: return byte(31) * 0.02;
    case Key::FencePulseWidth: return byte(32) * 4.22;
    case Key::ServiceErrorCode: return int32_t(byte(33));
    // Half-degree steps from -39: a byte of 78 reads 0 and 128 reads 25.
    case Key::Temperature: return byte(34) * 0.5 - 39;
    case Key::Humidity: return byte(35) * 0.5;
    case Key::SolarIradiance: return int32_t(byte(36) * 5);
    }
    return ParamValue();
}

// A range test, so it counts on SensorNum being the first and SolarIradiance the last of the
// KMPTParam values.
bool isKey(Key key)
{
    return int(key) >= int(Key::SensorNum) && int(key) <= int(Key::SolarIradiance);
}

// A sensor's readings and thresholds, all 0 for a sensor the record lacks.
struct SensorReadings
{
    bool found = false;
    int comm = 0;
    double voltage = 0;
    double current = 0; // sign included
    double load = 0;
    double period = 0;
    double width = 0;
    int flagLow = 0;
    int flagHigh = 0;
    KMPTThresholds thresholds{};

    // Being listed in the record is not enough: the sensor's Comm byte must be exactly 1.
    bool online() const { return found && comm == 1; }
};

// Indexes into KMPTThresholds. Each High must directly follow its Low, because alarmGrade takes
// the high threshold from low + 1.
enum Threshold { VoltageLow, VoltageHigh, CurrentLow, CurrentHigh, LoadLow, LoadHigh, PeriodLow, PeriodHigh,
                 WidthLow, WidthHigh };

SensorReadings readSensor(const DeviceData &record, int sensor, bool invertCurrent, bool useRecordThresholds,
                          const KMPTThresholds &fallback, int layout)
{
    SensorReadings r;
    // SensorNum serves as the presence test: a sensor that no entry names comes back without a
    // value.
    r.found = getKMPTParam(record, Key::SensorNum, sensor, layout).hasValue();
    if (!r.found)
        return r;
    const auto param = [&](Key key) { return getKMPTParam(record, key, sensor, layout); };
    r.comm = param(Key::Comm).toInt();
    r.voltage = param(Key::FenceVoltage).toInt();
    r.current = param(Key::FenceCurrentExpanded).toDouble();
    // Turned here, before any use, so the alarm, the reported current and the calculated
    // resistance all see the same sign.
    if (invertCurrent)
        r.current = -r.current;
    r.load = param(Key::LoadResistaceExpanded).toInt();
    r.width = param(Key::FencePulseWidth).toDouble();
    r.period = param(Key::FencePulsePeriod).toDouble();
    r.flagLow = param(Key::AlarmFlagLow).toInt();
    r.flagHigh = param(Key::AlarmFlagHigh).toInt();
    if (useRecordThresholds) {
        // Must keep the order of the Threshold enum, since the loop below copies by position.
        const Key recordKeys[] = {Key::VoltageLowAlm, Key::VoltageHighAlm, Key::CurrentLowAlm, Key::CurrentHighAlm,
                                  Key::LoadResistanceLowAlm, Key::LoadResistanceHighAlm, Key::PulsePeriodLow,
                                  Key::PulsePeriodHigh, Key::PulseWidthLowAlm, Key::PulseWidthHighAlm};
        for (size_t i = 0; i < r.thresholds.size(); ++i)
            r.thresholds[i] = param(recordKeys[i]).toDouble();
    } else {
        // The fallback set keeps currents in thousandths, periods and widths in hundredths.
        r.thresholds = fallback;
        r.thresholds[CurrentLow] /= 1000;
        r.thresholds[CurrentHigh] /= 1000;
        for (const int i : {PeriodLow, PeriodHigh, WidthLow, WidthHigh})
            r.thresholds[size_t(i)] /= 100;
    }
    return r;
}

int32_t alarmGrade(const SensorReadings &r, double reading, int low)
{
    // A flag set to 1 outranks the thresholds, and it raises every kind of alarm for the sensor,
    // not just one.
    if (r.flagLow == 1 || r.flagHigh == 1)
        return 1;
    const double lowThreshold = r.thresholds[size_t(low)];
    const double highThreshold = r.thresholds[size_t(low) + 1];
    // The limits are drawn in by a fifth to warn early. With thresholds 1000 and 8000, a reading
    // up to 1200 or from 6400 grades 2, and 3000 grades 3. A sensor not found has reading and
    // thresholds 0, so it also grades 2.
    if (reading <= 1.2 * lowThreshold || reading >= 0.8 * highThreshold)
        return 2;
    return 3;
}

double onlineReading(const SensorReadings &r, double reading)
{
    return r.online() ? reading : 0.0;
}

} // namespace

ParamValue getKMPTParam(const DeviceData &record, Velkor::KMPTParam key, int sensor, int layout)
{
    const size_t first = FirstEntry + RecordLayout::fieldOffset(layout);
    // Too short even for the bytes ahead of the entries: the answer is 0 for any key. A record
    // that merely lacks the sensor gives an empty value instead.
    if (record.size() < first)
        return int32_t(0);
    if (!isKey(key))
        return ParamValue();
    for (size_t entry = first; entry < record.size(); entry += EntrySize) {
        // The first entry with this number wins; a later duplicate is never reached.
        if (record[entry] == sensor)
            return entryParam(record, entry, key, sensor);
    }
    return ParamValue();
}

ParamValue evaluateKMPTSensor(const DeviceData &record, int sensor, bool invertCurrent, bool useRecordThresholds,
                              Velkor::SBobbinValueType type, const KMPTThresholds &fallbackThresholds, int layout)
{
    const SensorReadings r = readSensor(record, sensor, invertCurrent, useRecordThresholds, fallbackThresholds, layout);
    // Used for the current alarm and the calculated resistance only; FCurrent reports the
    // unrounded value.
    const double roundedCurrent = std::round(r.current);
    switch (type) {
    case Type::VoltageAlarm: return alarmGrade(r, r.voltage, VoltageLow);
    case Type::CurrentAlarm: return alarmGrade(r, roundedCurrent, CurrentLow);
    case Type::LoadAlarm: return alarmGrade(r, r.load, LoadLow);
    case Type::PeriodAlarm: return alarmGrade(r, r.period, PeriodLow);
    case Type::WidthAlarm: return alarmGrade(r, r.width, WidthLow);
    case Type::ComOnline: return r.online();
    case Type::SVoltage:
        return r.online() ? getKMPTParam(record, Key::SupplyVoltage, sensor, layout).toDouble() : 0.0;
    case Type::FVoltage: return onlineReading(r, r.voltage);
    case Type::FCurrent: return onlineReading(r, r.current);
    case Type::FLoadResistance: return onlineReading(r, r.load);
    case Type::ResCalculated:
        // The rounded current is tested because it is the divisor: 0.4 rounds to 0 and yields 0.
        // With 6400 volts and a current of 10.752 the division is 6400 / 11, about 581.8.
        if (r.online() && roundedCurrent != 0)
            return r.voltage / roundedCurrent;
        return int32_t(0);
    default: return ParamValue();
    }
}
