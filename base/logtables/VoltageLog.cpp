#include "base/logtables/VoltageLog.h"

#include "base/diagnostics/Clock.h"
#include "base/diagnostics/ThreadHandOver.h"
#include "base/logtables/LogStamp.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/vocabulary/Velkor.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QPointer>
#include <QSqlQuery>
#include <QtDebug>

#include <cmath>

namespace {

// The sampled parameters, in the order their rows are written, with their sector.
struct SampledParameter
{
    int param;
    int sector;
};
const SampledParameter sampledParameters[] = {
    {Velkor::BatteryVoltage, VoltageLog::BatterySector},
    {Velkor::FenceOutputVoltage_1, 0},
    {Velkor::FenceOutputVoltage_2, 1},
};

// The value as a single-precision number kept to six significant digits, so that
// 9.6 is stored as 9.6 and not as the float's 9.6000003814...; 0 when no number.
double sampledVoltage(const QVariant &value)
{
    bool ok = false;
    const float voltage = value.toFloat(&ok);
    if (!ok || !std::isfinite(voltage))
        return 0;
    return QString::number(double(voltage), 'g', 6).toDouble();
}

// The day after `date`, as the exclusive text bound of a day range: a stamp
// "yyyy-MM-dd hh:mm:ss" sorts after its own day's "yyyy-MM-dd".
QString dayBound(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}


} // namespace

RowShape VoltageLog::shape()
{
    return RowShape(QStringLiteral("logVoltage"), {{QStringLiteral("datetime"), RowShape::Text},
                                                    {QStringLiteral("voltage"), RowShape::Real},
                                                    {QStringLiteral("sector"), RowShape::Integer},
                                                    {QStringLiteral("energizer_no"), RowShape::Integer},
                                                    {QStringLiteral("orn"), RowShape::Text}});
}

VoltageLog::VoltageLog(QObject *parent)
    : QObject(parent)
    , m_cycleStartMs(Clock::monotonicMsecs())
    , m_writer(shape(), QStringLiteral("voltage log rows"))
    , m_reader(QStringLiteral("voltage log reader"))
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, &m_writer, &LogRowWriter::storeOrKeep);
}

VoltageLog::~VoltageLog() = default;

void VoltageLog::writeVoltageLog(QString site, Node *node)
{
    if (!node) {
        take(site, 0, 0, 0);
        return;
    }
    // The window is counted on the monotonic clock: setting the system time neither
    // stops the sampling nor doubles it; the rows keep the wall clock's time.
    // The reading is taken from the record the row held before the one arriving: a
    // row that has held none yet (its first record arriving, or the first after a
    // lost link) has no voltage to give, and 0 V would draw a fall that never was.
    if (!AlarmVisualizer::recordHasData(node->deviceData))
        return;
    if (!sampleNow(Clock::monotonicMsecs()))
        return;
    const int energizer = node->address();
    for (const SampledParameter &sampled : sampledParameters)
        take(site, energizer, sampled.sector, sampledVoltage(node->energizerParam(sampled.param)));
}

bool VoltageLog::sampleNow(qint64 nowMs)
{
    const Intervals &intervals = Intervals::current();
    const qint64 seconds = (nowMs - m_cycleStartMs) / 1000;
    if (seconds < intervals.voltageWindowMinSecs)
        return false;
    if (seconds > intervals.voltageWindowMaxSecs)
        m_cycleStartMs = nowMs;
    return true;
}

void VoltageLog::take(const QString &site, int energizer, int sector, double voltage)
{
    m_writer.append({m_stamp.now(), voltage, sector, energizer, site});
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

bool VoltageLog::flush()
{
    m_flushTimer.stop();
    return m_writer.store();
}

QVector<VoltageLog::Summary> VoltageLog::summaries(const QString &host, const QDate &from, const QDate &to, Kind kind,
                                                   const QString &connection)
{
    const QString statement =
        kind == Outputs
            // Sector by sector, the rows come in the summary index's order: they are
            // grouped as they come, and only the few result rows are sorted.
            ? QStringLiteral("SELECT energizer_no, sector, MAX(voltage), MIN(voltage), AVG(voltage) FROM logVoltage "
                             "WHERE orn = ? AND sector IN (0, 1) AND energizer_no > 0 AND datetime BETWEEN ? AND ? "
                             "GROUP BY sector, energizer_no ORDER BY energizer_no, sector")
            : QStringLiteral("SELECT energizer_no, -1, MAX(voltage), MIN(voltage), AVG(voltage) FROM logVoltage "
                             "WHERE orn = ? AND sector = -1 AND energizer_no > 0 AND datetime BETWEEN ? AND ? "
                             "GROUP BY energizer_no ORDER BY energizer_no");
    QVector<Summary> result;
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.setForwardOnly(true);
    query.prepare(statement);
    query.addBindValue(host);
    query.addBindValue(dayBound(from));
    query.addBindValue(dayBound(to.addDays(1)));
    if (!query.exec()) {
        // A read given up is no failure.
        if (!ConnectionThread::wasInterrupted(query.lastError().nativeErrorCode()))
            qWarning().noquote() << "Voltage summary:" << query.lastError().text() << statement;
        return result;
    }
    while (query.next()) {
        result.append({query.value(0).toInt(), query.value(1).toInt(), query.value(2).toDouble(),
                       query.value(3).toDouble(), query.value(4).toDouble()});
    }
    return result;
}

QVector<QPointF> VoltageLog::samples(const QString &host, const QDate &first, const QDate &last, int energizer,
                                     int sector, const QString &connection)
{
    QVector<QPointF> points;
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT datetime, voltage FROM logVoltage WHERE orn = ? AND datetime BETWEEN ? AND ? "
                                 "AND ((sector = ? AND energizer_no = ?) OR energizer_no = 0) "
                                 "ORDER BY datetime, \"key\""));
    query.addBindValue(host);
    query.addBindValue(dayBound(first));
    query.addBindValue(dayBound(last.addDays(1)));
    query.addBindValue(sector);
    query.addBindValue(energizer);
    if (!query.exec())
        return points;
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    while (query.next()) {
        const QDateTime stamp = QDateTime::fromString(query.value(0).toString(), format);
        if (!stamp.isValid())
            continue;
        points.append(QPointF(double(stamp.toMSecsSinceEpoch()), query.value(1).toDouble()));
    }
    return points;
}

template <typename Result>
void VoltageLog::readThenAnswer(std::function<Result(const QString &connection)> read, QObject *receiver,
                                const ConnectionThread::Abandon &abandon, std::function<void(const Result &)> answer)
{
    // Answered through this object, which outlives its reader's thread; the receiver
    // is looked at on its own thread only.
    m_reader.post(
        [this, read = std::move(read), receiver = QPointer<QObject>(receiver), abandon,
         answer = std::move(answer)](const QString &connection) {
            Result result = read(connection);
            postTo(this, [receiver, abandon, answer, result = std::move(result)] {
                if (receiver && !(abandon && *abandon))
                    answer(result);
            });
        },
        abandon);
}

void VoltageLog::readSummaries(const QString &host, const QDate &from, const QDate &to, Kind kind, QObject *receiver,
                               const ConnectionThread::Abandon &abandon,
                               std::function<void(const QVector<Summary> &)> answer)
{
    readThenAnswer<QVector<Summary>>(
        [host, from, to, kind](const QString &connection) { return summaries(host, from, to, kind, connection); },
        receiver, abandon, std::move(answer));
}

void VoltageLog::readSamples(const QString &host, const QDate &first, const QDate &last, int energizer, int sector,
                             QObject *receiver, const ConnectionThread::Abandon &abandon,
                             std::function<void(const QVector<QPointF> &)> answer)
{
    readThenAnswer<QVector<QPointF>>(
        [host, first, last, energizer, sector](const QString &connection) {
            return samples(host, first, last, energizer, sector, connection);
        },
        receiver, abandon, std::move(answer));
}
