/*
 * Constructs the event, keeping its own copies of number and texts.
 */
#include "base/model/InfoEvent.h"

InfoEvent::InfoEvent(int value, const QString &firstText, const QString &secondText)
    : QEvent(EventType)
    , value(value)
    , firstText(firstText)
    , secondText(secondText)
{
}

InfoEvent::~InfoEvent() = default;
