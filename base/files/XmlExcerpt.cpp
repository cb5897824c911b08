#include "base/files/XmlExcerpt.h"

#include <QSet>
#include <QXmlStreamReader>

namespace {

// Reads elements into a document as rules say, counting what it passes by.
class ExcerptReader
{
public:
    ExcerptReader(const QByteArray &xml, QDomDocument &document, const XmlNamespaces &names)
        : m_reader(xml)
        , m_document(document)
        , m_names(names)
    {
        // An element is cut from a file whose namespaces are declared on elements
        // outside it (the root, mostly): they are declared to the reader first.
        names.prepare(m_reader);
    }

    QDomDocument &document() { return m_document; }
    QXmlStreamReader &reader() { return m_reader; }
    int ignored() const { return m_ignored; }

    QDomElement takeCurrent()
    {
        QDomElement element = m_document.createElement(m_reader.name().toString());
        // The station's attributes are in no namespace, whatever its elements are in;
        // another program's (prefixed) are not the station's to keep.
        const QXmlStreamAttributes attributes = m_reader.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.namespaceUri().isEmpty())
                element.setAttribute(attribute.name().toString(), attribute.value().toString());
        }
        return element;
    }

    // The children of the current element, as `use` says; the reader ends at the
    // element's end tag.
    void readChildren(QDomElement &parent, const XmlExcerpt::Use &use)
    {
        QVector<int> taken(use.size(), 0);
        QVector<QSet<QString>> keys(use.size());
        while (m_reader.readNextStartElement()) {
            if (!m_names.isStations(m_reader)) {
                m_reader.skipCurrentElement();
                continue;
            }
            const int rule = ruleOf(use, m_reader.name());
            if (rule < 0 || taken.at(rule) >= use.at(rule).most || !keyIsNew(use.at(rule), keys[rule])) {
                passBy();
                continue;
            }
            ++taken[rule];
            QDomElement child = takeCurrent();
            parent.appendChild(child);
            if (const XmlExcerpt::Use *childUse = use.at(rule).use)
                readChildren(child, *childUse);
            else
                passChildrenBy();
        }
    }

private:
    static int ruleOf(const XmlExcerpt::Use &use, const QStringRef &name)
    {
        for (int rule = 0; rule < use.size(); ++rule) {
            if (use.at(rule).name.isEmpty() || use.at(rule).name == name)
                return rule;
        }
        return -1;
    }

    bool keyIsNew(const XmlExcerpt::Rule &rule, QSet<QString> &keys) const
    {
        if (!rule.key)
            return true;
        const QString key = rule.key(m_reader.attributes());
        if (key.isEmpty() || keys.contains(key))
            return false;
        keys.insert(key);
        return true;
    }

    // The current element and everything in it.
    void passBy()
    {
        ++m_ignored;
        passChildrenBy();
    }

    void passChildrenBy()
    {
        for (int depth = 1; depth > 0 && !m_reader.atEnd();) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!m_names.isStations(m_reader)) {
                    m_reader.skipCurrentElement();
                    break;
                }
                ++m_ignored;
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            default:
                break;
            }
        }
    }

    QXmlStreamReader m_reader;
    QDomDocument &m_document;
    const XmlNamespaces &m_names;
    int m_ignored = 0;
};

} // namespace

const XmlExcerpt::Use &XmlExcerpt::everything()
{
    static const Use all = {Rule{QString(), std::numeric_limits<int>::max(), &all, nullptr}};
    return all;
}

QDomDocument XmlExcerpt::read(const QByteArray &xml, const Use &use, int *ignored, const XmlNamespaces &names)
{
    QDomDocument document;
    ExcerptReader excerpt(xml, document, names);
    if (!excerpt.reader().readNextStartElement())
        return document;
    QDomElement root = excerpt.takeCurrent();
    document.appendChild(root);
    excerpt.readChildren(root, use);
    if (ignored)
        *ignored += excerpt.ignored();
    return document;
}
