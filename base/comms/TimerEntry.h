#pragma once

#include "base/vocabulary/Velkor.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>

class QDomDocument;
class QDomElement;

// One weekly scheduled command: on the chosen weekdays the command is sent with
// value true at the "from" minute and with value false at the "to" minute. Only the
// time of day of `from` and `to` counts. The two latches remember that a minute's
// command went out, so it is sent once per matching minute; they are never stored.
struct TimerEntry
{
    QUuid uuid;
    QString name;
    QDateTime from;
    QDateTime to;
    bool firedFrom = false;
    bool firedTo = false;
    bool active = false;
    bool dayMon = false;
    bool dayTue = false;
    bool dayWed = false;
    bool dayThu = false;
    bool dayFri = false;
    bool daySat = false;
    bool daySun = false;
    QUuid siteUuid;
    uchar eqType = 0;
    QString devName;
    int devNo = -1;                  // the device's address within the site; -1: none chosen
    Velkor::CommandSend command = Velkor::Empty; // -1 when a file names no known command

    // Monday 1 .. Sunday 7, as QDate::dayOfWeek.
    bool appliesOn(int dayOfWeek) const;

    // The workspace file's "Timer" element. Reading never fails: an attribute that
    // is missing or unreadable takes its default, and each unreadable one adds a
    // line to `problems` (when given). Entries read start with both latches clear.
    static TimerEntry fromElement(const QDomElement &element, QStringList *problems = nullptr);
    QDomElement toElement(QDomDocument &document) const;

    // A command's name in the "Timer" element. Any thread. A number without a key
    // gives a null text, a text that is no key -1.
    static QString commandName(Velkor::CommandSend command);
    static Velkor::CommandSend commandFromName(const QString &name);
};

Q_DECLARE_METATYPE(TimerEntry)
