#include "base/files/XmlExcerpt.h"

#include <QDomDocument>
#include <QXmlStreamAttributes>
#include <QtTest>

// Rows name the rules they read by: a pointer to one of them.
Q_DECLARE_METATYPE(const XmlExcerpt::Use *)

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

    QTest::newRow("attributes alone: every child passed by")
        << QByteArray("<Unit name=\"U\" ip=\"1\"><S/><S><T/></S>text</Unit>") << &attributesOnly
        << "Unit ip=1 name=U\n" << 3;
    QTest::newRow("first of any name, in file order")
        << QByteArray("<U><A n=\"1\"/><B n=\"2\"><C/></B><A n=\"3\"/></U>") << &firstTwo
        << "U\n  A n=1\n  B n=2\n" << 2;
    QTest::newRow("by name, each rule its own most, the rest unknown")
        << QByteArray("<U><Dev n=\"1\"/><Map><R v=\"1\"/><R v=\"2\"/><R v=\"3\"/></Map><Map/><X/><Dev n=\"2\"/>"
                      "<Dev n=\"3\"/></U>")
        << &byName << "U\n  Dev n=1\n  Map\n    R v=1\n    R v=2\n  Dev n=2\n" << 4;
    QTest::newRow("by key: first of each, empty or repeated passed by")
        << QByteArray("<U><N id=\"0\"/><N id=\"2\" n=\"a\"><S/><S/><S/></N><N id=\"x\"/><N id=\"2\" n=\"b\"/>"
                      "<N id=\"1\"/><N id=\"3\"/><N id=\"4\"/></U>")
        << &byKey << "U\n  N id=2 n=a\n    S\n    S\n  N id=1\n  N id=3\n" << 5;
    QTest::newRow("everything, without character data")
        << QByteArray("<U a=\"&lt;1&gt;\"><!-- c --><A>x<B c=\"2\"/><![CDATA[y]]></A></U>")
        << &XmlExcerpt::everything() << "U a=<1>\n  A\n    B c=2\n" << 0;
    // Cut from a file that declares its prefixes on the root: an element of another
    // program before the ones taken hides none of them.
    QTest::newRow("prefixes declared outside the excerpt")
        << QByteArray("<U><p:Note p:by=\"x\"/><Dev n=\"1\" q:a=\"2\"/><Map/></U>") << &byName
        << "U\n  Dev n=1 q:a=2\n  Map\n" << 1;
}

// Only the children the rules take are built, with their attributes; what they pass
// by is counted with everything it holds.
void TestXmlExcerpt::takesWhatTheRulesSay()
{
    QFETCH(QByteArray, xml);
    QFETCH(const XmlExcerpt::Use *, use);
    QFETCH(QString, expected);
    QFETCH(int, ignored);

    int passed = 1;
    const QDomDocument document = XmlExcerpt::read(xml, *use, &passed);
    QCOMPARE(outline(document.documentElement()), expected);
    QCOMPARE(passed, 1 + ignored);
}

QTEST_GUILESS_MAIN(TestXmlExcerpt)
#include "tst_xmlexcerpt.moc"
