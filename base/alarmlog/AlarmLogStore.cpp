/*
 * Takes new alarm rows, shows them in the model and passes them to a writer for the database.
 * append() only queues a row and starts a timer; when it fires, the queued rows are shown without
 * a key and the writer is asked to store them. Once they are stored, each gets its key through its
 * serial. The first m_shown waiting rows are those already in the model, and m_oldestSerial is the
 * serial of the first waiting row.
 */
#include "base/alarmlog/AlarmLogStore.h"

#include "base/alarmlog/StoredAlarmRows.h"

#include <memory>

namespace {

AlarmLogRow rowOf(const QVariantList &values, qint64 key, quint64 serial)
{
    return {key, values.at(0).toString(), values.at(1).toString(), values.at(2).toString(), values.at(3).toString(),
            values.at(4).toString(), serial};
}

} // namespace

// The column order is shared with append(), which fills the values, and rowOf(), which reads them
// by index: change all three together.
RowShape AlarmLogStore::shape()
{
    return RowShape(QStringLiteral("logAlarm"), {{QStringLiteral("datetime"), RowShape::Text},
                                                  {QStringLiteral("site"), RowShape::Text},
                                                  {QStringLiteral("source"), RowShape::Text},
                                                  {QStringLiteral("reason"), RowShape::Text},
                                                  {QStringLiteral("info"), RowShape::Text}});
}

AlarmLogStore::AlarmLogStore(QObject *parent)
    : QObject(parent)
    , m_model(new AlarmLogModel(this))
    , m_writer(shape(), QStringLiteral("alarm log rows"))
    , m_countReader(QStringLiteral("alarm log counter"))
    , m_pageReader(QStringLiteral("alarm log reader"))
{
    // A zero interval fires once the event loop is reached again, so that rows appended in one
    // turn are shown and stored together.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &AlarmLogStore::endOfTurn);
    connect(&m_writer, &LogRowWriter::stored, this, &AlarmLogStore::rowsStored);
    connect(&m_writer, &LogRowWriter::earlierRowsStored, this, &AlarmLogStore::reload);
    // Rows the database has not taken are still shown, whatever reads the log again.
    connect(m_model, &AlarmLogModel::readingStarted, this, &AlarmLogStore::showWaiting);
    m_model->setReader(
        [this](const AlarmLogFilter &filter, const AlarmLogOrder &order) -> std::unique_ptr<AlarmLogPages> {
            return std::make_unique<StoredAlarmRows>(filter, order, m_pageReader, m_countReader);
        },
        pageRows);
    reload();
}

AlarmLogStore::~AlarmLogStore()
{
    // The writer stores what waits as it goes, after the model is no longer shown.
    m_writer.disconnect(this);
}

void AlarmLogStore::append(const QString &site, const QString &source, const QString &reason,
                           const QString &message)
{
    m_writer.append({m_stamp.now(), site, source, reason, message});
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void AlarmLogStore::endOfTurn()
{
    // Shown before storing, so that rowsStored() counts these rows as shown and gives them keys
    // instead of adding them again.
    showNew();
    m_writer.storeOrKeep();
}

AlarmLogRow AlarmLogStore::waitingRow(int index) const
{
    // Key 0 marks the row as not stored; the serial follows from its place in the queue.
    return rowOf(m_writer.waitingRows().at(index), 0, m_oldestSerial + quint64(index));
}

void AlarmLogStore::showNew()
{
    const int waiting = m_writer.waitingCount();
    if (m_shown >= waiting)
        return;
    QVector<AlarmLogRow> rows;
    rows.reserve(waiting - m_shown);
    for (int index = m_shown; index < waiting; ++index)
        rows.append(waitingRow(index));
    m_model->addNewRows(std::move(rows));
    m_shown = waiting;
}

bool AlarmLogStore::flush()
{
    // The work of the pending end of turn is done here instead.
    m_flushTimer.stop();
    showNew();
    return m_writer.store();
}

void AlarmLogStore::storeThen(QObject *context, std::function<void()> then)
{
    m_flushTimer.stop();
    showNew();
    m_writer.storeThen(context, std::move(then));
}

void AlarmLogStore::rowsStored(const QVector<QVariantList> &rows, const QVector<qint64> &keys)
{
    // The rows already shown get their keys; those stored before the end of their
    // turn (a retry that fired first) are shown now, stored.
    QVector<AlarmLogRow> shown;
    QVector<AlarmLogRow> unseen;
    // With m_shown 2, m_oldestSerial 10 and three rows stored, serials 10 and 11 get their keys,
    // 12 is added as new, and the next waiting row becomes 13.
    for (int index = 0; index < rows.size() && index < keys.size(); ++index) {
        AlarmLogRow row = rowOf(rows.at(index), keys.at(index), m_oldestSerial + quint64(index));
        (index < m_shown ? shown : unseen).append(std::move(row));
    }
    m_model->markStored(shown);
    m_model->addNewRows(std::move(unseen));
    // Held at 0 for when more rows were stored than shown.
    m_shown = qMax(0, m_shown - int(rows.size()));
    m_oldestSerial += quint64(rows.size());
}

void AlarmLogStore::reload()
{
    m_model->reload();
}

void AlarmLogStore::showWaiting()
{
    // Rows the database has not taken are still shown, in their places.
    QVector<AlarmLogRow> waiting;
    waiting.reserve(m_shown);
    // Stops at m_shown: later rows are still to be added by showNew() and would appear twice.
    for (int index = 0; index < m_shown; ++index)
        waiting.append(waitingRow(index));
    m_model->addNewRows(std::move(waiting));
}
