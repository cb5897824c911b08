/*
 * Converts colours, numbers, bytes, parameter values and version texts between their forms, and
 * searches XML trees. The readers of numbers report no errors: text that is no int becomes 0 in
 * readDecimal and hexToInt, and textToColor and jsonToInt rely on readDecimal for that. The only
 * shared state is the pair of code tables, which codeTableEntry and nearestCodeIndex fill on first
 * use through buildCodeTables.
 */
#include "base/model/Utilities.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace {

// Guards both tables: they are written once under it and only read afterwards, so lookups need no
// lock.
std::once_flag codeTablesBuilt;
std::array<int, 256> unsignedCodes;
std::array<int, 256> signedCodes;

// Blanks around the number are accepted: " 42 " gives 42, while "4.2" and numbers beyond int give
// 0.
int readDecimal(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

bool isUpperLetter(QChar c)
{
    if (c.unicode() < 128)
        return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
    return c.category() == QChar::Letter_Uppercase;
}

bool isLowerLetter(QChar c)
{
    if (c.unicode() < 128)
        return c >= QLatin1Char('a') && c <= QLatin1Char('z');
    return c.category() == QChar::Letter_Lowercase;
}

// Needs only size() and iteration from the container, which serves both bytesToHex overloads.
template <typename Bytes>
QString hexOfBytes(const Bytes &bytes, const QString &separator)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(int(bytes.size()) * (separator.size() + 2));
    for (const auto byte : bytes) {
        // Where char is signed, 0xFF would arrive as -1 and the shift would index before the
        // digits.
        const auto b = static_cast<unsigned char>(byte);
        text += separator;
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0x0f]);
    }
    return text;
}

} // namespace

QString colorToText(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("rgba(0,0,0,255)");
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QColor textToColor(const QString &text)
{
    if (text.isEmpty())
        return QColor();
    const int open = text.indexOf(QLatin1Char('('));
    const int close = text.indexOf(QLatin1Char(')'), open + 1);
    // Without "(" open is -1 and start 0, so a bare "1,2,3,4" is read too; without ")" the text
    // runs to its end.
    const int start = open + 1;
    const QString inner = text.mid(start, close < 0 ? -1 : close - start);
    const QStringList sections = inner.split(QLatin1Char(','));
    // Components not given stay 0, alpha included. "rgba(300,-5,x,128)" gives 255, 0, 0, 128.
    int components[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < sections.size(); ++i)
        components[i] = qBound(0, readDecimal(sections.at(i)), 255);
    return QColor(components[0], components[1], components[2], components[3]);
}

// Numbers are cut toward zero, so -2.9 gives -2; types other than string and number give 0.
int jsonToInt(const QJsonValue &value)
{
    if (value.isString())
        return readDecimal(value.toString());
    if (value.isDouble()) {
        const double truncated = std::trunc(value.toDouble());
        // NaN has no integer value; converting it would be undefined.
        if (std::isnan(truncated))
            return 0;
        // Converting a double outside the range of int is undefined, so such numbers, infinities
        // included, stop at the limits.
        if (truncated >= double(std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        if (truncated <= double(std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        return int(truncated);
    }
    return 0;
}

QString byteToHex(int value)
{
    // The mask keeps negative values to two digits: -1 gives "0xff".
    return QStringLiteral("0x%1").arg(value & 0xff, 2, 16, QLatin1Char('0'));
}

// The number must fit a signed int: "7FFFFFFF" is read, "80000000" gives 0.
int hexToInt(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    return ok ? value : 0;
}

QString bytesToHex(const DeviceData &bytes, const QString &separator)
{
    return hexOfBytes(bytes, separator);
}

QString bytesToHex(const QByteArray &bytes, const QString &separator)
{
    return hexOfBytes(bytes, separator);
}

QVariant paramValueToVariant(const ParamValue &value)
{
    // Each case must name the type that its index stands for, as std::get throws when the storage
    // holds another one.
    switch (value.index()) {
    case ParamValue::UInt8:
        return QVariant(uint(std::get<uint8_t>(value.storage())));
    case ParamValue::Int32:
        return QVariant(int(std::get<int32_t>(value.storage())));
    case ParamValue::UInt32:
        return QVariant(uint(std::get<uint32_t>(value.storage())));
    case ParamValue::Double:
        return QVariant(std::get<double>(value.storage()));
    case ParamValue::Text:
        return QVariant(QString::fromStdString(std::get<std::string>(value.storage())));
    case ParamValue::Bool:
        return QVariant(std::get<bool>(value.storage()));
    default:
        return QVariant();
    }
}

ParamValue paramValueFromVariant(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return ParamValue();
    switch (value.userType()) {
    case QMetaType::Bool:
        return ParamValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
        return ParamValue(int32_t(value.toInt()));
    case QMetaType::UInt:
        return ParamValue(uint32_t(value.toUInt()));
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return ParamValue(uint8_t(value.toUInt() & 0xff));
    case QMetaType::Double:
        return ParamValue(value.toDouble());
    case QMetaType::QString: {
        // The size is passed along, so a text with embedded null characters is kept whole.
        const QByteArray utf8 = value.toString().toUtf8();
        return ParamValue(std::string(utf8.constData(), size_t(utf8.size())));
    }
    default:
        return ParamValue();
    }
}

bool versionIsNewer(const QString &newer, const QString &older, bool orEqual)
{
    // A part above 65535 does not fit and counts as 0; parts after the third are ignored.
    const auto parts = [](const QString &version) {
        std::array<quint16, 3> numbers{0, 0, 0};
        const QStringList texts = version.split(QLatin1Char('.'));
        for (int i = 0; i < 3 && i < texts.size(); ++i) {
            bool ok = false;
            const quint16 n = texts.at(i).toUShort(&ok);
            numbers[size_t(i)] = ok ? n : 0;
        }
        return numbers;
    };
    const auto n = parts(newer);
    const auto o = parts(older);
    // Compared as numbers, the first difference deciding: "1.10" is newer than "1.9.7", which a
    // comparison of texts would deny.
    if (n[0] != o[0])
        return n[0] > o[0];
    if (n[1] != o[1])
        return n[1] > o[1];
    return n[2] >= o[2] && orEqual;
}

QDomElement findDomElement(const QDomNode &start, const QString &tag, const QString &attribute,
                           const QString &value)
{
    // Walked without recursion so that a deeply nested file cannot exhaust the stack.
    QDomNode node = start;
    while (!node.isNull()) {
        if (node.isElement()) {
            const QDomElement element = node.toElement();
            // attribute() gives an empty text for a missing attribute, so without hasAttribute a
            // search for an empty value would match elements that lack it.
            if (element.tagName() == tag && element.hasAttribute(attribute) && element.attribute(attribute) == value)
                return element;
        }
        if (node.hasChildNodes()) {
            node = node.firstChild();
            continue;
        }
        // Climbs to the nearest ancestor that has a next sibling. Stopping at start keeps the
        // siblings of start out of the search.
        while (node != start && node.nextSibling().isNull())
            node = node.parentNode();
        if (node == start)
            break;
        node = node.nextSibling();
    }
    return QDomElement();
}

QString splitCamelCase(const QString &text, const QString &separator)
{
    QString result;
    result.reserve(text.size() * 2);
    for (int i = 0; i < text.size(); ++i) {
        // Runs of capitals stay together, as do capitals after digits: "ACVoltageLow" is split
        // only before "Low", "Phase1Fail" not at all.
        if (i > 0 && isUpperLetter(text.at(i)) && isLowerLetter(text.at(i - 1)))
            result += separator;
        result += text.at(i);
    }
    return result;
}

void buildCodeTables()
{
    std::call_once(codeTablesBuilt, [] {
        for (int i = 0; i < 256; ++i) {
            // The 32 added here and taken off after the shift joins the segments without a gap,
            // while the step doubles with each segment. Index 100 has segment 3 and mantissa 36:
            // 36 << 3 is 288, less 32 gives 256.
            const int mantissa = 32 + (i & 31);
            unsignedCodes[size_t(i)] = (mantissa << (i >> 5)) - 32;
            // The top bit is the sign here, which leaves two bits of segment: index 228 has the
            // magnitude of index 100 and gives -256.
            const int magnitude = (mantissa << ((i >> 5) & 3)) - 32;
            signedCodes[size_t(i)] = i < 128 ? magnitude : -magnitude;
        }
    });
}

int codeTableEntry(int index, bool useSigned)
{
    buildCodeTables();
    const auto &table = useSigned ? signedCodes : unsignedCodes;
    // Only the low byte counts: 256 reads entry 0 and -1 entry 255.
    return table[size_t(index & 0xff)];
}

// Scans the whole table, since the signed one rises up to index 127 and falls from 128 on. Values
// out of range get the outermost code: unsigned 10000 gives index 255.
int nearestCodeIndex(int value, bool useSigned)
{
    buildCodeTables();
    const auto &table = useSigned ? signedCodes : unsignedCodes;
    int best = 0;
    // The distance from a value near the limits of int may not fit an int.
    long long bestDistance = std::llabs(static_cast<long long>(table[0]) - value);
    for (int i = 0; i < 256; ++i) {
        const long long distance = std::llabs(static_cast<long long>(table[size_t(i)]) - value);
        if (distance == 0)
            return i;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
