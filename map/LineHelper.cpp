/*
 * Hands the drawing state of a timer tick to followBlinkPhase.
 */
#include "map/LineHelper.h"

void LineHelper::timerTick(bool drawingState)
{
    followBlinkPhase(drawingState);
}
