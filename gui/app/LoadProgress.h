#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QString>

#include <memory>

class InputRefusal;
class QProgressDialog;
class QWidget;

// The reading of a file, broken up so that the station keeps working meanwhile:
// what runs on a thread of its own is waited for with the event loop running, and
// what must run on the window's thread runs in slices of at most BreakMs, between
// which the event loop handles whatever is due (posted events, timers, links,
// repaints, input to other windows), so that an alarm never waits long behind a
// large file. Input to the window being filled is refused where it arrives, and
// said so, never kept for later: nothing may act on what is half read.
//
// How far the read has come shows in a progress dialog: at once for a read of
// LargeCount steps or more, after ShowAfterMs of waiting for a thread, and as soon
// as input to the window is refused.
class LoadProgress
{
public:
    static constexpr int LargeCount = 2000;
    static constexpr int BreakMs = 40;
    static constexpr int ShowAfterMs = 200;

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
    // Runs the event loop until `job`, running on another thread, has finished.
    void waitFor(const QFuture<void> &job);

private:
    void showDialog();
    void takeBreak();

    QWidget *m_parent;
    QString m_text;
    std::unique_ptr<InputRefusal> m_refusal;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_sinceBreak;
    int m_steps = 0;
    int m_done = 0;
};
