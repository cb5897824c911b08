#include "base/files/XmlExcerpt.h"

#include <QDomDocument>
#include <QXmlStreamAttributes>
#include <QtTest>

// Rows name the rules they read by, and the names they read with: a pointer to one
// of them.
Q_DECLARE_METATYPE(const XmlExcerpt::Use *)
Q_DECLARE_METATYPE(const XmlNamespaces *)

namespace {

// The element tree of a document, one element a line, indented by depth, with its
// attributes in order: what a reader can see of it.
QString outline(const QDomElement &element, int depth = 0)
{
    QString line = QString(depth * 2, QLatin1Char(' ')) + element.tagName();
    const QDomNamedNodeMap attributes = element.attributes();
    QStringList pairs;
    for (int i = 0; i < attributes.size(); ++i)
        pairs << attributes.item(i).nodeName() + QLatin1Char('=') + attributes.item(i).nodeValue();
    std::sort(pairs.begin(), pairs.end());
    if (!pairs.isEmpty())
        line += QLatin1Char(' ') + pairs.join(QLatin1Char(' '));
    line += QLatin1Char('\n');
    if (element.hasChildNodes() && element.firstChildElement().isNull())
        line += QString(depth * 2 + 2, QLatin1Char(' ')) + QStringLiteral("(text)\n");
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        line += outline(child, depth + 1);
    return line;
}

QXmlStreamNamespaceDeclarations declarations(const QVector<QPair<QString, QString>> &pairs)
{
    QXmlStreamNamespaceDeclarations declared;
    for (const auto &pair : pairs)
        declared << QXmlStreamNamespaceDeclaration(pair.first, pair.second);
    return declared;
}

QString idKey(const QXmlStreamAttributes &attributes)
{
    const int id = attributes.value(QLatin1String("id")).toInt();
    return id >= 1 && id <= 3 ? QString::number(id) : QString();
}

} // namespace

class TestXmlExcerpt : public QObject
{
    Q_OBJECT

private slots:
    void takesWhatTheRulesSay_data();
    void takesWhatTheRulesSay();
};

void TestXmlExcerpt::takesWhatTheRulesSay_data()
{
    static const XmlExcerpt::Use attributesOnly;
    static const XmlExcerpt::Use firstTwo = {{QString(), 2}};
    static const XmlExcerpt::Use byName = {{QStringLiteral("Map"), 1, &firstTwo}, {QStringLiteral("Dev"), 2}};
    static const XmlExcerpt::Use byKey = {{QString(), 3, &firstTwo, idKey}};

    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<const XmlExcerpt::Use *>("use");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("ignored");
    QTest::addColumn<const XmlNamespaces *>("names");

    // The station's names in no namespace, another program's bound to "p" and "q"
    // on the file's root; or the station's bound to "v", or made the default.
    static const XmlNamespaces unprefixed = XmlNamespaces().within(
        declarations({{QStringLiteral("p"), QStringLiteral("urn:example:notes")},
                      {QStringLiteral("q"), QStringLiteral("urn:example:q")}}));
    static const XmlNamespaces prefixed = XmlNamespaces(QStringLiteral("urn:example:velkor"))
                                              .within(declarations({{QStringLiteral("v"),
                                                                     QStringLiteral("urn:example:velkor")},
                                                                    {QStringLiteral("p"),
                                                                     QStringLiteral("urn:example:notes")}}));
    static const XmlNamespaces byDefault =
        XmlNamespaces(QStringLiteral("urn:example:velkor"))
            .within(declarations({{QString(), QStringLiteral("urn:example:velkor")},
                                  {QStringLiteral("p"), QStringLiteral("urn:example:notes")}}));
    static const XmlNamespaces none;

    QTest::newRow("attributes alone: every child passed by")
        << QByteArray("<Unit name=\"U\" ip=\"1\"><S/><S><T/></S>text</Unit>") << &attributesOnly
        << "Unit ip=1 name=U\n" << 3 << &none;
    QTest::newRow("first of any name, in file order")
        << QByteArray("<U><A n=\"1\"/><B n=\"2\"><C/></B><A n=\"3\"/></U>") << &firstTwo
        << "U\n  A n=1\n  B n=2\n" << 2 << &none;
    QTest::newRow("by name, each rule its own most, the rest unknown")
        << QByteArray("<U><Dev n=\"1\"/><Map><R v=\"1\"/><R v=\"2\"/><R v=\"3\"/></Map><Map/><X/><Dev n=\"2\"/>"
                      "<Dev n=\"3\"/></U>")
        << &byName << "U\n  Dev n=1\n  Map\n    R v=1\n    R v=2\n  Dev n=2\n" << 4 << &none;
    QTest::newRow("by key: first of each, empty or repeated passed by")
        << QByteArray("<U><N id=\"0\"/><N id=\"2\" n=\"a\"><S/><S/><S/></N><N id=\"x\"/><N id=\"2\" n=\"b\"/>"
                      "<N id=\"1\"/><N id=\"3\"/><N id=\"4\"/></U>")
        << &byKey << "U\n  N id=2 n=a\n    S\n    S\n  N id=1\n  N id=3\n" << 5 << &none;
    QTest::newRow("everything, without character data")
        << QByteArray("<U a=\"&lt;1&gt;\"><!-- c --><A>x<B c=\"2\"/><![CDATA[y]]></A></U>")
        << &XmlExcerpt::everything() << "U a=<1>\n  A\n    B c=2\n" << 0 << &none;
    // Cut from a file that declares its prefixes on the root: an element of another
    // program before the ones taken hides none of them.
    QTest::newRow("prefixes declared outside the excerpt")
        << QByteArray("<U><p:Note p:by=\"x\"/><Dev n=\"1\" q:a=\"2\"/><Map/></U>") << &byName
        << "U\n  Dev n=1\n  Map\n" << 0 << &unprefixed;
    // Another program's elements are no elements of the station's, whatever their
    // local name: neither taken nor counted, nor anything inside them.
    QTest::newRow("another program's elements of the station's names")
        << QByteArray("<U><p:Dev n=\"0\"><Dev n=\"9\"/></p:Dev><Dev n=\"1\"><p:Map/></Dev><Map><p:R v=\"0\"/>"
                      "<R v=\"1\" xmlns=\"urn:example:other\"/><R v=\"2\"/></Map></U>")
        << &byName << "U\n  Dev n=1\n  Map\n    R v=2\n" << 0 << &unprefixed;
    QTest::newRow("the station's names under a prefix")
        << QByteArray("<v:U v:x=\"0\" y=\"1\"><v:Dev n=\"1\"/><p:Dev n=\"0\"/><Dev n=\"9\"/><v:Map><v:R v=\"1\"/>"
                      "</v:Map><v:X/></v:U>")
        << &byName << "U y=1\n  Dev n=1\n  Map\n    R v=1\n" << 1 << &prefixed;
    QTest::newRow("the station's names by default")
        << QByteArray("<U><Dev n=\"1\"/><p:Dev n=\"0\"/><v:Dev xmlns:v=\"urn:example:velkor\" n=\"2\"/>"
                      "<Map xmlns=\"\"/><Map><R/></Map></U>")
        << &byName << "U\n  Dev n=1\n  Dev n=2\n  Map\n    R\n" << 0 << &byDefault;
}

// Only the children the rules take are built, with their attributes; what they pass
// by is counted with everything it holds.
void TestXmlExcerpt::takesWhatTheRulesSay()
{
    QFETCH(QByteArray, xml);
    QFETCH(const XmlExcerpt::Use *, use);
    QFETCH(QString, expected);
    QFETCH(int, ignored);
    QFETCH(const XmlNamespaces *, names);

    int passed = 1;
    const QDomDocument document = XmlExcerpt::read(xml, *use, &passed, *names);
    QCOMPARE(outline(document.documentElement()), expected);
    QCOMPARE(passed, 1 + ignored);
}

QTEST_GUILESS_MAIN(TestXmlExcerpt)
#include "tst_xmlexcerpt.moc"
