/*
 * Hands the visualizer a callback into this object, whose captured `this` rules out copying.
 */
#include "TestPresentation.h"

TestPresentation::TestPresentation()
{
    visualizer.setConditionSource([this] { return &alarmConditions; });
}
