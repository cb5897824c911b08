/*
 * Checks that SoundAlarm elements turn into Node objects and back without loss. Each case parses
 * an XML literal, or builds a Node by hand, then compares node columns or the attributes of the
 * element written from it. Column 0 carries the name, column 1 a SoundPaths value and column 2 the
 * guid. The nodes read come back as raw pointers without a parent, so each case deletes them
 * itself.
 */
#include "base/model/Node.h"
#include "base/settings/SoundAlarmXml.h"
#include "base/settings/SoundPaths.h"

#include <QDomDocument>
#include <QtTest>

namespace {

QDomDocument parse(const QString &xml)
{
    QDomDocument document;
    document.setContent(xml);
    return document;
}

// Lists the five attributes in a fixed order, so comparing two elements doesn't depend on
// attribute order. A missing attribute gives "okSound=(absent)" and an empty one "okSound=", which
// keeps the two cases apart.
QStringList attributesOf(const QDomElement &element)
{
    QStringList result;
    const QStringList names{"name", "okSound", "warningSound", "criticalSound", "guid"};
    for (const QString &name : names)
        result << QStringLiteral("%1=%2%3").arg(name, element.hasAttribute(name) ? "" : "(absent)",
                                                element.attribute(name));
    return result;
}

} // namespace

// QtTest runs each private slot as a test; the cases share no members, so none relies on another
// having run.
class TestSoundAlarmXml : public QObject
{
    Q_OBJECT

private slots:
    void readsNodeShape();
    void roundTripUnchanged();
    void missingAttributeWrittenEmpty();
    void columnWithoutPathsWritesEmptyPaths();
    void repeatedGuidsGiveOneNodeEach();
    void onlySoundAlarmChildrenAreRead();
};

void TestSoundAlarmXml::readsNodeShape()
{
    const QDomDocument document = parse(QStringLiteral(
        "<Project><SoundAlarm name=\"Siren\" okSound=\"/s/ok.wav\" warningSound=\"/s/warn.wav\" "
        "criticalSound=\"/s/crit.wav\" guid=\"{8d5c}\"/></Project>"));
    const QList<Node *> alarms = SoundAlarmXml::readSoundAlarms(document.documentElement());
    QCOMPARE(alarms.size(), 1);
    // A failed size check above returns from the test, so first() is never called on an empty
    // list.
    const std::unique_ptr<Node> node(alarms.first());
    QCOMPARE(node->type, int(NodeType::SoundAlarm));
    QCOMPARE(node->caption, QStringLiteral("Siren"));
    QCOMPARE(node->parent(), nullptr);
    QCOMPARE(node->childCount(), 0);
    QCOMPARE(node->columnCount(), 3);
    QCOMPARE(node->data(0), QVariant(QStringLiteral("Siren")));
    QCOMPARE(node->data(2), QVariant(QStringLiteral("{8d5c}")));
    QCOMPARE(node->data(1).userType(), qMetaTypeId<SoundPaths>());
    // Looking the type up by name must give the same id; an unregistered name would give
    // QMetaType::UnknownType.
    QCOMPARE(QMetaType::type("SoundPaths"), qMetaTypeId<SoundPaths>());
    const SoundPaths paths = node->data(1).value<SoundPaths>();
    // The name is repeated inside the paths, beside column 0. The extra parentheses keep the
    // commas in the braces from splitting the macro's arguments.
    QCOMPARE(paths, (SoundPaths{"Siren", "/s/ok.wav", "/s/warn.wav", "/s/crit.wav"}));
}

void TestSoundAlarmXml::roundTripUnchanged()
{
    // Covers empty paths, an empty guid, an escaped ampersand, a blank and a non-ASCII letter in
    // paths, and sibling elements that must not be taken for alarms.
    const QString source = QStringLiteral(
        "<Project>"
        "<ColorStatus/>"
        "<SoundAlarm name=\"Energizers\" okSound=\"\" warningSound=\"/snd/w.wav\" criticalSound=\"/snd/c.wav\" "
        "guid=\"{11111111-2222-3333-4444-555555555555}\"/>"
        "<SoundAlarm name=\"Gate &amp; fence\" okSound=\"/snd/o k.wav\" warningSound=\"\" criticalSound=\"/snd/ö.wav\" "
        "guid=\"\"/>"
        "<Timer/>"
        "</Project>");
    const QDomDocument in = parse(source);
    QList<Node *> alarms = SoundAlarmXml::readSoundAlarms(in.documentElement());
    QCOMPARE(alarms.size(), 2);

    QDomDocument out;
    QDomElement root = out.createElement(QStringLiteral("Project"));
    out.appendChild(root);
    SoundAlarmXml::writeSoundAlarms(out, root, alarms);
    // The written elements belong to the document, so the nodes can go before the comparisons,
    // which return early on failure.
    qDeleteAll(alarms);

    const QDomNodeList written = root.elementsByTagName(QStringLiteral("SoundAlarm"));
    const QDomNodeList original = in.documentElement().elementsByTagName(QStringLiteral("SoundAlarm"));
    QCOMPARE(written.size(), original.size());
    for (int i = 0; i < original.size(); ++i) {
        // attributesOf() looks only at known names; this count catches an extra attribute.
        QCOMPARE(written.at(i).attributes().size(), 5);
        QCOMPARE(attributesOf(written.at(i).toElement()), attributesOf(original.at(i).toElement()));
    }

    // And once more through the written text.
    QList<Node *> again = SoundAlarmXml::readSoundAlarms(parse(out.toString()).documentElement());
    QCOMPARE(again.size(), 2);
    QCOMPARE(again.at(1)->data(1).value<SoundPaths>(),
             (SoundPaths{"Gate & fence", "/snd/o k.wav", "", "/snd/ö.wav"}));
    qDeleteAll(again);
}

void TestSoundAlarmXml::missingAttributeWrittenEmpty()
{
    const QDomDocument in = parse(QStringLiteral(
        "<Defaults><SoundAlarm name=\"A\" warningSound=\"w\" criticalSound=\"c\" guid=\"g\"/></Defaults>"));
    const std::unique_ptr<Node> node(SoundAlarmXml::readSoundAlarm(in.documentElement().firstChildElement()));
    QDomDocument out;
    const QDomElement element = SoundAlarmXml::soundAlarmElement(out, *node);
    // okSound was left out of the input, yet is expected as "okSound=" and not "okSound=(absent)":
    // the writer puts out all five attributes.
    QCOMPARE(attributesOf(element), (QStringList{"name=A", "okSound=", "warningSound=w", "criticalSound=c", "guid=g"}));
}

void TestSoundAlarmXml::columnWithoutPathsWritesEmptyPaths()
{
    Node node(QStringLiteral("Bare"));
    node.type = NodeType::SoundAlarm;
    // Column 1 holds a plain string where SoundPaths belongs. The three sound attributes must come
    // out empty while name and guid survive.
    node.columns = {QStringLiteral("Bare"), QStringLiteral("not paths"), QStringLiteral("{guid}")};
    QDomDocument out;
    const QDomElement element = SoundAlarmXml::soundAlarmElement(out, node);
    QCOMPARE(attributesOf(element),
             (QStringList{"name=Bare", "okSound=", "warningSound=", "criticalSound=", "guid={guid}"}));
}

void TestSoundAlarmXml::repeatedGuidsGiveOneNodeEach()
{
    // A guid is no unique key here: both elements must be kept, in document order.
    const QDomDocument in = parse(QStringLiteral(
        "<Project><SoundAlarm name=\"first\" guid=\"same\"/><SoundAlarm name=\"second\" guid=\"same\"/></Project>"));
    QList<Node *> alarms = SoundAlarmXml::readSoundAlarms(in.documentElement());
    QCOMPARE(alarms.size(), 2);
    QCOMPARE(alarms.at(0)->caption, QStringLiteral("first"));
    QCOMPARE(alarms.at(1)->caption, QStringLiteral("second"));
    qDeleteAll(alarms);
}

void TestSoundAlarmXml::onlySoundAlarmChildrenAreRead()
{
    // Only direct children count: "nested" sits under Workplaces and is skipped, leaving one
    // alarm. A search through all descendants would find two.
    const QDomDocument in = parse(QStringLiteral(
        "<Project><Workplaces><SoundAlarm name=\"nested\"/></Workplaces>"
        "<AssignedAlarmCondition param=\"Panic\"/><SoundAlarm name=\"direct\"/></Project>"));
    QList<Node *> alarms = SoundAlarmXml::readSoundAlarms(in.documentElement());
    QCOMPARE(alarms.size(), 1);
    QCOMPARE(alarms.first()->caption, QStringLiteral("direct"));
    qDeleteAll(alarms);
    // A null node gives an empty list.
    QVERIFY(SoundAlarmXml::readSoundAlarms(QDomNode()).isEmpty());
}

QTEST_GUILESS_MAIN(TestSoundAlarmXml)
#include "tst_soundalarmxml.moc"
