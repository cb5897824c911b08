#pragma once

#include <QLatin1String>
#include <QString>

// A row the station writes into the alarm log about itself rather than about a
// site: its database lost or back, its alarm conditions taken from a fallback. Such
// a row stands under the station's own site name with its subject as the source,
// and the alarm log's filter passes it whatever its texts and the level buttons
// (AlarmLogFilter): the operator must meet it as he meets a site's lost link. Every
// such row is made here, so that none can miss the filter's rule.
struct StationAlarmRow
{
    enum Subject { Database, Settings, SubjectCount };

    QString site;
    QString source;
    QString reason;
    QString info;

    // The database file was deleted or replaced under the station; `problem` says how.
    static StationAlarmRow databaseLost(const QString &problem);
    // The database at `path` is the station's own again.
    static StationAlarmRow databaseBack(const QString &path);
    // The start set aside files beside the database (a write-ahead log not written on
    // top of it, what stood at a companion's name); `notice` says which, where they
    // lie now and how to put them back.
    static StationAlarmRow setAsideAtStart(const QString &notice);
    // The alarm conditions were read from a fallback, which `fallback` names.
    static StationAlarmRow conditionFallback(const QString &fallback);

    static const QLatin1String siteName;
    // The sources of the rows, by Subject; the filter asks the database these words.
    static const QLatin1String subjectNames[SubjectCount];
    // Whether a row under `site` from `source` is one the station wrote about itself.
    static bool isStationRow(const QString &site, const QString &source);
};
