#pragma once

#include <QList>
#include <QObject>
#include <QString>

class AlarmLogWidget;
class LogUpkeep;
class PendingRows;
class QStatusBar;
struct StationAlarmRow;

// What became of the station's storage, told in the status bar and, for a fault,
// as an alarm-log row: the log database (rows waiting for it, its missing indexes
// built while the station runs, its compaction, the file deleted or replaced under
// the station), the settings file refused at the start or at a save, alarm
// conditions taken from a fallback, and the logs' midnight clean-up while it waits.
// The upkeep it tells of is the owner's.
class StorageHealth : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        QStatusBar *statusBar = nullptr;
        // Its table's indexes are built here, and it is read again once cleaned up.
        AlarmLogWidget *alarmLog = nullptr;
        // The rows of every log that wait for the database.
        QList<PendingRows *> pendingRows;
        // Its index build, compaction and clean-up.
        LogUpkeep *upkeep = nullptr;
    };

    StorageHealth(const Parts &parts, QObject *parent);

    // Puts the fields in the status bar and says what the start already found; once
    // the signals are connected.
    void start();

signals:
    void writeAlarmLog(QString site, QString source, QString reason, QString message);

private:
    void watchLogStorage();
    // Files the start set aside beside the database: the alarm log and the status bar say so.
    void showSetAsideAtStart();
    // Alarm conditions from a fallback are a fault: the alarm log and the status bar say so.
    void showConditionFallbacks();
    void writeStationAlarm(const StationAlarmRow &row);
    // setting.ini refused at the start, or at a save.
    void showSettingsRefusal();
    void showUnsavedSettings(const QString &problem);
    // The midnight clean-up while it waits or has failed.
    void showRetentionWait();

    const Parts m_parts;
};
