#pragma once

#include "base/model/AlarmCondition.h"
#include "base/model/AlarmVisualizer.h"

#include <QList>

// The alarm presentation as its owner sets it up, answering from a condition list
// the test holds (empty at first) instead of the settings; a change to the list
// counts at the next evaluation, as an edit of the settings does in the station.
// No site runs in alarm-sensor mode until the test sets the question on `visualizer`.
struct TestPresentation
{
    TestPresentation();
    TestPresentation(const TestPresentation &) = delete;
    TestPresentation &operator=(const TestPresentation &) = delete;

    QList<AlarmCondition> alarmConditions;
    AlarmVisualizer visualizer;
};
