#include "base/comms/TimerUnit.h"

#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Logger.h"

#include <QDomDocument>
#include <QDomElement>
#include <QTimer>

#include <utility>

TimerUnit *theTimerUnit = nullptr;

namespace {

// Commands reach their receivers queued across threads and, through connections
// written as signatures, under the enum's short name. Registering is idempotent, so
// every component that queues the enum may call this.
void registerCommandSendType()
{
    qRegisterMetaType<Velkor::CommandSend>("CommandSend");
}

// Only the hour and minute of a schedule time count. A time missing or unreadable in
// the file is invalid and never matches a clock time.
bool sameMinute(const QTime &a, const QTime &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.hour() == b.hour() && a.minute() == b.minute();
}

// Keeps a latch once per matching minute: true means "send now".
bool dueOnce(bool &fired, bool inItsMinute)
{
    const bool due = inItsMinute && !fired;
    fired = inItsMinute;
    return due;
}

struct DueCommand
{
    QUuid siteUuid;
    uchar eqType;
    int devNo;
    Velkor::CommandSend command;
    bool value;
};

TimerEntry defaultEntry(const QString &name)
{
    TimerEntry entry;
    entry.uuid = QUuid::createUuid();
    entry.name = name;
    entry.from = QDateTime::fromSecsSinceEpoch(0);
    entry.to = entry.from;
    entry.dayMon = entry.dayTue = entry.dayWed = entry.dayThu = entry.dayFri = true;
    entry.daySat = entry.daySun = true;
    return entry;
}

const TimerEntry *findByUuid(const QList<TimerEntry> &entries, const QUuid &uuid)
{
    if (uuid.isNull())
        return nullptr;
    for (const TimerEntry &entry : entries) {
        if (entry.uuid == uuid)
            return &entry;
    }
    return nullptr;
}

} // namespace

TimerUnit::TimerUnit(QObject *parent)
    : QObject(parent), m_timer(new QTimer(this))
{
    theTimerUnit = this;
    registerCommandSendType();
    // The tick counts seconds shown to the operator: a coarse timer would let one
    // come up to 5 % early or late, and two fall into one second.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &TimerUnit::afterTimer);
}

TimerUnit::~TimerUnit()
{
    if (theTimerUnit == this)
        theTimerUnit = nullptr;
    // Deleted on the scheduler's thread once its loop ended, the list was last
    // replaced by the GUI thread: it goes under the lock it was replaced under.
    const std::lock_guard<std::mutex> locker(m_lock);
    m_entries.clear();
}

QList<TimerEntry> TimerUnit::timers() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_entries;
}

void TimerUnit::setTimers(const QList<TimerEntry> &entries)
{
    QList<TimerEntry> replacement = entries;
    std::lock_guard<std::mutex> locker(m_lock);
    for (TimerEntry &entry : replacement) {
        if (const TimerEntry *current = findByUuid(m_entries, entry.uuid)) {
            entry.firedFrom = sameMinute(current->from.time(), entry.from.time()) && current->firedFrom;
            entry.firedTo = sameMinute(current->to.time(), entry.to.time()) && current->firedTo;
        }
    }
    m_entries.swap(replacement);
}

void TimerUnit::createDefaultTimers()
{
    QList<TimerEntry> defaults{defaultEntry(QStringLiteral("Timer1")), defaultEntry(QStringLiteral("Timer2"))};
    replaceEntries(defaults);
}

void TimerUnit::loadXml(const QDomNode &parent)
{
    QStringList problems;
    QList<TimerEntry> loaded;
    for (QDomElement element = parent.firstChildElement(QStringLiteral("Timer")); !element.isNull();
         element = element.nextSiblingElement(QStringLiteral("Timer"))) {
        loaded.append(TimerEntry::fromElement(element, &problems));
    }
    load(std::move(loaded), problems);
}

void TimerUnit::load(QList<TimerEntry> entries, const QStringList &problems)
{
    replaceEntries(entries);
    if (theLogger) {
        for (const QString &problem : qAsConst(problems))
            theLogger->write(Logger::SystemError, QStringLiteral("Timer"), problem);
    }
}

void TimerUnit::saveXml(QDomDocument &document, QDomNode &parent) const
{
    const QList<TimerEntry> entries = timers();
    for (const TimerEntry &entry : entries)
        parent.appendChild(entry.toElement(document));
}

void TimerUnit::run()
{
    m_tick = 0;
    m_timer->start(Intervals::current().schedulerTickMs);
}

void TimerUnit::afterTimer()
{
    const QDateTime now = Clock::now();
    const QTime time = now.time();
    const int dayOfWeek = now.date().dayOfWeek();

    QVector<DueCommand> due;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        for (TimerEntry &entry : m_entries) {
            if (!entry.active || entry.command == Velkor::Empty || !entry.appliesOn(dayOfWeek))
                continue; // latches are kept
            if (dueOnce(entry.firedFrom, sameMinute(entry.from.time(), time)))
                due.append({entry.siteUuid, entry.eqType, entry.devNo, entry.command, true});
            if (dueOnce(entry.firedTo, sameMinute(entry.to.time(), time)))
                due.append({entry.siteUuid, entry.eqType, entry.devNo, entry.command, false});
        }
    }
    for (const DueCommand &command : qAsConst(due))
        emit timerCommand(command.siteUuid, command.eqType, command.devNo, command.command, command.value);

    ++m_tick;
    emit timerTick();
    for (int period : qAsConst(m_periods)) {
        if (m_tick % quint64(period) == 0)
            emit timerTickPeriod(period);
    }
    if (m_tick > 999999999)
        m_tick = 0;
}

// Swaps the given list in; the caller's list then holds the old entries, which are
// freed after the lock is released.
void TimerUnit::replaceEntries(QList<TimerEntry> &entries)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_entries.swap(entries);
}
