/*
 * Does the arithmetic of one summary and converts it to and from a table row, a
 * semicolon-separated line and JSON. beginSummary turns a record into a running summary by setting
 * up its sums, absorb adds further records to these, and deriveAverages computes the averages from
 * them. The sums are in neither the row nor the line, so a record read back needs beginSummary
 * before it can absorb anything. Column order and date pattern are shared by the writing and the
 * reading side and have to change together.
 */
#include "base/diagnostics/TelemetryRecord.h"

#include <QDebug>
#include <QSqlRecord>
#include <QTextStream>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

// Used for writing and parsing alike; a text in another form parses to an invalid date.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// A real number of the text file as an output value: truncated toward zero, and 0
// for what an int cannot hold, so a damaged line never overflows a conversion.
int truncatedInt(double value)
{
    // The limits lie one beyond the int range because the fraction is cut off afterwards:
    // 2147483647.9 still becomes 2147483647, while 3e9 gives 0. NaN would pass both comparisons,
    // hence the separate test for finite values.
    if (!std::isfinite(value) || value <= double(std::numeric_limits<int>::min()) - 1.0
        || value >= double(std::numeric_limits<int>::max()) + 1.0)
        return 0;
    return int(value);
}

// Sums and counts saturate instead of overflowing: a damaged text file may claim
// any count, but a real day is far below the limits.
qint64 saturatedSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // A sum can overflow only when both operands have the same sign, so the sign of b alone tells
    // which limit was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 saturatedProduct(qint64 a, qint64 b)
{
    qint64 product = 0;
    // Operands of unlike sign overflow downwards, those of like sign upwards; a zero operand never
    // gets here.
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return product;
}

} // namespace

// The same four fields form the key text in Telemetry.cpp and the conflict target of its INSERT; a
// field added to one has to be added to all three.
bool TelemetryRecord::sameKey(const TelemetryRecord &other) const
{
    // QString compares a null text equal to an empty one.
    return date == other.date && devNo == other.devNo && eqType == other.eqType && site == other.site;
}

void TelemetryRecord::beginSummary()
{
    // A summary read back keeps its stored range, which is widened only if the average lies
    // outside it.
    battery_min = qMin(battery_min, battery_avg);
    battery_max = qMax(battery_max, battery_avg);
    output1_min = qMin(output1_min, output1_avg);
    output1_max = qMax(output1_max, output1_avg);
    output2_min = qMin(output2_min, output2_avg);
    output2_max = qMax(output2_max, output2_avg);
    batterySum = battery_avg * count;
    // Rebuilds the sum from average and count: an average of 10 over 3 samples gives 30. The
    // product of two ints fits in 64 bits, so it needs no saturation here, unlike the running sums
    // in absorb.
    output1Sum = qint64(output1_avg) * count;
    output2Sum = qint64(output2_avg) * count;
}

void TelemetryRecord::absorb(const TelemetryRecord &samples)
{
    // A negative count comes only from a damaged text file: nothing of it is taken.
    if (samples.count < 0)
        return;
    // The incoming value is the average field, which for a single sample is the reading itself.
    battery_min = qMin(battery_min, samples.battery_avg);
    battery_max = qMax(battery_max, samples.battery_avg);
    output1_min = qMin(output1_min, samples.output1_avg);
    output1_max = qMax(output1_max, samples.output1_avg);
    output2_min = qMin(output2_min, samples.output2_avg);
    output2_max = qMax(output2_max, samples.output2_avg);
    // A record that stands for no samples still widens the range, but weighs nothing
    // in the averages.
    if (samples.count == 0)
        return;
    batterySum += samples.battery_avg * samples.count;
    // The sum keeps what the integer average cuts off. With sum 30 and count 3, a reading of 21
    // gives 51 over 4 and an average of 12; a further 13 gives 64 over 5. Going on from the
    // average would have started at 48 instead of 51.
    output1Sum = saturatedSum(output1Sum, saturatedProduct(samples.output1_avg, samples.count));
    output2Sum = saturatedSum(output2Sum, saturatedProduct(samples.output2_avg, samples.count));
    // Added in 64 bits and then capped, because the int addition itself could overflow.
    count = int(qMin<qint64>(qint64(count) + samples.count, std::numeric_limits<int>::max()));
    deriveAverages();
}

void TelemetryRecord::deriveAverages()
{
    // Guards the division; without samples the averages stay as they are.
    if (count <= 0)
        return;
    battery_avg = batterySum / count;
    // Once the count is capped the sum can still grow, so the quotient may leave the int range; it
    // is bounded before the cast.
    output1_avg = int(qBound<qint64>(std::numeric_limits<int>::min(), output1Sum / count,
                                     std::numeric_limits<int>::max()));
    output2_avg = int(qBound<qint64>(std::numeric_limits<int>::min(), output2Sum / count,
                                     std::numeric_limits<int>::max()));
}

bool TelemetryRecord::lessThan(const TelemetryRecord &a, const TelemetryRecord &b)
{
    if (a.date != b.date)
        return a.date < b.date;
    // Type and site are not compared, so records differing only in these count as equal; the
    // callers use a stable sort, which leaves them in their previous order.
    return a.devNo < b.devNo;
}

TelemetryRecord TelemetryRecord::fromSqlRecord(const QSqlRecord &row)
{
    // A column that is NULL or absent from the row converts to 0 or an empty text, without an
    // error.
    TelemetryRecord record;
    record.date = QDate::fromString(row.value(QStringLiteral("logDateTime")).toString(), DateFormat);
    record.site = row.value(QStringLiteral("site")).toString();
    record.eqType = row.value(QStringLiteral("eqType")).toInt();
    record.devNo = row.value(QStringLiteral("devNo")).toInt();
    record.count = row.value(QStringLiteral("count")).toInt();
    record.battery_min = row.value(QStringLiteral("battery_min")).toDouble();
    record.battery_max = row.value(QStringLiteral("battery_max")).toDouble();
    record.battery_avg = row.value(QStringLiteral("battery_avg")).toDouble();
    record.output1_min = row.value(QStringLiteral("output1_min")).toInt();
    record.output1_max = row.value(QStringLiteral("output1_max")).toInt();
    record.output1_avg = row.value(QStringLiteral("output1_avg")).toInt();
    record.output2_min = row.value(QStringLiteral("output2_min")).toInt();
    record.output2_max = row.value(QStringLiteral("output2_max")).toInt();
    record.output2_avg = row.value(QStringLiteral("output2_avg")).toInt();
    return record;
}

void TelemetryRecord::writeCsv(QTextStream &out, const TelemetryRecord &record)
{
    const QChar sep = QLatin1Char(';');
    // Thirteen fields in the order that fromCsvLine reads by position, with the count last and no
    // site. Battery values are rounded to three decimals, with a point as the decimal sign
    // whatever the locale.
    out << record.date.toString(DateFormat) << sep << record.eqType << sep << record.devNo << sep
        << QString::number(record.battery_min, 'f', 3) << sep << QString::number(record.battery_max, 'f', 3) << sep
        << QString::number(record.battery_avg, 'f', 3) << sep << record.output1_min << sep << record.output1_max
        << sep << record.output1_avg << sep << record.output2_min << sep << record.output2_max << sep
        << record.output2_avg << sep << record.count << '\n';
}

std::optional<TelemetryRecord> TelemetryRecord::fromCsvLine(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(';'));
    // The number of fields is the only test. A field that does not parse becomes 0, or an invalid
    // date, and the line still counts as a record.
    if (parts.size() != 13) {
        qDebug() << "Invalid number of fields in line:" << line;
        return std::nullopt;
    }
    TelemetryRecord record;
    record.date = QDate::fromString(parts.at(0), DateFormat);
    record.eqType = parts.at(1).toInt();
    record.devNo = parts.at(2).toInt();
    record.battery_min = parts.at(3).toDouble();
    record.battery_max = parts.at(4).toDouble();
    record.battery_avg = parts.at(5).toDouble();
    // Read as real numbers because toInt would turn "12.7" into 0, whereas this gives 12.
    record.output1_min = truncatedInt(parts.at(6).toDouble());
    record.output1_max = truncatedInt(parts.at(7).toDouble());
    record.output1_avg = truncatedInt(parts.at(8).toDouble());
    record.output2_min = truncatedInt(parts.at(9).toDouble());
    record.output2_max = truncatedInt(parts.at(10).toDouble());
    record.output2_avg = truncatedInt(parts.at(11).toDouble());
    record.count = parts.at(12).toInt();
    return record;
}

QJsonObject TelemetryRecord::toJson(const TelemetryRecord &record)
{
    // Six significant digits, not six decimals: 3.14159265 becomes "3.14159". As with the whole
    // numbers below, the value goes out as text, so readers of the JSON get strings throughout.
    const auto battery = [](double value) { return QString::number(value, 'g', 6); };
    return QJsonObject{
        {QStringLiteral("date"), record.date.toString(DateFormat)},
        {QStringLiteral("eqType"), QString::number(record.eqType)},
        {QStringLiteral("devNo"), QString::number(record.devNo)},
        {QStringLiteral("battery_min"), battery(record.battery_min)},
        {QStringLiteral("battery_max"), battery(record.battery_max)},
        {QStringLiteral("battery_avg"), battery(record.battery_avg)},
        {QStringLiteral("output1_min"), QString::number(record.output1_min)},
        {QStringLiteral("output1_max"), QString::number(record.output1_max)},
        {QStringLiteral("output1_avg"), QString::number(record.output1_avg)},
        {QStringLiteral("output2_min"), QString::number(record.output2_min)},
        {QStringLiteral("output2_max"), QString::number(record.output2_max)},
        {QStringLiteral("output2_avg"), QString::number(record.output2_avg)},
    };
}

QDebug operator<<(QDebug debug, const TelemetryRecord &record)
{
    // Restores the caller's spacing and quoting settings, which the next line changes.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "Record(" << record.date.toString(DateFormat) << ", eqType: " << record.eqType
                              << ", devNo: " << record.devNo << ", count: " << record.count << ")";
    return debug;
}
