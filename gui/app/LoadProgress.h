#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

// The reading of a file, broken up so that the station keeps working meanwhile: at
// most every BreakMs of reading, the event loop handles what is due (posted events,
// timers, links, repaints), so that an alarm never waits long behind a large file.
// No user input is taken in those breaks: nothing may act on what is half read.
//
// A read of LargeCount steps or more also shows how far it has come, in a progress
// dialog shown once the steps are known and moved on at each break.
class LoadProgress
{
public:
    static constexpr int LargeCount = 2000;
    static constexpr int BreakMs = 40;

    LoadProgress(QWidget *parent, const QString &text);
    ~LoadProgress();
    LoadProgress(const LoadProgress &) = delete;
    LoadProgress &operator=(const LoadProgress &) = delete;

    // The read's steps, once known: the dialog shows for a large read.
    void expect(int steps);
    // One step of the read is done.
    void step();
    // A place within a long step (or between the read's phases) where a break may
    // come when one is due.
    void mayBreak();

private:
    void takeBreak();

    QWidget *m_parent;
    QString m_text;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_sinceBreak;
    int m_done = 0;
};
