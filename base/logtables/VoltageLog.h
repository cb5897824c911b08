#pragma once

#include "base/database/ConnectionThread.h"
#include "base/logtables/LogRowWriter.h"
#include "base/logtables/LogStamp.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>

class Node;

// The voltage log, table logVoltage on the default connection: samples of the
// battery voltage and the two fence output voltages of the energizers of the
// energizer-controller sites, and marker rows (energizer 0, 0 V) where a site's link
// came up, broke or went away. A site is identified by its controller's host.
//
// Readings arrive with every status change of every energizer; one sampling cycle,
// shared by all sites, keeps those of a one-minute window: from 200 to 260 s after
// the cycle's start, on the monotonic clock, every reading is written, the first one after 260 s is written
// and starts the next cycle, all others are dropped. The rows of one turn of the
// event loop (every site reporting on the same tick) are stored in one transaction.
// Rows the database refuses wait on disk beside it (PendingRows) and are offered
// again after a short pause, like those of the alarm log. Summaries and samples are
// read on a reader thread of the log's own, and answered on its thread.
class VoltageLog : public QObject
{
    Q_OBJECT

public:
    // Battery: one summary row per energizer; outputs: per energizer and fence zone.
    enum Kind { Battery = 0, Outputs = 1 };
    // `sector` of a row: -1 battery, 0 fence zone 1, 1 fence zone 2.
    static constexpr int BatterySector = -1;

    struct Summary
    {
        int energizer;
        int sector;
        double maximum;
        double minimum;
        double average;
    };

    // The sampling cycle starts now, on the monotonic clock.
    explicit VoltageLog(QObject *parent = nullptr);
    // Stores the rows still waiting; those the database refuses stay on disk.
    ~VoltageLog() override;

    // Rows taken and not yet stored.
    int pendingCount() const { return m_writer.waitingCount(); }
    PendingRows *pendingRows() { return m_writer.journal(); }
    // The row shape of logVoltage.
    static RowShape shape();

    // Per energizer (and zone for Outputs) of the site `host`: the highest, lowest and
    // average voltage of the days `from` to `to`, both included, ordered by energizer
    // and zone; marker rows never count. Empty, with a warning, when the query fails.
    static QVector<Summary> summaries(const QString &host, const QDate &from, const QDate &to, Kind kind,
                                      const QString &connection = QLatin1String(QSqlDatabase::defaultConnection));
    // The samples of one energizer's battery (`sector` -1) or fence zone of the site
    // `host` in the days `first` to `last`, with the site's marker rows at 0 V, in time
    // order: x in milliseconds since the epoch (local time), y the voltage. Empty when
    // the query fails.
    static QVector<QPointF> samples(const QString &host, const QDate &first, const QDate &last, int energizer,
                                    int sector,
                                    const QString &connection = QLatin1String(QSqlDatabase::defaultConnection));

    // summaries() and samples() read on the reader thread: `answer` is called on this
    // object's thread, unless `abandon` was set or `receiver` went meanwhile. A read
    // abandoned stops within a tenth of a second.
    void readSummaries(const QString &host, const QDate &from, const QDate &to, Kind kind, QObject *receiver,
                       const ConnectionThread::Abandon &abandon, std::function<void(const QVector<Summary> &)> answer);
    void readSamples(const QString &host, const QDate &first, const QDate &last, int energizer, int sector,
                     QObject *receiver, const ConnectionThread::Abandon &abandon,
                     std::function<void(const QVector<QPointF> &)> answer);

public slots:
    // `node` null: a marker row for `site`, whatever the cycle. Otherwise the three
    // voltages of the energizer `node` when the cycle lets them through.
    void writeVoltageLog(QString site, Node *node);
    // Stores the waiting rows in one transaction, all or none. False when rows still wait.
    bool flush();

private:
    void take(const QString &site, int energizer, int sector, double voltage);
    // Whether a reading at `nowMs` on the monotonic clock is sampled; starts a new
    // cycle after the window.
    bool sampleNow(qint64 nowMs);
    // Runs `read` on the reader thread and hands its result to `answer` here.
    template <typename Result>
    void readThenAnswer(std::function<Result(const QString &connection)> read, QObject *receiver,
                        const ConnectionThread::Abandon &abandon, std::function<void(const Result &)> answer);

    qint64 m_cycleStartMs;
    SecondStamp m_stamp{LogStamp::YearFirst};
    LogRowWriter m_writer;
    QTimer m_flushTimer;
    // Goes first: no read answers into this object once it is going.
    ConnectionThread m_reader;
};
