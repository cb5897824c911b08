/*
 * Reads an energizer's parameters from its node and gathers a word for each one worth telling, in
 * the general part or in a zone's. The words go through add(), which also notes the wish for
 * e-mail and raises level and colour, so the order of calls decides which of several equal levels
 * gives the colour.
 */
#include "base/model/EnergizerStatusWords.h"

#include "base/model/Node.h"
#include "base/vocabulary/Velkor.h"

namespace {
bool isOn(Node &node, int param)
{
    return node.energizerParam(param).toBool();
}
} // namespace

void EnergizerStatusWords::add(int param, const QString &word, Part part)
{
    // E-mail is asked for whatever the level; only level and colour depend on outranking what came
    // before.
    wantEmail(param);
    QString &target = m_parts[part];
    if (!target.isEmpty())
        target += QLatin1String(", ");
    target += word;
    if (raiseLevel(param))
        m_color = m_looks.alarmColor(param);
}

bool EnergizerStatusWords::raiseLevel(int param)
{
    // An equal level does not outrank, so the first parameter met keeps the colour.
    if (!outranks(param))
        return false;
    m_level = m_looks.alarmStatus(param);
    return true;
}

void EnergizerStatusWords::addSupplyWords(Node &node)
{
    if (isOn(node, Velkor::Panic))
        add(Velkor::Panic, QStringLiteral("Panic"), General);
    if (isOn(node, Velkor::Service))
        add(Velkor::Service, QStringLiteral("Service"), General);
    if (isOn(node, Velkor::MainsFail))
        add(Velkor::MainsFail, QStringLiteral("MainsFail"), General);
}

void EnergizerStatusWords::addFenceAlarmWords(Node &node)
{
    if (isOn(node, Velkor::FenceAlarm_1))
        add(Velkor::FenceAlarm_1, QStringLiteral("Alarm"), Zone1);
    if (isOn(node, Velkor::FenceAlarm_2))
        add(Velkor::FenceAlarm_2, QStringLiteral("Alarm"), Zone2);
    // The status word "Bad" is fence status 3; its number is read, the word's
    // conditions apply.
    constexpr int fenceBad = 3;
    if (node.energizerParam(Velkor::FenceStatusInt_1).toInt() == fenceBad)
        add(Velkor::FenceStatus_1, QStringLiteral("Bad"), Zone1);
    if (node.energizerParam(Velkor::FenceStatusInt_2).toInt() == fenceBad)
        add(Velkor::FenceStatus_2, QStringLiteral("Bad"), Zone2);
}

void EnergizerStatusWords::addZoneSettingWords(Node &node, bool zone1On, bool zone2On)
{
    if (!zone1On)
        add(Velkor::FenceOnOff_1, QStringLiteral("Off"), Zone1);
    if (!zone2On)
        add(Velkor::FenceOnOff_2, QStringLiteral("Off"), Zone2);
    // Read for a zone that is off as well, so its part can become "Off, Lo".
    if (node.energizerParam(Velkor::ZoneHiLo_1).toInt() == 1)
        add(Velkor::ZoneHiLo_1, QStringLiteral("Lo"), Zone1);
    if (node.energizerParam(Velkor::ZoneHiLo_2).toInt() == 1)
        add(Velkor::ZoneHiLo_2, QStringLiteral("Lo"), Zone2);
}
