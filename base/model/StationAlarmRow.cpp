/*
 * Makes the rows the station logs about itself and recognises them again. Each factory chooses a
 * subject and supplies the reason and info texts, and aboutThe adds the fixed site and source
 * words. isStationRow tests against those same constants, so a row made here is recognised
 * whatever language its other texts are in.
 */
#include "base/model/StationAlarmRow.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

// Untranslated: the filter and the rows stored by earlier runs know these words.
const QLatin1String StationAlarmRow::siteName("Station");
// Indexed by Subject, so the order must follow the enum: Database is 0, Settings is 1.
const QLatin1String StationAlarmRow::subjectNames[SubjectCount] = {QLatin1String("Database"),
                                                                   QLatin1String("Settings")};

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("StationAlarmRow", text);
}

StationAlarmRow aboutThe(StationAlarmRow::Subject subject, const QString &reason, const QString &info)
{
    return {StationAlarmRow::siteName, StationAlarmRow::subjectNames[subject], reason, info};
}

} // namespace

StationAlarmRow StationAlarmRow::databaseLost(const QString &problem)
{
    return aboutThe(Database, translate("Database Fail"), problem);
}

StationAlarmRow StationAlarmRow::databaseBack(const QString &path)
{
    return aboutThe(Database, translate("Database restored"),
                    translate("The database %1 is the station's own again").arg(path));
}

StationAlarmRow StationAlarmRow::setAsideAtStart(const QString &notice)
{
    return aboutThe(Database, translate("Files set aside"), notice);
}

StationAlarmRow StationAlarmRow::conditionFallback(const QString &fallback)
{
    return aboutThe(Settings, translate("Fallback"), translate("Alarm conditions: %1").arg(fallback));
}

bool StationAlarmRow::isStationRow(const QString &site, const QString &source)
{
    // Both words must match exactly: a row under the site Station with any other source is not one
    // of these.
    return site == siteName
           && std::find(std::begin(subjectNames), std::end(subjectNames), source) != std::end(subjectNames);
}
