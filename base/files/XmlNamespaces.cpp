#include "base/files/XmlNamespaces.h"

#include <QXmlStreamReader>

XmlNamespaces::XmlNamespaces(const QString &station)
    : m_station(station)
{
}

XmlNamespaces XmlNamespaces::within(const QXmlStreamNamespaceDeclarations &declared) const
{
    XmlNamespaces inner = *this;
    // The reader looks a prefix up from the last declaration back: the inner one wins.
    inner.m_declared += declared;
    return inner;
}

void XmlNamespaces::prepare(QXmlStreamReader &reader) const
{
    reader.setNamespaceProcessing(true);
    for (const QXmlStreamNamespaceDeclaration &declaration : m_declared)
        reader.addExtraNamespaceDeclaration(declaration);
}

bool XmlNamespaces::isStations(const QXmlStreamReader &reader) const
{
    return reader.namespaceUri() == m_station;
}
