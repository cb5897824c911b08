#pragma once

#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

// How far the reading of a large file has come, in a progress dialog shown from the
// first step. Every StepsPerUpdate steps the dialog moves on and the window repaints;
// no user input is taken meanwhile (nothing may act on what is half read), while
// timers and links go on. A read of fewer than LargeCount steps shows nothing.
class LoadProgress
{
public:
    static constexpr int LargeCount = 2000;
    static constexpr int StepsPerUpdate = 200;

    LoadProgress(QWidget *parent, const QString &text, int steps);
    ~LoadProgress();
    LoadProgress(const LoadProgress &) = delete;
    LoadProgress &operator=(const LoadProgress &) = delete;

    void step();

private:
    void update();

    std::unique_ptr<QProgressDialog> m_dialog;
    int m_done = 0;
};
