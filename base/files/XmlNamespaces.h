#pragma once

#include <QString>
#include <QXmlStreamNamespaceDeclaration>

class QXmlStreamReader;

// Which elements of a file are the station's: those in the namespace its root element
// is in, whatever prefix they are written with. That is no namespace for every file
// the station writes; a file rewritten by another tool may bind the station's names
// to a prefix or make them its default namespace, and it declares that namespace for
// its root. An element of any other namespace belongs to another program: no reader
// takes it for one of the station's, whatever its local name.
//
// Readers often read a piece cut from a file (an element of a workspace, its text
// kept apart), whose prefixes are declared on elements outside it: this carries those
// declarations, so that a piece is read with the names the whole file gives it.
//
// Widget-free: Core only.
class XmlNamespaces
{
public:
    // A file of the station's own: every name in no namespace.
    XmlNamespaces() = default;
    // Names in the namespace `station`, with no declaration made outside the piece.
    explicit XmlNamespaces(const QString &station);

    const QString &station() const { return m_station; }
    // The same, with `declared` (made on one more element around the piece) in scope;
    // a prefix declared again stands for its inner namespace.
    XmlNamespaces within(const QXmlStreamNamespaceDeclarations &declared) const;
    // Lets `reader`, before its first token, resolve the prefixes declared around the
    // piece; it must read with namespace processing on (its default).
    void prepare(QXmlStreamReader &reader) const;
    // Whether the element at the reader's place is the station's.
    bool isStations(const QXmlStreamReader &reader) const;

private:
    QString m_station;
    QXmlStreamNamespaceDeclarations m_declared;
};
