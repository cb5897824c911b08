#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class InputRefusal;
class QProgressDialog;
class QWidget;

// How far the reading of a file has come, and the time its slices on the window's
// thread may take. The read runs as a chain of steps posted one after the other,
// never inside a nested event loop: a step works until its slice of BreakMs is over
// and then posts the next, so that the event loop serves whatever is due (posted
// events, timers, links, repaints, input to other windows) between two slices, and
// an alarm never waits long behind a large file. Input to the window being filled is
// refused where it arrives, and said so, never kept for later: nothing may act on
// what is half read.
//
// The progress shows in a dialog: at once for a read of LargeCount steps or more,
// after ShowAfterMs of waiting for a thread, and as soon as input to the window is
// refused.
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
    void step() { ++m_done; }
    // Whether the slice running has had its time: the step posts the rest.
    bool sliceIsOver() const { return m_slice.elapsed() >= BreakMs; }
    // A slice begins: the dialog shows how far the read has come.
    void startSlice();
    // The read waits for a thread: the dialog shows if the wait is long.
    void waitingForThread();

private:
    void showDialog();

    QWidget *m_parent;
    QString m_text;
    std::unique_ptr<InputRefusal> m_refusal;
    // Parented by the window, which may take it down first as it goes.
    QPointer<QProgressDialog> m_dialog;
    QTimer m_showing;
    QElapsedTimer m_slice;
    int m_steps = 0;
    int m_done = 0;
};
