#pragma once

#include "base/files/XmlNamespaces.h"

#include <QDomDocument>
#include <QString>
#include <QVector>

#include <limits>

class QXmlStreamAttributes;

// The part of an element that its reader uses, read from the element's text without
// building the rest: a file within every bound may still hold hundreds of thousands
// of elements that no reader looks at (sensors past the 31 a unit has, nodes whose
// id no node controller has), and a document of them costs far more than the text.
// What a reader uses is described by rules; everything else is passed by, counted,
// and never kept. Character data is never kept: no reader of the station uses it.
//
// Only the station's elements are read (XmlNamespaces), each under its local name
// and with its attributes of no namespace: a reader finds them as they would stand in
// a file of the station's own, whatever prefix the file gave them. An element of
// another program is passed by with all it holds, uncounted: whoever cut the element
// from its file names those once, for the whole file.
//
// Widget-free: Core and Xml only.
class XmlExcerpt
{
public:
    struct Rule;
    // The children of an element that a reader uses. A child is taken by the first
    // rule whose name it has (any name for a rule without one), while that rule has
    // taken fewer than its most and, with a key, when its key is not empty and not
    // taken before under the same parent; any other child is passed by.
    using Use = QVector<Rule>;
    struct Rule
    {
        QString name;
        int most = std::numeric_limits<int>::max();
        // What is used of each child taken: none of its children when null.
        const Use *use = nullptr;
        QString (*key)(const QXmlStreamAttributes &attributes) = nullptr;
    };

    // Every child, at every depth: a reader that uses the whole element.
    static const Use &everything();

    // The element at the start of `xml` (UTF-8, well-formed: it passed the XML
    // gate) as a document of its own, with its attributes and the children `use`
    // takes; `names` says which are the station's and holds the prefixes declared
    // around the element. `ignored`, when given, grows by the number of the station's
    // elements passed by.
    static QDomDocument read(const QByteArray &xml, const Use &use, int *ignored = nullptr,
                             const XmlNamespaces &names = XmlNamespaces());
};
