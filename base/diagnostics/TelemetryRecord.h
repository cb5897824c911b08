#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

class QDebug;
class QSqlRecord;
class QTextStream;

// One day's summary of one device's telemetry: minimum, maximum and average of the
// battery value and the two output values, and the number of samples behind them.
// The field names are the columns of the table Telemetry (`date` is logDateTime).
//
// The averages are exact: a summary keeps the sums of its samples and derives each
// average from them (outputs truncated toward zero), so a day of thousands of
// samples never drifts the way a running integer average does.
struct TelemetryRecord
{
    QDate date;
    QString site;
    int eqType = 0;
    int devNo = 0;
    double battery_min = 99.0;
    double battery_max = 0.0;
    double battery_avg = 0.0;
    int output1_min = 99999;
    int output1_max = 0;
    int output1_avg = 0;
    int output2_min = 99999;
    int output2_max = 0;
    int output2_avg = 0;
    int count = 1;

    // Same day, site, equipment type and device. A null site equals an empty one.
    bool sameKey(const TelemetryRecord &other) const;

    // Makes this record the first summary of its key: its own averages, standing
    // for `count` samples, widen its minimum and maximum.
    void beginSummary();
    // Folds `samples` in as samples.count samples, all equal to its averages; its
    // own minima and maxima are not used. Its averages widen the minimum and maximum
    // even when it stands for no samples.
    void absorb(const TelemetryRecord &samples);

    // Earlier day first; within a day, the smaller device number first.
    static bool lessThan(const TelemetryRecord &a, const TelemetryRecord &b);

    static TelemetryRecord fromSqlRecord(const QSqlRecord &row);

    // Text-file form: thirteen fields joined by ";" (no site), battery values with
    // three decimals.
    static void writeCsv(QTextStream &out, const TelemetryRecord &record);
    // Nothing when the line does not have exactly thirteen fields.
    static std::optional<TelemetryRecord> fromCsvLine(const QString &line);

    // All members are strings; neither the site nor the count is part of it.
    static QJsonObject toJson(const TelemetryRecord &record);

private:
    void deriveAverages();

    double batterySum = 0.0;
    qint64 output1Sum = 0;
    qint64 output2Sum = 0;
};

QDebug operator<<(QDebug debug, const TelemetryRecord &record);
