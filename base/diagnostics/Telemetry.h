#pragma once

#include "base/diagnostics/TelemetryRecord.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>

class QFile;
class QSqlDatabase;

// Folds telemetry samples into one summary per day and device and keeps the
// summaries in the table Telemetry of the log database and, when loaded, in a
// text file. The current day's summaries stay in memory and are written again at
// every saving; earlier days leave memory once written.
//
// An active collector reloads today's rows and saves on its own timer; an
// inactive one (in a process that forwards its log) only gathers and reads out.
class Telemetry : public QObject
{
    Q_OBJECT

public:
    // The text file, relative to the working directory.
    static const QString CsvFileName;

    Telemetry(bool active, QSqlDatabase *db, QObject *parent = nullptr);
    ~Telemetry() override;

    // A sample entry of the log: the source is the equipment type in hexadecimal,
    // "/" and the device number; the message a JSON object with "battery",
    // "output1" and "output2". A source of another shape drops the sample.
    void addSample(const QString &source, const QString &message);
    void addRecord(const TelemetryRecord &record);
    const QList<TelemetryRecord> &heldRecords() const { return records; }

    void loadToday();
    // Empties the records in memory and the table.
    void clearRecords();

    // Opens the text file and folds its lines into the records.
    void loadCsv();
    // Records of the text file dated from `from` to `to`, both included.
    QJsonArray csvToJson(const QDate &from, const QDate &to) const;
    // Rows of the table dated from `from` to `to`, both included.
    QJsonArray dbToJson(const QDate &from, const QDate &to) const;
    // Stores only the averages of `record` as the row of its day and device,
    // replacing the row that day and device already have.
    void insertAverages(const TelemetryRecord &record);

private slots:
    void savingToCSV();
    void savingToSQLite();

private:
    void sortRecords();
    void dropEarlierDays();
    // The position in `records` of the record with `record`'s key, or -1.
    int indexOf(const TelemetryRecord &record);

    QList<TelemetryRecord> records;
    // Positions in `records` by key, so that folding a long file in stays linear;
    // emptied whenever `records` is reordered and made again on the next look-up.
    QHash<QString, int> recordIndex;
    QSqlDatabase *db = nullptr;
    QFile *csvFile = nullptr;
};
