#pragma once

#include "gui/widgets/FaultLabel.h"

#include <QPointer>
#include <QStringList>
#include <QVector>

class PendingRows;

// The status bar's word on the logs of the application database: hidden while the
// database takes every row. While rows of a log wait for it, says that the log is
// not being stored and how many rows are kept meanwhile; while rows an earlier run
// kept are being stored, how many are left; how many damaged lines of the logs'
// journals were set aside, and where, or left in place; which journal is refused;
// which tables and indexes the database could not take at this start, without
// which the logs are read slowly; and that the database file was deleted or replaced
// under the running station.
class LogStorageStatus : public FaultLabel
{
    Q_OBJECT

public:
    explicit LogStorageStatus(QWidget *parent = nullptr);

    void watch(PendingRows *rows);
    // The names of the tables and indexes the database lacks (AppDatabase::missingAdditions()).
    void setMissingAdditions(const QStringList &names);
    // What happened to the database file under the station (DatabaseFileWatch::problem()); empty: nothing.
    void setDatabaseProblem(const QString &problem);

private:
    void refresh();

    QVector<QPointer<PendingRows>> m_watched;
    QStringList m_missingAdditions;
    QString m_databaseProblem;
};
