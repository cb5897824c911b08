#include "base/files/XmlGate.h"

#include "TestSupport.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <fcntl.h>

namespace {

QByteArray nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// A file's worth of letters, of more than two pieces as a paused read takes them.
QByteArray twoPiecesAndMore()
{
    QByteArray letters(int(2 * XmlGate::PauseBytes + 5), Qt::Uninitialized);
    for (int at = 0; at < letters.size(); ++at)
        letters[at] = char('a' + at % 26);
    return letters;
}

} // namespace

class TestXmlGate : public QObject
{
    Q_OBJECT

private slots:
    void gate_data();
    void gate();
    void textLimit_data();
    void textLimit();
    void elementLimitsCountTheStationsKinds_data();
    void elementLimitsCountTheStationsKinds();
    void refusedDocumentStaysAsItWas();
    void oversizedFileIsNotRead();
    void fileIsReadWholeInPieces();
    void fileIsReadWholeOrRefused_data();
    void fileIsReadWholeOrRefused();
};

void TestXmlGate::gate_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("refusal"); // a part of the reason; empty when accepted

    QFile shipped(TestSupport::sourceDir() + QStringLiteral("/install/DefaultParams.xml"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QTest::newRow("shipped defaults") << shipped.readAll() << QString();
    QTest::newRow("declaration, comment, predefined and character references")
        << QByteArray("<?xml version=\"1.0\"?><!-- x --><P a=\"&lt;&#65;&amp;\"><![CDATA[<b>]]></P>") << QString();
    QTest::newRow("256 levels") << nested(256) << QString();
    QTest::newRow("257 levels") << nested(257) << QStringLiteral("deeper than 256 levels (line 1, column 771)");
    QTest::newRow("25000 levels") << nested(25000) << QStringLiteral("deeper than 256 levels");
    QTest::newRow("internal entity")
        << QByteArray("<!DOCTYPE P [<!ENTITY e \"xxxxxxxx\">]><P>&e;&e;&e;</P>")
        << QStringLiteral("holds a document type declaration (line 1, column 37); DTDs and entities are not accepted");
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE P [<!ENTITY e SYSTEM \"/etc/passwd\">]><P>&e;</P>")
        << QStringLiteral("document type declaration");
    QTest::newRow("bare doctype") << QByteArray("<!DOCTYPE P><P/>") << QStringLiteral("document type declaration");
    QTest::newRow("undeclared entity") << QByteArray("<P>&e;</P>") << QStringLiteral("not well-formed");
    QTest::newRow("truncated") << QByteArray("<P><Q a=\"1\"") << QStringLiteral("not well-formed");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("not well-formed");
    QTest::newRow("two roots") << QByteArray("<P/><Q/>") << QStringLiteral("not well-formed");
}

void TestXmlGate::gate()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, refusal);

    const QString reason = XmlGate::refusal(xml);
    QVERIFY2(refusal.isEmpty() ? reason.isEmpty() : reason.contains(refusal), qPrintable(reason));
    // A check broken up by pauses finds what the whole one finds, where it does.
    int pauses = 0;
    QCOMPARE(XmlGate::refusal(xml, {}, {}, [&pauses] { ++pauses; }), reason);
    QDomDocument document;
    QString parseReason;
    QCOMPARE(XmlGate::parse(xml, document, &parseReason), refusal.isEmpty());
    QCOMPARE(parseReason, reason);
    QCOMPARE(document.documentElement().isNull(), !refusal.isEmpty());
}

void TestXmlGate::textLimit_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("refusal"); // empty when accepted

    const auto named = [](const QByteArray &attribute, int characters, const char *character = "N") {
        return "<P><Item a=\"1\" " + attribute + "=\"" + QByteArray(character).repeated(characters) + "\"/></P>";
    };
    QTest::newRow("text at the bound") << named("caption", 8) << QString();
    QTest::newRow("text past the bound") << named("caption", 9)
                                         << QStringLiteral("holds a \"caption\" attribute of \"Item\" longer than 8 "
                                                           "characters (line 1, column 36)");
    // Characters, not bytes: eight two-byte letters are within it.
    QTest::newRow("counted in characters") << named("caption", 8, "\xC3\xBC") << QString();
    QTest::newRow("entities counted as what they stand for") << named("caption", 8, "&amp;") << QString();
    QTest::newRow("data attribute") << named("picture", 100) << QString();
    QTest::newRow("root element") << QByteArray("<P caption=\"0123456789\"/>")
                                  << QStringLiteral("\"caption\" attribute of \"P\"");
    // Names have a bound of their own, shorter than that of other texts.
    QTest::newRow("name at its bound") << named("name", 4, "\xC3\xBC") << QString();
    QTest::newRow("name past its bound") << named("name", 5)
                                         << QStringLiteral("holds a \"name\" attribute of \"Item\" longer than 4 "
                                                           "characters (line 1, column 29)");
    QTest::newRow("every name attribute") << named("devName", 5)
                                          << QStringLiteral("\"devName\" attribute of \"Item\" longer than 4");
    QTest::newRow("a name only by its attribute") << named("surname", 8) << QString();
    // An emoji is one character, though two UTF-16 units.
    const char *const emoji = "\xF0\x9F\x94\xA5";
    QTest::newRow("emoji text at the bound") << named("caption", 8, emoji) << QString();
    QTest::newRow("emoji text past the bound") << named("caption", 9, emoji)
                                               << QStringLiteral("\"caption\" attribute of \"Item\" longer than 8");
    QTest::newRow("emoji name at its bound") << named("name", 4, emoji) << QString();
    QTest::newRow("emoji name past its bound") << named("name", 5, emoji)
                                               << QStringLiteral("\"name\" attribute of \"Item\" longer than 4");
}

// A reader bounds every text of its file, names to a bound of their own; one
// attribute that holds data is bounded by the file's size alone.
void TestXmlGate::textLimit()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, refusal);

    const XmlGate::TextLimit limit{8, QStringLiteral("picture"), {QStringLiteral("name"), QStringLiteral("devName")}, 4};
    const QString reason = XmlGate::refusal(xml, {}, limit);
    QVERIFY2(refusal.isEmpty() ? reason.isEmpty() : reason.contains(refusal), qPrintable(reason));
    QVERIFY(XmlGate::refusal(xml).isEmpty());
}

void TestXmlGate::elementLimitsCountTheStationsKinds_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("reason");

    const QString refused = QStringLiteral("holds more than 2 \"Item\" elements");
    QTest::newRow("the station's, unprefixed") << QByteArray("<P><Item/><Item/><Item/></P>") << refused;
    QTest::newRow("the station's under a prefix")
        << QByteArray("<v:P xmlns:v=\"urn:v\"><v:Item/><v:Item/><v:Item/></v:P>") << refused;
    QTest::newRow("the station's by default")
        << QByteArray("<P xmlns=\"urn:v\"><Item/><Item/><Q><Item/></Q></P>") << refused;
    QTest::newRow("another program's of the same name")
        << QByteArray("<P xmlns:p=\"urn:p\"><Item/><Item/><p:Item/><p:Item/></P>") << QString();
    QTest::newRow("no namespace in a file of the station's")
        << QByteArray("<P xmlns=\"urn:v\"><Item/><Item/><Item xmlns=\"\"/></P>") << QString();
    QTest::newRow("every element counts among all")
        << QByteArray("<P xmlns:p=\"urn:p\"><p:A/><p:A/><p:A/><p:A/><p:A/></P>")
        << QStringLiteral("holds more than 5 elements");
}

// A reader's bound on one kind counts that kind of the station's, whatever its
// prefix, and no element of another program; the bound on all counts them all.
void TestXmlGate::elementLimitsCountTheStationsKinds()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, reason);
    const XmlGate::ElementLimits limits = {{QString(), 5}, {QStringLiteral("Item"), 2}};
    QCOMPARE(XmlGate::refusal(xml, limits), reason);
}

void TestXmlGate::refusedDocumentStaysAsItWas()
{
    QDomDocument document;
    QVERIFY(XmlGate::parse(QByteArray("<Kept a=\"1\"/>"), document));
    QVERIFY(!XmlGate::parse(nested(300), document));
    QVERIFY(!XmlGate::parse(QByteArray("<Kept"), document));
    QCOMPARE(document.documentElement().tagName(), QStringLiteral("Kept"));
    QCOMPARE(document.documentElement().attribute(QStringLiteral("a")), QStringLiteral("1"));
}

void TestXmlGate::oversizedFileIsNotRead()
{
    // A sparse file: as large as it claims, without the memory.
    QTemporaryFile file;
    QVERIFY(file.open());
    QVERIFY(file.resize(XmlGate::MaxBytes + 1));
    QDomDocument document;
    QString reason;
    QVERIFY(!XmlGate::parse(file, document, &reason));
    QCOMPARE(reason, QStringLiteral("is larger than 128 MiB"));
    QCOMPARE(file.pos(), qint64(0));
}

// A large file is read a piece at a time, with a pause after each, and whole.
void TestXmlGate::fileIsReadWholeInPieces()
{
    const QByteArray written = twoPiecesAndMore();
    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(written), qint64(written.size()));
    QVERIFY(file.seek(0));
    int pauses = 0;
    QByteArray read;
    QVERIFY(XmlGate::readWithin(file, read, nullptr, [&pauses] { ++pauses; }));
    QCOMPARE(pauses, 3);
    QVERIFY(read == written);
}

void TestXmlGate::fileIsReadWholeOrRefused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("refusal"); // empty when read whole

    // A directory opened as a file says a size and fails to be read.
    QTest::newRow("directory") << "directory" << false << "could not be read: Is a directory";
    QTest::newRow("directory, in pieces") << "directory" << true << "could not be read: Is a directory";
    // Cut short between two pieces, by another program writing it anew.
    QTest::newRow("shrinks while read in pieces")
        << "shrinking" << true
        << QStringLiteral("ended after %1 of its %2 bytes while it was read")
               .arg(XmlGate::PauseBytes)
               .arg(2 * XmlGate::PauseBytes + 5);
    // A kernel file says no size but has text: it is read to its end.
    QTest::newRow("file of no said size") << "/proc/self/cmdline" << false << QString();
    QTest::newRow("file of no said size, in pieces") << "/proc/self/cmdline" << true << QString();
}

// What is read of a file is the whole of it, or nothing and the reason why.
void TestXmlGate::fileIsReadWholeOrRefused()
{
    QFETCH(QString, source);
    QFETCH(bool, paused);
    QFETCH(QString, refusal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file;
    QByteArray whole;
    std::function<void()> pause;
    if (source == QLatin1String("directory")) {
        // Not empty: a file system may say an empty directory is of no size.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("d")));
        QVERIFY(QFile(dir.filePath(QStringLiteral("d/inside"))).open(QIODevice::WriteOnly));
        const int fd = ::open(QFile::encodeName(dir.filePath(QStringLiteral("d"))).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        QVERIFY(file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QVERIFY(!file.isSequential() && file.size() > 0);
    } else if (source == QLatin1String("shrinking")) {
        const QString path = dir.filePath(QStringLiteral("shrinking.xml"));
        file.setFileName(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(twoPiecesAndMore()), 2 * XmlGate::PauseBytes + 5);
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        pause = [path] { QFile::resize(path, XmlGate::PauseBytes); };
    } else {
        QFile again(source);
        QVERIFY(again.open(QIODevice::ReadOnly));
        whole = again.readAll();
        QVERIFY(!whole.isEmpty());
        file.setFileName(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), qint64(0));
    }
    if (paused && !pause)
        pause = [] {};

    QByteArray read("left from before");
    QString reason;
    QCOMPARE(XmlGate::readWithin(file, read, &reason, pause), refusal.isEmpty());
    QCOMPARE(reason, refusal);
    QCOMPARE(read, whole);
}

QTEST_GUILESS_MAIN(TestXmlGate)
#include "tst_xmlgate.moc"
