#pragma once

#include "base/comms/TimerEntry.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class TimerUnit;

namespace Ui {
class TimerDlg;
}

// Lists, adds, edits and deletes the weekly timer entries on a working copy of the
// schedule; one entry at a time is edited on the timer page of CommonDlg. The
// dialog stays non-modal, so the rest of the station remains usable while it is
// open: it holds no node or unit, only the entries' site uuids.
//
// The caller hands the edited copy back with applyTo, which refuses when the
// schedule was replaced while the dialog was open (a workspace opened or created),
// so a stale copy never overwrites the new workspace's timers.
class TimerDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TimerDlg(QWidget *parent = nullptr);
    ~TimerDlg() override;

    // Shows the list and returns the dialog's result: Accepted after Close.
    int editTimers(const QList<TimerEntry> &timers);
    void refresh();
    const QList<TimerEntry> &entries() const { return m_entries; }
    // Writes the working list into the scheduler unless its schedule is no longer
    // the one the dialog was opened with; false when it was left alone.
    bool applyTo(TimerUnit &unit) const;
    // One audit line per entry the working list adds, changes or removes against
    // the schedule the dialog was opened with.
    QStringList changes() const;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void tableItemClicked(int row, int column);
    void editTimer();

private:
    Ui::TimerDlg *ui;
    QList<TimerEntry> m_entries;
    // The schedule as it was handed in, to tell a replaced schedule from ours.
    QList<TimerEntry> m_opened;
};
