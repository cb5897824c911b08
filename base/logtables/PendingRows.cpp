#include "base/logtables/PendingRows.h"

#include "base/database/RowJournals.h"
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Diagnostics.h"
#include "base/files/RegularFile.h"
#include "base/logtables/JournalProgress.h"
#include "base/logtables/JournalReplay.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QUrl>

namespace {

const QString logSource = QStringLiteral("Database");

QSqlDatabase defaultConnection()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

// The file of the application database (default connection), from its name as
// given to the driver: a path, or a URI when opened with options; empty when no
// database is open.
QString databaseFile()
{
    const QSqlDatabase db = defaultConnection();
    if (!db.isOpen())
        return QString();
    const QString name = db.databaseName();
    if (!name.startsWith(QLatin1String("file:")))
        return name;
    return QUrl(name).toLocalFile();
}

} // namespace

PendingRows::PendingRows(const RowShape &shape, const QString &what, QObject *parent)
    : QObject(parent)
    , m_shape(shape)
    , m_what(what)
{
    const QString database = databaseFile();
    if (database.isEmpty())
        return;
    m_fileName = RowJournals::fileName(database, shape.table());
    m_refusal = RegularFile::refusal(m_fileName, RegularFile::RefuseLinks);
    if (!m_refusal.isEmpty()) {
        reportWarning(logSource, QStringLiteral("%1 %2: the %3 it may keep are not read, and new ones wait in "
                                                "memory only")
                                     .arg(m_fileName, m_refusal, m_what));
    }
}

PendingRows::~PendingRows()
{
    stopReplay();
}

QString PendingRows::damagedFileName() const
{
    return m_fileName.isEmpty() ? QString() : m_fileName + QStringLiteral(".damaged");
}

bool PendingRows::startReplay()
{
    if (m_fileName.isEmpty() || !m_refusal.isEmpty() || m_replay)
        return false;
    RegularFile file;
    const qint64 size = file.open(m_fileName, RegularFile::Read, RegularFile::RefuseLinks) ? file.size() : -1;
    // Whatever is in it stays there until a replay has stored it.
    m_earlierRows = size != 0 && RegularFile::exists(m_fileName);
    if (size < 0 && m_earlierRows)
        reportWarning(logSource, QStringLiteral("%1 cannot be read (%2): the %3 it keeps are not stored yet")
                                     .arg(m_fileName, file.errorString(), m_what));
    if (size <= 0)
        return false;
    const QSqlDatabase db = defaultConnection();
    JournalReplay::Setup setup{m_fileName, damagedFileName(), size, db.databaseName(), db.connectOptions(), m_shape};
    setup.retryMs = Intervals::current().logRetryMs;
    m_replay = new JournalReplay(setup, this);
    connect(m_replay, &JournalReplay::remaining, this, [this](int rows) {
        m_replayRemaining = rows;
        emit changed();
    });
    connect(m_replay, &JournalReplay::refusedChanged, this, [this](bool refused) {
        m_replayRefused = refused;
        emit changed();
    });
    connect(m_replay, &JournalReplay::damagedFound, this, [this](int moved, int kept) {
        m_damagedLines = moved;
        m_keptDamagedLines = kept;
        emit changed();
    });
    connect(m_replay, &JournalReplay::warning, this, [](const QString &message) { reportWarning(logSource, message); });
    connect(m_replay, &JournalReplay::ended, this, &PendingRows::replayEnded);
    reportWarning(logSource, QStringLiteral("%1 holds %2 of an earlier run; they are stored now")
                                 .arg(m_fileName, m_what));
    m_replay->start(QThread::LowPriority);
    return true;
}

void PendingRows::stopReplay()
{
    if (!m_replay)
        return;
    m_replay->stop();
    // Its last signals are queued here: its warnings and counts are taken, not
    // dropped with the queue when the owner goes; its end brings only bookkeeping.
    m_replayStopping = true;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_replayStopping = false;
    // Called amid the delivery of its end, it is over all the same.
    delete m_replay;
    m_replay = nullptr;
}

void PendingRows::requestReplayStop()
{
    if (!m_replay)
        return;
    m_replayStopAsked = true;
    m_replay->requestStop();
}

void PendingRows::replayEnded(bool complete)
{
    if (!m_replay)
        return;
    m_replay->wait();
    m_replay->deleteLater();
    m_replay = nullptr;
    const bool stopped = m_replayStopping || m_replayStopAsked;
    // Rows a replay could not store wait, for the next start, as refused rows do.
    m_replayRefused = !complete && !stopped && m_replayRemaining > 0;
    if (complete) {
        m_earlierRows = false;
        m_replayRemaining = 0;
        // Nothing of this run waits in it: the file has served.
        if (m_keptFrom < 0)
            removeFile();
    }
    emit changed();
    if (m_replayStopAsked)
        emit replayStopped();
    else if (!m_replayStopping)
        emit replayFinished(complete);
}

bool PendingRows::keep(const QVector<QVariantList> &rows, int from)
{
    if (from >= rows.size())
        return true;
    if (m_fileName.isEmpty() || !m_refusal.isEmpty())
        return false;
    RegularFile file;
    bool written = file.open(m_fileName, RegularFile::Append, RegularFile::RefuseLinks);
    const qint64 before = written ? file.size() : -1;
    if (written) {
        // After a line cut by a power failure the rows start on a line of their
        // own, so that neither is lost to the other.
        QByteArray bytes = file.endsLine() ? QByteArray() : QByteArray(1, '\n');
        const qint64 start = before + bytes.size();
        for (int index = from; index < rows.size(); ++index)
            bytes += RowShape::line(rows.at(index));
        // Synced before the rows count as kept, with the folder when the file is
        // new: they must outlive a power cut as a committed row would.
        written = file.append(bytes) && file.sync() && (!file.created() || RegularFile::syncFolderOf(m_fileName));
        if (written && m_keptFrom < 0)
            m_keptFrom = start;
        // What reached the file of a failed append goes again, so that no row is
        // kept twice when the rows are offered to it once more.
        if (!written && before >= 0 && !(file.truncate(before) && file.sync()))
            reportWarning(logSource, QStringLiteral("%1 may hold a part of the %2 it could not take")
                                         .arg(m_fileName, m_what));
    }
    if (!written && !m_fileFailing) {
        reportWarning(logSource, QStringLiteral("%1 cannot take the %2 waiting for the database (%3): they are "
                                                "kept in memory only")
                                     .arg(m_fileName, m_what, file.errorString()));
    }
    m_fileFailing = !written;
    return written;
}

RowShape::AlsoStore PendingRows::storedMark() const
{
    // Behind lines of an earlier run not stored yet, this run's are blanked instead.
    if (m_keptFrom < 0 || m_earlierRows)
        return nullptr;
    RegularFile file;
    if (!file.open(m_fileName, RegularFile::Read, RegularFile::RefuseLinks))
        return nullptr;
    // The end as it is now: rows the file takes later are not among those stored.
    return [fileName = m_fileName, end = file.size()](QSqlDatabase &db, QString &problem) {
        RegularFile journal;
        if (!journal.open(fileName, RegularFile::Read, RegularFile::RefuseLinks))
            return true;
        return JournalProgress(fileName).record(db, journal, end, problem);
    };
}

void PendingRows::keptStored()
{
    if (m_keptFrom < 0)
        return;
    const qint64 from = m_keptFrom;
    m_keptFrom = -1;
    if (!m_earlierRows) {
        removeFile();
        return;
    }
    // Lines of an earlier run still wait in it: only this run's stored lines go.
    RegularFile file;
    if (!file.open(m_fileName, RegularFile::ReadWrite, RegularFile::RefuseLinks) || !file.blankLines(from, file.size())
        || !file.sync()) {
        reportWarning(logSource, QStringLiteral("%1 cannot mark the %2 stored now (%3): they would be stored "
                                                "again at the next start")
                                     .arg(m_fileName, m_what, file.errorString()));
    }
}

void PendingRows::removeFile()
{
    // A link or other file swapped in meanwhile is left as it is.
    if (m_fileName.isEmpty() || !RegularFile::refusal(m_fileName, RegularFile::RefuseLinks).isEmpty())
        return;
    bool gone = !RegularFile::exists(m_fileName) || QFile::remove(m_fileName);
    if (!gone) {
        // A folder that refuses changes keeps the file: it is emptied instead.
        RegularFile file;
        gone = file.open(m_fileName, RegularFile::ReadWrite, RegularFile::RefuseLinks) && file.truncate(0)
               && file.sync();
        if (!gone) {
            reportWarning(logSource, QStringLiteral("%1 can be neither removed nor emptied (%2): the %3 it holds "
                                                    "are stored already")
                                         .arg(m_fileName, file.errorString(), m_what));
        }
    }
    // Kept while the file is, so that its stored rows are not stored again.
    if (gone) {
        QSqlDatabase db = defaultConnection();
        JournalProgress(m_fileName).forget(db);
    }
}

void PendingRows::setWaiting(int waiting, int kept, bool refused)
{
    const int before = m_waiting;
    const bool wasRefused = m_refused;
    m_waiting = waiting;
    m_refused = refused && waiting > 0;
    if (m_refused && !wasRefused) {
        reportWarning(logSource, QStringLiteral("The database does not take the %1; they are shown and kept in %2 "
                                                "until it does")
                                     .arg(m_what, kept >= waiting ? m_fileName : QStringLiteral("memory")));
    } else if (wasRefused && waiting == 0) {
        reportWarning(logSource, QStringLiteral("The %1 that waited are stored").arg(m_what));
    }
    if (before != waiting || wasRefused != m_refused)
        emit changed();
}

void PendingRows::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit changed();
}

void PendingRows::finish(int waiting, int kept)
{
    stopReplay();
    if (m_keptDamagedLines > 0) {
        reportWarning(logSource, QStringLiteral("%1 damaged line(s) stay in %2, as %3 did not take them")
                                     .arg(m_keptDamagedLines)
                                     .arg(m_fileName, damagedFileName()));
    }
    const int earlier = m_earlierRows ? m_replayRemaining : 0;
    if (waiting == 0 && earlier == 0)
        return;
    if (kept >= waiting) {
        reportWarning(logSource, QStringLiteral("%1 %2 could not be stored; they are kept in %3 and stored at the "
                                                "next start")
                                     .arg(waiting + earlier)
                                     .arg(m_what, m_fileName));
    } else if (m_fileName.isEmpty()) {
        reportWarning(logSource, QStringLiteral("%1 %2 could not be stored, and no database file was open to keep "
                                                "them beside: they are lost")
                                     .arg(waiting)
                                     .arg(m_what));
    } else {
        reportWarning(logSource, QStringLiteral("%1 %2 could not be stored nor kept in %3: %4 of them are lost")
                                     .arg(waiting)
                                     .arg(m_what, m_fileName)
                                     .arg(waiting - kept));
    }
}
