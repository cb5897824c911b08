#include "base/logtables/JournalReplay.h"

#include "base/database/RowJournals.h"
#include "base/files/RegularFile.h"
#include "base/logtables/JournalProgress.h"

#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int readPiece = 1024 * 1024;
// Damaged lines are told one by one up to this many per replay, then counted.
constexpr int toldDamagedLines = 10;
// A replay waits this long for another writer's lock: it runs beside the window,
// which then waits for nothing.
constexpr int busyTimeoutMs = 1000;

struct Line
{
    qint64 number = 0; // from 1
    qint64 start = 0;
    qint64 end = 0; // of the text, newline excluded
    bool newline = false;
    bool tooLong = false;
    // Of a line too long: whether it starts with more spaces than a line may hold,
    // which is what moving it aside leaves of it.
    bool blank = false;
    QByteArray text; // empty when too long

    qint64 next() const { return end + (newline ? 1 : 0); }
};

// The lines of the bytes [start, end) of a file, a piece at a time. A line longer
// than the bound is only measured, never held; the measuring ends when `stopping`
// is set.
class LineReader
{
public:
    LineReader(RegularFile &file, qint64 start, qint64 end, qint64 linesBefore, int maxLine,
               const std::atomic<bool> &stopping)
        : m_file(file)
        , m_end(end)
        , m_maxLine(maxLine)
        , m_stopping(stopping)
        , m_bufferStart(start)
        , m_lines(linesBefore)
    {
    }

    // False at the end of the bytes, when the file cannot be read (failed()) or
    // when stopped amid a long line.
    bool next(Line &line)
    {
        while (!m_failed && position() < m_end) {
            const char *begin = m_buffer.constData() + m_at;
            const int available = m_buffer.size() - m_at;
            const int searched = qMin(available, m_maxLine + 1);
            if (const auto *newline = static_cast<const char *>(std::memchr(begin, '\n', size_t(searched)))) {
                take(line, int(newline - begin), true);
                return true;
            }
            if (available > m_maxLine)
                return measureLongLine(line);
            if (!fill()) {
                if (m_failed)
                    return false;
                take(line, available, false);
                return true;
            }
        }
        return false;
    }

    bool failed() const { return m_failed; }

private:
    qint64 position() const { return m_bufferStart + m_at; }

    void take(Line &line, int length, bool newline)
    {
        line.number = ++m_lines;
        line.start = position();
        line.end = line.start + length;
        line.newline = newline;
        line.tooLong = false;
        line.blank = false;
        line.text = QByteArray(m_buffer.constData() + m_at, length);
        m_at += length + (newline ? 1 : 0);
    }

    // Reads the next piece after the buffer; false at the end of the bytes.
    bool fill()
    {
        m_buffer.remove(0, m_at);
        m_bufferStart += m_at;
        m_at = 0;
        const qint64 from = m_bufferStart + m_buffer.size();
        const int wanted = int(qMin<qint64>(readPiece, m_end - from));
        if (wanted <= 0)
            return false;
        const int held = m_buffer.size();
        m_buffer.resize(held + wanted);
        const qint64 read = m_file.readAt(from, m_buffer.data() + held, wanted);
        m_buffer.resize(held + int(qMax<qint64>(read, 0)));
        m_failed = read <= 0;
        return !m_failed;
    }

    bool measureLongLine(Line &line)
    {
        line.number = ++m_lines;
        line.start = position();
        line.tooLong = true;
        line.blank = false;
        line.text.clear();
        // The end is searched piece by piece; nothing of the line is kept.
        qint64 at = line.start;
        QByteArray piece(readPiece, Qt::Uninitialized);
        line.newline = false;
        line.end = m_end;
        while (at < m_end) {
            if (m_stopping.load())
                return false;
            const qint64 read = m_file.readAt(at, piece.data(), qMin<qint64>(readPiece, m_end - at));
            if (read <= 0) {
                m_failed = true;
                return false;
            }
            const char *begin = piece.constData();
            if (at == line.start && read > m_maxLine)
                line.blank = !RowJournals::isRow(begin, read, m_maxLine);
            const auto *newline = static_cast<const char *>(std::memchr(begin, '\n', size_t(read)));
            if (newline) {
                line.end = at + (newline - begin);
                line.newline = true;
                break;
            }
            at += read;
        }
        m_buffer.clear();
        m_bufferStart = line.next();
        m_at = 0;
        return true;
    }

    RegularFile &m_file;
    const qint64 m_end;
    const int m_maxLine;
    const std::atomic<bool> &m_stopping;
    QByteArray m_buffer;
    qint64 m_bufferStart = 0;
    int m_at = 0;
    qint64 m_lines = 0;
    bool m_failed = false;
};

// The rows of the journal's bytes [start, end), by the rule the replay takes its
// lines by; a damaged one is counted until it is found out. The lines before `start`
// are added to `linesBefore`, which numbers those after. Stops early when `stopping`
// is set.
int countRows(RegularFile &journal, qint64 start, qint64 end, int maxLine, const std::atomic<bool> &stopping,
              qint64 &linesBefore)
{
    RowJournals::RowCount rows(maxLine);
    QByteArray piece(readPiece, Qt::Uninitialized);
    for (qint64 at = 0; at < end && !stopping.load();) {
        const qint64 read = journal.readAt(at, piece.data(), qMin<qint64>(readPiece, end - at));
        if (read <= 0)
            break;
        const char *begin = piece.constData();
        const qint64 before = qBound<qint64>(0, start - at, read);
        linesBefore += std::count(begin, begin + before, '\n');
        rows.add(begin + before, read - before);
        at += read;
    }
    return int(qMin<qint64>(rows.rows(), std::numeric_limits<int>::max()));
}

// The replay's own connection to the database, under a name of its own.
class ReplayConnection
{
public:
    explicit ReplayConnection(const QString &name)
        : m_name(name)
    {
    }

    // False, with why in `problem`, when the database does not open.
    bool open(const JournalReplay::Setup &setup, QString &problem)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        QStringList options = setup.connectOptions.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        options.erase(std::remove_if(options.begin(), options.end(),
                                     [](const QString &option) {
                                         return option.startsWith(QLatin1String("QSQLITE_BUSY"));
                                     }),
                      options.end());
        options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
        db.setConnectOptions(options.join(QLatin1Char(';')));
        db.setDatabaseName(setup.databaseName);
        if (!db.open()) {
            problem = db.lastError().text();
            return false;
        }
        // Per connection, like the station's own: a stored row and the progress stored
        // with it survive a power cut.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = FULL"));
        return true;
    }

    void close()
    {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    const QString m_name;
};

// The damaged file the journal's damaged lines are moved to: opened at the first
// line moved, never through a link; every line is written whole and ended, and
// what a failed write left of a line is ended before the next.
class DamagedFile
{
public:
    DamagedFile(JournalReplay &owner, const JournalReplay::Setup &setup)
        : m_owner(owner)
        , m_setup(setup)
    {
    }

    // Appends `bytes` (none: only opens the file), synced when `sync`; false, and
    // told, when the file does not take them.
    bool append(const QByteArray &bytes, bool sync = true)
    {
        if (!m_file.isOpen() && !m_failing) {
            m_failing = !m_file.open(m_setup.damaged, RegularFile::Append, RegularFile::RefuseLinks)
                        || (m_file.created() && !RegularFile::syncFolderOf(m_setup.damaged));
            m_openLine = !m_failing && !m_file.endsLine();
            if (m_failing)
                tellRefused();
        }
        if (m_failing)
            return false;
        if (bytes.isEmpty())
            return true;
        // What a failed write left of a line is ended first: lines are never merged.
        const QByteArray written = m_openLine ? '\n' + bytes : bytes;
        if (m_file.append(written) && (!sync || m_file.sync())) {
            m_openLine = false;
            return true;
        }
        m_openLine = true;
        tellRefused();
        return false;
    }

    // Copies the journal's line a piece at a time, synced once at its end; what a
    // copy stopped or failed midway wrote goes again, so that no piece of a line is
    // left here.
    bool copy(RegularFile &journal, const Line &line, const std::atomic<bool> &stopping)
    {
        if (!append(QByteArray(), false))
            return false;
        const qint64 before = m_file.size();
        const bool openLine = m_openLine;
        QByteArray piece(readPiece, Qt::Uninitialized);
        bool copied = before >= 0;
        for (qint64 at = line.start; copied && at < line.end && !stopping.load(); at += readPiece) {
            const qint64 length = qMin<qint64>(readPiece, line.end - at);
            copied = journal.readAt(at, piece.data(), length) == length && append(piece.left(int(length)), false);
        }
        copied = copied && !stopping.load() && append(QByteArray(1, '\n'), true);
        if (!copied && before >= 0 && m_file.truncate(before))
            m_openLine = openLine;
        return copied;
    }

private:
    void tellRefused()
    {
        emit m_owner.warning(QStringLiteral("%1 cannot take the damaged lines of %2 (%3); they stay where they are")
                                 .arg(m_setup.damaged, m_setup.journal, m_file.errorString()));
    }

    JournalReplay &m_owner;
    const JournalReplay::Setup &m_setup;
    RegularFile m_file;
    bool m_failing = false;
    // The file ends inside a line that a failed write left.
    bool m_openLine = false;
};

} // namespace

// One run of the replay, on the replay's thread: its files, its connection and the
// span of lines read since the last batch was stored.
class JournalReplay::Replay
{
public:
    explicit Replay(JournalReplay &owner)
        : m_owner(owner)
        , m_setup(owner.m_setup)
        , m_connection(QStringLiteral("journal replay %1").arg(quintptr(&owner)))
        , m_progress(owner.m_setup.journal)
        , m_damagedFile(owner, owner.m_setup)
    {
    }

    bool run();

private:
    struct Damaged
    {
        qint64 start;
        qint64 end;
        qint64 number;
        QString problem;
    };

    // Takes the journal's lines, a batch at a time; false when the replay was
    // stopped first.
    bool replayLines(LineReader &lines);
    void take(const Line &line);
    // Says that a line was moved aside, or could not be.
    void tellDamaged(qint64 number, const QString &problem, bool moved);
    // Moves the span's damaged lines aside and stores its rows; false when the
    // replay was stopped first.
    bool endSpan();
    void setDamagedAside();
    // Stores the span's rows with the journal's progress, offered again while the
    // database refuses them; false when the replay was stopped first.
    bool commit();
    // Behind a kept line the progress cannot record the span's stored rows: they
    // are blanked instead.
    void blankStoredRows();
    bool setLongLineAside(const Line &line);
    // Marks a line kept in the journal: the progress stays in front of it.
    void keepLine(qint64 start);
    // Blanks [from, to), but nothing in front of a kept line.
    bool blankStored(qint64 from, qint64 to);
    bool blank(qint64 from, qint64 to);
    void tell(const QString &message) { emit m_owner.warning(message); }
    void report()
    {
        m_owner.m_remaining = m_remaining;
        emit m_owner.remaining(m_remaining);
    }
    bool stopping() const { return m_owner.stopping(); }

    JournalReplay &m_owner;
    const Setup &m_setup;
    ReplayConnection m_connection;
    const JournalProgress m_progress;
    RegularFile m_journal;
    DamagedFile m_damagedFile;
    // Lines of the journal before the replay's start.
    qint64 m_linesBefore = 0;
    // Where the progress recorded in the database stands.
    qint64 m_recorded = -1;
    // The first line kept in the journal; -1 while there is none.
    qint64 m_keptAt = -1;
    // The span: its bytes, rows and damaged lines.
    qint64 m_spanStart = 0;
    qint64 m_spanEnd = 0;
    QVector<QVariantList> m_rows;
    QByteArray m_damagedBytes;
    QVector<Damaged> m_damaged;
    int m_remaining = 0;
    int m_movedCount = 0;
    int m_keptCount = 0;
    bool m_refused = false;
};

bool JournalReplay::Replay::run()
{
    if (!m_journal.open(m_setup.journal, RegularFile::ReadWrite, RegularFile::RefuseLinks)) {
        tell(QStringLiteral("%1 cannot be replayed (%2): the rows it keeps are not stored yet")
                 .arg(m_setup.journal, m_journal.errorString()));
        return false;
    }
    QString problem;
    const bool opened = m_connection.open(m_setup, problem);
    if (!opened)
        tell(QStringLiteral("The rows of %1 cannot be stored: the database does not open (%2)")
                 .arg(m_setup.journal, problem));
    qint64 start = 0;
    if (opened) {
        QSqlDatabase db = m_connection.database();
        start = m_progress.resumeAt(db, m_journal);
    }
    m_recorded = start;
    m_spanStart = m_spanEnd = start;
    m_remaining = countRows(m_journal, start, m_setup.end, m_setup.maxLineBytes, m_owner.m_stopping, m_linesBefore);
    const bool counted = !stopping();
    report();
    if (!opened) {
        m_connection.close();
        return false;
    }
    LineReader lines(m_journal, start, m_setup.end, m_linesBefore, m_setup.maxLineBytes, m_owner.m_stopping);
    const bool going = counted && replayLines(lines);
    m_connection.close();
    if (lines.failed()) {
        tell(QStringLiteral("%1 cannot be read to its end: %2").arg(m_setup.journal, m_journal.errorString()));
        return false;
    }
    if (m_movedCount + m_keptCount > toldDamagedLines) {
        tell(QStringLiteral("%1 held %2 damaged lines in all; %3 of them are in %4")
                 .arg(m_setup.journal, QString::number(m_movedCount + m_keptCount), QString::number(m_movedCount),
                      m_setup.damaged));
    }
    return going && m_keptCount == 0;
}

bool JournalReplay::Replay::replayLines(LineReader &lines)
{
    bool going = true;
    Line line;
    while (going && !stopping() && lines.next(line)) {
        if (line.tooLong && line.blank) {
            m_spanEnd = line.next();
        } else if (line.tooLong) {
            going = endSpan() && setLongLineAside(line);
        } else {
            take(line);
            if (m_rows.size() >= m_setup.batchRows || m_spanEnd - m_spanStart >= m_setup.batchBytes)
                going = endSpan();
        }
    }
    return going && !stopping() && endSpan();
}

void JournalReplay::Replay::take(const Line &line)
{
    m_spanEnd = line.next();
    if (!RowJournals::isRow(line.text.constData(), line.text.size(), m_setup.maxLineBytes))
        return;
    QVariantList row;
    QString problem;
    if (m_setup.shape.read(line.text, row, problem)) {
        m_rows.append(row);
        return;
    }
    // A last line without its newline is a whole row when it reads as one.
    m_damagedBytes += line.text + '\n';
    m_damaged.append(
        {line.start, line.end, line.number, line.newline ? problem : QStringLiteral("cut short: %1").arg(problem)});
}

void JournalReplay::Replay::tellDamaged(qint64 number, const QString &problem, bool moved)
{
    ++(moved ? m_movedCount : m_keptCount);
    emit m_owner.damagedFound(m_movedCount, m_keptCount);
    if (m_movedCount + m_keptCount > toldDamagedLines)
        return;
    tell(moved ? QStringLiteral("Line %1 of %2 is damaged (%3); it is moved to %4")
                     .arg(QString::number(number), m_setup.journal, problem, m_setup.damaged)
               : QStringLiteral("Line %1 of %2 is damaged (%3); it stays there, as %4 does not take it")
                     .arg(QString::number(number), m_setup.journal, problem, m_setup.damaged));
}

bool JournalReplay::Replay::endSpan()
{
    // Blank lines are left as they are.
    if (m_rows.isEmpty() && m_damaged.isEmpty()) {
        m_spanStart = m_spanEnd;
        return true;
    }
    if (stopping())
        return false;
    setDamagedAside();
    if (!commit())
        return false;
    blankStoredRows();
    m_remaining = qMax(0, m_remaining - m_rows.size());
    report();
    m_rows.clear();
    m_damaged.clear();
    m_damagedBytes.clear();
    m_spanStart = m_spanEnd;
    return true;
}

void JournalReplay::Replay::blankStoredRows()
{
    if (m_keptAt < 0 || m_rows.isEmpty())
        return;
    bool blanked = true;
    qint64 from = m_spanStart;
    for (const Damaged &line : qAsConst(m_damaged)) {
        blanked = blanked && blankStored(from, line.start);
        from = line.end;
    }
    if (!(blanked && blankStored(from, m_spanEnd) && m_journal.sync())) {
        tell(QStringLiteral("%1 cannot mark its stored rows (%2): they would be stored again at the next start")
                 .arg(m_setup.journal, m_journal.errorString()));
    }
}

void JournalReplay::Replay::setDamagedAside()
{
    if (m_damaged.isEmpty())
        return;
    // Blanked once moved, before the rows around them are stored: a span offered
    // again, or replayed again after a crash, moves nothing twice.
    const bool moved = m_damagedFile.append(m_damagedBytes);
    bool blanked = true;
    for (const Damaged &line : qAsConst(m_damaged)) {
        tellDamaged(line.number, line.problem, moved);
        if (moved)
            blanked = blanked && blank(line.start, line.end);
        else
            keepLine(line.start);
    }
    if (moved && !(blanked && m_journal.sync())) {
        tell(QStringLiteral("%1 cannot mark its damaged lines moved (%2): they would be moved again at the next "
                            "start")
                 .arg(m_setup.journal, m_journal.errorString()));
    }
    // They were counted as rows until found out.
    m_remaining = qMax(0, m_remaining - m_damaged.size());
    report();
    m_damagedBytes.clear();
}

bool JournalReplay::Replay::commit()
{
    const qint64 done = m_keptAt >= 0 ? m_keptAt : m_spanEnd;
    if (m_rows.isEmpty() && done == m_recorded)
        return true;
    const RowShape::AlsoStore recordProgress = [&](QSqlDatabase &db, QString &problem) {
        return done == m_recorded || m_progress.record(db, m_journal, done, problem);
    };
    for (;;) {
        QString problem;
        QSqlDatabase db = m_connection.database();
        if (m_setup.shape.insert(db, m_rows, nullptr, problem, recordProgress)) {
            m_recorded = done;
            if (m_refused)
                emit m_owner.refusedChanged(m_refused = false);
            return true;
        }
        if (!m_refused) {
            tell(QStringLiteral("The database does not take the rows of %1 (%2); they are offered again")
                     .arg(m_setup.journal, problem));
            emit m_owner.refusedChanged(m_refused = true);
        }
        if (!m_owner.pause())
            return false;
    }
}

bool JournalReplay::Replay::setLongLineAside(const Line &line)
{
    const bool moved = m_damagedFile.copy(m_journal, line, m_owner.m_stopping);
    if (stopping())
        return false;
    tellDamaged(line.number, QStringLiteral("longer than %1 bytes").arg(m_setup.maxLineBytes), moved);
    // Only its start is blanked, past the bound: what no line of rows starts with,
    // and the rest is left for the journal's end, so that moving a line of any
    // length costs a bounded write.
    if (!moved) {
        keepLine(line.start);
    } else if (!blank(line.start, line.start + m_setup.maxLineBytes + 1) || !m_journal.sync()) {
        tell(QStringLiteral("%1 cannot mark its damaged lines moved (%2): they would be moved again at the next "
                            "start")
                 .arg(m_setup.journal, m_journal.errorString()));
    }
    m_remaining = qMax(0, m_remaining - 1);
    report();
    m_spanStart = m_spanEnd = line.next();
    return commit();
}

void JournalReplay::Replay::keepLine(qint64 start)
{
    if (m_keptAt < 0)
        m_keptAt = start;
}

bool JournalReplay::Replay::blankStored(qint64 from, qint64 to)
{
    return blank(qMax(from, m_keptAt), to);
}

bool JournalReplay::Replay::blank(qint64 from, qint64 to)
{
    return from >= to || m_journal.blankLines(from, to);
}

JournalReplay::JournalReplay(const Setup &setup, QObject *parent)
    : QThread(parent)
    , m_setup(setup)
{
}

JournalReplay::~JournalReplay()
{
    stop();
}

void JournalReplay::stop()
{
    requestStop();
    wait();
}

void JournalReplay::requestStop()
{
    QMutexLocker locker(&m_mutex);
    m_stopping = true;
    m_wake.wakeAll();
}

bool JournalReplay::pause()
{
    QMutexLocker locker(&m_mutex);
    if (!m_stopping)
        m_wake.wait(&m_mutex, ulong(m_setup.retryMs));
    return !m_stopping;
}

void JournalReplay::run()
{
    Replay replay(*this);
    emit ended(replay.run());
}
