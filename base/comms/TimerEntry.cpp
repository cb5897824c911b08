/*
 * Turns a weekly schedule entry into a "Timer" XML element and back, and decides on which weekdays
 * it applies. Reading goes through TimerElementReader, whose typed getters turn an attribute's
 * text into a value and note a problem when they cannot. Writing uses text forms that those
 * getters accept, so a change on one side needs the other to follow. Reading, writing and the
 * weekday test share one table of day flags.
 */
#include "base/comms/TimerEntry.h"

#include <QDomDocument>
#include <QDomElement>

namespace {

// Only the time of day of "from" and "to" is stored and compared.
QString timeFormat()
{
    return QStringLiteral("hh:mm");
}

// Reads the attributes of one "Timer" element. Every attribute that is present but
// unreadable is reported once; a missing one silently takes its default.
class TimerElementReader
{
public:
    TimerElementReader(const QDomElement &element, QStringList *problems)
        : m_element(element), m_problems(problems)
    {
    }

    QString text(const QString &name) const { return m_element.attribute(name); }

    QUuid uuid(const QString &name) const
    {
        const QString value = text(name);
        const QUuid uuid(value);
        // A malformed text and a real null uuid both parse to null, so the two spellings of the
        // null uuid are kept out of the report; toElement writes the one with braces for an unset
        // uuid.
        if (uuid.isNull() && !value.isEmpty() && value != QUuid().toString()
            && value != QUuid().toString(QUuid::WithoutBraces))
            report(name, value);
        return uuid;
    }

    int integer(const QString &name, int fallback) const
    {
        if (!m_element.hasAttribute(name))
            return fallback;
        bool ok = false;
        const int value = text(name).toInt(&ok);
        if (!ok)
            report(name, text(name));
        return ok ? value : fallback;
    }

    // Nonzero counts as true, so "2" sets the flag, while the word "true" is no number: it is
    // reported and reads as false.
    bool flag(const QString &name) const { return integer(name, 0) != 0; }

    uchar byte(const QString &name) const
    {
        if (!m_element.hasAttribute(name))
            return 0;
        bool ok = false;
        const uint value = text(name).toUInt(&ok, 16); // "0x03" and "03" both read as 3
        // The range is checked on the wider uint before the cast: "100" is 256 in hex and would
        // otherwise be cut to 0 without a report.
        if (!ok || value > 0xff) {
            report(name, text(name));
            return 0;
        }
        return uchar(value);
    }

    Velkor::CommandSend command(const QString &name) const
    {
        const QString value = text(name);
        const Velkor::CommandSend command = TimerEntry::commandFromName(value);
        // An empty text is what a command without a key is written as.
        if (int(command) < 0 && !value.isEmpty())
            report(name, value);
        return command;
    }

    QDateTime time(const QString &name) const
    {
        const QString value = text(name);
        const QDateTime time = QDateTime::fromString(value, timeFormat());
        // An invalid time is written as an empty text; it never matches.
        if (!time.isValid() && !value.isEmpty())
            report(name, value);
        return time;
    }

private:
    void report(const QString &name, const QString &value) const
    {
        if (!m_problems)
            return;
        // All four texts go in with one arg call, so a "%2" inside a timer's name stays as it is
        // and is not filled by a later value.
        m_problems->append(QStringLiteral("Timer \"%1\" (line %2): unreadable %3 \"%4\", default used")
                               .arg(m_element.attribute(QStringLiteral("name")),
                                    QString::number(m_element.lineNumber()), name, value));
    }

    // Held by reference, so the element must outlive the reader; fromElement uses the reader only
    // within its own call.
    const QDomElement &m_element;
    QStringList *m_problems;
};

// The weekday flags in QDate::dayOfWeek order, with their attribute names.
struct DayFlag
{
    const char *attribute;
    bool TimerEntry::*flag;
};
constexpr DayFlag DayFlags[] = {
    {"dayMon", &TimerEntry::dayMon}, {"dayTue", &TimerEntry::dayTue}, {"dayWed", &TimerEntry::dayWed},
    {"dayThu", &TimerEntry::dayThu}, {"dayFri", &TimerEntry::dayFri}, {"daySat", &TimerEntry::daySat},
    {"daySun", &TimerEntry::daySun},
};

QString flagText(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

bool TimerEntry::appliesOn(int dayOfWeek) const
{
    // QDate::dayOfWeek gives 0 for an invalid date, which would index the table at -1.
    if (dayOfWeek < Qt::Monday || dayOfWeek > Qt::Sunday)
        return false;
    // Qt::Monday is 1, so Wednesday, 3, picks DayFlags[2], which is dayWed; this relies on the
    // table's order.
    return this->*DayFlags[dayOfWeek - Qt::Monday].flag;
}

TimerEntry TimerEntry::fromElement(const QDomElement &element, QStringList *problems)
{
    const TimerElementReader read(element, problems);
    TimerEntry entry;
    entry.uuid = read.uuid(QStringLiteral("uuid"));
    entry.name = read.text(QStringLiteral("name"));
    entry.active = read.flag(QStringLiteral("active"));
    entry.siteUuid = read.uuid(QStringLiteral("siteUuid"));
    entry.devName = read.text(QStringLiteral("devName"));
    entry.eqType = read.byte(QStringLiteral("eqType"));
    // A missing or unreadable number becomes 0, not the -1 of a new entry; SchedulerThread looks
    // up a device only for numbers above 0.
    entry.devNo = read.integer(QStringLiteral("devNo"), 0);
    entry.command = read.command(QStringLiteral("cmd"));
    entry.from = read.time(QStringLiteral("from"));
    entry.to = read.time(QStringLiteral("to"));
    // A day missing in the file reads as false, so an element without day attributes applies on no
    // day.
    for (const DayFlag &day : DayFlags)
        entry.*day.flag = read.flag(QLatin1String(day.attribute));
    return entry;
}

QDomElement TimerEntry::toElement(QDomDocument &document) const
{
    QDomElement element = document.createElement(QStringLiteral("Timer"));
    element.setAttribute(QStringLiteral("uuid"), uuid.toString());
    element.setAttribute(QStringLiteral("name"), name);
    element.setAttribute(QStringLiteral("active"), flagText(active));
    element.setAttribute(QStringLiteral("siteUuid"), siteUuid.toString());
    element.setAttribute(QStringLiteral("devName"), devName);
    // Padded to two hex digits: 10 becomes "0x0a", which byte() reads back as 10.
    element.setAttribute(QStringLiteral("eqType"), QStringLiteral("0x%1").arg(eqType, 2, 16, QLatin1Char('0')));
    element.setAttribute(QStringLiteral("devNo"), QString::number(devNo));
    element.setAttribute(QStringLiteral("cmd"), commandName(command));
    element.setAttribute(QStringLiteral("from"), from.toString(timeFormat()));
    element.setAttribute(QStringLiteral("to"), to.toString(timeFormat()));
    for (const DayFlag &day : DayFlags)
        element.setAttribute(QLatin1String(day.attribute), flagText(this->*day.flag));
    return element;
}

QString TimerEntry::commandName(Velkor::CommandSend command)
{
    return Velkor::valueToKey("CommandSend", int(command));
}

Velkor::CommandSend TimerEntry::commandFromName(const QString &name)
{
    return Velkor::CommandSend(Velkor::keyToValue("CommandSend", name));
}
