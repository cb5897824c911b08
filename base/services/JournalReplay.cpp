#include "base/services/JournalReplay.h"

#include "base/services/RegularFile.h"

#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <cstring>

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
    QByteArray text; // empty when too long
};

// The lines of the first `end` bytes of a file, a piece at a time. A line longer
// than the bound is only measured, never held.
class LineReader
{
public:
    LineReader(RegularFile &file, qint64 end, int maxLine)
        : m_file(file)
        , m_end(end)
        , m_maxLine(maxLine)
    {
    }

    // False at the end of the bytes, or when the file cannot be read (failed()).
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
        line.text.clear();
        // The end is searched piece by piece; nothing of the line is kept.
        qint64 at = line.start;
        QByteArray piece(readPiece, Qt::Uninitialized);
        line.newline = false;
        line.end = m_end;
        while (at < m_end) {
            const qint64 read = m_file.readAt(at, piece.data(), qMin<qint64>(readPiece, m_end - at));
            if (read <= 0) {
                m_failed = true;
                return false;
            }
            if (const auto *newline = static_cast<const char *>(std::memchr(piece.constData(), '\n', size_t(read)))) {
                line.end = at + (newline - piece.constData());
                line.newline = true;
                break;
            }
            at += read;
        }
        m_buffer.clear();
        m_bufferStart = line.end + (line.newline ? 1 : 0);
        m_at = 0;
        return true;
    }

    RegularFile &m_file;
    const qint64 m_end;
    const int m_maxLine;
    QByteArray m_buffer;
    qint64 m_bufferStart = 0;
    int m_at = 0;
    qint64 m_lines = 0;
    bool m_failed = false;
};

bool isBlank(const QByteArray &text)
{
    for (const char byte : text) {
        if (byte != ' ')
            return false;
    }
    return true;
}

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
        bool kept;
    };

    bool openDatabase();
    void closeDatabase();
    int countRows();
    void take(const Line &line);
    // Says that a line was moved aside, or could not be.
    void tellDamaged(qint64 number, const QString &problem, bool moved);
    // Stores the span's rows, moves its damaged lines aside and blanks it; false
    // when the replay was stopped first.
    bool endSpan();
    bool storeRows();
    bool moveAside(const QByteArray &bytes, bool sync = true);
    bool moveLongLineAside(const Line &line);
    bool blank(qint64 from, qint64 to);
    void tell(const QString &message) { emit m_owner.warning(message); }
    void report()
    {
        m_owner.m_remaining = m_remaining;
        emit m_owner.remaining(m_remaining);
    }

    JournalReplay &m_owner;
    const Setup &m_setup;
    const QString m_connection;
    RegularFile m_journal;
    RegularFile m_damagedFile;
    bool m_damagedFailing = false;
    // The damaged file ends inside a line that a failed write left.
    bool m_damagedOpenLine = false;
    // The span: its bytes, rows and damaged lines.
    qint64 m_spanStart = 0;
    qint64 m_spanEnd = 0;
    QVector<QVariantList> m_rows;
    QByteArray m_damagedBytes;
    QVector<Damaged> m_damaged;
    int m_remaining = 0;
    int m_damagedCount = 0;
    int m_keptLines = 0;
    bool m_refused = false;
};

bool JournalReplay::Replay::run()
{
    if (!m_journal.open(m_setup.journal, RegularFile::ReadWrite)) {
        tell(QStringLiteral("%1 cannot be replayed (%2): the rows it keeps are not stored yet")
                 .arg(m_setup.journal, m_journal.errorString()));
        return false;
    }
    m_remaining = countRows();
    report();
    if (!openDatabase()) {
        closeDatabase();
        return false;
    }
    LineReader lines(m_journal, m_setup.end, m_setup.maxLineBytes);
    Line line;
    bool going = true;
    while (going && lines.next(line)) {
        if (line.tooLong) {
            going = endSpan();
            if (going && !moveLongLineAside(line))
                ++m_keptLines;
            m_spanStart = m_spanEnd = line.end + (line.newline ? 1 : 0);
            continue;
        }
        take(line);
        if (m_rows.size() >= m_setup.batchRows || m_spanEnd - m_spanStart >= m_setup.batchBytes)
            going = endSpan();
    }
    if (going)
        going = endSpan();
    closeDatabase();
    if (lines.failed()) {
        tell(QStringLiteral("%1 cannot be read to its end: %2").arg(m_setup.journal, m_journal.errorString()));
        return false;
    }
    if (m_damagedCount > toldDamagedLines) {
        tell(QStringLiteral("%1 held %2 damaged lines in all; they are in %3")
                 .arg(m_setup.journal)
                 .arg(m_damagedCount)
                 .arg(m_setup.damaged));
    }
    return going && m_keptLines == 0;
}

bool JournalReplay::Replay::openDatabase()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    QStringList options = m_setup.connectOptions.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    options.erase(std::remove_if(options.begin(), options.end(),
                                 [](const QString &option) { return option.startsWith(QLatin1String("QSQLITE_BUSY")); }),
                  options.end());
    options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    db.setDatabaseName(m_setup.databaseName);
    if (!db.open()) {
        tell(QStringLiteral("The rows of %1 cannot be stored: the database does not open (%2)")
                 .arg(m_setup.journal, db.lastError().text()));
        return false;
    }
    // Per connection, like the station's own: a stored row survives a power cut
    // before its lines are blanked.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = FULL"));
    return true;
}

void JournalReplay::Replay::closeDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

int JournalReplay::Replay::countRows()
{
    // Every line that is not blank; a damaged one is counted until it is found out.
    int rows = 0;
    bool lineStart = true;
    QByteArray piece(readPiece, Qt::Uninitialized);
    for (qint64 at = 0; at < m_setup.end;) {
        const qint64 read = m_journal.readAt(at, piece.data(), qMin<qint64>(readPiece, m_setup.end - at));
        if (read <= 0)
            break;
        for (qint64 index = 0; index < read; ++index) {
            const char byte = piece.at(int(index));
            if (lineStart && byte != ' ' && byte != '\n')
                ++rows;
            lineStart = byte == '\n';
        }
        at += read;
    }
    return rows;
}

void JournalReplay::Replay::take(const Line &line)
{
    m_spanEnd = line.end + (line.newline ? 1 : 0);
    if (isBlank(line.text))
        return;
    QVariantList row;
    QString problem;
    if (m_setup.shape.read(line.text, row, problem)) {
        m_rows.append(row);
        return;
    }
    // A last line without its newline is a whole row when it reads as one.
    m_damagedBytes += line.text + '\n';
    m_damaged.append({line.start, line.end, line.number,
                      line.newline ? problem : QStringLiteral("cut short: %1").arg(problem), false});
}

void JournalReplay::Replay::tellDamaged(qint64 number, const QString &problem, bool moved)
{
    emit m_owner.damagedFound(++m_damagedCount);
    if (m_damagedCount > toldDamagedLines)
        return;
    tell(moved ? QStringLiteral("Line %1 of %2 is damaged (%3); it is moved to %4")
                     .arg(number)
                     .arg(m_setup.journal, problem, m_setup.damaged)
               : QStringLiteral("Line %1 of %2 is damaged (%3); it stays there, as %4 does not take it")
                     .arg(number)
                     .arg(m_setup.journal, problem, m_setup.damaged));
}

bool JournalReplay::Replay::endSpan()
{
    // Blank lines are left as they are.
    if (m_rows.isEmpty() && m_damaged.isEmpty()) {
        m_spanStart = m_spanEnd;
        return true;
    }
    if (!m_rows.isEmpty() && !storeRows())
        return false;
    // Moved once the span's rows are in, so that a span offered again moves nothing
    // twice; a line that cannot be moved stays where it is.
    const bool moved = m_damagedBytes.isEmpty() || moveAside(m_damagedBytes);
    for (Damaged &line : m_damaged) {
        line.kept = !moved;
        tellDamaged(line.number, line.problem, moved);
    }
    if (!moved)
        m_keptLines += m_damaged.size();
    bool blanked = true;
    qint64 from = m_spanStart;
    for (const Damaged &line : qAsConst(m_damaged)) {
        if (!line.kept)
            continue;
        blanked = blanked && blank(from, line.start);
        from = line.end;
    }
    blanked = blanked && blank(from, m_spanEnd) && m_journal.sync();
    if (!blanked) {
        tell(QStringLiteral("%1 cannot mark its stored rows (%2): they would be stored again at the next start")
                 .arg(m_setup.journal, m_journal.errorString()));
    }
    m_remaining = qMax(0, m_remaining - m_rows.size() - m_damaged.size());
    report();
    m_rows.clear();
    m_damaged.clear();
    m_damagedBytes.clear();
    m_spanStart = m_spanEnd;
    return true;
}

bool JournalReplay::Replay::storeRows()
{
    for (;;) {
        QString problem;
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (m_setup.shape.insert(db, m_rows, nullptr, problem)) {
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

bool JournalReplay::Replay::moveAside(const QByteArray &bytes, bool sync)
{
    if (!m_damagedFile.isOpen() && !m_damagedFailing) {
        m_damagedFailing = !m_damagedFile.open(m_setup.damaged, RegularFile::Append)
                           || (m_damagedFile.created() && !RegularFile::syncFolderOf(m_setup.damaged));
        m_damagedOpenLine = !m_damagedFailing && !m_damagedFile.endsLine();
        if (m_damagedFailing) {
            tell(QStringLiteral("%1 cannot take the damaged lines of %2 (%3); they stay where they are")
                     .arg(m_setup.damaged, m_setup.journal, m_damagedFile.errorString()));
        }
    }
    if (m_damagedFailing)
        return false;
    // What a failed write left of a line is ended first: lines are never merged.
    const QByteArray written = m_damagedOpenLine ? '\n' + bytes : bytes;
    if (m_damagedFile.append(written) && (!sync || m_damagedFile.sync())) {
        m_damagedOpenLine = false;
        return true;
    }
    m_damagedOpenLine = true;
    tell(QStringLiteral("%1 cannot take the damaged lines of %2 (%3); they stay where they are")
             .arg(m_setup.damaged, m_setup.journal, m_damagedFile.errorString()));
    return false;
}

bool JournalReplay::Replay::moveLongLineAside(const Line &line)
{
    // Copied a piece at a time, synced once at its end.
    QByteArray piece(readPiece, Qt::Uninitialized);
    bool moved = true;
    for (qint64 at = line.start; moved && at < line.end; at += readPiece) {
        const qint64 length = qMin<qint64>(readPiece, line.end - at);
        moved = m_journal.readAt(at, piece.data(), length) == length && moveAside(piece.left(int(length)), false);
    }
    moved = moved && moveAside(QByteArray(1, '\n'), true);
    tellDamaged(line.number, QStringLiteral("longer than %1 bytes").arg(m_setup.maxLineBytes), moved);
    if (moved && blank(line.start, line.end) && m_journal.sync()) {
        m_remaining = qMax(0, m_remaining - 1);
        report();
        return true;
    }
    return false;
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
    {
        QMutexLocker locker(&m_mutex);
        m_stopping = true;
        m_wake.wakeAll();
    }
    wait();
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
