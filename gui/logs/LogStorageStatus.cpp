#include "gui/logs/LogStorageStatus.h"

#include "base/services/PendingRows.h"

LogStorageStatus::LogStorageStatus(QWidget *parent)
    : FaultLabel(QString(), parent)
{
    hide();
}

void LogStorageStatus::watch(PendingRows *rows)
{
    m_watched.append(rows);
    connect(rows, &PendingRows::waitingChanged, this, &LogStorageStatus::refresh);
    refresh();
}

void LogStorageStatus::refresh()
{
    int waiting = 0;
    for (const QPointer<PendingRows> &rows : qAsConst(m_watched)) {
        if (rows)
            waiting += rows->waiting();
    }
    if (waiting == 0) {
        hide();
        return;
    }
    setText(tr("The log is not being stored: %n row(s) wait for the database", nullptr, waiting));
    setToolTip(tr("The rows are shown and kept beside the database until it takes them again."));
    show();
}
