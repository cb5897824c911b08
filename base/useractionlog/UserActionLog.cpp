/*
 * Keeps the audit rows in step between a writer that stores them and a model that shows them. An
 * added row joins the writer's waiting list, showPending() gives it to the model under a serial,
 * and the writer's stored signal brings the key for that serial. Two counters tie the sides
 * together, how many waiting rows the model has and the serial of the oldest, so both have to
 * follow every change at the front of the waiting list. A new reading of the table shows the
 * waiting rows again from the oldest.
 */
#include "base/useractionlog/UserActionLog.h"

#include "base/diagnostics/Clock.h"
#include "base/logtables/LogRetention.h"
#include "base/logtables/LogStamp.h"
#include "base/useractionlog/StoredUserActions.h"
#include "base/useractionlog/UserActionQuery.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace {

const QString tableName = QStringLiteral("logUserAction");

QString translate(const char *text)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks, or the lookup misses and the
    // text stays untranslated.
    return QCoreApplication::translate("UserActionLogDlg", text);
}

// A row as the writer holds it, at the model's places: user, subject and info
// after the stamp.
AlarmLogRow rowOf(const QVariantList &values, qint64 key, quint64 serial)
{
    return {key, values.at(0).toString(), values.at(1).toString(), values.at(2).toString(), values.at(3).toString(),
            QString(), serial};
}

} // namespace

RowShape UserActionLog::shape()
{
    return RowShape(tableName, {{QStringLiteral("datetime"), RowShape::Text},
                                {QStringLiteral("user"), RowShape::Text},
                                {QStringLiteral("subject"), RowShape::Text},
                                {QStringLiteral("info"), RowShape::Text}});
}

UserActionLog::UserActionLog(QObject *parent)
    : QObject(parent)
    , m_model(new AlarmLogModel(this))
    , m_writer(shape(), QStringLiteral("user action log rows"))
    , m_countReader(QStringLiteral("user action log counter"))
    , m_pageReader(QStringLiteral("user action log reader"))
{
    const char *const captions[] = {QT_TRANSLATE_NOOP("UserActionLogDlg", "Date/Time"),
                                    QT_TRANSLATE_NOOP("UserActionLogDlg", "User"),
                                    QT_TRANSLATE_NOOP("UserActionLogDlg", "Subject"),
                                    QT_TRANSLATE_NOOP("UserActionLogDlg", "Info")};
    // The captions start at the stamp, as the key column has none: column 1 takes captions[0],
    // column 4 takes captions[3].
    for (int column = DateTimeColumn; column <= InfoColumn; ++column)
        m_model->setHeaderData(column, Qt::Horizontal, translate(captions[column - DateTimeColumn]));
    m_model->setHeaderData(InfoColumn + 1, Qt::Horizontal, QString());
    m_model->setNotStoredTip(translate("Not stored yet: the database does not take the user action log"));
    m_model->setReader(
        [this](const AlarmLogFilter &, const AlarmLogOrder &order) -> std::unique_ptr<AlarmLogPages> {
            return std::make_unique<StoredUserActions>(order, m_pageReader, m_countReader);
        },
        pageRows);
    connect(&m_writer, &LogRowWriter::stored, this, &UserActionLog::rowsStored);
    connect(&m_writer, &LogRowWriter::earlierRowsStored, this, &UserActionLog::reload);
    // The pending rows are shown again after every reading's reset, a sort's too.
    connect(m_model, &AlarmLogModel::readingStarted, this, [this] {
        // showPending() goes on from this count: left at 3 with three rows waiting, it would add
        // nothing to the emptied model.
        m_pendingShown = 0;
        showPending();
    });
    // The first reading comes last, as it needs the reader and the handler set up above.
    reload();
}

UserActionLog::~UserActionLog()
{
    // A clean-up under way ends, audited, while this object is whole; the writer
    // stores what waits as it goes, after the model is no longer shown.
    m_writer.waitForBatch();
    // Members are destroyed in reverse order, the readers before the writer: a signal sent while
    // the writer ends could otherwise run reload() on readers already gone.
    m_writer.disconnect(this);
}

bool UserActionLog::flush()
{
    showPending();
    return m_writer.store();
}

void UserActionLog::submit()
{
    storeThen(this, [] {});
}

void UserActionLog::storeThen(QObject *context, std::function<void()> then)
{
    showPending();
    m_writer.storeThen(context, std::move(then));
}

void UserActionLog::countForPrint(QObject *context, std::function<void(int, qint64)> counted)
{
    const QPointer<QObject> asker(context);
    m_countReader.post([asker, counted = std::move(counted)](const QString &connection) {
        const qint64 upToKey = UserActionQuery::newestKey(connection);
        // A negative key would lift the bound in UserActionQuery and count the whole table, so it
        // is answered with -1 instead.
        const int rows = upToKey < 0 ? -1 : UserActionQuery({}, upToKey, connection).count();
        ConnectionThread::answer(asker, [counted, rows, upToKey] { counted(rows, upToKey); });
    });
}

void UserActionLog::addRecord(const QString &subject, const QString &message, bool doSubmit)
{
    // The database assigns the key.
    m_writer.append({LogStamp::dayFirst(Clock::now()), m_userName, subject, message});
    showPending();
    if (doSubmit)
        m_writer.storeOrKeep();
}

void UserActionLog::addRecordList(const ActionMsgList &messageList)
{
    // One stamp serves the whole list, so its rows tie in the time order and their keys decide
    // between them.
    const QString now = LogStamp::dayFirst(Clock::now());
    for (const auto &[subject, message] : messageList)
        m_writer.append({now, m_userName, subject, message});
    // A burst is one insertion into the view, and one submission.
    showPending();
    m_writer.storeOrKeep();
}

void UserActionLog::showPending()
{
    QVector<AlarmLogRow> added;
    // With m_oldestSerial 5, two rows shown and four waiting, the rows at places 2 and 3 are added
    // with serials 7 and 8, and with key 0 until they are stored.
    for (; m_pendingShown < m_writer.waitingCount(); ++m_pendingShown)
        added.append(rowOf(m_writer.waitingRows().at(m_pendingShown), 0, m_oldestSerial + quint64(m_pendingShown)));
    if (!added.isEmpty())
        m_model->addNewRows(std::move(added));
}

void UserActionLog::rowsStored(const QVector<QVariantList> &rows, const QVector<qint64> &keys)
{
    const int storedRows = int(std::min(rows.size(), keys.size()));
    // The stored rows are the oldest waiting ones, so the shown ones come first. With three
    // stored, two shown and m_oldestSerial 5, serials 5 and 6 get their keys, the third row is
    // added as stored under serial 7, and the counters end at 0 and 8.
    const int wereShown = std::min(m_pendingShown, storedRows);
    QVector<AlarmLogRow> keyed;
    QVector<AlarmLogRow> unseen;
    for (int index = 0; index < storedRows; ++index) {
        (index < wereShown ? keyed : unseen).append(rowOf(rows.at(index), keys.at(index), m_oldestSerial + quint64(index)));
    }
    m_model->markStored(keyed);
    m_model->addNewRows(std::move(unseen));
    m_pendingShown -= wereShown;
    m_oldestSerial += quint64(rows.size());
    emit stored();
}

void UserActionLog::reload()
{
    m_model->readEveryRow();
}

void UserActionLog::clearLog(int days)
{
    m_clearing = true;
    // The rows handed to the writer before it go with the others; rows still
    // pending are audit rows not stored yet: they stay and are stored after it.
    // Written on the writer's thread, read once it answered.
    const auto problem = std::make_shared<QString>();
    m_writer.runInOrder(
        [days, problem](QSqlDatabase &db) {
            // A result of 0 counts as done too; only a negative one makes the clean-up fail.
            return LogRetention::deleteExpired(LogRetention::UserActionLogTable, days, db, problem.get()) >= 0;
        },
        [this, problem](bool done) { clearFinished(done, *problem); });
}

void UserActionLog::clearFinished(bool done, const QString &problem)
{
    // Lowered before cleared() is emitted, so that its receivers find isClearing() false.
    m_clearing = false;
    reload();
    // Added only after the deletion has ended, so that even a clean-up of every row leaves its own
    // audit row, and a failed one is recorded with its reason.
    addRecord(QStringLiteral("UserActionLog"),
              done ? translate("Clear user action log")
                   : translate("Clear user action log: failed, %1").arg(problem),
              true);
    emit cleared(done, problem);
}
