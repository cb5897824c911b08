/*
 * Runs Configuration through loads and saves of setting.ini and DefaultParams.xml in temporary
 * directories and checks the members, the bytes on disk and the messages that result. A typical
 * test creates a TempAppDir, plants files there through writeFile or iniOf, builds a
 * Configuration, calls loadSettings, changes members and saves. It then reads the outcome back
 * through a new QSettings or a second Configuration, so that members left over in the first object
 * cannot hide a value that was not stored. Tests share the clock source and the session bus
 * address, both set once before the first test, and the global theConfiguration, which follows the
 * newest object. Functions ending in _data supply the rows for the test of the same name, and the
 * file writes and password store answers that finish after the call returns are waited for before
 * they are checked.
 */
#include "base/settings/Configuration.h"

#include "MessageCapture.h"
#include "SettingsSaves.h"
#include "TestSupport.h"
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Logger.h"
#include "base/model/Node.h"
#include "base/model/Utilities.h"
#include "base/vocabulary/Velkor.h"

#include <QDomDocument>
#include <QFile>
#include <QMetaEnum>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using VelkorPalisor::Configuration;

namespace {

// The day the replaced clock reports, so that dates derived from it can be compared exactly. The
// first start, for instance, is expected to set its last-clear dates to 31 days earlier, which is
// 2024-02-13 because February 2024 has 29 days.
const QDate today(2024, 3, 15);

// Reads a file whole. A file that cannot be opened gives empty bytes, the same as an empty file,
// so a caller that checks for the absence of some text must first make sure that the bytes are not
// empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file's contents and returns false when it cannot be opened or takes fewer bytes
// than given. The data is flushed when `file` closes on return, so a load that follows the call
// finds it on disk.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Opens the test directory's settings file as a new store, independent of any Configuration. When
// the returned object is destroyed it writes its pending changes, so a statement such as
// iniOf(dir)->setValue(...) has reached the file when the statement ends. A store kept in a
// variable writes at the end of its scope, which is why several tests put it in a block before the
// load.
std::unique_ptr<QSettings> iniOf(const TempAppDir &dir)
{
    auto settings = std::make_unique<QSettings>(dir.file(QStringLiteral("setting.ini")), QSettings::IniFormat);
    // The codec has to be set before the first key is read or written. Without it, text such as an
    // umlaut in a caption would not be handled as UTF-8.
    settings->setIniCodec("UTF-8");
    return settings;
}

// Builds a condition in one expression. Kind 0 belongs to the alarm group and 1 to the sensor
// group; the value is not checked, so a test can pass an unknown kind such as 7. The status name
// is derived from the status, so status 2 gives "Level 2".
AlarmCondition condition(qint32 kind, const QString &param, const QString &name, qint32 status, bool active,
                         bool sendEmail, const QColor &color)
{
    AlarmCondition c;
    c.kind = kind;
    c.deviceParamName = param;
    c.alarmHumanName = name;
    c.alarmStatus = status;
    c.alarmStatusName = QStringLiteral("Level %1").arg(status);
    c.active = active;
    c.sendEmail = sendEmail;
    c.alarmColor = color;
    return c;
}

// Three alarm and two sensor conditions, deliberately interleaved and mixed with a sound alarm and
// an element of another name. The expected order after a load is A1, A2, A3, S1, S2: grouped by
// kind, with the file's order kept inside each group. The root element's name plays no part in
// this, and some attributes are left out so that missing ones occur too.
const char *threeAndTwoDefaults = R"xml(<Whatever>
  <AssignedSensorCondition param="Ready" name="S1" status="0" active="1" color="rgba(0,255,0,255)"/>
  <AssignedAlarmCondition param="MainsFail" name="A1" status="1" statusName="Warning" active="1" SendEmail="1" color="rgba(255,170,0,255)"/>
  <Unrelated param="GateAlarm"/>
  <AssignedAlarmCondition param="GateAlarm" name="A2" status="2" active="1"/>
  <SoundAlarm name="Energizers" guid="{11111111-1111-1111-1111-111111111111}"/>
  <AssignedSensorCondition param="Alarm" name="S2" status="2" active="1" SendEmail="1"/>
  <AssignedAlarmCondition param="TmprSw" name="A3" status="4" active="0"/>
</Whatever>
)xml";

// The human names of `conditions`, of one kind or (-1) all, in order.
QStringList names(const QList<AlarmCondition> &conditions, qint32 kind = -1)
{
    QStringList result;
    for (const AlarmCondition &condition : conditions) {
        if (kind < 0 || condition.kind == kind)
            result << condition.alarmHumanName;
    }
    return result;
}

// The names of the shipped defaults file's conditions, alarm conditions first.
QStringList shippedNames(qint32 kind = -1)
{
    QDomDocument shipped;
    // The list is built from the source tree's file, not from a copy in the test directory, so
    // tests may damage or omit their own copy and still know what to expect. If the file cannot be
    // read or parsed, the document has no root element and the list stays empty.
    shipped.setContent(fileBytes(TestSupport::sourceDir() + QStringLiteral("/install/DefaultParams.xml")));
    QStringList result;
    // Walking the file once per kind puts alarm conditions first even where the file mixes the
    // two. That is the order loadSettings gives its list, so the two lists can be compared
    // directly.
    for (const qint32 groupKind : {AlarmCondition::ParameterKind, AlarmCondition::SensorKind}) {
        const QString group = groupKind == AlarmCondition::SensorKind ? QStringLiteral("AssignedSensorCondition")
                                                                      : QStringLiteral("AssignedAlarmCondition");
        for (QDomElement element = shipped.documentElement().firstChildElement(group); !element.isNull();
             element = element.nextSiblingElement(group)) {
            if (kind < 0 || kind == groupKind)
                result << element.attribute(QStringLiteral("name"));
        }
    }
    return result;
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, so a new test needs a
// declaration as well as a body. The class has no fields; what a test needs it creates locally,
// and what outlasts a test is process-wide state.
class TestConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void constructorStateAndGlobal();
    void firstStartDefaults();
    void firstStartWritesOnlyTheConditionGroups();
    void saveWritesTheDocumentedKeys();
    void saveLoadRoundTrip();
    void lineWidthAndClearCmdCountAreNeverWritten();
    void defaultsFillBothGroupsInOrder();
    void emptyGroupComesFromDefaultsAndIsWrittenBack();
    void itemOfOtherGroupIsSkipped();
    void defaultsAttributes_data();
    void defaultsAttributes();
    void alarmConditionsComeFirstAfterLoad();
    void staleItemsBeyondCountAreNotRead();
    void invalidColourSurvivesRoundTrip();
    void malformedDefaultsFile_data();
    void malformedDefaultsFile();
    void refusedDefaultsFileKeepsCurrentState_data();
    void refusedDefaultsFileKeepsCurrentState();
    void conditionArrayReadAsFarAsItGoes_data();
    void conditionArrayReadAsFarAsItGoes();
    void conditionsFallBackGroupByGroup_data();
    void conditionsFallBackGroupByGroup();
    void logSizeLimit_data();
    void logSizeLimit();
    void keepDaysFromTheFile_data();
    void keepDaysFromTheFile();
    void malformedSettingsFile();
    void unwritableSettingsFileIsReported();
    void refusedSettingsFileIsNeitherReadNorWritten_data();
    void refusedSettingsFileIsNeitherReadNorWritten();
    void linkedSettingsFileKeepsItsTargetsModeAndOwner();
    void settingsFileIsOwnerOnly_data();
    void settingsFileIsOwnerOnly();
    void loadThenSaveKeepsTheFileByteForByte();
    void aSaveThatChangesNothingWritesNothing();
    void aSaveJustBeforeTheEndIsOnDisk();
    void theFileOpenedAgainHoldsWhatWasSaved_data();
    void theFileOpenedAgainHoldsWhatWasSaved();
    void windowBytesRoundTrip();
    void windowKeysNeedHandedBytes();
    void smtpSettingsRecord_data();
    void smtpSettingsRecord();
    void passwordWithoutStoreStaysInMemory();
    void legacyPasswordKeptWhenStoreRefuses();
    void mailWaitsForThePassword_data();
    void mailWaitsForThePassword();
    void shippedDefaultsUseExactKeys();
    void shippedDefaultsLieBesideTheProgram();
};

// Runs once before the other tests. The bus address has to be in the environment before anything
// connects to the session bus, because it is looked up when the connection is made.
void TestConfiguration::initTestCase()
{
    // No secret store in this test: a session bus address that leads nowhere makes the
    // store fail at once, as on a machine without one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velkor-no-bus");
    // The time is pinned as well as the date, so a run that passes midnight cannot shift the
    // expected days.
    Clock::setSource([] { return QDateTime(today, QTime(3, 0)); });
}

void TestConfiguration::cleanupTestCase()
{
    // Takes out the pinned time that initTestCase installed. The source is set through a static
    // call and would otherwise outlive this test object.
    Clock::setSource({});
}

// Checks the state between construction and loadSettings: the palette, colour, dates and lists are
// still empty or invalid, while scale already holds 2. The inner block ends the object's life
// before the check that the global pointer is null again.
void TestConfiguration::constructorStateAndGlobal()
{
    {
        Configuration configuration(nullptr);
        QCOMPARE(theConfiguration, &configuration);
        QVERIFY(configuration.palette.isEmpty());
        QVERIFY(!configuration.textAlarmBGColorMode.isValid());
        QVERIFY(configuration.alLastClear.isNull());
        QVERIFY(configuration.ulLastClear.isNull());
        QVERIFY(configuration.vlLastClear.isNull());
        QCOMPARE(configuration.scale, 2);
        QVERIFY(configuration.alarmConditions.isEmpty());
        QVERIFY(configuration.recentFileList.isEmpty());
        QVERIFY(configuration.soundAlarms.isEmpty());
    }
    QCOMPARE(theConfiguration, nullptr);

    // A later object leaves the global alone when an earlier one is destroyed.
    auto *first = new Configuration(nullptr);
    // The second constructor takes over the global while the first object still exists. `first` is
    // on the heap so that it can be destroyed ahead of `second`, the reverse of what local
    // variables would do.
    Configuration second(nullptr);
    delete first;
    QCOMPARE(theConfiguration, &second);
}

// Only the defaults file is present, so the scalar values checked here come from Configuration
// itself and not from a stored key. A changed default has to be changed here as well.
void TestConfiguration::firstStartDefaults()
{
    TempAppDir dir;
    QVERIFY(dir.installFromSource(QStringLiteral("install/DefaultParams.xml")));
    Configuration c(nullptr);
    c.loadSettings();

    QCOMPARE(c.palette, QStringLiteral("Default"));
    QCOMPARE(colorToText(c.textAlarmBGColorMode), QStringLiteral("rgba(232,194,251,255)"));
    QCOMPARE(c.alarmCaption, QStringLiteral("ALARM!"));
    QCOMPARE(c.textAlarmMode, 0);
    QCOMPARE(c.lineWidth, 2);
    QCOMPARE(c.clearCmdCount, 2);
    QCOMPARE(c.soundAlarmActive, true);
    QCOMPARE(c.alKeepDays, 30);
    QCOMPARE(c.ulKeepDays, 30);
    QCOMPARE(c.vlKeepDays, 30);
    // The dates start one day further back than the 30 days that are kept: 31 days before
    // 2024-03-15.
    QCOMPARE(c.alLastClear, today.addDays(-31));
    QCOMPARE(c.ulLastClear, today.addDays(-31));
    QCOMPARE(c.vlLastClear, today.addDays(-31));
    QCOMPARE(c.loadLastFile, true);
    QVERIFY(c.recentFileList.isEmpty());
    QCOMPARE(c.scale, 2);
    QCOMPARE(c.lockScreen, false);
    for (bool dock : {c.dockTWNC, c.dockTWS, c.dockTalvik, c.dockAlarmLog, c.dockTree, c.dockProperty})
        QCOMPARE(dock, true);
    QVERIFY(c.smtpHost.isEmpty());
    QCOMPARE(c.smtpContype, 2);
    QCOMPARE(c.smtpAuth, true);
    QVERIFY(c.smtpUsername.isEmpty());
    QVERIFY(c.smtpPassword.isEmpty());
    QCOMPARE(c.smtpPort, 587);
    QVERIFY(c.smtpSender.isEmpty());
    QVERIFY(c.smtpRecipients.isEmpty());
    QVERIFY(c.smtpSubject.isEmpty());
    QVERIFY(!c.alarmConditions.isEmpty());
}

void TestConfiguration::firstStartWritesOnlyTheConditionGroups()
{
    TempAppDir dir;
    QVERIFY(dir.installFromSource(QStringLiteral("install/DefaultParams.xml")));
    Configuration c(nullptr);
    c.loadSettings();

    const auto ini = iniOf(dir);
    QVERIFY(ini->childKeys().isEmpty());
    QCOMPARE(ini->childGroups(),
             QStringList({QStringLiteral("AssignedAlarmCondition"), QStringLiteral("AssignedSensorCondition")}));
}

// Compares the complete set of top-level keys, so a new or renamed setting fails here until the
// list is updated. LineWidth, ClearCmdCount, LogMaxFileSize and SmtpPassword are missing from the
// list on purpose, as a plain save does not create them.
void TestConfiguration::saveWritesTheDocumentedKeys()
{
    TempAppDir dir;
    Configuration c(nullptr);
    c.loadSettings();
    // Both byte arrays must hold something, because a save leaves out the geometry and windowState
    // keys when they are empty.
    c.windowGeometry = QByteArray("window geometry");
    c.windowState = QByteArray("dock state");
    // saveSettings returns before the file is written, so tests that read the file next go through
    // this helper and check its result first.
    QVERIFY(SettingsSaves::saved(c));

    const QStringList expected{
        "AL_KeepDays", "AL_LastClear", "AlarmCaption", "DockAlarmLog", "DockProperty", "DockTWNC", "DockTWS",
        "DockTalvik", "DockTree", "LoadLastFile", "LockScreen", "Palette", "Scale", "SmtpAuth", "SmtpContype",
        "SmtpHost", "SmtpPort", "SmtpRecipients", "SmtpSender", "SmtpSubject", "SmtpUsername", "SoundAlarmActive",
        "TextAlarmBGColorMode", "TextAlarmMode", "UL_KeepDays", "UL_LastClear", "VL_KeepDays", "VL_LastClear",
        "geometry", "recentFileList", "windowState"};
    QStringList keys = iniOf(dir)->childKeys();
    // Both lists are sorted the same way, so only the presence of the keys counts and not the
    // order in which the store returns them.
    keys.sort();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    QCOMPARE(keys, sortedExpected);
    QCOMPARE(iniOf(dir)->value(QStringLiteral("TextAlarmBGColorMode")).toString(),
             QStringLiteral("rgba(232,194,251,255)"));
}

// Sets the members to values that differ from their defaults, saves, and loads into a second
// object. A key that is dropped on either side would come back as its default and fail the
// comparison. The texts contain umlauts and the characters ; = , [ ], which have a meaning in INI
// syntax and must come back as plain text.
void TestConfiguration::saveLoadRoundTrip()
{
    TempAppDir dir;
    QVERIFY(dir.installFromSource(QStringLiteral("install/DefaultParams.xml")));
    // Alarm conditions stand before sensor conditions here because a load returns them grouped
    // that way. A mixed list would come back in another order and could not be compared as a
    // whole.
    const QList<AlarmCondition> conditions{
        condition(0, QStringLiteral("MainsFail"), QStringLiteral("Netzausfall \u00e4"), 1, true, false, QColor(1, 2, 3, 4)),
        condition(0, QStringLiteral("GateAlarm"), QStringLiteral("Gate"), 2, false, true, QColor(200, 0, 0)),
        condition(0, QStringLiteral("Panic"), QStringLiteral("Panic"), 2, true, true, QColor(10, 20, 30)),
        condition(1, QStringLiteral("Maintenance"), QStringLiteral("Maint"), 1, true, false, QColor(0, 0, 255)),
        condition(1, QStringLiteral("Alarm"), QStringLiteral("Alarm, ; = [x]"), 2, true, true, QColor(255, 0, 0)),
    };
    {
        Configuration c(nullptr);
        c.loadSettings();
        c.palette = QStringLiteral("DarkBlue");
        c.textAlarmBGColorMode = QColor(9, 8, 7, 6);
        c.alarmCaption = QStringLiteral("ALARM \u00fc;=");
        c.textAlarmMode = 1;
        c.soundAlarmActive = false;
        c.setAlarmConditions(conditions);
        c.alKeepDays = 7;
        c.ulKeepDays = 8;
        // Zero is a real setting that has to survive; a load that took 0 for "not set" would
        // return 30 here. The negative scale further down guards the sign in the same way.
        c.vlKeepDays = 0;
        c.alLastClear = QDate(2024, 1, 1);
        c.ulLastClear = QDate(2024, 1, 2);
        c.vlLastClear = QDate(2024, 1, 3);
        c.loadLastFile = false;
        c.recentFileList = QStringList{QStringLiteral("/sites/north.xml"), QStringLiteral("/sites/s\u00fcd, ost.xml")};
        c.scale = -2;
        c.lockScreen = true;
        c.dockTWNC = false;
        c.dockTWS = false;
        c.dockTalvik = false;
        c.dockAlarmLog = false;
        c.dockTree = false;
        c.dockProperty = false;
        c.smtpHost = QStringLiteral("mail.example.org");
        c.smtpContype = 1;
        c.smtpAuth = false;
        c.smtpUsername = QStringLiteral("guard");
        c.smtpPort = 465;
        c.smtpSender = QStringLiteral("station@example.org");
        c.smtpRecipients = QStringLiteral("a@example.org; b@example.org");
        c.smtpSubject = QStringLiteral("Test \u00e9");
        QVERIFY(SettingsSaves::saved(c));
    }
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.palette, QStringLiteral("DarkBlue"));
    QCOMPARE(c.textAlarmBGColorMode, QColor(9, 8, 7, 6));
    QCOMPARE(c.alarmCaption, QStringLiteral("ALARM \u00fc;="));
    QCOMPARE(c.textAlarmMode, 1);
    QCOMPARE(c.soundAlarmActive, false);
    QCOMPARE(c.alarmConditions, conditions);
    QCOMPARE(c.alKeepDays, 7);
    QCOMPARE(c.ulKeepDays, 8);
    QCOMPARE(c.vlKeepDays, 0);
    QCOMPARE(c.alLastClear, QDate(2024, 1, 1));
    QCOMPARE(c.ulLastClear, QDate(2024, 1, 2));
    QCOMPARE(c.vlLastClear, QDate(2024, 1, 3));
    QCOMPARE(c.loadLastFile, false);
    QCOMPARE(c.recentFileList, QStringList({QStringLiteral("/sites/north.xml"), QStringLiteral("/sites/s\u00fcd, ost.xml")}));
    QCOMPARE(c.scale, -2);
    QCOMPARE(c.lockScreen, true);
    for (bool dock : {c.dockTWNC, c.dockTWS, c.dockTalvik, c.dockAlarmLog, c.dockTree, c.dockProperty})
        QCOMPARE(dock, false);
    QCOMPARE(c.smtpHost, QStringLiteral("mail.example.org"));
    QCOMPARE(c.smtpContype, 1);
    QCOMPARE(c.smtpAuth, false);
    QCOMPARE(c.smtpUsername, QStringLiteral("guard"));
    QCOMPARE(c.smtpPort, 465);
    QCOMPARE(c.smtpSender, QStringLiteral("station@example.org"));
    QCOMPARE(c.smtpRecipients, QStringLiteral("a@example.org; b@example.org"));
    QCOMPARE(c.smtpSubject, QStringLiteral("Test \u00e9"));

    // A single recent file comes back as a list of one.
    c.recentFileList = QStringList{QStringLiteral("/sites/only.xml")};
    // In an INI file a list with one entry is written like a plain string, so the load has to turn
    // that string back into a list. The two-entry list above does not exercise this case.
    QVERIFY(SettingsSaves::saved(c));
    Configuration again(nullptr);
    again.loadSettings();
    QCOMPARE(again.recentFileList, QStringList{QStringLiteral("/sites/only.xml")});
}

// These two keys are read from the file but not written by a save. With 5 and 4 in the file and
// both members changed to 9, two saves must leave 5 and 4 in place.
void TestConfiguration::lineWidthAndClearCmdCountAreNeverWritten()
{
    TempAppDir dir;
    iniOf(dir)->setValue(QStringLiteral("LineWidth"), 5);
    iniOf(dir)->setValue(QStringLiteral("ClearCmdCount"), 4);
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.lineWidth, 5);
    QCOMPARE(c.clearCmdCount, 4);
    c.lineWidth = 9;
    c.clearCmdCount = 9;
    QVERIFY(SettingsSaves::saved(c));
    QVERIFY(SettingsSaves::saved(c));
    QCOMPARE(iniOf(dir)->value(QStringLiteral("LineWidth")).toInt(), 5);
    QCOMPARE(iniOf(dir)->value(QStringLiteral("ClearCmdCount")).toInt(), 4);

    // The other half of the rule: where the keys did not exist, a save must not add them with the
    // values in memory.
    TempAppDir fresh;
    Configuration other(nullptr);
    other.loadSettings();
    QVERIFY(SettingsSaves::saved(other));
    QVERIFY(!iniOf(fresh)->contains(QStringLiteral("LineWidth")));
    QVERIFY(!iniOf(fresh)->contains(QStringLiteral("ClearCmdCount")));
}

// Checks both results of a first start with a usable defaults file: the list in memory and the
// copy written to setting.ini. The group and the array inside it have the same name, so the code
// that reads them back has to enter both levels.
void TestConfiguration::defaultsFillBothGroupsInOrder()
{
    TempAppDir dir;
    QVERIFY(writeFile(dir.file(QStringLiteral("DefaultParams.xml")), threeAndTwoDefaults));
    Configuration c(nullptr);
    c.loadSettings();

    QStringList names;
    for (const AlarmCondition &condition : c.alarmConditions)
        names << condition.alarmHumanName;
    QCOMPARE(names, QStringList({"A1", "A2", "A3", "S1", "S2"}));
    QCOMPARE(c.alarmConditions.at(0).kind, 0);
    QCOMPARE(c.alarmConditions.at(3).kind, 1);

    const auto ini = iniOf(dir);
    const QStringList groups{QStringLiteral("AssignedAlarmCondition"), QStringLiteral("AssignedSensorCondition")};
    // Expected array sizes, in the same order as `groups`: three alarm conditions, two sensor
    // conditions.
    const int counts[] = {3, 2};
    for (int g = 0; g < 2; ++g) {
        ini->beginGroup(groups[g]);
        // beginReadArray returns the stored size, and the index passed to setArrayIndex counts
        // from 0, so index 0 reads the item numbered 1 in the file. The array and then the group
        // must be closed again, or the next round would look for its keys underneath this one.
        QCOMPARE(ini->beginReadArray(groups[g]), counts[g]);
        for (int i = 0; i < counts[g]; ++i) {
            ini->setArrayIndex(i);
            QCOMPARE(ini->value(QStringLiteral("GroupName")).toString(), groups[g]);
        }
        ini->endArray();
        ini->endGroup();
    }
    // The array path repeats the group name, and items count from 1 in the file.
    QCOMPARE(ini->value(QStringLiteral("AssignedAlarmCondition/AssignedAlarmCondition/1/DeviceParamName")).toString(),
             QStringLiteral("MainsFail"));
    // The size is stored beside the numbered items; this is the value that says how many of them a
    // load should read.
    QCOMPARE(ini->value(QStringLiteral("AssignedSensorCondition/AssignedSensorCondition/size")).toInt(), 2);
}

// A group stored with size 0 is filled again from the defaults file at the next load, separately
// from the other group. After the save the sizes are 1 alarm and 0 sensor conditions. The load
// then gives Mine, S1, S2 and raises the sensor size to 2, while A1 to A3 stay out because the
// alarm group already has an entry.
void TestConfiguration::emptyGroupComesFromDefaultsAndIsWrittenBack()
{
    TempAppDir dir;
    QVERIFY(writeFile(dir.file(QStringLiteral("DefaultParams.xml")), threeAndTwoDefaults));
    {
        Configuration c(nullptr);
        c.loadSettings();
        // The operator keeps one alarm condition of his own and deletes every sensor condition.
        c.setAlarmConditions({condition(0, QStringLiteral("Service"), QStringLiteral("Mine"), 1, true, false, QColor(1, 1, 1))});
        QVERIFY(SettingsSaves::saved(c));
        QCOMPARE(iniOf(dir)->value(QStringLiteral("AssignedSensorCondition/AssignedSensorCondition/size")).toInt(), 0);
    }
    Configuration c(nullptr);
    c.loadSettings();
    QStringList names;
    for (const AlarmCondition &condition : c.alarmConditions)
        names << condition.alarmHumanName;
    QCOMPARE(names, QStringList({"Mine", "S1", "S2"}));
    // No save is called on the second object, so the size of 2 was written by the load itself.
    QCOMPARE(iniOf(dir)->value(QStringLiteral("AssignedSensorCondition/AssignedSensorCondition/size")).toInt(), 2);
    QCOMPARE(iniOf(dir)->value(QStringLiteral("AssignedAlarmCondition/AssignedAlarmCondition/size")).toInt(), 1);
}

// Four items are planted in the alarm group: the first and last name that group, the second has no
// GroupName and the third names the sensor group. Only "item 0" and "item 3" may load, and a
// skipped item must not end the reading of those that follow.
void TestConfiguration::itemOfOtherGroupIsSkipped()
{
    TempAppDir dir;
    {
        const auto ini = iniOf(dir);
        ini->beginGroup(QStringLiteral("AssignedAlarmCondition"));
        ini->beginWriteArray(QStringLiteral("AssignedAlarmCondition"));
        const QStringList groupNames{QStringLiteral("AssignedAlarmCondition"), QString(),
                                     QStringLiteral("AssignedSensorCondition"), QStringLiteral("AssignedAlarmCondition")};
        for (int i = 0; i < groupNames.size(); ++i) {
            ini->setArrayIndex(i);
            // Leaves the key out altogether instead of storing an empty text, so the missing-key
            // case is the one tested.
            if (!groupNames[i].isEmpty())
                ini->setValue(QStringLiteral("GroupName"), groupNames[i]);
            ini->setValue(QStringLiteral("AlarmHumanName"), QStringLiteral("item %1").arg(i));
        }
        ini->endArray();
        ini->endGroup();
    }
    Configuration c(nullptr);
    c.loadSettings();
    QStringList names;
    for (const AlarmCondition &condition : c.alarmConditions)
        names << condition.alarmHumanName;
    QCOMPARE(names, QStringList({"item 0", "item 3"}));
    // Keys missing from an item read as their defaults.
    QCOMPARE(c.alarmConditions.at(0).active, false);
    // The planted items carry nothing but a group and a name, so a missing status has to read as 0
    // and a missing colour as an invalid QColor, not as black.
    QCOMPARE(c.alarmConditions.at(0).alarmStatus, 0);
    QVERIFY(!c.alarmConditions.at(0).alarmColor.isValid());
}

// Each row gives attribute text and the values expected from it. SendEmail='2' counts as true, so
// a number other than 1 can switch it on, whereas active='yes' is no number and reads as false. A
// status that is not a number becomes 0, and a colour given without its fourth part gets alpha 0.
void TestConfiguration::defaultsAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("sendEmail");
    // An empty text means that the loaded colour is expected to be invalid.
    QTest::addColumn<QString>("color");
    QTest::newRow("all set") << "status='2' active='1' SendEmail='1' color='rgba(1,2,3,4)'" << 2 << true << true << "rgba(1,2,3,4)";
    QTest::newRow("no SendEmail") << "active='1'" << 0 << true << false << "";
    QTest::newRow("SendEmail 2") << "SendEmail='2'" << 0 << false << true << "";
    QTest::newRow("active yes") << "active='yes'" << 0 << false << false << "";
    QTest::newRow("status not a number") << "status='high'" << 0 << false << false << "";
    QTest::newRow("colour without alpha") << "color='rgba(9,9,9)'" << 0 << false << false << "rgba(9,9,9,0)";
}

void TestConfiguration::defaultsAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(int, status);
    QFETCH(bool, active);
    QFETCH(bool, sendEmail);
    QFETCH(QString, color);
    TempAppDir dir;
    // The attributes in the rows use single quotes, so they can be inserted as they are. The
    // element has no name attribute, which is why an empty human name is expected in every row.
    const QString xml = QStringLiteral("<D><AssignedAlarmCondition param='MainsFail' %1/></D>").arg(attributes);
    QVERIFY(writeFile(dir.file(QStringLiteral("DefaultParams.xml")), xml.toUtf8()));
    Configuration c(nullptr);
    c.loadSettings();
    // The single entry also shows that a usable defaults file settles the matter when nothing is
    // stored: it has no sensor conditions, and none are added from the built-in copy.
    QCOMPARE(c.alarmConditions.size(), 1);
    const AlarmCondition &loaded = c.alarmConditions.first();
    QCOMPARE(loaded.deviceParamName, QStringLiteral("MainsFail"));
    QVERIFY(loaded.alarmHumanName.isEmpty());
    QCOMPARE(loaded.alarmStatus, status);
    QCOMPARE(loaded.active, active);
    QCOMPARE(loaded.sendEmail, sendEmail);
    // colorToText is called for valid colours only; an invalid one is mapped to the empty text the
    // rows use for it.
    QCOMPARE(loaded.alarmColor.isValid() ? colorToText(loaded.alarmColor) : QString(), color);
}

// The list is stored by kind, so an order that mixes the kinds does not survive: S1, A1, S2, A2
// comes back as A1, A2, S1, S2. Within one kind the order is kept. The condition of kind 7 belongs
// to neither group and is gone after the load.
void TestConfiguration::alarmConditionsComeFirstAfterLoad()
{
    TempAppDir dir;
    {
        Configuration c(nullptr);
        c.setAlarmConditions({
            condition(1, QStringLiteral("Ready"), QStringLiteral("S1"), 0, true, false, QColor(0, 255, 0)),
            condition(0, QStringLiteral("MainsFail"), QStringLiteral("A1"), 1, true, false, QColor(1, 1, 1)),
            condition(7, QStringLiteral("Panic"), QStringLiteral("Unknown kind"), 1, true, false, QColor(1, 1, 1)),
            condition(1, QStringLiteral("Alarm"), QStringLiteral("S2"), 2, true, true, QColor(255, 0, 0)),
            condition(0, QStringLiteral("Panic"), QStringLiteral("A2"), 2, true, true, QColor(2, 2, 2)),
        });
        QVERIFY(SettingsSaves::saved(c));
    }
    Configuration c(nullptr);
    c.loadSettings();
    QStringList names;
    for (const AlarmCondition &condition : c.alarmConditions)
        names << condition.alarmHumanName;
    QCOMPARE(names, QStringList({"A1", "A2", "S1", "S2"}));
}

// The second save shortens the alarm group from two items to one. The stored size has to limit the
// load, so that A2 does not return even if its keys were still in the file.
void TestConfiguration::staleItemsBeyondCountAreNotRead()
{
    TempAppDir dir;
    {
        Configuration c(nullptr);
        c.setAlarmConditions({condition(0, QStringLiteral("MainsFail"), QStringLiteral("A1"), 1, true, false, QColor(1, 1, 1)),
                              condition(0, QStringLiteral("Panic"), QStringLiteral("A2"), 2, true, true, QColor(2, 2, 2))});
        QVERIFY(SettingsSaves::saved(c));
        c.setAlarmConditions({condition(0, QStringLiteral("Service"), QStringLiteral("B1"), 1, true, false, QColor(3, 3, 3))});
        QVERIFY(SettingsSaves::saved(c));
    }
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.alarmConditions.size(), 1);
    QCOMPARE(c.alarmConditions.first().alarmHumanName, QStringLiteral("B1"));
}

// A condition may have no colour. That has to come back as an invalid QColor, because a valid
// default such as black could not be told from a colour somebody chose.
void TestConfiguration::invalidColourSurvivesRoundTrip()
{
    TempAppDir dir;
    {
        Configuration c(nullptr);
        c.setAlarmConditions({condition(0, QStringLiteral("MainsFail"), QStringLiteral("No colour"), 1, true, false, QColor())});
        QVERIFY(SettingsSaves::saved(c));
    }
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.alarmConditions.size(), 1);
    QVERIFY(!c.alarmConditions.first().alarmColor.isValid());
}

void TestConfiguration::malformedDefaultsFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("present");
    QByteArray shipped = fileBytes(TestSupport::sourceDir() + QStringLiteral("/install/DefaultParams.xml"));
    // fileBytes gives empty bytes for an unreadable file, and half of nothing would turn the
    // "truncated" row into a second "empty" row without anyone noticing.
    QVERIFY(shipped.size() > 100);
    QTest::newRow("truncated") << shipped.left(shipped.size() / 2) << true;
    // The length is passed because the text starts with a zero byte; built from a plain C string,
    // the array would be empty.
    QTest::newRow("not XML") << QByteArray("\x00\x01garbage<<", 11) << true;
    QTest::newRow("empty") << QByteArray() << true;
    // Same contents as the row before, so `present` is what separates a missing file from an empty
    // one.
    QTest::newRow("missing") << QByteArray() << false;
}

// Whatever is wrong with the defaults file, the station has to end up with the shipped conditions
// and say where they came from. With no setting.ini and no usable file, both groups fall back,
// which accounts for the two entries in conditionFallbacks.
void TestConfiguration::malformedDefaultsFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, present);
    TempAppDir dir;
    if (present)
        QVERIFY(writeFile(dir.file(QStringLiteral("DefaultParams.xml")), contents));
    MessageCapture capture;
    // The logger has to exist and be switched on before loadSettings, since the text log is one of
    // the places where the fallback must appear.
    Logger log(dir.file(QStringLiteral("Log.txt")));
    log.setEnabled(true);
    Configuration c(nullptr);
    c.loadSettings();
    // A station without stored conditions never runs without any: the built-in
    // copy of the shipped ones stands in, and says so.
    QCOMPARE(names(c.alarmConditions), shippedNames());
    QCOMPARE(c.conditionFallbacks.size(), 2);
    QVERIFY(fileBytes(dir.file(QStringLiteral("Log.txt"))).contains("DefaultParams.xml"));
    QVERIFY(fileBytes(dir.file(QStringLiteral("Log.txt"))).contains("built-in copy"));
    bool warned = false;
    for (const QString &message : capture.messages())
        warned = warned || message.contains(QStringLiteral("DefaultParams.xml"));
    QVERIFY2(warned, qPrintable(capture.messages().join('\n')));
    // The built-in copy is not written, so the next start tries the defaults file again.
    QCOMPARE(iniOf(dir)->value(QStringLiteral("AssignedAlarmCondition/AssignedAlarmCondition/size")).toInt(), 0);
    QCOMPARE(iniOf(dir)->value(QStringLiteral("AssignedSensorCondition/AssignedSensorCondition/size")).toInt(), 0);
    QCOMPARE(c.palette, QStringLiteral("Default"));
}

void TestConfiguration::refusedDefaultsFileKeepsCurrentState_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("reason");

    // Far past the limit of 256 levels that the expected message names. A parser that recursed
    // once per level would risk running out of stack here.
    const int deep = 25000;
    QTest::newRow("nested 25000 deep") << QByteArray("<Defaults>" + QByteArray("<a>").repeated(deep)
                                                     + QByteArray("</a>").repeated(deep) + "</Defaults>")
                                       << QStringLiteral("deeper than 256 levels");
    // One entity of 10000 characters, referenced 1000 times below, would grow from a small file to
    // 10 million characters. The expected reason shows that the document type declaration alone is
    // enough for a refusal, whatever it declares.
    const QByteArray entity = QByteArray("<!DOCTYPE Defaults [<!ENTITY e \"") + QByteArray(10000, 'x') + "\">]>";
    QTest::newRow("internal entity referenced 1000 times")
        << QByteArray(entity + "<Defaults><SoundAlarm name=\"" + QByteArray("&e;").repeated(1000) + "\"/></Defaults>")
        << QStringLiteral("document type declaration");
    QTest::newRow("undeclared entity") << QByteArray("<Defaults><SoundAlarm name=\"&e;\"/></Defaults>")
                                       << QStringLiteral("not well-formed");
    // Its sound alarms go into the workspaces saved, which refuse longer names.
    QTest::newRow("sound alarm's name past the bound on names")
        << QByteArray("<Defaults><SoundAlarm name=\"" + QByteArray(Velkor::MaxNameLength + 1, 'N') + "\"/></Defaults>")
        << QStringLiteral("holds a \"name\" attribute of \"SoundAlarm\" longer than %1 characters")
               .arg(Velkor::MaxNameLength);
}

// A defaults file that the XML gate refuses is reported with its reason; the
// conditions of setting.ini and the sound alarms in force stay.
void TestConfiguration::refusedDefaultsFileKeepsCurrentState()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    TempAppDir dir;
    {
        // The first object stores one alarm condition and is gone before the bad defaults file is
        // written, so the load under test starts from a valid setting.ini.
        Configuration stored(nullptr);
        stored.setAlarmConditions({condition(0, QStringLiteral("MainsFail"), QStringLiteral("Stored"), 1, true,
                                             false, QColor(1, 2, 3))});
        QVERIFY(SettingsSaves::saved(stored));
    }
    QVERIFY(writeFile(dir.file(QStringLiteral("DefaultParams.xml")), contents));
    Configuration c(nullptr);
    // The node stands for a sound alarm already in force. The final check compares pointers, so it
    // holds only if the load left this very node in the list instead of replacing it with an equal
    // one.
    auto *siren = new Node(QStringLiteral("Siren"));
    siren->type = NodeType::SoundAlarm;
    c.soundAlarms = {siren};

    // The capture starts only now, after the setup, so that the report holds what this load says
    // and nothing from the earlier save.
    MessageCapture capture;
    c.loadSettings();
    const QString report = capture.messages().join(QLatin1Char('\n'));
    QVERIFY2(report.contains(QStringLiteral("DefaultParams.xml is refused")) && report.contains(reason),
             qPrintable(report));
    QCOMPARE(c.alarmConditions.size(), 1);
    QCOMPARE(c.alarmConditions.first().alarmHumanName, QStringLiteral("Stored"));
    // The defaults file was refused, yet nothing had to be replaced: the stored alarm group is
    // readable, so no fallback is recorded.
    QVERIFY(c.conditionFallbacks.isEmpty());
    QCOMPARE(c.soundAlarms, QList<Node *>{siren});
}

// The columns are the size the file states, the items it really holds and the number expected in
// memory. The last row is consistent in itself, with 1005 of 1005, and shows the upper limit of
// 1000 conditions.
void TestConfiguration::conditionArrayReadAsFarAsItGoes_data()
{
    QTest::addColumn<int>("claimed");
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("loaded");

    QTest::newRow("consistent") << 3 << 3 << 3;
    // The largest value a 32-bit int holds. A loop that trusted it would run through more than two
    // billion indexes for two items.
    QTest::newRow("size 2147483647 over two items") << 2147483647 << 2 << 2;
    QTest::newRow("size past the last item") << 5 << 3 << 3;
    QTest::newRow("more items than the station holds") << 1005 << 1005 << 1000;
}

// The array size of setting.ini is the file's claim only: a damaged size neither
// stalls the start nor invents conditions, and the items present are read.
void TestConfiguration::conditionArrayReadAsFarAsItGoes()
{
    QFETCH(int, claimed);
    QFETCH(int, present);
    QFETCH(int, loaded);
    TempAppDir dir;
    // The file is written as raw text because a store closed in the normal way would record the
    // size that matches its items, and the mismatch could not be produced.
    QByteArray ini("[AssignedAlarmCondition]\n");
    for (int i = 1; i <= present; ++i)
        ini += QStringLiteral("AssignedAlarmCondition\\%1\\GroupName=AssignedAlarmCondition\n"
                              "AssignedAlarmCondition\\%1\\AlarmHumanName=A%1\n")
                   .arg(i)
                   .toLatin1();
    ini += "AssignedAlarmCondition\\size=" + QByteArray::number(claimed) + "\n";
    QVERIFY(writeFile(dir.file(QStringLiteral("setting.ini")), ini));

    MessageCapture capture;
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.alarmConditions.size(), loaded);
    // Items are named A1, A2 and so on, so the last name shows that the items were read from the
    // start and in order; with 1005 present and 1000 read it is A1000.
    QCOMPARE(c.alarmConditions.last().alarmHumanName, QStringLiteral("A%1").arg(loaded));
    const QString report = capture.messages().join(QLatin1Char('\n'));
    // For the row with size 5 and three items, the expected text is "claims 5 conditions, but only
    // its first 3 are read". The comparison below works in both directions, so the consistent row
    // also checks that nothing is reported.
    const QString claim = QStringLiteral("claims %1 conditions, but only its first %2 are read").arg(claimed).arg(loaded);
    QCOMPARE(report.contains(claim), claimed != loaded);
}

// The columns give the two input files, the names expected for each kind, and words that every
// fallback message of the row has to contain. Rows where both groups fall back list only words
// common to both messages, so they name no group. An empty word list means that no fallback may be
// recorded at all.
void TestConfiguration::conditionsFallBackGroupByGroup_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("defaults"); // "missing": no file
    QTest::addColumn<QStringList>("alarmNames");
    QTest::addColumn<QStringList>("sensorNames");
    QTest::addColumn<QStringList>("fallbackWords");

    const QByteArray storedSensor = "[AssignedSensorCondition]\n"
                                    "AssignedSensorCondition\\1\\GroupName=AssignedSensorCondition\n"
                                    "AssignedSensorCondition\\1\\AlarmHumanName=Stored sensor\n"
                                    "AssignedSensorCondition\\size=1\n";
    const QByteArray storedAlarm = "[AssignedAlarmCondition]\n"
                                   "AssignedAlarmCondition\\1\\GroupName=AssignedAlarmCondition\n"
                                   "AssignedAlarmCondition\\1\\AlarmHumanName=Stored alarm\n"
                                   "AssignedAlarmCondition\\size=1\n";
    // Claims conditions, holds none that can be read.
    const QByteArray damagedAlarm = "[AssignedAlarmCondition]\nAssignedAlarmCondition\\size=4\n";
    // A second kind of damage: the size is 1 and the item is there, but its GroupName matches
    // neither group, so it is skipped and nothing remains to be read.
    const QByteArray damagedSensor = "[AssignedSensorCondition]\n"
                                     "AssignedSensorCondition\\1\\GroupName=Garbage\n"
                                     "AssignedSensorCondition\\1\\AlarmHumanName=x\n"
                                     "AssignedSensorCondition\\size=1\n";
    // Well-formed XML, refused for its document type declaration alone.
    const QByteArray refused = "<!DOCTYPE D><D/>";
    // A usable file that has nothing for the sensor group. It separates "the file can be read"
    // from "the file helps this group", and the damaged sensor group then has to go on to the
    // built-in copy.
    const QByteArray alarmsOnly = "<D><AssignedAlarmCondition param='MainsFail' name='File alarm'/></D>";
    const QStringList shippedAlarms = shippedNames(AlarmCondition::ParameterKind);
    const QStringList shippedSensors = shippedNames(AlarmCondition::SensorKind);

    QTest::newRow("damaged alarm group, defaults file fine")
        << QByteArray(damagedAlarm + storedSensor) << QByteArray(threeAndTwoDefaults)
        << QStringList{"A1", "A2", "A3"} << QStringList{"Stored sensor"}
        << QStringList{"AssignedAlarmCondition", "is damaged", "conditions of"};
    QTest::newRow("both groups damaged, defaults file refused")
        << QByteArray(damagedAlarm + damagedSensor) << refused << shippedAlarms << shippedSensors
        << QStringList{"is damaged", "built-in copy"};
    QTest::newRow("damaged sensor group, defaults file without sensor conditions")
        << QByteArray(storedAlarm + damagedSensor) << alarmsOnly << QStringList{"Stored alarm"} << shippedSensors
        << QStringList{"AssignedSensorCondition", "is damaged", "built-in copy"};
    QTest::newRow("nothing stored, defaults file refused")
        << QByteArray() << refused << shippedAlarms << shippedSensors
        << QStringList{"holds no group", "built-in copy"};
    QTest::newRow("nothing stored, defaults file missing")
        << QByteArray() << QByteArray("missing") << shippedAlarms << shippedSensors
        << QStringList{"holds no group", "built-in copy"};
    // A station that stores conditions of one kind chose to have none of the other.
    QTest::newRow("alarm group stored, no sensor group, defaults file missing")
        << storedAlarm << QByteArray("missing") << QStringList{"Stored alarm"} << QStringList() << QStringList();
    QTest::newRow("both groups stored, defaults file refused")
        << QByteArray(storedAlarm + storedSensor) << refused << QStringList{"Stored alarm"}
        << QStringList{"Stored sensor"} << QStringList();
}

// A station never supervises without alarm conditions: a group of setting.ini that
// is damaged, or missing with a defaults file that cannot be used, falls back to the
// defaults file and then to the built-in copy of the shipped conditions, and each
// fallback is reported in the text log and kept for the screen.
void TestConfiguration::conditionsFallBackGroupByGroup()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, defaults);
    QFETCH(QStringList, alarmNames);
    QFETCH(QStringList, sensorNames);
    QFETCH(QStringList, fallbackWords);
    TempAppDir dir;
    // Empty text stands for a station without a setting.ini, so no file is created in that case.
    if (!ini.isEmpty())
        QVERIFY(writeFile(dir.file(QStringLiteral("setting.ini")), ini));
    // An empty defaults file would be a case of its own, so the word "missing" marks the rows that
    // want no file.
    if (defaults != "missing")
        QVERIFY(writeFile(dir.file(QStringLiteral("DefaultParams.xml")), defaults));
    MessageCapture capture;
    Logger log(dir.file(QStringLiteral("Log.txt")));
    log.setEnabled(true);
    Configuration c(nullptr);
    c.loadSettings();

    QCOMPARE(names(c.alarmConditions, AlarmCondition::ParameterKind), alarmNames);
    QCOMPARE(names(c.alarmConditions, AlarmCondition::SensorKind), sensorNames);
    // Alarm conditions first, then sensor conditions.
    QCOMPARE(names(c.alarmConditions), alarmNames + sensorNames);
    if (fallbackWords.isEmpty()) {
        QVERIFY2(c.conditionFallbacks.isEmpty(), qPrintable(c.conditionFallbacks.join('\n')));
        return;
    }
    QVERIFY(!c.conditionFallbacks.isEmpty());
    const QByteArray logged = fileBytes(dir.file(QStringLiteral("Log.txt")));
    for (const QString &fallback : qAsConst(c.conditionFallbacks)) {
        // The text kept for the screen must appear word for word in the log, so both are checked
        // against one another and not only against the row's words.
        QVERIFY2(logged.contains(fallback.toUtf8()), logged.constData());
        for (const QString &word : fallbackWords)
            QVERIFY2(fallback.contains(word), qPrintable(fallback));
    }
}

// The stored text, the limit expected in MiB and whether a warning is due. Zero is accepted and
// means no limit, while a negative number, a number that is too large or plain text falls back to
// 50 with a warning.
void TestConfiguration::logSizeLimit_data()
{
    QTest::addColumn<QString>("stored"); // empty: no key
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("warned");

    QTest::newRow("no key: 50 MiB") << QString() << 50 << false;
    QTest::newRow("10") << QStringLiteral("10") << 10 << false;
    QTest::newRow("0: no limit") << QStringLiteral("0") << 0 << false;
    // 2047 MiB are 2146435072 bytes, which still fits in a 32-bit int. One step more, 2048 MiB,
    // gives 2147483648 and exceeds the largest int by one.
    QTest::newRow("largest the log takes") << QStringLiteral("2047") << 2047 << false;
    QTest::newRow("past what an int holds") << QStringLiteral("2048") << 50 << true;
    QTest::newRow("negative") << QStringLiteral("-5") << 50 << true;
    QTest::newRow("no number") << QStringLiteral("lots") << 50 << true;
}

// The text log, once switched on, must not fill the disk: its limit comes from
// setting.ini, with a default when the key is missing or unusable.
void TestConfiguration::logSizeLimit()
{
    QFETCH(QString, stored);
    QFETCH(int, megabytes);
    QFETCH(bool, warned);
    TempAppDir dir;
    QVERIFY(dir.installFromSource(QStringLiteral("install/DefaultParams.xml")));
    if (!stored.isEmpty())
        iniOf(dir)->setValue(QStringLiteral("LogMaxFileSize"), stored);
    Logger log(dir.file(QStringLiteral("Log.txt")));
    // A value that no row expects, so the later check of maxSize passes only if loadSettings
    // handed the limit to this logger.
    log.setMaxFileSize(1);
    MessageCapture capture;
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.logMaxFileSize, megabytes);
    // The limit is kept in MiB by the configuration and in bytes by the logger; the default of 50
    // becomes 52428800.
    QCOMPARE(log.maxSize(), megabytes * 1024 * 1024);
    QCOMPARE(capture.messages().join(QLatin1Char('\n')).contains(QStringLiteral("LogMaxFileSize=")), warned);
    QVERIFY(SettingsSaves::saved(c));
    // A save leaves the stored text as it was, even an unusable one such as "lots", and does not
    // create a missing key. In the row without a key both sides are empty.
    QCOMPARE(iniOf(dir)->value(QStringLiteral("LogMaxFileSize")).toString(), stored);
}

// The value as it stands in the file, the days expected and the text the warning must quote.
// Blanks around a number are accepted, but a unit, a fraction, a sign or a second number makes the
// whole text unusable; no leading part of it is taken.
void TestConfiguration::keepDaysFromTheFile_data()
{
    QTest::addColumn<QByteArray>("line"); // empty: no key
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("warnedText"); // empty: nothing said

    QTest::newRow("no key: 30") << QByteArray() << 30 << QString();
    QTest::newRow("365") << QByteArray("365") << 365 << QString();
    QTest::newRow("0, as the dialog stores it") << QByteArray("0") << 0 << QString();
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647 << QString();
    QTest::newRow("blanks around") << QByteArray("\" 7 \"") << 7 << QString();
    QTest::newRow("no number") << QByteArray("abc") << 30 << QStringLiteral("abc");
    QTest::newRow("a unit after it") << QByteArray("365 days") << 30 << QStringLiteral("365 days");
    // Larger than 2147483647, so it must be rejected and must not wrap round to some other number
    // of days.
    QTest::newRow("past 32 bits") << QByteArray("3000000000") << 30 << QStringLiteral("3000000000");
    QTest::newRow("negative") << QByteArray("-5") << 30 << QStringLiteral("-5");
    QTest::newRow("a fraction") << QByteArray("1.5") << 30 << QStringLiteral("1.5");
    // The key exists but holds nothing, so the warning is recognised by having nothing between the
    // equals sign and the next word.
    QTest::newRow("empty") << QByteArray("") << 30 << QStringLiteral("AL_KeepDays= in");
    // An unquoted comma makes QSettings read the value as a list instead of a string, so this case
    // reaches the load in a different form from the other rows.
    QTest::newRow("a list") << QByteArray("1, 2") << 30 << QStringLiteral("1, 2");
}

// A hand-edited days-to-keep that is no whole number of days in range keeps the
// default, says which key held what, and stays in the file as written until the
// user sets a value: a save of the untouched settings leaves the text, a set value
// replaces it.
void TestConfiguration::keepDaysFromTheFile()
{
    QFETCH(QByteArray, line);
    QFETCH(int, days);
    QFETCH(QString, warnedText);
    TempAppDir dir;
    QVERIFY(dir.installFromSource(QStringLiteral("install/DefaultParams.xml")));
    const QString ini = dir.file(QStringLiteral("setting.ini"));
    const QByteArray keyLine = "AL_KeepDays=" + line + '\n';
    // The row is told apart by its tag, because the row with a missing key and the row with an
    // empty value both have an empty `line`.
    const bool stored = QTest::currentDataTag() != QLatin1String("no key: 30");
    // The store reads keys under [General] as top-level keys. UL_KeepDays stands next to the key
    // under test to show that one unusable value does not spoil its neighbour.
    QVERIFY(writeFile(ini, "[General]\n" + (stored ? keyLine : QByteArray()) + "UL_KeepDays=9\n"));
    MessageCapture capture;
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.alKeepDays, days);
    QCOMPARE(c.ulKeepDays, 9);
    const QStringList said = capture.messages().filter(QStringLiteral("AL_KeepDays="));
    QCOMPARE(said.size(), warnedText.isEmpty() ? 0 : 1);
    if (!warnedText.isEmpty()) {
        QVERIFY2(said.first().contains(warnedText) && said.first().contains(QLatin1String("keeps 30 days")),
                 qPrintable(said.first()));
    }

    // Another value has to change, because a save without changes would not touch the file and
    // would prove nothing about the text that must survive a rewrite.
    c.ulKeepDays = 10;
    QVERIFY(SettingsSaves::saved(c));
    const QByteArray saved = fileBytes(ini);
    QVERIFY2(saved.contains("UL_KeepDays=10"), saved.constData());
    // An unusable entry must still be there byte for byte, line end included. Otherwise only the
    // number counts, since its spelling may change; in the row without a key this means that the
    // save has added the default of 30.
    if (!warnedText.isEmpty())
        QVERIFY2(saved.contains(keyLine), saved.constData());
    else
        QCOMPARE(iniOf(dir)->value(QStringLiteral("AL_KeepDays")).toInt(), days);

    // Set by the user: the value replaces the text.
    c.alKeepDays = 12;
    QVERIFY(SettingsSaves::saved(c));
    QCOMPARE(iniOf(dir)->value(QStringLiteral("AL_KeepDays")).toString(), QStringLiteral("12"));
}

void TestConfiguration::malformedSettingsFile()
{
    TempAppDir dir;
    QVERIFY(dir.installFromSource(QStringLiteral("install/DefaultParams.xml")));
    // Broken in several ways: a section header that is not closed, control bytes, a key without a
    // section and an end in the middle of a key. The readable-looking Scale=5 is there as well,
    // but the test asks only for a warning, defaults and a copy.
    const QByteArray broken("[General\nScale=5\n\x01\x02\xff[[\nPalette=@Variant(\\0\\0\\0\n[AssignedAlarmCondition]\n"
                            "AssignedAlarmCondition\\size=1\nAssignedAlarmCondition\\1\\Group");
    QVERIFY(writeFile(dir.file(QStringLiteral("setting.ini")), broken));
    MessageCapture capture;
    Configuration c(nullptr);
    c.loadSettings();
    bool warned = false;
    for (const QString &message : capture.messages())
        warned = warned || message.contains(QStringLiteral("malformed"));
    QVERIFY2(warned, qPrintable(capture.messages().join('\n')));
    // The damaged file has to be kept beside the original under another name, byte for byte,
    // because the save below writes new contents to setting.ini.
    QCOMPARE(fileBytes(dir.file(QStringLiteral("setting.ini.malformed"))), broken);
    QCOMPARE(c.smtpPort, 587);
    QCOMPARE(c.dockTree, true);
    QVERIFY(SettingsSaves::saved(c));
    // Shows that the station recovers: the file written after the damage loads again in a new
    // object.
    Configuration reloaded(nullptr);
    reloaded.loadSettings();
    QCOMPARE(reloaded.smtpPort, 587);
}

void TestConfiguration::settingsFileIsOwnerOnly_data()
{
    // The permissions of a file an older station left, if any.
    QTest::addColumn<int>("before");
    // Zero stands for no earlier file, so the test creates none and checks the mode of a newly
    // made one.
    QTest::newRow("new file") << 0;
    QTest::newRow("readable by everyone") << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                 | QFile::ReadOther);
    QTest::newRow("writable by the group") << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                  | QFile::WriteGroup);
}

// The file names the mail account and its server: no other local user reads it.
void TestConfiguration::settingsFileIsOwnerOnly()
{
    QFETCH(int, before);
    TempAppDir dir;
    const QString path = dir.file(QStringLiteral("setting.ini"));
    if (before) {
        // The file must exist before its permissions can be loosened, and the host stored here
        // differs from the one set later, so the save really has something to write.
        iniOf(dir)->setValue(QStringLiteral("SmtpHost"), QStringLiteral("mail.example"));
        QVERIFY(QFile::setPermissions(path, QFile::Permissions(before)));
    }
    Configuration c(nullptr);
    c.loadSettings();
    c.smtpHost = QStringLiteral("relay.example");
    QVERIFY(SettingsSaves::saved(c));

    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // Qt reports the current user's rights as well as the owner's. The user bits are masked out,
    // while group, others and execute bits stay in the comparison and must therefore be absent.
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
    QCOMPARE(iniOf(dir)->value(QStringLiteral("SmtpHost")).toString(), QStringLiteral("relay.example"));
}

// A directory with the name of the settings file cannot be opened for writing, and unlike a
// permission bit this also holds for root. The load has to cope with it, the save has to report
// failure, and the value set by the user has to stay in memory.
void TestConfiguration::unwritableSettingsFileIsReported()
{
    TempAppDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("setting.ini")));
    Configuration c(nullptr);
    c.loadSettings();
    c.palette = QStringLiteral("Grey");
    QVERIFY(!SettingsSaves::saved(c));
    QCOMPARE(c.palette, QStringLiteral("Grey"));
}

// Each cause is the end of the message that is expected after the path. In the last row the words
// after the colon are the system's own text for a denied access.
void TestConfiguration::refusedSettingsFileIsNeitherReadNorWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a FIFO") << "fifo" << "is a FIFO, not a regular file";
    QTest::newRow("a link to a device") << "device" << "is a character device, not a regular file";
    QTest::newRow("unreadable") << "unreadable" << "cannot be read: Permission denied";
}

// A FIFO would hang the start, a device would be read for ever, an unreadable file
// would be replaced by the defaults: each is refused, said with its cause, and left
// as it is; the station runs on its defaults.
void TestConfiguration::refusedSettingsFileIsNeitherReadNorWritten()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    TempAppDir dir;
    const QString path = dir.file(QStringLiteral("setting.ini"));
    if (kind == QLatin1String("fifo")) {
        // Mode 0600 gives the owner full access, so the refusal can only come from the type of the
        // file and not from its permissions.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
        // Permission bits do not stop root from reading, so the unreadable case cannot be set up
        // there and the row is skipped.
        if (::geteuid() == 0)
            QSKIP("Running as root, which reads any file.");
        iniOf(dir)->setValue(QStringLiteral("Palette"), QStringLiteral("DarkBlue"));
        // The owner may write the file but not read it. A save would therefore be possible, and
        // the test shows that it is still refused: stored values that could not be read must not
        // be replaced by defaults.
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    }
    MessageCapture messages;
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.settingsRefusal, QStringLiteral("The settings file %1 %2").arg(path, cause));
    QCOMPARE(c.palette, QStringLiteral("Default"));
    QVERIFY(c.recentFileList.isEmpty());
    // Neither a readable setting.ini nor a defaults file is present, and the station still has
    // conditions to work with.
    QVERIFY(!c.alarmConditions.isEmpty());
    c.palette = QStringLiteral("Grey");
    QVERIFY(!SettingsSaves::saved(c));
    QCOMPARE(c.palette, QStringLiteral("Grey"));
    QVERIFY(!messages.messages().filter(path + QLatin1Char(' ') + cause).isEmpty());

    struct stat status {};
    // lstat looks at the link itself. With stat the device row would see /dev/zero and could not
    // tell whether the link had been replaced by a regular file.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
    if (kind == QLatin1String("fifo"))
        QVERIFY(S_ISFIFO(status.st_mode));
    else if (kind == QLatin1String("device"))
        QVERIFY(S_ISLNK(status.st_mode));
    else
        QCOMPARE(int(status.st_mode & 0777), 0200);
}

// A settings file kept elsewhere and linked in is read and written there: the new
// file in its target's place keeps the target's mode and owner, and the link stays
// a link. (A target of another account is never written: tst_settingsfile.)
void TestConfiguration::linkedSettingsFileKeepsItsTargetsModeAndOwner()
{
    TempAppDir dir;
    // A second directory, so that a new file created next to the link instead of next to its
    // target would be noticed.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("station.ini"));
    {
        QSettings ini(target, QSettings::IniFormat);
        ini.setValue(QStringLiteral("SmtpHost"), QStringLiteral("mail.example"));
    }
    // Wider than the owner-only mode that a settings file in the station's own directory gets, so
    // the two rules can be told apart: behind a link, the target's mode counts.
    const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(target, shared));
    QVERIFY(QFile::link(target, dir.file(QStringLiteral("setting.ini"))));
    struct stat before {};
    // Owner and group are recorded before the save, because a save may put a new file in the
    // target's place and that file must carry the same ids.
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);

    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.settingsRefusal, QString());
    QCOMPARE(c.smtpHost, QStringLiteral("mail.example"));
    c.smtpHost = QStringLiteral("relay.example");
    QVERIFY(SettingsSaves::saved(c));

    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser), shared);
    QVERIFY(QFileInfo(dir.file(QStringLiteral("setting.ini"))).isSymLink());
    // The value is read once by the target's own path and then once more through the link, so the
    // two names must still lead to the same contents.
    QCOMPARE(QSettings(target, QSettings::IniFormat).value(QStringLiteral("SmtpHost")).toString(),
             QStringLiteral("relay.example"));
    Configuration reloaded(nullptr);
    reloaded.loadSettings();
    QCOMPARE(reloaded.smtpHost, QStringLiteral("relay.example"));
}

// A file as a save writes it, every key with a value of its own, comes back
// unchanged from loading and saving: same keys, same groups, same value formats.
void TestConfiguration::loadThenSaveKeepsTheFileByteForByte()
{
    TempAppDir dir;
    {
        const auto ini = iniOf(dir);
        // Holds keys that a save does not write by itself, such as LineWidth, ClearCmdCount and
        // LogMaxFileSize, since these have to survive too. The window bytes contain zero bytes and
        // are built with an explicit length, or they would be cut short at the first one.
        const QVariantMap values{
            {"TextAlarmBGColorMode", "rgba(9,8,7,6)"}, {"AlarmCaption", "ALARM \u00fc;="}, {"TextAlarmMode", 1},
            {"LineWidth", 5}, {"ClearCmdCount", 4}, {"LogMaxFileSize", "12"}, {"SoundAlarmActive", false},
            {"Palette", "DarkBlue"}, {"Scale", -2}, {"DockTWNC", false}, {"DockTWS", true}, {"DockTalvik", false},
            {"DockAlarmLog", true}, {"DockTree", false}, {"DockProperty", true}, {"LockScreen", true},
            {"AL_KeepDays", 7}, {"UL_KeepDays", 8}, {"VL_KeepDays", 0}, {"AL_LastClear", QDate(2024, 1, 1)},
            {"UL_LastClear", QDate(2024, 1, 2)}, {"VL_LastClear", QDate(2024, 1, 3)}, {"LoadLastFile", false},
            {"recentFileList", QStringList{"/sites/north.xml", "/sites/s\u00fcd, ost.xml"}},
            {"geometry", QByteArray("\x01\xd9\xd0\xcb\0\x03", 6)}, {"windowState", QByteArray("\0\0\0\xff", 4)},
            {"SmtpHost", "mail.example.org"}, {"SmtpContype", 1}, {"SmtpAuth", false}, {"SmtpUsername", "guard"},
            {"SmtpPort", 465}, {"SmtpSender", "station@example.org"}, {"SmtpRecipients", "a@example.org; b@example.org"},
            {"SmtpSubject", "Test \u00e9"}};
        for (auto value = values.begin(); value != values.end(); ++value)
            ini->setValue(value.key(), value.value());
        // One readable condition in each group, so that the load has no reason to fill a group and
        // write to the file on its own.
        for (const qint32 kind : {AlarmCondition::ParameterKind, AlarmCondition::SensorKind}) {
            const QString group = kind == AlarmCondition::ParameterKind ? QStringLiteral("AssignedAlarmCondition")
                                                                        : QStringLiteral("AssignedSensorCondition");
            ini->beginGroup(group);
            ini->beginWriteArray(group);
            ini->setArrayIndex(0);
            ini->setValue(QStringLiteral("GroupName"), group);
            ini->setValue(QStringLiteral("DeviceParamName"), QStringLiteral("MainsFail"));
            ini->setValue(QStringLiteral("AlarmHumanName"), QStringLiteral("Mains"));
            ini->setValue(QStringLiteral("AlarmStatus"), 1);
            ini->setValue(QStringLiteral("AlarmStatusName"), QStringLiteral("Warning"));
            ini->setValue(QStringLiteral("Active"), true);
            ini->setValue(QStringLiteral("SendEmail"), false);
            ini->setValue(QStringLiteral("AlarmColor"), QStringLiteral("rgba(1,2,3,4)"));
            ini->endArray();
            ini->endGroup();
        }
    }
    const QByteArray before = fileBytes(dir.file(QStringLiteral("setting.ini")));
    Configuration c(nullptr);
    c.loadSettings();
    // Equal bytes alone could also come from a load that ignored the file and a save that did
    // nothing, so one value is checked in memory as well.
    QCOMPARE(c.windowGeometry, QByteArray("\x01\xd9\xd0\xcb\0\x03", 6));
    QVERIFY(SettingsSaves::saved(c));
    QCOMPARE(fileBytes(dir.file(QStringLiteral("setting.ini"))), before);
}

// A save of the same values (the main window saves at its first showing) leaves the
// file alone, untouched and not replaced; one changed value writes it.
void TestConfiguration::aSaveThatChangesNothingWritesNothing()
{
    TempAppDir dir;
    const QByteArray path = QFile::encodeName(dir.file(QStringLiteral("setting.ini")));
    // Identifies the file's present state by inode and modification time in nanoseconds. A
    // replaced file shows up in the inode, a file rewritten in place in the time. Two zeros mean
    // that there is no file; the check after the first save rules that out.
    const auto written = [&path] {
        struct stat status {};
        if (::stat(path.constData(), &status) != 0)
            return std::pair<quint64, qint64>(0, 0);
        return std::pair<quint64, qint64>(status.st_ino, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec);
    };
    Configuration c(nullptr);
    c.loadSettings();
    c.windowGeometry = QByteArray("\x01\xd9\xd0\xcb", 4);
    QVERIFY(SettingsSaves::saved(c));
    const auto first = written();
    QVERIFY(first.first != 0);
    const QByteArray bytes = fileBytes(QFile::decodeName(path));
    // A save with nothing to write still counts as a success, so the result is true although the
    // file stays as it is.
    QVERIFY(SettingsSaves::saved(c));
    QCOMPARE(written(), first);
    // One step in one value is enough: from the default of 2 the scale goes to 3, and the file
    // must then differ in its state and in its bytes.
    c.scale += 1;
    QVERIFY(SettingsSaves::saved(c));
    QVERIFY(written() != first);
    QVERIFY(fileBytes(QFile::decodeName(path)) != bytes);
    QCOMPARE(iniOf(dir)->value(QStringLiteral("Scale")).toInt(), c.scale);
}

// A save returns before the file is written; the station's end still finds it on
// disk, although no event loop ran to hear the writer's answer.
void TestConfiguration::aSaveJustBeforeTheEndIsOnDisk()
{
    TempAppDir dir;
    {
        // The block matters: when it ends, the object is destroyed with two saves asked for and
        // none waited for, and the check that follows reads the file directly.
        Configuration c(nullptr);
        c.loadSettings();
        c.recentFileList = QStringList{QStringLiteral("/sites/north.xml")};
        c.saveSettings();
        c.scale = 4;
        // Asked for right after the first save, with no event loop in between. The later state
        // must win, so the file has to hold scale 4 together with the recent file set before the
        // first save.
        c.saveSettings();
    }
    QCOMPARE(iniOf(dir)->value(QStringLiteral("Scale")).toInt(), 4);
    Configuration reloaded(nullptr);
    reloaded.loadSettings();
    QCOMPARE(reloaded.scale, 4);
    QCOMPARE(reloaded.recentFileList, QStringList{QStringLiteral("/sites/north.xml")});
}

void TestConfiguration::theFileOpenedAgainHoldsWhatWasSaved_data()
{
    QTest::addColumn<bool>("byALoad");
    QTest::newRow("a store of another part of the station") << false;
    QTest::newRow("a load of the settings") << true;
}

// A store opened while a save is still on its way to the file would read the old
// values, and write them back with its own key: opening waits for the save, so the
// saved values and the other part's key both stay.
void TestConfiguration::theFileOpenedAgainHoldsWhatWasSaved()
{
    QFETCH(bool, byALoad);
    TempAppDir dir;
    Configuration c(nullptr);
    c.loadSettings();
    c.scale = 5;
    c.saveSettings();
    if (byALoad) {
        // A value that was not saved, so that 5 can only have come back from the file and not from
        // what was still in memory.
        c.scale = 1;
        c.loadSettings();
        QCOMPARE(c.scale, 5);
    } else {
        const std::unique_ptr<QSettings> settings = Configuration::openSettings();
        QCOMPARE(settings->value(QStringLiteral("Scale")).toInt(), 5);
        // The store is destroyed at the end of this block and writes its key then, before the next
        // save of the configuration.
        settings->setValue(QStringLiteral("UserActionLogDlg/size"), QSize(640, 480));
    }
    // A further save by the object that has not seen the other store's key. It must add its own
    // change to the file and not put back an earlier picture of it.
    c.smtpHost = QStringLiteral("relay.example");
    QVERIFY(SettingsSaves::saved(c));
    const std::unique_ptr<QSettings> stored = iniOf(dir);
    QCOMPARE(stored->value(QStringLiteral("Scale")).toInt(), 5);
    QCOMPARE(stored->value(QStringLiteral("SmtpHost")).toString(), QStringLiteral("relay.example"));
    if (!byALoad)
        QCOMPARE(stored->value(QStringLiteral("UserActionLogDlg/size")).toSize(), QSize(640, 480));
}

void TestConfiguration::windowBytesRoundTrip()
{
    TempAppDir dir;
    // Both arrays contain zero bytes and bytes above 0x7f, which a store that went through text
    // could cut or convert. The lengths of 14 and 13 are given so that the literals are not cut at
    // their first zero byte.
    const QByteArray geometry("\x01\xd9\xd0\xcb\0\x03\0\0\0\0\0d\xff\xfe", 14);
    const QByteArray state("\0\0\0\xff\0\0\0\0\xfd\0\0\0\x01", 13);
    {
        Configuration c(nullptr);
        c.loadSettings();
        QVERIFY(c.windowGeometry.isEmpty());
        QVERIFY(c.windowState.isEmpty());
        c.windowGeometry = geometry;
        c.windowState = state;
        QVERIFY(SettingsSaves::saved(c));
    }
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.windowGeometry, geometry);
    QCOMPARE(c.windowState, state);
}

// Without bytes handed over (no main window), a save writes no window keys and keeps
// those already in the file.
void TestConfiguration::windowKeysNeedHandedBytes()
{
    TempAppDir dir;
    {
        Configuration c(nullptr);
        c.loadSettings();
        QVERIFY(SettingsSaves::saved(c));
        QVERIFY(!iniOf(dir)->contains(QStringLiteral("geometry")));
        QVERIFY(!iniOf(dir)->contains(QStringLiteral("windowState")));
        c.windowGeometry = QByteArray("kept");
        c.windowState = QByteArray("kept too");
        QVERIFY(SettingsSaves::saved(c));
    }
    Configuration c(nullptr);
    c.loadSettings();
    // Cleared after the load to stand for a station without a main window. Empty bytes mean "leave
    // the keys alone", not "store an empty value".
    c.windowGeometry.clear();
    c.windowState.clear();
    QVERIFY(SettingsSaves::saved(c));
    QCOMPARE(iniOf(dir)->value(QStringLiteral("geometry")).toByteArray(), QByteArray("kept"));
    QCOMPARE(iniOf(dir)->value(QStringLiteral("windowState")).toByteArray(), QByteArray("kept too"));
}

// Maps the stored fields to the record handed out. Connection types 0, 1 and 2 pass through, and
// others such as 3 or -1 become 0. The authentication flag becomes method 1 or 0, and the password
// is decoded even when no login is used.
void TestConfiguration::smtpSettingsRecord_data()
{
    QTest::addColumn<int>("contype");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<int>("connectionType");
    QTest::addColumn<int>("authMethod");
    QTest::addColumn<QString>("password");
    // The password member holds the Base64 form of the UTF-8 text. The sample contains characters
    // of two and three bytes, so decoding it as Latin-1 would give a different text.
    const QString encoded = QString::fromLatin1(QStringLiteral("p\u00e4ss w\u20acrd").toUtf8().toBase64());
    QTest::newRow("TLS with login") << 2 << true << encoded << 2 << 1 << QStringLiteral("p\u00e4ss w\u20acrd");
    QTest::newRow("SSL") << 1 << true << encoded << 1 << 1 << QStringLiteral("p\u00e4ss w\u20acrd");
    QTest::newRow("TCP without login") << 0 << false << encoded << 0 << 0 << QStringLiteral("p\u00e4ss w\u20acrd");
    QTest::newRow("unknown type") << 3 << true << encoded << 0 << 1 << QStringLiteral("p\u00e4ss w\u20acrd");
    QTest::newRow("negative type") << -1 << true << encoded << 0 << 1 << QStringLiteral("p\u00e4ss w\u20acrd");
    QTest::newRow("blanks around") << 2 << true << QStringLiteral("  ") + encoded + QStringLiteral("\n") << 2 << 1
                                   << QStringLiteral("p\u00e4ss w\u20acrd");
    // Seven bytes with a zero in the middle: the decoded password ends before the zero byte, so
    // "abc" remains and "def" is dropped.
    QTest::newRow("stops at zero byte") << 2 << true << QString::fromLatin1(QByteArray("abc\0def", 7).toBase64()) << 2 << 1
                                        << QStringLiteral("abc");
    QTest::newRow("empty") << 2 << true << QString() << 2 << 1 << QString();
}

// Fills the members directly and loads nothing, so no directory is needed. Spaces and tabs around
// the host, user and sender must be gone from the record.
void TestConfiguration::smtpSettingsRecord()
{
    QFETCH(int, contype);
    QFETCH(bool, auth);
    QFETCH(QString, storedPassword);
    QFETCH(int, connectionType);
    QFETCH(int, authMethod);
    QFETCH(QString, password);
    Configuration c(nullptr);
    c.smtpHost = QStringLiteral("  mail.example.org \t");
    c.smtpPort = 2525;
    c.smtpContype = contype;
    c.smtpAuth = auth;
    c.smtpUsername = QStringLiteral(" guard ");
    c.smtpPassword = storedPassword;
    c.smtpSender = QStringLiteral("\tstation@example.org ");
    c.smtpRecipients = QStringLiteral(" a@example.org;   b@example.org ");
    c.smtpSubject = QStringLiteral("Test message");

    const SmtpSettings account = c.smtpSettings();
    QCOMPARE(account.host, QStringLiteral("mail.example.org"));
    QCOMPARE(account.port, 2525);
    QCOMPARE(account.connectionType, connectionType);
    QCOMPARE(account.authMethod, authMethod);
    QCOMPARE(account.user, QStringLiteral("guard"));
    QCOMPARE(account.password, password);
    QCOMPARE(account.sender, QStringLiteral("station@example.org"));
    // The recipients are cleaned inside as well as at the ends: the three blanks after the
    // semicolon shrink to one.
    QCOMPARE(account.recipients, QStringLiteral("a@example.org; b@example.org"));
}

// With no store to be reached, the password has to remain usable for this run, and the user has to
// be told once. It must not show up in the file, the messages or the text log, either in plain
// form or as Base64, which anyone can decode.
void TestConfiguration::passwordWithoutStoreStaysInMemory()
{
    TempAppDir dir;
    const QString password = QStringLiteral("Nacht-W\u00e4chter-42");
    const QString encoded = QString::fromLatin1(password.toUtf8().toBase64());
    MessageCapture capture;
    Logger log(dir.file(QStringLiteral("Log.txt")));
    log.setEnabled(true);
    Configuration c(nullptr);
    // The spy is connected before the load and the saves, so no answer from the store can be
    // missed.
    QSignalSpy saved(&c, &Configuration::smtpPasswordSaved);
    c.loadSettings();
    c.smtpPassword = encoded;
    // Two saves asked in a row, the store answers once for both.
    c.saveSettings();
    c.saveSettings();
    QVERIFY(c.isSmtpPasswordSaving());
    // The store answers through the event loop, which runs only while the test waits here. This is
    // why the saving flag can still be checked as true on the line before.
    QVERIFY(saved.wait());
    QCOMPARE(SettingsSaves::written(c), QString());
    // Two saves, one signal: the second request joined the one already under way.
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.first().first().toBool(), false);
    QVERIFY(!c.isSmtpPasswordSaving());
    QVERIFY(!c.isSmtpPasswordPersisted());
    QCOMPARE(c.smtpPassword, encoded);
    QCOMPARE(c.smtpSettings().password, password);

    const QByteArray ini = fileBytes(dir.file(QStringLiteral("setting.ini")));
    // Needed for the checks that follow, because bytes that could not be read would contain no
    // password either.
    QVERIFY(!ini.isEmpty());
    QVERIFY(!ini.contains(password.toUtf8()));
    QVERIFY(!ini.contains(encoded.toUtf8()));
    QVERIFY(!iniOf(dir)->contains(QStringLiteral("SmtpPassword")));

    int storeWarnings = 0;
    for (const QString &message : capture.messages()) {
        QVERIFY(!message.contains(password));
        QVERIFY(!message.contains(encoded));
        if (message.contains(QStringLiteral("secret store")))
            ++storeWarnings;
    }
    // One failed store means one warning, although two saves were asked for. The text log is
    // counted in the same way below.
    QCOMPARE(storeWarnings, 1);

    const QByteArray textLog = fileBytes(dir.file(QStringLiteral("Log.txt")));
    QCOMPARE(textLog.count("secret store"), 1);
    QVERIFY(!textLog.contains(password.toUtf8()));
    QVERIFY(!textLog.contains(encoded.toUtf8()));
}

// An older setting.ini may hold the password under the SmtpPassword key. When the store cannot
// take it over, that key is the only lasting copy, so it must be used for this run and must stay
// in the file.
void TestConfiguration::legacyPasswordKeptWhenStoreRefuses()
{
    TempAppDir dir;
    const QString encoded = QString::fromLatin1(QByteArray("legacy-secret").toBase64());
    iniOf(dir)->setValue(QStringLiteral("SmtpPassword"), encoded);
    Configuration c(nullptr);
    QSignalSpy loaded(&c, &Configuration::smtpPasswordLoaded);
    QSignalSpy saved(&c, &Configuration::smtpPasswordSaved);
    c.loadSettings();
    // The load returns before the store has answered: the password is not known yet.
    QVERIFY(c.isSmtpPasswordLoading());
    QVERIFY(c.smtpPassword.isEmpty());
    QVERIFY(loaded.wait());
    QVERIFY(!c.isSmtpPasswordLoading());
    // The value from the old key appears only after the store has failed to answer with one of its
    // own.
    QCOMPARE(c.smtpPassword, encoded);
    QCOMPARE(c.smtpSettings().password, QStringLiteral("legacy-secret"));
    QVERIFY(SettingsSaves::saved(c));
    // The signal may already have come while the save was waited for, and wait() reacts only to a
    // new one. Checking the spy first avoids waiting for something that has passed.
    QVERIFY(!saved.isEmpty() || saved.wait());
    // Takes the entry out of the spy, so that the same check after the next save looks at a new
    // answer.
    QCOMPARE(saved.takeFirst().first().toBool(), false);
    QCOMPARE(iniOf(dir)->value(QStringLiteral("SmtpPassword")).toString(), encoded);

    // A changed password is not written in the clear either; the old key stays as it was.
    c.smtpPassword = QString::fromLatin1(QByteArray("new-secret").toBase64());
    QVERIFY(SettingsSaves::saved(c));
    QVERIFY(!saved.isEmpty() || saved.wait());
    QCOMPARE(iniOf(dir)->value(QStringLiteral("SmtpPassword")).toString(), encoded);
    // Looks for the encoded form, as that is how the member holds it and how a careless save would
    // write it.
    QVERIFY(!fileBytes(dir.file(QStringLiteral("setting.ini"))).contains(QByteArray("new-secret").toBase64()));
}

void TestConfiguration::mailWaitsForThePassword_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<bool>("handedAtOnce");
    QTest::newRow("with login: held until the store answers") << true << false;
    QTest::newRow("without login: no password needed") << false << true;
}

// An alert e-mail asked for while the store is being read is held, not sent
// without its password; here the store fails and the legacy key's password is used.
void TestConfiguration::mailWaitsForThePassword()
{
    QFETCH(bool, login);
    QFETCH(bool, handedAtOnce);
    TempAppDir dir;
    iniOf(dir)->setValue(QStringLiteral("SmtpPassword"), QString::fromLatin1(QByteArray("legacy").toBase64()));
    // Whether a login is needed is what decides between holding the request and answering it at
    // once.
    iniOf(dir)->setValue(QStringLiteral("SmtpAuth"), login);
    Configuration c(nullptr);
    c.loadSettings();
    QList<SmtpSettings> handed;
    QObject sender;
    c.withSmtpSettings(&sender, [&handed](const SmtpSettings &account) { handed << account; });
    // No event loop has run since the load, so the store cannot have answered yet: the account is
    // handed over now only if no password is needed. The waiting check below then lets the answer
    // in.
    QCOMPARE(handed.size(), handedAtOnce ? 1 : 0);
    QTRY_COMPARE(handed.size(), 1);
    QTRY_VERIFY(!c.isSmtpPasswordLoading());
    if (login)
        QCOMPARE(handed.first().password, QStringLiteral("legacy"));

    // Once the password is known, the account is handed over at once.
    c.withSmtpSettings(&sender, [&handed](const SmtpSettings &account) { handed << account; });
    // One account from each request. The held request must not be answered a second time once the
    // password is known.
    QCOMPARE(handed.size(), 2);
}

// Checks the shipped file itself instead of the code that reads it. Each parameter name must be a
// key of the enumeration for its kind, spelled exactly, and an element of any other name leaves
// `known` false and fails, so a misspelled tag is found too.
void TestConfiguration::shippedDefaultsUseExactKeys()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(fileBytes(TestSupport::sourceDir() + QStringLiteral("/install/DefaultParams.xml"))));
    // The enumerations belong to a namespace with its own meta-object, so their keys can be looked
    // up by name at run time without repeating them here.
    const QMetaObject &mo = Velkor::staticMetaObject;
    const QMetaEnum energParam = mo.enumerator(mo.indexOfEnumerator("EnergParam"));
    const QMetaEnum sensorState = mo.enumerator(mo.indexOfEnumerator("SensorState"));
    int alarms = 0;
    int sensors = 0;
    int sounds = 0;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QByteArray param = e.attribute(QStringLiteral("param")).toLatin1();
        bool known = false;
        if (e.tagName() == QLatin1String("AssignedAlarmCondition")) {
            energParam.keyToValue(param.constData(), &known);
            ++alarms;
        } else if (e.tagName() == QLatin1String("AssignedSensorCondition")) {
            sensorState.keyToValue(param.constData(), &known);
            ++sensors;
        } else if (e.tagName() == QLatin1String("SoundAlarm")) {
            // A text that is no valid identifier gives a null QUuid, so this covers a missing guid
            // as well as a malformed one.
            known = !QUuid(e.attribute(QStringLiteral("guid"))).isNull() && e.hasAttribute(QStringLiteral("name"));
            ++sounds;
        }
        QVERIFY2(known, qPrintable(e.tagName() + QLatin1Char(' ') + QString::fromLatin1(param)));
        if (e.tagName() != QLatin1String("SoundAlarm")) {
            const int status = e.attribute(QStringLiteral("status")).toInt();
            // The status has to lie between 0 and 4. A status that is missing or is not a number
            // converts to 0 and is accepted by this check.
            QVERIFY(status >= 0 && status <= 4);
            QVERIFY(textToColor(e.attribute(QStringLiteral("color"))).isValid());
        }
    }
    QVERIFY(alarms > 0);
    // An exact count, unlike the other two kinds: adding or removing a sensor condition in the
    // shipped file has to be followed here.
    QCOMPARE(sensors, 5);
    QVERIFY(sounds > 0);
}

// Compares the copy next to the test program with the one in the source tree, byte for byte, so a
// copy left over from an earlier state of the source is noticed.
void TestConfiguration::shippedDefaultsLieBesideTheProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/DefaultParams.xml");
    QCOMPARE(fileBytes(beside), fileBytes(TestSupport::sourceDir() + QStringLiteral("/install/DefaultParams.xml")));
}

// Creates a QCoreApplication, which supplies the event loop and the program's directory without
// needing a display. The generated moc file is included last because the class is defined in this
// source file and must be known before its generated code.
QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
