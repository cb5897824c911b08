#pragma once

#include <QLabel>

// A status-bar label that reports a fault: white on red, never a look that reads
// as a normal state.
class FaultLabel : public QLabel
{
    Q_OBJECT

public:
    explicit FaultLabel(const QString &text = QString(), QWidget *parent = nullptr);
};
