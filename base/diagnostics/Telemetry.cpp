/*
 * Gathers samples into one running summary per date, equipment type, device and site, held in a
 * list with a hash of list positions beside it. Samples, reloaded table rows and lines of the text
 * file all enter through addRecord, which starts a summary or folds into the one with the same
 * key. A saving writes the held summaries over what is stored under their keys, and lets go of
 * other days only after the write has succeeded. Since it replaces and does not add, a day's
 * stored values have to be folded in before that day is saved again.
 */
#include "base/diagnostics/Telemetry.h"

#include "base/diagnostics/Clock.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

const QString Telemetry::CsvFileName = QStringLiteral("name of file");

namespace {

// Year, month and day in this order make the text order the date order, which the BETWEEN query in
// dbToJson relies on. The rows are read back with the same pattern in TelemetryRecord.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// SQLite keeps NULLs apart in a unique key, so a null site would add a new row at
// every saving instead of updating the day's row.
QString siteText(const QString &site)
{
    return site.isNull() ? QStringLiteral("") : site;
}

void reportFailedInsert(const QSqlQuery &query)
{
    // The statement text shows only placeholders, so the bound values are printed as well to tell
    // which row failed.
    qDebug() << "Insert failed:" << query.lastError().text();
    qDebug() << "Executed query:" << query.lastQuery();
    qDebug() << "Bound values:" << query.boundValues();
}

// The lines of a text file that read as records, with the lines that do not.
struct CsvContents
{
    QList<TelemetryRecord> records;
    QStringList unreadable;
};

CsvContents readCsv(const QString &fileName)
{
    CsvContents contents;
    QFile file(fileName);
    // A file that does not exist yet reads as empty, without a message.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return contents;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString line;
    while (in.readLineInto(&line)) {
        // A blank line has a single field and so lands among the unreadable ones too.
        if (const auto record = TelemetryRecord::fromCsvLine(line))
            contents.records.append(*record);
        else
            contents.unreadable.append(line);
    }
    return contents;
}

// What TelemetryRecord::sameKey compares, as one text (a null site is the empty one).
QString keyOf(const TelemetryRecord &record)
{
    // The three numbers come first and hold no "/", so a site containing one cannot make two keys
    // equal. The arg call with several texts fills the places in one pass, so a "%1" inside a site
    // stays as it is.
    return QStringLiteral("%1/%2/%3/%4")
        .arg(QString::number(record.date.toJulianDay()), QString::number(record.devNo),
             QString::number(record.eqType), record.site);
}

} // namespace

Telemetry::Telemetry(bool active, QSqlDatabase *db, QObject *parent) : QObject(parent), db(db)
{
    if (!active)
        return;
    // Today's rows come into memory before the timer can fire: a saving overwrites the count of a
    // row, so without them the row would shrink to the samples gathered since the start. This
    // needs an open connection; with a closed one nothing is loaded here.
    loadToday();
    sortRecords();
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Telemetry::savingToSQLite);
    timer->start(Intervals::current().telemetrySaveMs);
}

Telemetry::~Telemetry()
{
    // The file object has no parent, so it is deleted here; the timer goes with its parent, and
    // the connection behind db belongs to the caller.
    delete csvFile;
}

void Telemetry::addSample(const QString &source, const QString &message)
{
    const QStringList parts = source.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return;
    TelemetryRecord sample;
    // The type is read in base 16 and the device number in base 10: "1A/7" gives eqType 26 and
    // devNo 7. A part that is not a number becomes 0, and the sample is still taken.
    sample.eqType = parts.at(0).toInt(nullptr, 16);
    sample.devNo = parts.at(1).toInt();
    // Text that is not a JSON object yields an empty object, so the three values below fall back
    // to 0.
    const QJsonObject values = QJsonDocument::fromJson(message.toUtf8()).object();
    // A single reading travels in the average fields; beginSummary and absorb take the range and
    // the sums from there.
    sample.battery_avg = values.value(QStringLiteral("battery")).toDouble(0.0);
    sample.output1_avg = values.value(QStringLiteral("output1")).toInt(0);
    sample.output2_avg = values.value(QStringLiteral("output2")).toInt(0);
    // The day is that of the clock at arrival, so the first sample after midnight starts a new
    // summary.
    sample.date = Clock::today();
    sample.site = QStringLiteral("");
    addRecord(sample);
}

int Telemetry::indexOf(const TelemetryRecord &record)
{
    // Unequal sizes mean that the hash was emptied or never built. The test works because
    // addRecord lets no key into the list twice; with duplicates the hash would stay smaller and
    // be rebuilt at each look-up.
    if (recordIndex.size() != records.size()) {
        recordIndex.clear();
        for (int i = 0; i < records.size(); ++i)
            recordIndex.insert(keyOf(records.at(i)), i);
    }
    return recordIndex.value(keyOf(record), -1);
}

void Telemetry::addRecord(const TelemetryRecord &record)
{
    const int found = indexOf(record);
    if (found < 0) {
        // The size before the append is the position the new record gets. Adding to both
        // containers together keeps their sizes equal, so no rebuild follows.
        recordIndex.insert(keyOf(record), records.size());
        records.append(record);
        records.last().beginSummary();
    } else {
        records[found].absorb(record);
    }
}

void Telemetry::sortRecords()
{
    std::stable_sort(records.begin(), records.end(), TelemetryRecord::lessThan);
    // The size test in indexOf cannot notice a mere change of order, so the stale positions have
    // to be emptied here.
    recordIndex.clear();
}

void Telemetry::dropEarlierDays()
{
    const QDate today = Clock::today();
    // Only today's records stay; those of another date go, whichever side of today it lies on.
    // Callers have to have stored them first.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&today](const TelemetryRecord &record) { return record.date != today; }),
                  records.end());
    recordIndex.clear();
}

void Telemetry::loadToday()
{
    if (!db->isOpen())
        return;
    QSqlQuery query(*db);
    // Expects none of today's rows in memory yet: a row loaded a second time would be absorbed
    // into itself and its samples counted twice.
    query.prepare(QStringLiteral("SELECT * FROM Telemetry WHERE logDateTime = :logDateTime"));
    query.bindValue(QStringLiteral(":logDateTime"), Clock::today().toString(DateFormat));
    if (!query.exec()) {
        qWarning() << "Telemetry: cannot load today's summaries:" << query.lastError().text();
        return;
    }
    while (query.next())
        addRecord(TelemetryRecord::fromSqlRecord(query.record()));
}

// All summaries go in one transaction: a failed row rolls the whole saving back and
// leaves the records as they were, so the next saving tries again with them.
void Telemetry::savingToSQLite()
{
    // A connection that failed to open was reported then; every statement would
    // only fail the same way.
    if (!db->isOpen())
        return;
    QString failure;
    db->transaction();
    sortRecords();
    QSqlQuery query(*db);
    // "excluded" is the row that was to be inserted, so its values take the place of the stored
    // ones. With 10 samples saved and 3 more gathered, the row goes from 10 to 13, not to 23, and
    // saving unchanged records again alters nothing. The conflict target needs a unique key over
    // exactly these four columns.
    query.prepare(QStringLiteral(
        "INSERT INTO Telemetry (logDateTime, site, eqType, devNo, count, battery_min, battery_max, battery_avg, "
        "output1_min, output1_max, output1_avg, output2_min, output2_max, output2_avg) "
        "VALUES (:logDateTime, :site, :eqType, :devNo, :count, :battery_min, :battery_max, :battery_avg, "
        ":output1_min, :output1_max, :output1_avg, :output2_min, :output2_max, :output2_avg) "
        "ON CONFLICT(logDateTime, site, eqType, devNo) DO UPDATE SET count = excluded.count, "
        "battery_min = excluded.battery_min, battery_max = excluded.battery_max, "
        "battery_avg = excluded.battery_avg, output1_min = excluded.output1_min, "
        "output1_max = excluded.output1_max, output1_avg = excluded.output1_avg, "
        "output2_min = excluded.output2_min, output2_max = excluded.output2_max, "
        "output2_avg = excluded.output2_avg;"));
    for (const TelemetryRecord &record : qAsConst(records)) {
        query.bindValue(QStringLiteral(":logDateTime"), record.date.toString(DateFormat));
        query.bindValue(QStringLiteral(":site"), siteText(record.site));
        query.bindValue(QStringLiteral(":eqType"), record.eqType);
        query.bindValue(QStringLiteral(":devNo"), record.devNo);
        query.bindValue(QStringLiteral(":count"), record.count);
        query.bindValue(QStringLiteral(":battery_min"), record.battery_min);
        query.bindValue(QStringLiteral(":battery_max"), record.battery_max);
        query.bindValue(QStringLiteral(":battery_avg"), record.battery_avg);
        query.bindValue(QStringLiteral(":output1_min"), record.output1_min);
        query.bindValue(QStringLiteral(":output1_max"), record.output1_max);
        query.bindValue(QStringLiteral(":output1_avg"), record.output1_avg);
        query.bindValue(QStringLiteral(":output2_min"), record.output2_min);
        query.bindValue(QStringLiteral(":output2_max"), record.output2_max);
        query.bindValue(QStringLiteral(":output2_avg"), record.output2_avg);
        if (!query.exec()) {
            reportFailedInsert(query);
            failure = QStringLiteral("Database insert error");
            // One failed row ends the loop, as the rollback below undoes the earlier ones anyway.
            break;
        }
    }
    // Releases the statement before the transaction ends, so that it is not still active at the
    // commit or rollback.
    query.finish();
    if (failure.isEmpty() && !db->commit()) {
        qDebug() << "Failed to commit transaction:" << db->lastError().text();
        failure = QStringLiteral("Transaction commit error");
    }
    if (!failure.isEmpty()) {
        qDebug() << "Exception during saving:" << failure;
        // A failed commit can leave the transaction open, and the next saving could then not begin
        // its own.
        db->rollback();
        return;
    }
    // Reached only after a commit: yesterday's summaries are written one last time by the first
    // successful saving after midnight and then leave memory.
    dropEarlierDays();
}

void Telemetry::clearRecords()
{
    // Memory is emptied along with the table, even when the connection is closed; otherwise the
    // next saving would write the old summaries back.
    records.clear();
    recordIndex.clear();
    if (!db->isOpen())
        return;
    QSqlQuery query(*db);
    if (!query.exec(QStringLiteral("DELETE FROM Telemetry")))
        qWarning() << "Telemetry: cannot clear the table:" << query.lastError().text();
    // VACUUM refuses to run inside a transaction.
    query.exec(QStringLiteral("end transaction;"));
    // Deleting rows only marks their pages as free; VACUUM rebuilds the database file without
    // them.
    if (!query.exec(QStringLiteral("VACUUM;")))
        qWarning() << "Telemetry: cannot compact the log database:" << query.lastError().text();
}

void Telemetry::loadCsv()
{
    delete csvFile;
    // The object serves as the file's name and as the sign that a text file is in use; reading and
    // writing open objects of their own. Until it exists, savingToCSV does nothing and csvToJson
    // returns an empty array.
    csvFile = new QFile(CsvFileName);
    const CsvContents contents = readCsv(csvFile->fileName());
    for (const TelemetryRecord &record : contents.records)
        addRecord(record);
}

// The file is rewritten whole: lines of days and devices held in memory are
// replaced by the summaries, which already include them (the file was folded in
// when it was loaded), so a day is never written, nor read back, twice.
void Telemetry::savingToCSV()
{
    if (!csvFile)
        return;
    sortRecords();
    CsvContents contents = readCsv(csvFile->fileName());
    QList<TelemetryRecord> lines;
    for (const TelemetryRecord &stored : qAsConst(contents.records)) {
        // A stored line survives only if memory has no record of its key. An earlier day that was
        // dropped after a saving is thus carried over from the file, while today's line gives way
        // to today's summary.
        if (indexOf(stored) < 0)
            lines.append(stored);
    }
    lines.append(records);
    std::stable_sort(lines.begin(), lines.end(), TelemetryRecord::lessThan);

    // The new contents go to a temporary file that replaces the old one at commit, so a return
    // before that leaves the old file as it was.
    QSaveFile out(csvFile->fileName());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning() << "Telemetry: cannot write" << out.fileName() << out.errorString();
        return;
    }
    QTextStream stream(&out);
    stream.setCodec("UTF-8");
    // Lines that never read as a record are kept as they were, not lost.
    for (const QString &line : qAsConst(contents.unreadable))
        stream << line << '\n';
    for (const TelemetryRecord &record : qAsConst(lines))
        TelemetryRecord::writeCsv(stream, record);
    // The stream buffers its text; what is not flushed before the commit would be missing from the
    // file.
    stream.flush();
    if (!out.commit()) {
        qWarning() << "Telemetry: cannot write" << out.fileName() << out.errorString();
        return;
    }
    dropEarlierDays();
}

QJsonArray Telemetry::csvToJson(const QDate &from, const QDate &to) const
{
    QJsonArray result;
    if (!csvFile)
        return result;
    // Reads the file and not memory, so samples gathered since the last saving do not appear.
    for (const TelemetryRecord &record : readCsv(csvFile->fileName()).records) {
        if (record.date >= from && record.date <= to)
            result.append(TelemetryRecord::toJson(record));
    }
    return result;
}

QJsonArray Telemetry::dbToJson(const QDate &from, const QDate &to) const
{
    QJsonArray result;
    if (!db->isOpen())
        return result;
    QSqlQuery query(*db);
    query.prepare(QStringLiteral("SELECT * FROM Telemetry WHERE logDateTime BETWEEN :startDate AND :endDate"));
    // The dates are bound as dates, which the SQLite driver passes on as year-month-day text, the
    // form the column holds.
    query.bindValue(QStringLiteral(":startDate"), from);
    query.bindValue(QStringLiteral(":endDate"), to);
    if (!query.exec()) {
        qWarning() << "Telemetry: cannot read summaries:" << query.lastError().text();
        return result;
    }
    while (query.next())
        result.append(TelemetryRecord::toJson(TelemetryRecord::fromSqlRecord(query.record())));
    return result;
}

void Telemetry::insertAverages(const TelemetryRecord &record)
{
    QSqlQuery query(*db);
    // REPLACE deletes the row with the same key and inserts a new one, so the count and the
    // minimum and maximum columns, which are not named here, fall back to the table's defaults.
    // The upsert in savingToSQLite sets them all instead.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO Telemetry (logDateTime, site, eqType, devNo, battery_avg, "
                                 "output1_avg, output2_avg) VALUES (:logDateTime, :site, :eqType, :devNo, "
                                 ":battery_avg, :output1_avg, :output2_avg)"));
    query.bindValue(QStringLiteral(":logDateTime"), record.date.toString(DateFormat));
    query.bindValue(QStringLiteral(":site"), siteText(record.site));
    query.bindValue(QStringLiteral(":eqType"), record.eqType);
    query.bindValue(QStringLiteral(":devNo"), record.devNo);
    query.bindValue(QStringLiteral(":battery_avg"), record.battery_avg);
    query.bindValue(QStringLiteral(":output1_avg"), record.output1_avg);
    query.bindValue(QStringLiteral(":output2_avg"), record.output2_avg);
    if (!query.exec())
        reportFailedInsert(query);
}
