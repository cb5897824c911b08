#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QDomDocument;
class QIODevice;

// The one door through which the station's XML files reach a DOM parser. The DOM
// parser recurses once per nesting level and expands entities without bound, so a
// broken or hostile file could overflow the stack or exhaust memory; a streaming
// pass refuses such a document first. Refused are: any document type declaration
// (a DTD is where entities are declared, and no file of the station has one),
// nesting deeper than MaxDepth, more than MaxElements elements, more than MaxBytes,
// anything that is not well-formed, and what a reader's own limits refuse. The
// limits are those of the largest file a station reads (a workspace with every bound
// of its own reached, and its background pictures).
//
// Widget-free: Core and Xml only, so every reader and every fuzz target can use it.
class XmlGate
{
public:
    static constexpr int MaxDepth = 256;
    static constexpr qint64 MaxBytes = qint64(128) * 1024 * 1024;
    static constexpr qint64 MaxElements = 500000;

    // A reader's own bound on the elements of one name (every element when `name` is
    // empty), checked with the others before any document is built: what a reader
    // makes of each element costs more than the element's bytes. A name is a local
    // name in the root's namespace, whatever the prefix: the kind a reader takes.
    struct ElementLimit
    {
        QString name;
        qint64 most = 0;
    };
    using ElementLimits = QVector<ElementLimit>;
    // A reader's bound on the characters of any attribute's value (none when 0),
    // but for the attribute named `data`, which holds data (a picture) that only the
    // file's size bounds, and for the attributes in `names`, which hold names and
    // are held to `longestName` instead.
    struct TextLimit
    {
        int longest = 0;
        QString data;
        QStringList names;
        int longestName = 0;
    };

    // Empty when `xml` may be handed to a DOM parser; otherwise why it may not, as a
    // sentence part that fits after the file's name ("nests deeper than ...").
    static QString refusal(const QByteArray &xml, const ElementLimits &limits = {});
    // The same, with every attribute's value held to `text`; `pause`, when given, is
    // called every PauseTokens tokens, so that a caller may break a long check up.
    static QString refusal(const QByteArray &xml, const ElementLimits &limits, const TextLimit &text,
                           const std::function<void()> &pause = {});
    static constexpr int PauseTokens = 4096;

    // Checks `xml` and, when it passes, parses it into `document`. False with the
    // reason in `reason` when the document is refused or the DOM parser fails; the
    // document is then left as it was.
    static bool parse(const QByteArray &xml, QDomDocument &document, QString *reason = nullptr,
                      const ElementLimits &limits = {});
    // The same for the rest of an open device: a file over the size limit is not read,
    // a sequential device no further than one byte past it.
    static bool parse(QIODevice &device, QDomDocument &document, QString *reason = nullptr,
                      const ElementLimits &limits = {});
    // Both with every attribute's value held to `text`.
    static bool parse(const QByteArray &xml, QDomDocument &document, QString *reason, const ElementLimits &limits,
                      const TextLimit &text);
    static bool parse(QIODevice &device, QDomDocument &document, QString *reason, const ElementLimits &limits,
                      const TextLimit &text);
    // The rest of an open device as parse reads it, for readers that build no
    // document: nothing of a file over the size limit (false, with the reason), a
    // sequential device no further than one byte past it (which refusal names).
    // A read that fails, or a file that ends before the size it said, is false with
    // the reason too, and leaves `xml` empty: part of a file is never taken for it.
    // `pause`, when given, is called after each piece read (a file's of PauseBytes).
    static bool readWithin(QIODevice &device, QByteArray &xml, QString *reason = nullptr,
                           const std::function<void()> &pause = {});
    static constexpr qint64 PauseBytes = 4 * 1024 * 1024;
};
