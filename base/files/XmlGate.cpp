#include "base/files/XmlGate.h"

#include "base/vocabulary/Characters.h"

#include <QBuffer>
#include <QDomDocument>
#include <QIODevice>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

QString at(const QXmlStreamReader &reader)
{
    return QStringLiteral(" (line %1, column %2)").arg(reader.lineNumber()).arg(reader.columnNumber());
}

QString tooLarge()
{
    return QStringLiteral("is larger than %1 MiB").arg(XmlGate::MaxBytes / (1024 * 1024));
}

// The bound on the attribute `name`'s value; 0 for none.
int boundOf(const QStringRef &name, const XmlGate::TextLimit &text)
{
    if (name == text.data)
        return 0;
    const bool isName = std::any_of(text.names.cbegin(), text.names.cend(),
                                    [&name](const QString &attribute) { return name == attribute; });
    return isName ? text.longestName : text.longest;
}

// Why an attribute of the reader's current element is past the limit; empty when none is.
QString overlongAttribute(const QXmlStreamReader &reader, const XmlGate::TextLimit &text)
{
    // Most values are shorter than either bound: only those past the shorter are
    // looked up. A value holds no more characters than UTF-16 units, so one within
    // the bound in units is within it in characters.
    const int shorterBound = text.longestName > 0 ? std::min(text.longest, text.longestName) : text.longest;
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.value().size() <= shorterBound)
            continue;
        const int bound = boundOf(attribute.qualifiedName(), text);
        if (bound > 0 && attribute.value().size() > bound
            && Velkor::characterCount(attribute.value().toString()) > bound)
            return QStringLiteral("holds a \"%1\" attribute of \"%2\" longer than %3 characters%4")
                .arg(attribute.qualifiedName().toString(), reader.qualifiedName().toString(), QString::number(bound),
                     at(reader));
    }
    return QString();
}

void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

// Why `device` could not be read, with nothing of what was read kept.
bool readFailed(const QIODevice &device, QByteArray &xml, QString *reason)
{
    xml.clear();
    setReason(reason, QStringLiteral("could not be read: %1").arg(device.errorString()));
    return false;
}

// The `size` bytes a file said it holds, a piece at a time when there are pauses.
bool readSized(QIODevice &device, qint64 size, QByteArray &xml, QString *reason, const std::function<void()> &pause)
{
    xml.resize(int(size));
    const qint64 most = pause ? XmlGate::PauseBytes : size;
    for (qint64 read = 0; read < size;) {
        const qint64 piece = device.read(xml.data() + read, qMin(most, size - read));
        if (piece < 0)
            return readFailed(device, xml, reason);
        // What a file holds past where it ended is not there: the rest of the
        // document would be missing, or it was being written over.
        if (piece == 0) {
            xml.clear();
            setReason(reason, QStringLiteral("ended after %1 of its %2 bytes while it was read").arg(read).arg(size));
            return false;
        }
        read += piece;
        if (pause)
            pause();
    }
    return true;
}

} // namespace

QString XmlGate::refusal(const QByteArray &xml, const ElementLimits &limits)
{
    return refusal(xml, limits, TextLimit());
}

QString XmlGate::refusal(const QByteArray &xml, const ElementLimits &limits, const TextLimit &text,
                         const std::function<void()> &pause)
{
    if (xml.size() > MaxBytes)
        return tooLarge();

    // Read through a device, the text is decoded a buffer at a time as the reader
    // goes, not whole before the first token: a pause comes no later than PauseTokens
    // tokens into even the largest file.
    QBuffer source;
    source.setData(xml);
    source.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&source);
    int depth = 0;
    qint64 elements = 0;
    QVector<qint64> counts(limits.size(), 0);
    // A reader's limits by name are on the kinds of elements it reads: the station's,
    // in the namespace of the root (XmlNamespaces). Another program's elements count
    // among all elements only.
    QString station;
    for (int tokens = 1; !reader.atEnd(); ++tokens) {
        if (pause && tokens % PauseTokens == 0)
            pause();
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return QStringLiteral("holds a document type declaration%1; DTDs and entities are not accepted")
                .arg(at(reader));
        case QXmlStreamReader::EntityReference:
            return QStringLiteral("refers to the undeclared entity \"%1\"%2")
                .arg(reader.name().toString(), at(reader));
        case QXmlStreamReader::StartElement:
            if (++depth > MaxDepth)
                return QStringLiteral("nests elements deeper than %1 levels%2").arg(MaxDepth).arg(at(reader));
            if (++elements > MaxElements)
                return QStringLiteral("holds more than %1 elements").arg(MaxElements);
            if (elements == 1)
                station = reader.namespaceUri().toString();
            for (int i = 0; i < limits.size(); ++i) {
                const ElementLimit &limit = limits.at(i);
                const bool ofKind =
                    limit.name.isEmpty() || (reader.name() == limit.name && reader.namespaceUri() == station);
                if (ofKind && ++counts[i] > limit.most)
                    return limit.name.isEmpty()
                               ? QStringLiteral("holds more than %1 elements").arg(limit.most)
                               : QStringLiteral("holds more than %1 \"%2\" elements").arg(limit.most).arg(limit.name);
            }
            if (text.longest > 0 || text.longestName > 0) {
                const QString refused = overlongAttribute(reader, text);
                if (!refused.isEmpty())
                    return refused;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return QStringLiteral("is not well-formed XML: %1%2").arg(reader.errorString(), at(reader));
    return QString();
}

bool XmlGate::parse(const QByteArray &xml, QDomDocument &document, QString *reason, const ElementLimits &limits)
{
    return parse(xml, document, reason, limits, TextLimit());
}

bool XmlGate::parse(QIODevice &device, QDomDocument &document, QString *reason, const ElementLimits &limits)
{
    return parse(device, document, reason, limits, TextLimit());
}

bool XmlGate::parse(const QByteArray &xml, QDomDocument &document, QString *reason, const ElementLimits &limits,
                    const TextLimit &text)
{
    const QString refused = refusal(xml, limits, text);
    if (!refused.isEmpty()) {
        setReason(reason, refused);
        return false;
    }
    QDomDocument parsed;
    QString error;
    int line = 0;
    int column = 0;
    if (!parsed.setContent(xml, &error, &line, &column)) {
        setReason(reason, QStringLiteral("is not well-formed XML: %1 (line %2, column %3)")
                              .arg(error, QString::number(line), QString::number(column)));
        return false;
    }
    document = parsed;
    return true;
}

bool XmlGate::parse(QIODevice &device, QDomDocument &document, QString *reason, const ElementLimits &limits,
                    const TextLimit &text)
{
    QByteArray xml;
    return readWithin(device, xml, reason) && parse(xml, document, reason, limits, text);
}

bool XmlGate::readWithin(QIODevice &device, QByteArray &xml, QString *reason, const std::function<void()> &pause)
{
    // A file says its size: one larger than the limit is not read at all. One that
    // says none may be a kernel file that does not know its own: it is read as a
    // stream is.
    if (!device.isSequential()) {
        const qint64 size = device.size() - device.pos();
        if (size > MaxBytes) {
            setReason(reason, tooLarge());
            return false;
        }
        if (size > 0)
            return readSized(device, size, xml, reason, pause);
    }
    // A stream is read in small pieces, one byte past the limit at most.
    constexpr qint64 piece = 64 * 1024;
    xml.clear();
    while (xml.size() <= MaxBytes) {
        const int at = xml.size();
        xml.resize(int(at + qMin(piece, MaxBytes + 1 - at)));
        const qint64 read = device.read(xml.data() + at, xml.size() - at);
        xml.resize(at + int(qMax(read, qint64(0))));
        if (read < 0)
            return readFailed(device, xml, reason);
        if (read == 0)
            break;
        if (pause)
            pause();
    }
    return true;
}
