#pragma once

#include <QColor>
#include <QStringList>

// What an evaluation of a gate, a fence zone or a taut-wire sensor found: the words
// describing it (callers show the first), its colour, its AlarmStatus level and, for
// sensor evaluations, the SensorState behind it.
struct AlarmStateInfo
{
    QStringList texts;
    QColor color;
    int level = 0;
    int state = 0;
};
