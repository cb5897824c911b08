#include "gui/logs/StorageHealth.h"

#include "base/database/AppDatabase.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/LogIndexBuilder.h"
#include "base/database/WalOwner.h"
#include "base/logtables/LogRetention.h"
#include "base/logtables/LogUpkeep.h"
#include "base/model/StationAlarmRow.h"
#include "base/settings/Configuration.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/logs/LogStorageStatus.h"
#include "gui/widgets/FaultLabel.h"

#include <QLabel>
#include <QSqlDatabase>
#include <QStatusBar>

StorageHealth::StorageHealth(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
{
}

void StorageHealth::start()
{
    watchLogStorage();
    showSetAsideAtStart();
    showConditionFallbacks();
    showSettingsRefusal();
    showRetentionWait();
}

void StorageHealth::watchLogStorage()
{
    auto *storage = new LogStorageStatus(m_parts.statusBar);
    m_parts.statusBar->addPermanentWidget(storage, 3);
    for (PendingRows *rows : m_parts.pendingRows)
        storage->watch(rows);
    // The long indexes a database kept from an earlier version lacks are built now,
    // while the station supervises; the status bar names those that could not be.
    LogIndexBuilder *indexes = m_parts.upkeep->indexes();
    m_parts.alarmLog->watchIndexBuild(indexes);
    QStringList missing = AppDatabase::missingAdditions();
    for (const QString &building : indexes->pending())
        missing.removeAll(building);
    storage->setMissingAdditions(missing);
    connect(indexes, &LogIndexBuilder::finished, storage, [storage] {
        storage->setMissingAdditions(AppDatabase::missingAdditions());
    });
    // The database deleted or replaced under the station: said in the status bar and
    // as an alarm (the rows go on being kept beside it). The status bar follows the
    // rest of the story too, such as the old file's rows written back at last.
    if (DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database())) {
        connect(watch, &DatabaseFileWatch::changed, storage,
                [storage](bool, const QString &problem) { storage->setDatabaseProblem(problem); });
        connect(watch, &DatabaseFileWatch::problemChanged, storage, &LogStorageStatus::setDatabaseProblem);
        connect(watch, &DatabaseFileWatch::changed, this, [this, watch](bool lost, const QString &problem) {
            writeStationAlarm(lost ? StationAlarmRow::databaseLost(problem)
                                   : StationAlarmRow::databaseBack(watch->path()));
        });
    }
}

void StorageHealth::showSetAsideAtStart()
{
    const QString notice = WalOwner::startNotice(QSqlDatabase::database());
    if (notice.isEmpty())
        return;
    writeStationAlarm(StationAlarmRow::setAsideAtStart(notice));
    auto *label = new FaultLabel(tr("Files beside the database set aside at the start: see the alarm log"),
                                 m_parts.statusBar);
    label->setObjectName(QStringLiteral("setAsideAtStartStatus"));
    label->setToolTip(notice);
    m_parts.statusBar->addPermanentWidget(label, 3);
}

void StorageHealth::showConditionFallbacks()
{
    const QStringList &fallbacks = theConfiguration->conditionFallbacks;
    if (fallbacks.isEmpty())
        return;
    for (const QString &fallback : fallbacks)
        writeStationAlarm(StationAlarmRow::conditionFallback(fallback));
    auto *label = new FaultLabel(tr("Alarm conditions from a fallback: see the alarm log"), m_parts.statusBar);
    label->setObjectName(QStringLiteral("conditionFallbackStatus"));
    label->setToolTip(fallbacks.join(QLatin1Char('\n')));
    m_parts.statusBar->addPermanentWidget(label, 3);
}

void StorageHealth::writeStationAlarm(const StationAlarmRow &row)
{
    emit writeAlarmLog(row.site, row.source, row.reason, row.info);
}

void StorageHealth::showSettingsRefusal()
{
    const QString &refusal = theConfiguration->settingsRefusal;
    if (refusal.isEmpty()) {
        // A file taken at the start may be refused at a save, its link turned elsewhere.
        connect(theConfiguration, &VelkorPalisor::Configuration::settingsSaved, this,
                &StorageHealth::showUnsavedSettings);
        return;
    }
    auto *label = new FaultLabel(tr("Settings file refused: default settings, no workspace was reopened"),
                                 m_parts.statusBar);
    label->setObjectName(QStringLiteral("settingsRefusalStatus"));
    label->setToolTip(refusal);
    m_parts.statusBar->addPermanentWidget(label, 3);
}

void StorageHealth::showUnsavedSettings(const QString &problem)
{
    auto *label = m_parts.statusBar->findChild<FaultLabel *>(QStringLiteral("settingsSaveStatus"));
    if (problem.isEmpty()) {
        delete label;
        return;
    }
    if (!label) {
        label = new FaultLabel(tr("Settings not saved: in force until the station ends"), m_parts.statusBar);
        label->setObjectName(QStringLiteral("settingsSaveStatus"));
        m_parts.statusBar->addPermanentWidget(label, 3);
    }
    label->setToolTip(problem);
}

void StorageHealth::showRetentionWait()
{
    LogRetention *retention = m_parts.upkeep->retention();
    auto *waiting = new QLabel(m_parts.statusBar);
    waiting->setObjectName(QStringLiteral("retentionWaitStatus"));
    // Never wider than the bar leaves it: a long text would widen a full-screen window.
    waiting->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    waiting->hide();
    m_parts.statusBar->addPermanentWidget(waiting, 2);
    connect(retention, &LogRetention::waitChanged, waiting,
            [waiting](const QString &summary, const QString &reason) {
                // Which logs wait or failed, and until when; the tip says why.
                waiting->setText(summary);
                waiting->setToolTip(reason);
                waiting->setVisible(!summary.isEmpty());
            });
    // The alarm log's panel shows what the clean-up left.
    connect(retention, &LogRetention::cleared, m_parts.alarmLog, [this](LogRetention::Log log) {
        if (log == LogRetention::AlarmLogTable)
            m_parts.alarmLog->reloadLog();
    });
}
