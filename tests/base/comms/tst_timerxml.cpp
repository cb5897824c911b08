/*
 * Checks that timers survive being saved as XML and read back, and that damaged or partial XML is
 * read in a defined way. TimerUnit handles the whole list through saveXml and loadXml, while
 * TimerEntry turns one timer into an element and back. Some tests compare a saved and reread list
 * field by field, others feed in hand-written text. Reading problems do not come back to the
 * caller but appear in a log file, so the tests also compare the log's contents. That log is made
 * anew for each test row.
 */
#include "base/comms/TimerUnit.h"
#include "base/diagnostics/Logger.h"

#include "TestSupport.h"

#include <QDomDocument>
#include <QtTest>

namespace {

// The caller supplies the document and must keep it alive while using the returned element, since
// the element's nodes belong to it.
QDomElement parsedRoot(QDomDocument &document, const QString &xml)
{
    QString error;
    // QVERIFY cannot stand here because it expands to a bare return and this function returns a
    // value. A fixture that does not parse therefore ends the whole run, not just one test.
    if (!document.setContent(xml, &error))
        qFatal("fixture does not parse: %s", qPrintable(error));
    return document.documentElement();
}

// What a workspace file holds after a save: serialised and parsed again.
QList<TimerEntry> roundTrip(const QList<TimerEntry> &entries, QString *xml = nullptr)
{
    TimerUnit writer;
    writer.setTimers(entries);
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Project"));
    document.appendChild(root);
    writer.saveXml(document, root);
    const QString text = document.toString(2);
    if (xml)
        *xml = text;

    // The second document is built from the text alone, so a field that never reached the XML
    // cannot show up in the reader.
    QDomDocument reread;
    QDomElement rereadRoot = parsedRoot(reread, text);
    TimerUnit reader;
    // The reader already holds timers before the load. If loadXml appended instead of replacing,
    // the size checks in the calling test would fail.
    reader.createDefaultTimers();
    reader.loadXml(rereadRoot);
    return reader.timers();
}

// Values are picked so that a lost or garbled attribute shows: the name needs XML escaping, the
// interval crosses midnight, and some days are set while others are not.
TimerEntry fullEntry()
{
    TimerEntry entry;
    entry.uuid = QUuid("{d3c5f7a9-2b4d-4f6b-8c8e-1a3f5d7b9c44}");
    entry.name = QStringLiteral("Relay <1> & \"nights\"");
    entry.from = QDateTime::fromString(QStringLiteral("22:00"), QStringLiteral("hh:mm"));
    entry.to = QDateTime::fromString(QStringLiteral("06:05"), QStringLiteral("hh:mm"));
    // Set here so that the round trip can prove they come back false.
    entry.firedFrom = entry.firedTo = true;
    entry.active = true;
    entry.dayMon = entry.dayWed = entry.daySun = true;
    entry.siteUuid = QUuid("{5e7a9c1b-3d5f-4a7b-9c1d-3e5f7a9b1c55}");
    entry.eqType = 3;
    entry.devName = QStringLiteral("IOCard35");
    // A missing devNo reads as 0, so -1 tells a stored number from a default.
    entry.devNo = -1;
    entry.command = Velkor::ActivateRelay3;
    return entry;
}

// Only hours and minutes are stored, so the date part may differ after reading and is left out of
// comparisons. An invalid value becomes a null QTime, which is not equal to midnight; a timer
// without times is thus not mistaken for one at 00:00.
QTime timeOf(const QDateTime &dateTime)
{
    return dateTime.isValid() ? dateTime.time() : QTime();
}

// A failing QCOMPARE leaves only this function: the failure is recorded, but the calling test
// carries on with its next line. firedFrom and firedTo are left out on purpose, as they differ
// after a reread.
void compareStoredFields(const TimerEntry &actual, const TimerEntry &expected)
{
    QCOMPARE(actual.uuid, expected.uuid);
    QCOMPARE(actual.name, expected.name);
    QCOMPARE(timeOf(actual.from), timeOf(expected.from));
    QCOMPARE(timeOf(actual.to), timeOf(expected.to));
    QCOMPARE(actual.active, expected.active);
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        QCOMPARE(actual.appliesOn(day), expected.appliesOn(day));
    QCOMPARE(actual.siteUuid, expected.siteUuid);
    QCOMPARE(actual.eqType, expected.eqType);
    QCOMPARE(actual.devName, expected.devName);
    QCOMPARE(actual.devNo, expected.devNo);
    QCOMPARE(actual.command, expected.command);
}

} // namespace

// Qt Test finds the tests through the private slots. A slot ending in _data supplies the rows for
// the slot of the same name, and init and cleanup run around each row.
class TestTimerXml : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTripKeepsEveryField_data();
    void roundTripKeepsEveryField();
    void writtenAttributes();
    void readsAWorkspaceFile();
    void missingAttributesTakeDefaults();
    void unreadableAttributeIsReported_data();
    void unreadableAttributeIsReported();
    void onlyTimerChildrenInDocumentOrder();
    void fileWithoutTimersGivesEmptySchedule();

private:
    // Problems reported while reading land in the text log.
    QStringList logged() const { return m_log->readLog(); }

    // Both are owned here, created in init and deleted in cleanup.
    TempAppDir *m_dir = nullptr;
    Logger *m_log = nullptr;
};

// The folder comes first because the log file lies in it. Starting with a new log per row keeps
// reports from earlier rows out of the counts.
void TestTimerXml::init()
{
    m_dir = new TempAppDir;
    QVERIFY(m_dir->isValid());
    m_log = new Logger(m_dir->file(QStringLiteral("Log.txt")));
    m_log->setEnabled(true);
}

// The log goes before the folder that holds its file. If init stopped at the folder check, m_log
// is still null, which delete accepts.
void TestTimerXml::cleanup()
{
    delete m_log;
    m_log = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

void TestTimerXml::roundTripKeepsEveryField_data()
{
    QTest::addColumn<TimerEntry>("entry");
    QTest::newRow("full entry") << fullEntry();

    // A command value that has no name must still come back as -1, and without a report.
    TimerEntry unnamedCommand = fullEntry();
    unnamedCommand.command = Velkor::CommandSend(-1);
    QTest::newRow("command without a key") << unnamedCommand;

    TimerEntry noTimes = fullEntry();
    noTimes.from = QDateTime();
    noTimes.to = QDateTime();
    QTest::newRow("no times") << noTimes;

    TimerEntry bare;
    QTest::newRow("blank entry") << bare;

    // Limits of the stored forms: 0xff is the largest eqType that fits a byte, and 23:59 and 00:00
    // are the ends of the clock. The days are the exact opposite of those in fullEntry, so between
    // the two rows each day is stored both set and unset.
    TimerEntry extremes = fullEntry();
    extremes.eqType = 0xff;
    extremes.devNo = 63;
    extremes.from = QDateTime::fromString(QStringLiteral("23:59"), QStringLiteral("hh:mm"));
    extremes.to = QDateTime::fromString(QStringLiteral("00:00"), QStringLiteral("hh:mm"));
    extremes.dayMon = extremes.dayWed = extremes.daySun = false;
    extremes.dayTue = extremes.dayThu = extremes.dayFri = extremes.daySat = true;
    extremes.command = Velkor::TWOut4;
    QTest::newRow("extremes") << extremes;
}

void TestTimerXml::roundTripKeepsEveryField()
{
    QFETCH(TimerEntry, entry);
    // The full entry follows the one under test to show that unusual values in one timer do not
    // affect the next.
    const QList<TimerEntry> reread = roundTrip({entry, fullEntry()});
    QCOMPARE(reread.size(), 2);
    compareStoredFields(reread.at(0), entry);
    compareStoredFields(reread.at(1), fullEntry());
    QVERIFY(!reread.at(0).firedFrom); // latches are never stored
    QVERIFY(!reread.at(0).firedTo);
    QCOMPARE(logged(), QStringList());
}

// Pins the exact spelling in the file, which a round trip cannot do: a change made to writer and
// reader alike would pass there but break existing files.
void TestTimerXml::writtenAttributes()
{
    QString xml;
    roundTrip({fullEntry()}, &xml);
    QDomDocument document;
    const QDomElement timer = parsedRoot(document, xml).firstChildElement();
    QCOMPARE(timer.tagName(), QStringLiteral("Timer"));
    QVERIFY(!timer.hasChildNodes());
    QCOMPARE(timer.attribute("uuid"), QStringLiteral("{d3c5f7a9-2b4d-4f6b-8c8e-1a3f5d7b9c44}"));
    QCOMPARE(timer.attribute("siteUuid"), QStringLiteral("{5e7a9c1b-3d5f-4a7b-9c1d-3e5f7a9b1c55}"));
    // Written as two hexadecimal digits with a prefix, so 3 becomes 0x03.
    QCOMPARE(timer.attribute("eqType"), QStringLiteral("0x03"));
    QCOMPARE(timer.attribute("devNo"), QStringLiteral("-1"));
    QCOMPARE(timer.attribute("cmd"), QStringLiteral("ActivateRelay3"));
    QCOMPARE(timer.attribute("from"), QStringLiteral("22:00"));
    QCOMPARE(timer.attribute("to"), QStringLiteral("06:05"));
    QCOMPARE(timer.attribute("active"), QStringLiteral("1"));
    QCOMPARE(timer.attribute("dayMon"), QStringLiteral("1"));
    QCOMPARE(timer.attribute("dayTue"), QStringLiteral("0"));
    QCOMPARE(timer.attribute("name"), fullEntry().name);
    QVERIFY(!timer.hasAttribute("firedFrom"));

    TimerUnit defaults;
    defaults.createDefaultTimers();
    QDomDocument saved;
    QDomElement root = saved.createElement(QStringLiteral("Project"));
    defaults.saveXml(saved, root);
    const QDomElement first = root.firstChildElement();
    QCOMPARE(first.attribute("name"), QStringLiteral("Timer1"));
    QCOMPARE(first.attribute("cmd"), QStringLiteral("Empty"));
    QCOMPARE(first.attribute("eqType"), QStringLiteral("0x00"));
    // The default start is second 0 of the epoch shown in local time, so the expected text depends
    // on the machine's zone: 00:00 in UTC, 01:00 where the clock was then one hour ahead.
    QCOMPARE(first.attribute("from"), QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("hh:mm")));
    QCOMPARE(root.lastChildElement().attribute("name"), QStringLiteral("Timer2"));
}

// The text is written by hand and not by saveXml, so it can hold forms the writer does not
// produce, such as eqType "03" and a day of "2", along with elements that are not timers.
void TestTimerXml::readsAWorkspaceFile()
{
    QDomDocument document;
    const QDomElement root = parsedRoot(document, QStringLiteral(
        "<Project Company=\"Velkor Ltd\" Product=\"Palisor\">\n"
        "  <ColorStatus alarmCaption=\"Alarm\"/>\n"
        "  <Timer uuid=\"{c2b4e6f8-1a3c-4e5a-9b7d-0f2e4c6a8b33}\" name=\"Timer1\" active=\"0\""
        " siteUuid=\"{00000000-0000-0000-0000-000000000000}\" devName=\"\" eqType=\"0x00\" devNo=\"-1\""
        " cmd=\"Empty\" from=\"00:00\" to=\"00:00\" dayMon=\"1\" dayTue=\"1\" dayWed=\"1\" dayThu=\"1\""
        " dayFri=\"1\" daySat=\"1\" daySun=\"1\"/>\n"
        "  <Timer uuid=\"{d3c5f7a9-2b4d-4f6b-8c8e-1a3f5d7b9c44}\" name=\"Relay 1 nights\" active=\"1\""
        " siteUuid=\"{5e7a9c1b-3d5f-4a7b-9c1d-3e5f7a9b1c55}\" devName=\"IOCard35\" eqType=\"03\" devNo=\"35\""
        " cmd=\"ActivateRelay1\" from=\"22:00\" to=\"06:00\" dayMon=\"1\" dayTue=\"1\" dayWed=\"1\""
        " dayThu=\"1\" dayFri=\"2\" daySat=\"0\" daySun=\"0\"/>\n"
        "  <Workplaces/>\n"
        "</Project>\n"));
    TimerUnit unit;
    unit.loadXml(root);
    QCOMPARE(logged(), QStringList());

    const QList<TimerEntry> entries = unit.timers();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).name, QStringLiteral("Timer1"));
    QVERIFY(!entries.at(0).active);
    QVERIFY(entries.at(0).siteUuid.isNull());
    QCOMPARE(entries.at(0).command, Velkor::Empty);
    QCOMPARE(entries.at(0).devNo, -1);

    const TimerEntry &relay = entries.at(1);
    QCOMPARE(relay.uuid, QUuid("{d3c5f7a9-2b4d-4f6b-8c8e-1a3f5d7b9c44}"));
    QVERIFY(relay.active);
    QCOMPARE(relay.eqType, uchar(3)); // hexadecimal with or without "0x"
    QCOMPARE(relay.devNo, 35);
    QCOMPARE(relay.command, Velkor::ActivateRelay1);
    QCOMPARE(relay.from.time(), QTime(22, 0));
    QCOMPARE(relay.to.time(), QTime(6, 0));
    QVERIFY(relay.dayFri); // any non-zero number is set
    QVERIFY(!relay.daySat);
}

void TestTimerXml::missingAttributesTakeDefaults()
{
    QDomDocument document;
    TimerUnit unit;
    unit.loadXml(parsedRoot(document, QStringLiteral("<Project><Timer/></Project>")));
    QCOMPARE(logged(), QStringList()); // a missing attribute is no fault

    // value(0) gives a default-constructed entry when the list is empty, so the size check below
    // is what proves that a timer was read.
    const TimerEntry entry = unit.timers().value(0);
    QCOMPARE(unit.timers().size(), 1);
    QVERIFY(entry.uuid.isNull());
    QVERIFY(entry.name.isEmpty());
    QVERIFY(!entry.active);
    QVERIFY(entry.siteUuid.isNull());
    QCOMPARE(entry.eqType, uchar(0));
    QCOMPARE(entry.devNo, 0);
    QCOMPARE(int(entry.command), -1);
    // A missing time stays invalid and does not turn into midnight.
    QVERIFY(!entry.from.isValid());
    QVERIFY(!entry.to.isValid());
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        QVERIFY(!entry.appliesOn(day));
}

// The texts fail in different ways: some are not of the right kind at all, while others look right
// but are out of range. 0x1ff is 511, above the 255 a byte holds; 99999999999 exceeds a 32-bit
// int; 25:99 has the shape of a time but is none.
void TestTimerXml::unreadableAttributeIsReported_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("text");
    QTest::newRow("uuid") << "uuid" << "{not-a-uuid}";
    QTest::newRow("siteUuid") << "siteUuid" << "site 5";
    QTest::newRow("active") << "active" << "yes";
    QTest::newRow("eqType not hexadecimal") << "eqType" << "0xzz";
    QTest::newRow("eqType beyond a byte") << "eqType" << "0x1ff";
    QTest::newRow("devNo") << "devNo" << "seven";
    QTest::newRow("devNo beyond an int") << "devNo" << "99999999999";
    QTest::newRow("cmd") << "cmd" << "LaunchAll";
    QTest::newRow("from") << "from" << "25:99";
    QTest::newRow("to") << "to" << "noon";
    QTest::newRow("dayTue") << "dayTue" << "x";
}

// An unreadable attribute takes its default and is reported; the rest of the
// element and the elements after it are read as usual.
void TestTimerXml::unreadableAttributeIsReported()
{
    QFETCH(QString, attribute);
    QFETCH(QString, text);

    TimerEntry expected = fullEntry();
    // fullEntry leaves Tuesday unset, which is also the default. Set here, the dayTue row has to
    // change it from true to false, so the fallback becomes visible.
    expected.dayTue = true;
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Project"));
    document.appendChild(root);
    // Starts as a correct element and has one attribute overwritten, so anything else that differs
    // after reading is an error of the reader.
    QDomElement broken = expected.toElement(document);
    broken.setAttribute(attribute, text);
    root.appendChild(broken);
    root.appendChild(fullEntry().toElement(document));

    QDomDocument reread;
    TimerUnit unit;
    unit.loadXml(parsedRoot(reread, document.toString(2)));
    const QStringList problems = logged();
    // Exactly one report also shows that the intact attributes and the second timer raised none.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.at(0).contains(attribute) && problems.at(0).contains(text), qPrintable(problems.at(0)));
    QVERIFY2(problems.at(0).startsWith(QLatin1String("SystemError;Timer;")), qPrintable(problems.at(0)));
    QVERIFY2(problems.at(0).contains(expected.name), qPrintable(problems.at(0)));

    const QList<TimerEntry> entries = unit.timers();
    QCOMPARE(entries.size(), 2);
    TimerEntry withDefault = expected;
    // A null element has no attributes, so each field of blank holds the reader's own default.
    // Only the field named by the row is copied from it; for "devNo" that means -1 is expected to
    // become 0 and the rest to stay.
    const TimerEntry blank = TimerEntry::fromElement(QDomElement());
    if (attribute == "uuid") withDefault.uuid = blank.uuid;
    if (attribute == "siteUuid") withDefault.siteUuid = blank.siteUuid;
    if (attribute == "active") withDefault.active = blank.active;
    if (attribute == "eqType") withDefault.eqType = blank.eqType;
    if (attribute == "devNo") withDefault.devNo = blank.devNo;
    if (attribute == "cmd") withDefault.command = blank.command;
    if (attribute == "from") withDefault.from = blank.from;
    if (attribute == "to") withDefault.to = blank.to;
    if (attribute == "dayTue") withDefault.dayTue = blank.dayTue;
    compareStoredFields(entries.at(0), withDefault);
    compareStoredFields(entries.at(1), fullEntry());
}

// Only direct children of the root count, so the Timer inside Workplaces is passed over. Text or
// child elements inside a Timer do not keep it from being read.
void TestTimerXml::onlyTimerChildrenInDocumentOrder()
{
    QDomDocument document;
    const QDomElement root = parsedRoot(document, QStringLiteral(
        "<Project>"
        "<Timer name=\"first\"/>"
        "<SoundAlarm name=\"not a timer\"/>"
        "<Workplaces><Timer name=\"nested\"/></Workplaces>"
        "<Timer name=\"second\">stray text<Child/></Timer>"
        "<Timer name=\"third\"/>"
        "</Project>"));
    TimerUnit unit;
    unit.loadXml(root);
    QStringList names;
    for (const TimerEntry &entry : unit.timers())
        names << entry.name;
    QCOMPARE(names, (QStringList{"first", "second", "third"}));
}

void TestTimerXml::fileWithoutTimersGivesEmptySchedule()
{
    QDomDocument document;
    TimerUnit unit;
    // With timers present beforehand, an empty result proves that the load clears the list, and
    // that a file without timers does not bring the defaults back.
    unit.createDefaultTimers();
    unit.loadXml(parsedRoot(document, QStringLiteral("<Project><Workplaces/></Project>")));
    QVERIFY(unit.timers().isEmpty());
}

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTimerXml)
#include "tst_timerxml.moc"
