#pragma once

#include "base/comms/TimerEntry.h"
#include "base/vocabulary/Velkor.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include <mutex>

class QDomDocument;
class QDomNode;
class QTimer;

// The station's one-second clock and its weekly command scheduler. It lives in a
// thread of its own ("TimerUnitThread"): every second it sends the commands of the
// entries due in the current minute (`timerCommand`), then emits `timerTick()`, the
// heartbeat of the station's per-second work on the GUI thread. Receivers live on
// the GUI thread, so every emission is delivered queued.
//
// The GUI thread replaces and copies the entry list while the scheduler scans it;
// one mutex guards the list and is never held while a signal is emitted, so a
// receiver connected directly may call back into the unit.
class TimerUnit : public QObject
{
    Q_OBJECT

public:
    explicit TimerUnit(QObject *parent = nullptr);
    ~TimerUnit() override;

    // GUI thread.
    QList<TimerEntry> timers() const;
    // Latches come from the given list, except for entries already scheduled (same
    // uuid): a from or to minute left unchanged keeps the scheduler's latch, so a
    // list copied before an entry fired and written back within that minute does
    // not fire it a second time; a changed minute starts with its latch clear.
    void setTimers(const QList<TimerEntry> &entries);
    void createDefaultTimers();
    // Replaces the schedule by the "Timer" child elements of parent, in document
    // order. An unreadable attribute takes its default and is reported in the text
    // log; the entry is kept.
    void loadXml(const QDomNode &parent);
    // The same for entries already read (TimerEntry::fromElement), with the problems
    // their reading found.
    void load(QList<TimerEntry> entries, const QStringList &problems);
    void saveXml(QDomDocument &document, QDomNode &parent) const;

public slots:
    void run();

signals:
    void timerTick();
    void timerTickPeriod(int period);
    void timerCommand(QUuid siteUuid, uchar eqType, int devNo, Velkor::CommandSend command, QVariant value);

private slots:
    void afterTimer();

private:
    void replaceEntries(QList<TimerEntry> &entries);

    QTimer *m_timer;
    QList<TimerEntry> m_entries; // guarded by m_lock
    // A standard mutex rather than QMutex: a contended QMutex waits and wakes
    // inside Qt, where ThreadSanitizer cannot see it, and every scan racing a
    // replacement would look like a data race.
    mutable std::mutex m_lock;
    // Owned by the scheduler thread once run() has started.
    QVector<int> m_periods{1};
    quint64 m_tick = 0;
};

// The one scheduler; set by the constructor, cleared by the destructor.
extern TimerUnit *theTimerUnit;
