/*
 * Checks the weekly schedule in TimerUnit: an entry sends true in its from minute and false in its
 * to minute, once each, with the latches firedFrom and firedTo holding back the later ticks of
 * that minute. The tests of these rules set a replaceable clock and call the scan directly through
 * tick(), with no thread or timer involved. The last two run the unit on its own thread through
 * the local SchedulerThread, to check queued delivery and locking. Clock and Intervals are shared
 * by the process, so the helpers restore them on destruction.
 */
#include "base/comms/TimerUnit.h"
#include "base/diagnostics/Clock.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <mutex>

Q_DECLARE_METATYPE(QList<QDateTime>)

namespace {

// The unit matches entries by weekday, so these dates must really fall on the days they are named
// after; 14 December 2026 is a Monday.
const QDate Monday(2026, 12, 14);
const QDate Tuesday(2026, 12, 15);
const QDate Sunday(2026, 12, 20);
const QUuid SiteUuid("{5e7a9c1b-3d5f-4a7b-9c1d-3e5f7a9b1c55}");

QDateTime at(const QDate &date, const char *time)
{
    return QDateTime(date, QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss")));
}

QDateTime timeOfDay(const char *hhmm)
{
    // Only the time of day is given, so Qt fills in its own default date, 1 January 1900. The
    // entries still fire in 2026, as the unit compares hours and minutes and takes the day from
    // the weekday flags.
    return QDateTime::fromString(QString::fromLatin1(hhmm), QStringLiteral("hh:mm"));
}

// Monday 08:00 to 08:30, relay 3 of I/O card 35.
TimerEntry mondayEntry()
{
    TimerEntry entry;
    // Each call makes a new uuid, so two calls give the unit two different entries. The latches
    // keep their defaults.
    entry.uuid = QUuid::createUuid();
    entry.name = QStringLiteral("Relay 3 mornings");
    entry.from = timeOfDay("08:00");
    entry.to = timeOfDay("08:30");
    entry.active = true;
    entry.dayMon = true;
    entry.siteUuid = SiteUuid;
    entry.eqType = 3;
    entry.devName = QStringLiteral("IOCard35");
    entry.devNo = 35;
    entry.command = Velkor::ActivateRelay3;
    return entry;
}

// The wall clock as the scheduler sees it; safe to read from the scheduler thread
// while the test thread moves it.
class TestClock
{
public:
    TestClock()
    {
        // The source reads this object, possibly from the scheduler thread, so a test declares its
        // clock before its scheduler: the scheduler then goes first and no scan outlives the
        // clock. Until set() is called the time is the epoch.
        Clock::setSource([this] { return QDateTime::fromMSecsSinceEpoch(m_msecs.load()); });
    }
    ~TestClock() { Clock::setSource({}); }
    void set(const QDateTime &time) { m_msecs = time.toMSecsSinceEpoch(); }

private:
    std::atomic<qint64> m_msecs{0};
};

// Runs a unit the way the main window does: its own thread "TimerUnitThread",
// run() on start, deleted when the thread finishes.
class SchedulerThread
{
public:
    explicit SchedulerThread(int tickMs)
    {
        Intervals intervals;
        intervals.schedulerTickMs = tickMs;
        Intervals::setCurrent(intervals);
        // Created without a parent, because Qt refuses to move an object that has one to another
        // thread.
        unit = new TimerUnit(nullptr);
        thread.setObjectName(QStringLiteral("TimerUnitThread"));
        QObject::connect(&thread, &QThread::started, unit, &TimerUnit::run);
        // Qt still carries out deferred deletions after finished, though the thread's event loop
        // has ended, so the unit is deleted on its own thread.
        QObject::connect(&thread, &QThread::finished, unit, &QObject::deleteLater);
        // The unit goes on its thread after `finished`, as the thread's last step.
        QObject::connect(unit, &QObject::destroyed, [this] { const std::lock_guard<std::mutex> passed(ended); });
        unit->moveToThread(&thread);
    }
    ~SchedulerThread()
    {
        thread.quit();
        thread.wait();
        // QThread::wait() learns of the end under Qt's own locks, which
        // ThreadSanitizer cannot see: the thread's last step passes this mutex, taken
        // here too, so that its reads of the test's clock, and the unit's farewell to
        // the station's scheduler, end before the next test reuses them.
        const std::lock_guard<std::mutex> joined(ended);
        Intervals::setCurrent(Intervals());
    }
    void start() { thread.start(QThread::InheritPriority); }

    // Deleted by the thread's end, not by this class's destructor: the pointer dangles once the
    // thread has finished.
    TimerUnit *unit;
    QThread thread;
    std::mutex ended;
};

// Runs one scan on the calling thread and returns when its signals have been delivered to direct
// receivers. The slot is looked up by name, so renaming it shows as a failure here, not as a build
// error.
void tick(TimerUnit &unit)
{
    QVERIFY(QMetaObject::invokeMethod(&unit, "afterTimer", Qt::DirectConnection));
}

} // namespace

class TestTimerUnit : public QObject
{
    Q_OBJECT

private slots:
    void firesAtItsMinuteOnItsDays_data();
    void firesAtItsMinuteOnItsDays();
    void commandCarriesTheEntrysTarget();
    void skippedEntryKeepsItsLatches_data();
    void skippedEntryKeepsItsLatches();
    void replacementWithinTheMinute_data();
    void replacementWithinTheMinute();
    void entryMovedIntoTheCurrentMinuteFires();
    void loadingResetsTheLatches();
    void tickPeriodFollowsEveryTick();
    void defaultTimers();
    void commandNames_data();
    void commandNames();
    void globalPointerFollowsTheUnit();
    void receiverMayCallBackWhileSignalled();
    void commandArrivesQueuedOnTheGuiThread();
    void replacingWhileTheSchedulerScans();
};

void TestTimerUnit::firesAtItsMinuteOnItsDays_data()
{
    QTest::addColumn<TimerEntry>("entry");
    QTest::addColumn<QList<QDateTime>>("ticks");
    QTest::addColumn<QStringList>("sent"); // "<tick index>:<value>"

    const TimerEntry monday = mondayEntry();
    // Index 1 is the first tick in the from minute and sends true; 2 and 3 are held back by the
    // latch, and 4 clears it. Index 6 sends false at 08:30:00, and 7 is latched again.
    QTest::newRow("Monday row on a Monday")
        << monday
        << QList<QDateTime>{at(Monday, "07:59:59"), at(Monday, "08:00:00"), at(Monday, "08:00:01"),
                            at(Monday, "08:00:59"), at(Monday, "08:01:00"), at(Monday, "08:29:59"),
                            at(Monday, "08:30:00"), at(Monday, "08:30:42"), at(Monday, "08:31:00")}
        << QStringList{"1:true", "6:false"};
    QTest::newRow("Monday row on a Tuesday")
        << monday << QList<QDateTime>{at(Tuesday, "08:00:00"), at(Tuesday, "08:30:00")} << QStringList();
    // Without the tick at 08:01:00 the latch would stay set for the week and the next Monday would
    // send nothing: it is a scan outside the minute that clears it.
    QTest::newRow("again after leaving the minute")
        << monday << QList<QDateTime>{at(Monday, "08:00:00"), at(Monday, "08:01:00"), at(Monday.addDays(7), "08:00:10")}
        << QStringList{"0:true", "2:true"};
    // The match is on the minute, not on second 0, so a late scan at 08:00:37 still sends.
    QTest::newRow("first tick late in the minute")
        << monday << QList<QDateTime>{at(Monday, "08:00:37"), at(Monday, "08:00:38")} << QStringList{"0:true"};

    TimerEntry tuesday = monday;
    tuesday.dayMon = false;
    tuesday.dayTue = true;
    QTest::newRow("Tuesday row")
        << tuesday << QList<QDateTime>{at(Monday, "08:00:00"), at(Tuesday, "08:00:00"), at(Tuesday, "08:30:00")}
        << QStringList{"1:true", "2:false"};

    TimerEntry sunday = monday;
    sunday.dayMon = false;
    sunday.daySun = true;
    QTest::newRow("Sunday row")
        << sunday << QList<QDateTime>{at(Monday, "08:00:00"), at(Sunday, "08:00:00")} << QStringList{"1:true"};

    // Both ends are due in one scan, which sends true before false, so false is the last word.
    TimerEntry sameMinute = monday;
    sameMinute.to = sameMinute.from;
    QTest::newRow("from equal to to")
        << sameMinute << QList<QDateTime>{at(Monday, "08:00:00"), at(Monday, "08:00:01")}
        << QStringList{"0:true", "0:false"};

    TimerEntry inactive = monday;
    inactive.active = false;
    QTest::newRow("inactive") << inactive << QList<QDateTime>{at(Monday, "08:00:00"), at(Monday, "08:30:00")}
                              << QStringList();

    TimerEntry empty = monday;
    empty.command = Velkor::Empty;
    QTest::newRow("Empty command") << empty << QList<QDateTime>{at(Monday, "08:00:00"), at(Monday, "08:30:00")}
                                   << QStringList();

    // An invalid from matches no minute, but the to end works by itself and sends false at 08:30.
    TimerEntry noFrom = monday;
    noFrom.from = QDateTime();
    QTest::newRow("missing from") << noFrom << QList<QDateTime>{at(Monday, "08:00:00"), at(Monday, "08:30:00")}
                                  << QStringList{"1:false"};

    // The router drops it after the main window has logged it.
    TimerEntry unknownCommand = monday;
    unknownCommand.command = Velkor::CommandSend(-1);
    QTest::newRow("unknown command") << unknownCommand << QList<QDateTime>{at(Monday, "08:00:00")}
                                     << QStringList{"0:true"};
}

void TestTimerUnit::firesAtItsMinuteOnItsDays()
{
    QFETCH(TimerEntry, entry);
    QFETCH(QList<QDateTime>, ticks);
    QFETCH(QStringList, sent);

    TestClock clock;
    TimerUnit unit;
    unit.setTimers({entry});
    QStringList emitted;
    // Captured by reference below, so each emission is labelled with the tick that caused it. The
    // connection is direct, within one thread, hence index has not moved on yet.
    int index = 0;
    connect(&unit, &TimerUnit::timerCommand, this,
            [&](QUuid, uchar, int, Velkor::CommandSend, const QVariant &value) {
                emitted << QStringLiteral("%1:%2").arg(index).arg(value.toBool() ? "true" : "false");
            });
    for (; index < ticks.size(); ++index) {
        clock.set(ticks.at(index));
        tick(unit);
    }
    QCOMPARE(emitted, sent);
}

void TestTimerUnit::commandCarriesTheEntrysTarget()
{
    TestClock clock;
    TimerUnit unit;
    TimerEntry other = mondayEntry();
    other.from = timeOfDay("08:00");
    other.siteUuid = QUuid::createUuid();
    other.devNo = 40;
    other.command = Velkor::ActivateRelay8;
    unit.setTimers({mondayEntry(), other});
    QSignalSpy spy(&unit, &TimerUnit::timerCommand);

    clock.set(at(Monday, "08:00:00"));
    tick(unit);

    QCOMPARE(spy.count(), 2);
    const QList<QVariant> first = spy.at(0);
    QCOMPARE(first.at(0).toUuid(), SiteUuid);
    QCOMPARE(first.at(1).value<uchar>(), uchar(3));
    QCOMPARE(first.at(2).toInt(), 35);
    QCOMPARE(first.at(3).value<Velkor::CommandSend>(), Velkor::ActivateRelay3);
    QCOMPARE(first.at(4), QVariant(true));
    // List order is emission order.
    QCOMPARE(spy.at(1).at(0).toUuid(), other.siteUuid);
    QCOMPARE(spy.at(1).at(2).toInt(), 40);
    QCOMPARE(spy.at(1).at(3).value<Velkor::CommandSend>(), Velkor::ActivateRelay8);
}

void TestTimerUnit::skippedEntryKeepsItsLatches_data()
{
    QTest::addColumn<TimerEntry>("entry");
    TimerEntry entry = mondayEntry();
    // The unit does not know this uuid yet, so it takes the latches over as given.
    entry.firedFrom = entry.firedTo = true;

    TimerEntry inactive = entry;
    inactive.active = false;
    QTest::newRow("inactive") << inactive;
    TimerEntry empty = entry;
    empty.command = Velkor::Empty;
    QTest::newRow("Empty command") << empty;
    TimerEntry otherDay = entry;
    otherDay.dayMon = false;
    otherDay.dayTue = true;
    QTest::newRow("other weekday") << otherDay;
}

void TestTimerUnit::skippedEntryKeepsItsLatches()
{
    QFETCH(TimerEntry, entry);
    TestClock clock;
    TimerUnit unit;
    unit.setTimers({entry});

    clock.set(at(Monday, "12:00:00")); // outside both minutes: a scanned entry would clear its latches
    tick(unit);

    const TimerEntry after = unit.timers().value(0);
    QVERIFY(after.firedFrom);
    QVERIFY(after.firedTo);
}

void TestTimerUnit::replacementWithinTheMinute_data()
{
    QTest::addColumn<bool>("sameUuid");
    QTest::addColumn<QString>("newFrom");
    QTest::addColumn<int>("sentAgain");

    // A list copied before the entry fired and written back in its minute (the
    // timer dialog) must not fire it twice.
    QTest::newRow("unchanged entry") << true << "08:00" << 0;
    QTest::newRow("new entry of the same minute") << false << "08:00" << 1;
    QTest::newRow("moved to another minute") << true << "09:00" << 0;
}

void TestTimerUnit::replacementWithinTheMinute()
{
    QFETCH(bool, sameUuid);
    QFETCH(QString, newFrom);
    QFETCH(int, sentAgain);

    TestClock clock;
    TimerUnit unit;
    unit.setTimers({mondayEntry()});
    const QList<TimerEntry> copy = unit.timers();
    QSignalSpy spy(&unit, &TimerUnit::timerCommand);
    clock.set(at(Monday, "08:00:00"));
    tick(unit);
    QCOMPARE(spy.count(), 1);

    QList<TimerEntry> edited = copy;
    edited[0].from = QDateTime::fromString(newFrom, QStringLiteral("hh:mm"));
    if (!sameUuid)
        edited[0].uuid = QUuid::createUuid();
    // With uuid and from unchanged, the unit carries its own set latch over to the copy, whose
    // latch is clear, and the count stays 1. A new uuid has no latch to inherit and sends, giving
    // 2. The entry moved to 09:00 is not due at 08:00:20.
    unit.setTimers(edited);
    clock.set(at(Monday, "08:00:20"));
    tick(unit);
    QCOMPARE(spy.count(), 1 + sentAgain);
}

void TestTimerUnit::entryMovedIntoTheCurrentMinuteFires()
{
    TestClock clock;
    TimerUnit unit;
    TimerEntry entry = mondayEntry();
    entry.from = timeOfDay("07:00");
    unit.setTimers({entry});
    QSignalSpy spy(&unit, &TimerUnit::timerCommand);
    // 07:00 is not due now, so this tick sends nothing and the single command counted at the end
    // comes from the second one.
    clock.set(at(Monday, "08:00:00"));
    tick(unit);

    entry.from = timeOfDay("08:00");
    entry.firedFrom = true; // a stale latch of the copy belongs to its old minute
    unit.setTimers({entry});
    tick(unit);
    QCOMPARE(spy.count(), 1);
}

void TestTimerUnit::loadingResetsTheLatches()
{
    TestClock clock;
    TimerUnit unit;
    unit.setTimers({mondayEntry()});
    clock.set(at(Monday, "08:00:00"));
    tick(unit);
    QVERIFY(unit.timers().value(0).firedFrom);

    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Project"));
    document.appendChild(root);
    // Saving and loading the same element shows that latches do not survive the trip, unlike in
    // setTimers(), which keeps the latch of an entry with the same uuid and from.
    unit.saveXml(document, root);
    unit.loadXml(root);

    QVERIFY(!unit.timers().value(0).firedFrom);
    QSignalSpy spy(&unit, &TimerUnit::timerCommand);
    clock.set(at(Monday, "08:00:30"));
    tick(unit);
    QCOMPARE(spy.count(), 1); // a workspace opened again within the minute sends again
}

void TestTimerUnit::tickPeriodFollowsEveryTick()
{
    TestClock clock;
    TimerUnit unit;
    unit.setTimers({mondayEntry()});
    QStringList order;
    connect(&unit, &TimerUnit::timerCommand, this, [&] { order << "command"; });
    connect(&unit, &TimerUnit::timerTick, this, [&] { order << "tick"; });
    connect(&unit, &TimerUnit::timerTickPeriod, this, [&](int period) { order << QStringLiteral("period %1").arg(period); });

    // 07:59:59 sends no command, yet tick and period still go out. At 08:00:00 the command
    // precedes them, and the third tick, in the same minute, is latched and gives the pair alone.
    clock.set(at(Monday, "07:59:59"));
    tick(unit);
    clock.set(at(Monday, "08:00:00"));
    tick(unit);
    tick(unit);

    QCOMPARE(order, (QStringList{"tick", "period 1", "command", "tick", "period 1", "tick", "period 1"}));
}

void TestTimerUnit::defaultTimers()
{
    TimerUnit unit;
    unit.setTimers({mondayEntry()});
    // Replaces the schedule instead of adding to it: the Monday entry set above is gone and two
    // remain.
    unit.createDefaultTimers();

    const QList<TimerEntry> entries = unit.timers();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).name, QStringLiteral("Timer1"));
    QCOMPARE(entries.at(1).name, QStringLiteral("Timer2"));
    QVERIFY(entries.at(0).uuid != entries.at(1).uuid);
    for (const TimerEntry &entry : entries) {
        QVERIFY(!entry.uuid.isNull());
        QVERIFY(!entry.active);
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
            QVERIFY(entry.appliesOn(day));
        QCOMPARE(entry.from, QDateTime::fromSecsSinceEpoch(0));
        QCOMPARE(entry.to, QDateTime::fromSecsSinceEpoch(0));
        QVERIFY(entry.siteUuid.isNull());
        QCOMPARE(entry.eqType, uchar(0));
        QVERIFY(entry.devName.isEmpty());
        QCOMPARE(entry.devNo, -1);
        QCOMPARE(entry.command, Velkor::Empty);
        QVERIFY(!entry.firedFrom);
        QVERIFY(!entry.firedTo);
    }
}

void TestTimerUnit::commandNames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("name");
    // The numbers are written out, not taken from the enum, so that a renumbered command fails
    // here.
    QTest::newRow("GlobalEnerg") << 24 << "GlobalEnerg";
    QTest::newRow("ActivateRelay1") << 16 << "ActivateRelay1";
    QTest::newRow("Empty") << 0 << "Empty";
    QTest::newRow("TWOut4") << 30 << "TWOut4";
}

void TestTimerUnit::commandNames()
{
    QFETCH(int, command);
    QFETCH(QString, name);
    QCOMPARE(TimerEntry::commandName(Velkor::CommandSend(command)), name);
    QCOMPARE(int(TimerEntry::commandFromName(name)), command);

    // 31 is one past TWOut4, the highest value in the rows above. A number without a name gives a
    // null string, and an unknown, empty or wrongly cased name gives -1.
    QVERIFY(TimerEntry::commandName(Velkor::CommandSend(-1)).isNull());
    QVERIFY(TimerEntry::commandName(Velkor::CommandSend(31)).isNull());
    QCOMPARE(int(TimerEntry::commandFromName(QStringLiteral("Launch"))), -1);
    QCOMPARE(int(TimerEntry::commandFromName(QString())), -1);
    QCOMPARE(int(TimerEntry::commandFromName(QStringLiteral("globalenerg"))), -1);
}

void TestTimerUnit::globalPointerFollowsTheUnit()
{
    {
        TimerUnit first;
        QCOMPARE(theTimerUnit, &first);
        {
            TimerUnit second;
            QCOMPARE(theTimerUnit, &second);
        }
        // The first unit still exists, but the pointer is cleared, not handed back to it: it
        // follows the unit created last.
        QCOMPARE(theTimerUnit, nullptr);
    }
    QCOMPARE(theTimerUnit, nullptr);
    // Registering twice is harmless and the short name is the enum's type.
    QCOMPARE(QMetaType::type("CommandSend"), qMetaTypeId<Velkor::CommandSend>());
}

// The lock is released before signals go out: a receiver connected directly may
// read and replace the schedule (with the lock held this would deadlock).
void TestTimerUnit::receiverMayCallBackWhileSignalled()
{
    TestClock clock;
    TimerUnit unit;
    // Two entries with different uuids, due in the same minute. The first call cuts the list to
    // one and the second to none, so removeFirst() finds an entry both times.
    unit.setTimers({mondayEntry(), mondayEntry()});
    int calls = 0;
    connect(&unit, &TimerUnit::timerCommand, this, [&] {
        ++calls;
        QList<TimerEntry> entries = unit.timers();
        entries.removeFirst();
        unit.setTimers(entries);
    }, Qt::DirectConnection);
    connect(&unit, &TimerUnit::timerTick, this, [&] { unit.createDefaultTimers(); }, Qt::DirectConnection);

    clock.set(at(Monday, "08:00:00"));
    tick(unit);

    QCOMPARE(calls, 2); // both were due before the first receiver changed the list
    QCOMPARE(unit.timers().size(), 2);
    QCOMPARE(unit.timers().at(0).name, QStringLiteral("Timer1"));
}

void TestTimerUnit::commandArrivesQueuedOnTheGuiThread()
{
    TestClock clock;
    clock.set(at(Monday, "08:00:00"));
    SchedulerThread scheduler(5);
    TimerEntry entry = mondayEntry();
    // Both ends fall into the one minute the clock stands at, giving two commands from the first
    // scan.
    entry.to = entry.from;
    scheduler.unit->setTimers({entry});

    struct Arrival
    {
        QThread *thread;
        QUuid siteUuid;
        int devNo;
        Velkor::CommandSend command;
        QVariant value;
    };
    QList<Arrival> arrivals;
    int ticks = 0;
    QObject receiver; // lives on the GUI thread
    // The unit emits on its own thread, so the arguments are copied into an event for the
    // receiver's thread. Qt can only do that for registered types; with CommandSend unregistered
    // the command would not arrive.
    connect(scheduler.unit, &TimerUnit::timerCommand, &receiver,
            [&](QUuid siteUuid, uchar, int devNo, Velkor::CommandSend command, const QVariant &value) {
                arrivals.append({QThread::currentThread(), siteUuid, devNo, command, value});
            });
    connect(scheduler.unit, &TimerUnit::timerTick, &receiver, [&] {
        QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++ticks;
    });
    scheduler.start();

    QTRY_VERIFY(ticks >= 5);
    QCOMPARE(arrivals.size(), 2); // once per minute, however many ticks it has
    for (const Arrival &arrival : qAsConst(arrivals)) {
        QCOMPARE(arrival.thread, QCoreApplication::instance()->thread());
        QCOMPARE(arrival.siteUuid, SiteUuid);
        QCOMPARE(arrival.devNo, 35);
        QCOMPARE(arrival.command, Velkor::ActivateRelay3);
    }
    QCOMPARE(arrivals.at(0).value, QVariant(true));
    QCOMPARE(arrivals.at(1).value, QVariant(false));
    QCOMPARE(scheduler.unit->thread()->objectName(), QStringLiteral("TimerUnitThread"));
}

// The GUI thread replaces, loads, copies and saves the schedule while the scheduler
// scans it and flips its latches as fast as it can. Run under AddressSanitizer.
void TestTimerUnit::replacingWhileTheSchedulerScans()
{
    // Each call of the clock moves between the entries' minute and the next one, so
    // every second scan fires and every other one clears the latches.
    TestClock clock;
    // The source below replaces the one set by the clock object, which stays for its destructor to
    // clear the source. The counter is declared ahead of the scheduler, so the thread is joined
    // before it goes.
    std::atomic<int> clockCalls{0};
    Clock::setSource([&clockCalls] {
        return at(Monday, clockCalls++ % 2 ? "08:01:00" : "08:00:00");
    });
    SchedulerThread scheduler(0);
    TimerUnit *unit = scheduler.unit;

    QList<TimerEntry> schedule;
    // A hundred entries against the two default ones: the sizes tell which whole list a reader
    // got, and another size would mean a half-done change.
    for (int i = 0; i < 100; ++i) {
        TimerEntry entry = mondayEntry();
        entry.to = entry.from;
        entry.name = QStringLiteral("Entry %1").arg(i);
        schedule.append(entry);
    }
    // Built before the thread starts and read by this thread alone, as a DOM tree is not made to
    // be shared between threads.
    QDomDocument document;
    QDomElement saved = document.createElement(QStringLiteral("Project"));
    for (const TimerEntry &entry : qAsConst(schedule))
        saved.appendChild(entry.toElement(document));

    std::atomic<int> scans{0};
    // Counted on the scheduler's thread through a direct connection, hence atomic; commands is
    // counted on this thread by queued calls and can be a plain int.
    connect(unit, &TimerUnit::timerTick, this, [&scans] { ++scans; }, Qt::DirectConnection);
    int commands = 0;
    connect(unit, &TimerUnit::timerCommand, this, [&commands] { ++commands; });
    scheduler.start();

    int rounds = 0;
    while (scans < 300 || rounds < 300) {
        switch (rounds++ % 4) {
        case 0: unit->setTimers(schedule); break;
        case 1: unit->loadXml(saved); break;
        case 2: unit->createDefaultTimers(); break;
        case 3: {
            QDomDocument copy;
            QDomElement root = copy.createElement(QStringLiteral("Project"));
            unit->saveXml(copy, root);
            QVERIFY(root.childNodes().size() == 2 || root.childNodes().size() == 100);
            QVERIFY(unit->timers().size() == 2 || unit->timers().size() == 100);
            break;
        }
        }
        // Delivers the queued commands; without it they would pile up and none would be counted
        // until the end.
        QCoreApplication::processEvents();
    }
    // With the thread joined nothing more is emitted, so the last processEvents() empties the
    // queue while commands still exists. The unit is deleted by then and must not be used.
    scheduler.thread.quit();
    scheduler.thread.wait();
    QCoreApplication::processEvents();
    QVERIFY(commands > 0);
}

QTEST_GUILESS_MAIN(TestTimerUnit)
#include "tst_timerunit.moc"
