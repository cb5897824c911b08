#include "gui/app/StagedLinkStart.h"

#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"

#include <algorithm>

StagedLinkStart::StagedLinkStart(DataCenter *dataCenter, QObject *parent)
    : QObject(parent)
    , m_dataCenter(dataCenter)
{
    // The first batch waits for no more than the event loop's next turn.
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &StagedLinkStart::startBatch);
}

void StagedLinkStart::start(const std::vector<ControlUnitAbstract *> &units)
{
    m_units.clear();
    m_units.reserve(int(units.size()));
    for (ControlUnitAbstract *unit : units)
        m_units << unit;
    m_next = 0;
    m_turn.setInterval(0);
    resume();
}

void StagedLinkStart::hold()
{
    m_turn.stop();
}

void StagedLinkStart::resume()
{
    if (isPending())
        m_turn.start();
}

void StagedLinkStart::drop()
{
    m_turn.stop();
    m_units.clear();
    m_next = 0;
}

void StagedLinkStart::startBatch()
{
    const int end = std::min(m_next + LinksPerTurn, int(m_units.size()));
    for (; m_next < end; ++m_next) {
        if (ControlUnitAbstract *unit = m_units.at(m_next); unit && m_dataCenter)
            m_dataCenter->connectUnit(unit);
    }
    if (!isPending()) {
        drop();
        return;
    }
    // The answers of a batch come in before the next one starts.
    m_turn.setInterval(TurnMs);
}
