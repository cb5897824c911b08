#pragma once

#include <QLabel>

// A status-bar label that reports a fault: white on red, never a look that reads
// as a normal state. What is no fault (a wait) is shown in it plainly. It takes the
// room the bar gives it; a text longer than that is read whole in its tip.
class FaultLabel : public QLabel
{
    Q_OBJECT

public:
    explicit FaultLabel(const QString &text = QString(), QWidget *parent = nullptr);

    // Shown in the fault's colour (the default), or plainly for what is no fault.
    void setFault(bool fault);

protected:
    bool event(QEvent *event) override;
};
