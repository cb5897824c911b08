/*
 * Turns the owner record into text and back, and keeps its lists of file states as runs of the log
 * begin and checkpoints change the file. Reading is all or nothing: parse() gathers the lines in a
 * second record and returns that one only when every line passed, else one marked Unreadable.
 * beginRun() moves the states of the run before to the earlier ones, then enters the new state
 * through noteState(), which also takes the later states of the same run.
 */
#include "base/database/WalOwnerRecord.h"

#include <QList>

#include <algorithm>

namespace {

const QByteArray firstLine = QByteArrayLiteral("velkor-wal-owner 2");

// The largest quint64, 18446744073709551615, has 20 digits; a greater number of 20 digits fails
// through `ok`.
bool toNumber(const QByteArray &word, quint64 &value)
{
    bool ok = false;
    value = word.toULongLong(&ok);
    // Digits only: no sign, no blank, no leading "+", nothing toULongLong forgives.
    return ok && !word.isEmpty() && word.size() <= 20
           && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool toWord(const QByteArray &word, quint32 &value)
{
    quint64 wide = 0;
    if (!toNumber(word, wide) || wide > 0xffffffffu)
        return false;
    value = quint32(wide);
    return true;
}

// The ids the station writes: a UUID's letters, digits and dashes.
bool isId(const QByteArray &word)
{
    return !word.isEmpty() && word.size() <= 64 && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

WalOwnerRecord parseEarlier(const QList<QByteArray> &words)
{
    WalOwnerRecord record;
    // The form stays Unreadable until every word has passed, though device and inode may be set by
    // then.
    record.form = WalOwnerRecord::Unreadable;
    if ((words.size() != 2 && words.size() != 3) || !toNumber(words.at(0), record.device)
        || !toNumber(words.at(1), record.inode) || (words.size() == 3 && !isId(words.at(2))))
        return record;
    if (words.size() == 3)
        record.id = QString::fromLatin1(words.at(2));
    record.form = WalOwnerRecord::Earlier;
    return record;
}

bool parseLine(WalOwnerRecord &record, const QList<QByteArray> &words)
{
    const QByteArray &key = words.at(0);
    if (key == "file" && words.size() == 3)
        return toNumber(words.at(1), record.device) && toNumber(words.at(2), record.inode);
    if (key == "id" && words.size() == 2 && isId(words.at(1))) {
        record.id = QString::fromLatin1(words.at(1));
        return true;
    }
    if (key == "log" && words.size() == 4 && !record.run.valid) {
        // The page size is not in the text and stays 0 here; sameRun() and lineage() do without
        // it.
        record.run.valid = toWord(words.at(1), record.run.checkpoints) && toWord(words.at(2), record.run.salt1)
                           && toWord(words.at(3), record.run.salt2);
        return record.run.valid;
    }
    if ((key == "state" || key == "earlier") && words.size() == 3) {
        const DatabaseFileState state = DatabaseFileState::fromText(words.at(1), words.at(2));
        QVector<DatabaseFileState> &list = key == "state" ? record.states : record.earlier;
        // An unknown state is added too, but the false returned for it makes parse() drop the
        // whole record.
        list << state;
        return state.isKnown();
    }
    return false;
}

} // namespace

WalOwnerRecord WalOwnerRecord::parse(const QByteArray &bytes)
{
    WalOwnerRecord record;
    record.form = Unreadable;
    // A record cut short lacks its last line's end.
    if (bytes.isEmpty() || bytes.size() > maxBytes || !bytes.endsWith('\n'))
        return record;
    // The last line end is cut off first, since split() would otherwise yield an empty last line,
    // which parseLine() refuses.
    QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    if (lines.constFirst() != firstLine) {
        if (lines.size() != 1)
            return record;
        return parseEarlier(lines.constFirst().split(' '));
    }
    WalOwnerRecord current;
    bool hasFile = false;
    for (int line = 1; line < lines.size(); ++line) {
        const QList<QByteArray> words = lines.at(line).split(' ');
        // Device and inode default to 0, so their values cannot tell whether a file line was
        // there.
        hasFile = hasFile || words.constFirst() == "file";
        if (!parseLine(current, words))
            return record;
    }
    if (!hasFile || current.id.isEmpty() || current.states.size() > maxStates || current.earlier.size() > maxEarlier)
        return record;
    current.form = Current;
    return current;
}

QByteArray WalOwnerRecord::text() const
{
    QByteArray text = firstLine + '\n';
    text += "file " + QByteArray::number(device) + ' ' + QByteArray::number(inode) + '\n';
    text += "id " + id.toLatin1() + '\n';
    // Without this line parse() leaves the run invalid, as it was.
    if (run.valid) {
        text += "log " + QByteArray::number(run.checkpoints) + ' ' + QByteArray::number(run.salt1) + ' '
                + QByteArray::number(run.salt2) + '\n';
    }
    for (const DatabaseFileState &state : states)
        text += "state " + state.text() + '\n';
    for (const DatabaseFileState &state : earlier)
        text += "earlier " + state.text() + '\n';
    return text;
}

void WalOwnerRecord::beginRun(const WalHeader &header, const DatabaseFileState &state)
{
    for (auto it = states.crbegin(); it != states.crend(); ++it) {
        if (!earlier.contains(*it))
            earlier.prepend(*it);
    }
    // The file may return to a state it had under an earlier run; that state is current now.
    // Removing it before the cut also frees its place for another.
    earlier.removeAll(state);
    // qMin() keeps a shorter list as it is: resize() alone would fill it up to the bound with
    // default states.
    earlier.resize(qMin(earlier.size(), maxEarlier));
    states.clear();
    run = header;
    noteState(state);
}

void WalOwnerRecord::noteState(const DatabaseFileState &state)
{
    // One unknown state in the text would make parse() refuse the whole record. After beginRun()
    // with an unknown state the list therefore stays empty.
    if (!state.isKnown() || states.contains(state))
        return;
    // One state is added at a time and parse() refuses more than maxStates, so removing one is
    // enough: a ninth state pushes out the first. It does not go to `earlier`, which would have
    // the log set aside instead of tried.
    states << state;
    // The oldest states of a long run are forgotten: a file in one of them is tried.
    if (states.size() > maxStates)
        states.removeFirst();
}
