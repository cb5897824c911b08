#include "base/settings/IniText.h"

#include <QChar>
#include <QString>

namespace {

bool isHexDigit(char byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

void appendEscape(QByteArray &out, uint unit)
{
    out += "\\x";
    out += QByteArray::number(unit, 16);
}

// Where a value's part of a line stands, read as Qt's INI reader reads lines: a line
// whose first character (after blanks) is "[" names a section, one starting with ";"
// is a comment, and in any other the value follows the first "=" outside quotes. A
// backslash takes the next byte with it (a newline too: the line goes on); a newline
// inside quotes does not end the line; a ";" outside quotes ends the value.
class IniLines
{
public:
    enum class Part { Blank, Key, Section, Comment, Value };

    // The part the byte at `index` of `text` belongs to; called for each byte in order,
    // a backslash's next byte included.
    Part partOf(const QByteArray &text, int index)
    {
        const char byte = text.at(index);
        if (m_escaped) {
            m_escaped = false;
            return m_part;
        }
        if (m_part == Part::Blank) {
            if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r')
                return Part::Blank;
            m_part = byte == '[' ? Part::Section : byte == ';' ? Part::Comment : Part::Key;
        }
        if ((byte == '\n' || byte == '\r') && !m_quoted) {
            m_part = Part::Blank;
            return Part::Blank;
        }
        if (m_part == Part::Comment)
            return m_part;
        if (byte == '\\') {
            m_escaped = true;
        } else if (byte == '"') {
            m_quoted = !m_quoted;
        } else if (byte == '=' && m_part == Part::Key && !m_quoted) {
            m_part = Part::Value;
            return Part::Key;
        } else if (byte == ';' && m_part == Part::Value && !m_quoted) {
            m_part = Part::Comment;
        }
        return m_part;
    }

    // Whether the next byte is taken with a backslash before it.
    bool afterBackslash() const { return m_escaped; }

private:
    Part m_part = Part::Blank;
    bool m_quoted = false;
    bool m_escaped = false;
};

// The length of the run of bytes past ASCII at `index`.
int nonAsciiRun(const QByteArray &text, int index)
{
    int end = index;
    while (end < text.size() && uchar(text.at(end)) >= 0x80)
        ++end;
    return end - index;
}

// Whether the UTF-8 reader gives `unit` back as it is, when written raw.
bool travelsRaw(uint unit)
{
    return unit >= 0x80 && unit != 0xFEFF && unit != 0xFFFE && unit != 0xFFFF && !QChar::isSurrogate(unit);
}

// The "\x" escape at `index` of `text` (its backslash): its value and length; false
// when there is none.
bool hexEscapeAt(const QByteArray &text, int index, uint &value, int &length)
{
    if (index + 2 >= text.size() || text.at(index) != '\\' || text.at(index + 1) != 'x'
        || !isHexDigit(text.at(index + 2)))
        return false;
    int end = index + 2;
    while (end < text.size() && isHexDigit(text.at(end)))
        ++end;
    bool ok = false;
    value = text.mid(index + 2, end - index - 2).toUInt(&ok, 16);
    length = end - index;
    // The reader keeps the low 16 bits of a longer one: no writer makes it.
    return ok && value <= 0xFFFF;
}

} // namespace

QByteArray IniText::escaped(const QByteArray &utf8)
{
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 4);
    IniLines lines;
    bool escapedBefore = false;
    for (int index = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0; index < utf8.size();) {
        const char byte = utf8.at(index);
        const bool afterBackslash = lines.afterBackslash();
        if (lines.partOf(utf8, index) != IniLines::Part::Value || afterBackslash) {
            out += byte;
            escapedBefore = false;
            ++index;
            continue;
        }
        if (uchar(byte) >= 0x80) {
            // A run past ASCII breaks at no byte the line reader looks at.
            const int run = nonAsciiRun(utf8, index);
            const QString text = QString::fromUtf8(utf8.constData() + index, run);
            for (const QChar unit : text)
                appendEscape(out, unit.unicode());
            for (int skipped = 1; skipped < run; ++skipped)
                lines.partOf(utf8, index + skipped);
            index += run;
            escapedBefore = true;
            continue;
        }
        if (escapedBefore && isHexDigit(byte))
            appendEscape(out, uchar(byte));
        else
            out += byte;
        escapedBefore = escapedBefore && isHexDigit(byte);
        ++index;
    }
    return out;
}

QByteArray IniText::utf8(const QByteArray &escaped)
{
    QByteArray out;
    out.reserve(escaped.size());
    IniLines lines;
    for (int index = 0; index < escaped.size();) {
        uint unit = 0;
        int length = 0;
        const bool afterBackslash = lines.afterBackslash();
        if (lines.partOf(escaped, index) != IniLines::Part::Value || afterBackslash
            || !hexEscapeAt(escaped, index, unit, length)) {
            out += escaped.at(index++);
            continue;
        }
        uint low = 0;
        int lowLength = 0;
        const bool pair = QChar::isHighSurrogate(unit) && hexEscapeAt(escaped, index + length, low, lowLength)
                          && QChar::isLowSurrogate(low);
        const int taken = length + (pair ? lowLength : 0);
        if (pair) {
            const uint character = QChar::surrogateToUcs4(ushort(unit), ushort(low));
            out += QString::fromUcs4(&character, 1).toUtf8();
        } else if (travelsRaw(unit)) {
            out += QString(QChar(ushort(unit))).toUtf8();
        } else {
            out += escaped.mid(index, taken);
        }
        // The line reader is told of every byte it passes.
        for (int skipped = 1; skipped < taken; ++skipped)
            lines.partOf(escaped, index + skipped);
        index += taken;
    }
    return out;
}
