/*
 * Follows a SchedulerThread through its life: the unit lives on the worker thread, ticks leave
 * from there and reach receivers on the test's thread by queued calls, and stop() or destruction
 * ends the thread and deletes the unit. Lambdas that must show which thread emits or deletes are
 * connected directly and write atomics; the counting ones run on the test's own thread while
 * QTRY_VERIFY turns its event loop.
 */
#include "base/comms/SchedulerThread.h"
#include "base/comms/TimerUnit.h"
#include "base/diagnostics/Clock.h"

#include <QPointer>
#include <QThread>
#include <QtTest>

#include <atomic>

class TestSchedulerThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void ticksComeFromItsOwnThread();
    void ticksReachTheGuiThreadQueued();
    void stopJoinsTheThreadAndDeletesTheUnitThere();
    void stopWithoutStartDeletesTheUnit();
    void destroyingARunningSchedulerStopsIt();
};

void TestSchedulerThread::initTestCase()
{
    // A 20 ms tick keeps the waits short. The intervals are shared by the process, so
    // cleanupTestCase() puts the defaults back.
    Intervals quick = Intervals::current();
    quick.schedulerTickMs = 20;
    Intervals::setCurrent(quick);
}

void TestSchedulerThread::cleanupTestCase()
{
    Intervals::setCurrent(Intervals());
}

void TestSchedulerThread::ticksComeFromItsOwnThread()
{
    SchedulerThread scheduler;
    QCOMPARE(scheduler.workerThread()->objectName(), QStringLiteral("TimerUnitThread"));
    QCOMPARE(scheduler.unit()->thread(), scheduler.workerThread());
    QCOMPARE(theTimerUnit, scheduler.unit());

    std::atomic<QThread *> emittingThread{nullptr};
    connect(scheduler.unit(), &TimerUnit::timerTick, scheduler.unit(),
            [&emittingThread] { emittingThread = QThread::currentThread(); }, Qt::DirectConnection);
    scheduler.start();
    QTRY_VERIFY(emittingThread.load() != nullptr);
    QCOMPARE(emittingThread.load(), scheduler.workerThread());
    // Needed before the scope ends: emittingThread is declared after the scheduler and so dies
    // first, while a running unit would still write to it.
    scheduler.stop();
}

void TestSchedulerThread::ticksReachTheGuiThreadQueued()
{
    SchedulerThread scheduler;
    QThread *receivingThread = nullptr;
    int ticks = 0;
    QObject receiver; // goes first, with the calls still queued for it
    connect(scheduler.unit(), &TimerUnit::timerTick, &receiver, [&] {
        receivingThread = QThread::currentThread();
        ++ticks;
    });
    scheduler.start();
    QTRY_VERIFY(ticks >= 2);
    QCOMPARE(receivingThread, thread());
    // Ticks end before the receiver goes: a receiver deleted while another thread
    // emits to it races inside Qt's queued call, which leaks the call.
    scheduler.stop();
}

void TestSchedulerThread::stopJoinsTheThreadAndDeletesTheUnitThere()
{
    SchedulerThread scheduler;
    QPointer<TimerUnit> unit = scheduler.unit();
    std::atomic<QThread *> deletingThread{nullptr};
    // destroyed comes from the unit's destructor, and the direct connection runs the lambda on
    // whichever thread deletes it.
    connect(unit, &QObject::destroyed, unit, [&deletingThread] { deletingThread = QThread::currentThread(); },
            Qt::DirectConnection);
    int ticks = 0;
    QObject receiver;
    connect(unit, &TimerUnit::timerTick, &receiver, [&ticks] { ++ticks; });
    scheduler.start();
    QTRY_VERIFY(ticks > 0);

    scheduler.stop();
    QVERIFY(scheduler.workerThread()->isFinished());
    QVERIFY(unit.isNull());
    QVERIFY(!scheduler.unit());
    QCOMPARE(deletingThread.load(), scheduler.workerThread());
    QCOMPARE(theTimerUnit, nullptr);
    scheduler.stop(); // a second stop is harmless
}

void TestSchedulerThread::stopWithoutStartDeletesTheUnit()
{
    SchedulerThread scheduler;
    QPointer<TimerUnit> unit = scheduler.unit();
    // The worker never ran, so the unit's deletion cannot be left to a running thread; it must be
    // gone when stop() returns.
    scheduler.stop();
    QVERIFY(unit.isNull());
    QCOMPARE(theTimerUnit, nullptr);
}

// A running QThread destroyed aborts the program; the scheduler's end must stop it.
void TestSchedulerThread::destroyingARunningSchedulerStopsIt()
{
    auto scheduler = std::make_unique<SchedulerThread>();
    // Watches the QThread object itself, which must go with the scheduler.
    QPointer<QThread> thread = scheduler->workerThread();
    int ticks = 0;
    QObject receiver;
    connect(scheduler->unit(), &TimerUnit::timerTick, &receiver, [&ticks] { ++ticks; });
    scheduler->start();
    QTRY_VERIFY(ticks > 0);
    scheduler.reset();
    QVERIFY(thread.isNull());
    QCOMPARE(theTimerUnit, nullptr);
}

QTEST_GUILESS_MAIN(TestSchedulerThread)
#include "tst_schedulerthread.moc"
