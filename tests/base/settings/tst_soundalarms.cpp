#include "TestSupport.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "base/settings/SoundPaths.h"

#include <QDomDocument>
#include <QFile>
#include <QtTest>

namespace {

QDomDocument parse(const QString &xml)
{
    QDomDocument document;
    document.setContent(xml);
    return document;
}

QStringList namesOf(const QList<Node *> &soundAlarms)
{
    QStringList names;
    for (const Node *node : soundAlarms)
        names << node->caption;
    return names;
}

} // namespace

// The settings' sound-alarm list: filled from the defaults file, replaced by a
// workspace file's list, written back into a workspace file. Leaks of replaced
// nodes show under LeakSanitizer.
class TestSoundAlarms : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsWithTheDefaults();
    void workspaceReplacesTheList();
    void workspaceWithoutSoundAlarmsEmptiesTheList();
    void missingOrBrokenDefaultsLeaveTheListEmpty_data();
    void missingOrBrokenDefaultsLeaveTheListEmpty();
    void saveAppendsAfterExistingChildren();
    void saveLoadRoundTrip();

private:
    std::unique_ptr<TempAppDir> m_dir;
};

void TestSoundAlarms::init()
{
    m_dir = std::make_unique<TempAppDir>();
}

void TestSoundAlarms::cleanup()
{
    m_dir.reset();
}

void TestSoundAlarms::startsWithTheDefaults()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    VelkorPalisor::Configuration config;
    config.loadSettings();
    QVERIFY(!config.soundAlarms.isEmpty());
    for (const Node *node : config.soundAlarms) {
        QCOMPARE(node->type, int(NodeType::SoundAlarm));
        QCOMPARE(node->parent(), nullptr);
        QVERIFY(node->data(1).canConvert<SoundPaths>());
        QVERIFY(!node->data(2).toString().isEmpty());
    }
    config.loadSettings(); // loading again replaces, and frees, the first list
    QCOMPARE(config.soundAlarms.size(), namesOf(config.soundAlarms).size());
}

void TestSoundAlarms::workspaceReplacesTheList()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    VelkorPalisor::Configuration config;
    config.loadSettings();
    const QDomDocument workspace = parse(QStringLiteral(
        "<Project Company=\"Velkor Ltd\"><ColorStatus/>"
        "<SoundAlarm name=\"Yard\" okSound=\"/s/ok.wav\" warningSound=\"\" criticalSound=\"/s/c.wav\" guid=\"{a}\"/>"
        "<SoundAlarm name=\"Gate\" guid=\"{b}\"/><Timer/></Project>"));
    config.loadSoundAlarms(workspace.documentElement());
    QCOMPARE(namesOf(config.soundAlarms), (QStringList{"Yard", "Gate"}));
    QCOMPARE(config.soundAlarms.first()->data(1).value<SoundPaths>(),
             (SoundPaths{"Yard", "/s/ok.wav", "", "/s/c.wav"}));
}

void TestSoundAlarms::workspaceWithoutSoundAlarmsEmptiesTheList()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    VelkorPalisor::Configuration config;
    config.loadSettings();
    QVERIFY(!config.soundAlarms.isEmpty());
    config.loadSoundAlarms(parse(QStringLiteral("<Project><Timer/></Project>")).documentElement());
    QVERIFY(config.soundAlarms.isEmpty());
}

void TestSoundAlarms::missingOrBrokenDefaultsLeaveTheListEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("truncated") << QByteArray("<Defaults><SoundAlarm name=\"A\" guid=\"{a}\"/><Sound");
}

void TestSoundAlarms::missingOrBrokenDefaultsLeaveTheListEmpty()
{
    QFETCH(QByteArray, content);
    if (!content.isEmpty()) {
        QFile file(m_dir->file(QStringLiteral("DefaultParams.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    VelkorPalisor::Configuration config;
    config.loadSettings();
    QVERIFY(config.soundAlarms.isEmpty());
}

void TestSoundAlarms::saveAppendsAfterExistingChildren()
{
    VelkorPalisor::Configuration config;
    config.loadSoundAlarms(parse(QStringLiteral(
        "<Project><SoundAlarm name=\"One\" guid=\"{1}\"/><SoundAlarm name=\"Two\" guid=\"{2}\"/></Project>"))
                               .documentElement());
    QDomDocument out;
    QDomElement root = out.createElement(QStringLiteral("Project"));
    out.appendChild(root);
    root.appendChild(out.createElement(QStringLiteral("ColorStatus")));
    config.saveSoundAlarms(out, root);
    QCOMPARE(root.childNodes().size(), 3);
    QCOMPARE(root.firstChildElement().tagName(), QStringLiteral("ColorStatus"));
    QCOMPARE(root.lastChildElement().attribute(QStringLiteral("name")), QStringLiteral("Two"));
    QCOMPARE(config.soundAlarms.size(), 2); // saving leaves the list alone
}

void TestSoundAlarms::saveLoadRoundTrip()
{
    VelkorPalisor::Configuration config;
    const QDomDocument in = parse(QStringLiteral(
        "<Project><SoundAlarm name=\"A\" okSound=\"o\" warningSound=\"w\" criticalSound=\"c\" guid=\"{1}\"/>"
        "<SoundAlarm name=\"B\" okSound=\"\" warningSound=\"\" criticalSound=\"\" guid=\"\"/></Project>"));
    config.loadSoundAlarms(in.documentElement());
    QDomDocument out;
    QDomElement root = out.createElement(QStringLiteral("Project"));
    out.appendChild(root);
    config.saveSoundAlarms(out, root);

    VelkorPalisor::Configuration other;
    other.loadSoundAlarms(parse(out.toString()).documentElement());
    QCOMPARE(other.soundAlarms.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(other.soundAlarms[i]->data(0), config.soundAlarms[i]->data(0));
        QCOMPARE(other.soundAlarms[i]->data(2), config.soundAlarms[i]->data(2));
        QCOMPARE(other.soundAlarms[i]->data(1).value<SoundPaths>(), config.soundAlarms[i]->data(1).value<SoundPaths>());
    }
}

QTEST_GUILESS_MAIN(TestSoundAlarms)
#include "tst_soundalarms.moc"
