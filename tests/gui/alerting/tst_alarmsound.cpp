/*
 * Tests when an alarm on a site element starts a sound, and how map items linked to that element
 * change. Before each run a small site tree, a scene and a recording player are built; tests put
 * bits into the energizer's record, call the sound or visual alarm object with an element and a
 * status, then compare the requested file paths or the item's state. The configuration,
 * presentation, site nodes and scene are shared through members, so each test may alter them
 * freely. Teardown has to follow the dependencies between these objects.
 */
#include "SiteFixture.h"
#include "TestPresentation.h"
#include "TestSupport.h"

#include "base/comms/DataCenter.h"
#include "base/model/AlarmStatus.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "base/settings/SoundPaths.h"
#include "gui/alerting/AlarmSound.h"
#include "gui/alerting/AlarmSoundPlayer.h"
#include "gui/alerting/VisualAlarm.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"

#include <QtTest>

#include <memory>

namespace {

// Records what the alarm logic asks of the station's player; "plays" a file until
// the test says the file is over.
class RecordingPlayer : public AlarmSoundPlayer
{
public:
    bool isPlaying() const override { return playing; }
    QString currentFile() const override { return file; }
    // Logs the request and then behaves as if the file had started. Nothing resets playing by
    // itself, so later requests in the same test meet a busy player.
    void play(const QString &path) override
    {
        requests << path;
        file = path;
        playing = true;
    }
    bool playing = false;
    QString file;
    // Holds the paths passed to play() in call order. An empty list therefore proves that no sound
    // was started at all, not just that the last one was unchanged.
    QStringList requests;
};

const QColor zone1Colour(250, 10, 10);
// Differs from the zone colour so that a line painted with the alarm condition's colour would fail
// the colour comparison.
const QColor alarm1Colour(200, 0, 0);

// Record bytes of the plain layout, as byte << 8 | bit.
enum Bit : int {
    TmprSw = 4 << 8 | 2,
    Panic = 6 << 8 | 2,
    Service = 8 << 8 | 7,
    FenceAlarm1 = 12 << 8 | 7,
    FenceAlarmHsty1 = 13 << 8 | 6,
    Zone1On = 13 << 8 | 7,
};

// Gives every level its own path, so a test can tell from the path alone which set and which level
// was chosen: "zone" yields /snd/zone-warning.wav for warning and /snd/zone-critical.wav for
// critical. The paths are only compared here, as the recording player never opens a file.
SoundPaths soundsNamed(const QString &name)
{
    return {name, QStringLiteral("/snd/%1-ok.wav").arg(name), QStringLiteral("/snd/%1-warning.wav").arg(name),
            QStringLiteral("/snd/%1-critical.wav").arg(name)};
}

} // namespace

// Qt Test runs each private slot as a test, except the reserved names and the _data slots, which
// fill the table for the test of the same name. init() and cleanup() run around every single table
// row, so bits or settings changed by one row do not reach the next.
class TestAlarmSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playerChoosesAndInterrupts_data();
    void playerChoosesAndInterrupts();
    void energizerSound_data();
    void energizerSound();
    void zoneSwitchedOffSoundsItsConfiguredLevel_data();
    void zoneSwitchedOffSoundsItsConfiguredLevel();
    void lineTakesZoneColourAndState();
    void endedAlarmNotYetClearedShowsTheAlarmLevel();
    void labelTakesTheStateButKeepsItsColours();
    void otherWorkspacesAreNotColoured();

private:
    void set(std::initializer_list<Bit> bits);
    Node *attachSoundAlarm(Node *element, const SoundPaths &paths);

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<VelkorPalisor::Configuration> m_config;
    std::unique_ptr<TestPresentation> m_presentation;
    std::unique_ptr<DataCenter> m_center;
    std::unique_ptr<Node> m_workspace;
    std::unique_ptr<Node> m_stateRoot;
    std::unique_ptr<GraphicsScene> m_scene;
    // Borrowed pointer: the player belongs to m_sound, so this is valid only from init() until
    // m_sound is reset.
    RecordingPlayer *m_player = nullptr;
    std::unique_ptr<AlarmSound> m_sound;
    std::unique_ptr<VisualAlarm> m_visual;
    // m_energizer and m_row are also borrowed. They outlive the local TestSite that supplied them,
    // and must not be used once the trees are released in cleanup().
    Node *m_energizer = nullptr;
    Node *m_row = nullptr;
};

void TestAlarmSound::initTestCase()
{
    MetaTypes::registerSiteTreeTypes();
}

void TestAlarmSound::init()
{
    m_dir = std::make_unique<TempAppDir>();
    m_config = std::make_unique<VelkorPalisor::Configuration>();
    m_config->soundAlarmActive = true;
    auto *energizersSound = new Node(QStringLiteral("Energizers"));
    energizersSound->type = NodeType::SoundAlarm;
    energizersSound->columns = {QStringLiteral("Energizers"), QVariant::fromValue(soundsNamed("energ")), QString()};
    // This is the sound set expected for the energizer itself. Zones and gates get theirs from a
    // child node added by attachSoundAlarm(), and the two sets use different names so that a
    // mix-up shows in the path.
    m_config->soundAlarms = {energizersSound};

    m_presentation = std::make_unique<TestPresentation>();
    // The number is the alarm level: 0 ok, 1 warning, 2 critical, 4 tamper. FenceOnOff_1 must stay
    // last, because one test removes it with removeLast().
    m_presentation->alarmConditions = {activeCondition("StateIsOK", 0, Qt::green),
                                       activeCondition("Panic", 2, Qt::magenta),
                                       activeCondition("Service", 1, Qt::yellow),
                                       activeCondition("TmprSw", 4, Qt::cyan),
                                       activeCondition("FenceAlarm_1", 2, alarm1Colour),
                                       activeCondition("FenceOnOff_1", 1, Qt::darkGray)};
    m_center = std::make_unique<DataCenter>();
    m_workspace = std::make_unique<Node>(QStringLiteral("North"));
    m_stateRoot = std::make_unique<Node>(QStringLiteral("States"));
    const TestSite site(*m_center, *m_workspace, *m_stateRoot, QStringLiteral("Site"), 1);
    m_energizer = site.element(1);
    m_row = site.row(1);
    m_row->hasData = true;
    m_row->zone1Color = zone1Colour;
    // With both zones off the energizer's level is that of a switched-off fence.
    set({Zone1On});

    m_scene = std::make_unique<GraphicsScene>(QStringLiteral("North"), 3);
    auto player = std::make_unique<RecordingPlayer>();
    // Taken before the move, since the unique_ptr is empty afterwards.
    m_player = player.get();
    m_sound = std::make_unique<AlarmSound>(std::move(player));
    // The scene is looked up through the callback at the time of use, so the callback needs this
    // fixture and m_scene for as long as m_visual may run.
    m_visual = std::make_unique<VisualAlarm>(*m_sound, [this] { return m_scene.get(); });
}

void TestAlarmSound::cleanup()
{
    // m_visual goes first because it refers to m_sound and reaches the scene through its callback.
    // Resetting m_sound also destroys the player and leaves m_player dangling until the next
    // init().
    m_visual.reset();
    m_sound.reset();
    // Items first; their nodes hang in the workspace tree.
    m_scene.reset();
    m_center.reset();
    m_workspace.reset();
    m_stateRoot.reset();
    m_presentation.reset();
    m_config.reset();
    m_dir.reset();
}

// Switches bits on in the energizer's record and never clears any, so calls add up.
// FenceAlarmHsty1 is 13 << 8 | 6, or 3334: shifting right by 8 gives byte 13, masking gives bit 6,
// and 64 is OR-ed in. With Zone1On from init() already there (128), the byte becomes 192.
void TestAlarmSound::set(std::initializer_list<Bit> bits)
{
    for (Bit bit : bits)
        m_row->deviceData[bit >> 8] |= 1 << (bit & 0xff);
}

// Hangs a sound alarm node below the element, with the paths in the second column, the same layout
// as the configured energizer sound. It has to be called before the alarm is activated for the
// sound to be found.
Node *TestAlarmSound::attachSoundAlarm(Node *element, const SoundPaths &paths)
{
    auto *action = new Node(paths.name, element);
    action->type = NodeType::SoundAlarm;
    action->columns = {paths.name, QVariant::fromValue(paths), QString()};
    return action;
}

// Covers the choice of file by level and the rule for a busy player. For an energizer a warning
// leaves the playing file alone, while critical and tamper replace it. A sector replaces a
// different file even at warning level. Neither restarts the file it would choose if that is
// already playing.
void TestAlarmSound::playerChoosesAndInterrupts_data()
{
    QTest::addColumn<QString>("playing");   // the file playing, empty when idle
    QTest::addColumn<int>("ownerType");
    QTest::addColumn<int>("rowBit");        // what the energizer's record holds now, -1 nothing
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("requests");

    const QString warning = soundsNamed("zone").warningSound;
    const QString critical = soundsNamed("zone").criticalSound;
    const QString other = QStringLiteral("/snd/other.wav");
    const int energizer = NodeType::Energizer;
    const int sector = NodeType::TWSector;
    QTest::newRow("idle, warning") << QString() << energizer << int(Service) << 1 << QStringList{warning};
    QTest::newRow("idle, critical") << QString() << energizer << int(Panic) << 2 << QStringList{critical};
    QTest::newRow("idle, tamper plays critical") << QString() << energizer << int(TmprSw) << 4 << QStringList{critical};
    // Status 3 has no file of its own in the sound set, so the critical one is expected, as for
    // tamper.
    QTest::newRow("idle, failure plays critical") << QString() << energizer << int(Panic) << 3 << QStringList{critical};
    QTest::newRow("idle, ok has no sound") << QString() << energizer << -1 << 0 << QStringList{};
    QTest::newRow("warning does not interrupt") << other << energizer << int(Service) << 1 << QStringList{};
    QTest::newRow("critical replaces warning") << warning << energizer << int(Panic) << 2 << QStringList{critical};
    QTest::newRow("tamper energizer interrupts") << other << energizer << int(TmprSw) << 4 << QStringList{critical};
    QTest::newRow("playing critical is not restarted") << critical << energizer << int(Panic) << 2 << QStringList{};
    // The doubled slash makes the strings differ although both name the same file, so a plain
    // string comparison would restart the sound and fail this row.
    QTest::newRow("same path written differently") << QStringLiteral("/snd//zone-critical.wav") << energizer
                                                   << int(Panic) << 2 << QStringList{};
    QTest::newRow("sector replaces what plays") << other << sector << -1 << 1 << QStringList{warning};
    QTest::newRow("sector does not restart its own") << warning << sector << -1 << 1 << QStringList{};
}

void TestAlarmSound::playerChoosesAndInterrupts()
{
    QFETCH(QString, playing);
    QFETCH(int, ownerType);
    QFETCH(int, rowBit);
    QFETCH(int, status);
    QFETCH(QStringList, requests);

    // The player's state is set directly rather than through play(), which would add the starting
    // file to requests and spoil the comparison.
    m_player->playing = !playing.isEmpty();
    m_player->file = playing;
    if (rowBit >= 0)
        set({Bit(rowBit)});
    Node owner(QStringLiteral("Owner"));
    owner.type = ownerType;
    // The twin links the owner to the record holding the bits. A sector has none, so its rows
    // depend on the status alone.
    owner.twin = ownerType == NodeType::Energizer ? m_row : nullptr;
    m_sound->playAlarmSound(&owner, status, soundsNamed("zone"));
    QCOMPARE(m_player->requests, requests);
}

// Each negative row changes one condition of a row that does sound: sounds switched off, energizer
// disabled, or scene in design mode. That way a failure points at a single rule.
void TestAlarmSound::energizerSound_data()
{
    QTest::addColumn<int>("element"); // -1 the energizer, else its child with a sound alarm attached
    QTest::addColumn<bool>("soundOn");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("designMode");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("requests");

    const QString energizers = soundsNamed("energ").criticalSound;
    const QString zone = soundsNamed("zone").criticalSound;
    QTest::newRow("critical energizer") << -1 << true << true << false << int(Panic) << 2 << QStringList{energizers};
    QTest::newRow("energizer, sounds off") << -1 << false << true << false << int(Panic) << 2 << QStringList{};
    QTest::newRow("disabled energizer") << -1 << true << false << false << int(Panic) << 2 << QStringList{};
    QTest::newRow("energizer in design mode") << -1 << true << true << true << int(Panic) << 2 << QStringList{};
    // Through the visual alarm a tampered energizer is expected to stay silent, although the
    // direct call in the player test does choose the critical file for the same bit and status.
    QTest::newRow("tampered energizer") << -1 << true << true << false << int(TmprSw) << 4 << QStringList{};
    QTest::newRow("critical zone") << 0 << true << true << false << int(Panic) << 2 << QStringList{zone};
    QTest::newRow("gate") << 2 << true << true << false << int(Service) << 1
                          << QStringList{soundsNamed("zone").warningSound};
    QTest::newRow("zone, sounds off") << 0 << false << true << false << int(Panic) << 2 << QStringList{};
    QTest::newRow("zone of a disabled energizer") << 0 << true << false << false << int(Panic) << 2 << QStringList{};
    QTest::newRow("zone in design mode") << 0 << true << true << true << int(Panic) << 2 << QStringList{};
}

void TestAlarmSound::energizerSound()
{
    QFETCH(int, element);
    QFETCH(bool, soundOn);
    QFETCH(bool, enabled);
    QFETCH(bool, designMode);
    QFETCH(int, bit);
    QFETCH(int, status);
    QFETCH(QStringList, requests);

    m_config->soundAlarmActive = soundOn;
    m_energizer->setEnabled(enabled);
    m_scene->setDesignMode(designMode);
    set({Bit(bit)});
    // Element 0 is the child used as zone and 2 the one used as gate. A negative value selects the
    // energizer, which gets no attached node and relies on the configured set.
    Node *target = element < 0 ? m_energizer : m_energizer->child(element);
    if (element >= 0)
        attachSoundAlarm(target, soundsNamed("zone"));
    m_visual->activateVisualAalrm(target, status);
    QCOMPARE(m_player->requests, requests);
}

// The status passed is Off, which names no level, so the level must come from the FenceOnOff_1
// condition. That is set to 1 in init(), hence the warning file; without the condition nothing may
// play.
void TestAlarmSound::zoneSwitchedOffSoundsItsConfiguredLevel_data()
{
    QTest::addColumn<bool>("conditionActive");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("configured as warning") << true << QStringList{soundsNamed("zone").warningSound};
    QTest::newRow("condition inactive") << false << QStringList{};
}

void TestAlarmSound::zoneSwitchedOffSoundsItsConfiguredLevel()
{
    QFETCH(bool, conditionActive);
    QFETCH(QStringList, requests);
    if (!conditionActive)
        m_presentation->alarmConditions.removeLast();
    attachSoundAlarm(m_energizer->child(0), soundsNamed("zone"));
    m_visual->activateVisualAalrm(m_energizer->child(0), AlarmStatus::Off);
    QCOMPARE(m_player->requests, requests);
}

void TestAlarmSound::lineTakesZoneColourAndState()
{
    auto *line = new GraphicsLine;
    m_scene->addMapItem(line, false);
    // Hanging the item's node below the zone is what ties the line to it; the alarm is then
    // activated on the zone, not on the line.
    line->node()->setParent(m_energizer->child(0));
    m_visual->activateVisualAalrm(m_energizer->child(0), AlarmStatus::Critical);
    QCOMPARE(line->visualAlarmState(), int(AlarmStatus::Critical));
    QCOMPARE(line->lineColor(), zone1Colour);
}

void TestAlarmSound::endedAlarmNotYetClearedShowsTheAlarmLevel()
{
    auto *line = new GraphicsLine;
    m_scene->addMapItem(line, false);
    line->node()->setParent(m_energizer->child(0));
    line->setAlarmVisible(false);
    set({Zone1On, FenceAlarmHsty1});
    m_visual->activateVisualAalrm(m_energizer->child(0), AlarmStatus::OK);
    QCOMPARE(line->visualAlarmState(), int(AlarmStatus::Critical));
    QCOMPARE(line->alarmVisible(), 1);

    // While the alarm itself is on, the current level stands.
    set({FenceAlarm1});
    m_visual->activateVisualAalrm(m_energizer->child(0), AlarmStatus::Warning);
    QCOMPARE(line->visualAlarmState(), int(AlarmStatus::Warning));
}

void TestAlarmSound::labelTakesTheStateButKeepsItsColours()
{
    auto *label = new GraphicsLabel;
    m_scene->addMapItem(label, false);
    // A colour used by no condition or zone in the fixture, so any recolouring would be noticed.
    label->setBackgroundColor(Qt::blue);
    label->node()->setParent(m_energizer->child(2));
    m_visual->activateVisualAalrm(m_energizer->child(2), AlarmStatus::Warning);
    QCOMPARE(label->visualAlarmState(), int(AlarmStatus::Warning));
    QCOMPARE(label->backgroundColor(), QColor(Qt::blue));
}

void TestAlarmSound::otherWorkspacesAreNotColoured()
{
    // The line hangs below the same zone as in the other tests, but its scene is not the one the
    // callback returns. Being local, this scene and its line are destroyed before cleanup()
    // releases the workspace nodes.
    GraphicsScene other(QStringLiteral("South"), 3);
    auto *line = new GraphicsLine;
    other.addMapItem(line, false);
    line->node()->setParent(m_energizer->child(0));
    // Read beforehand so that the test does not depend on which state a new line starts with.
    const int before = line->visualAlarmState();
    m_visual->activateVisualAalrm(m_energizer->child(0), AlarmStatus::Critical);
    QCOMPARE(line->visualAlarmState(), before);
}

// Supplies main(). The moc output is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestAlarmSound)
#include "tst_alarmsound.moc"
