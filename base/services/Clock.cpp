#include "base/services/Clock.h"

Clock::Source Clock::s_source;
Intervals Intervals::s_current;

QDateTime Clock::now()
{
    return s_source ? s_source() : QDateTime::currentDateTime();
}

qint64 Clock::msecsSinceEpoch()
{
    return s_source ? s_source().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

void Clock::setSource(Source source)
{
    s_source = std::move(source);
}

const Intervals &Intervals::current()
{
    return s_current;
}

void Intervals::setCurrent(const Intervals &intervals)
{
    s_current = intervals;
}
