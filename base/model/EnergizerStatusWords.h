#pragma once

#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"

#include <QColor>
#include <QString>

class Node;

// The words of an energizer's status, gathered while its record's parameters are
// read: those of the energizer as a whole and those of each zone, with the highest
// level met. The row's wish for e-mail and its colour are written as it goes.
class EnergizerStatusWords
{
public:
    enum Part { General, Zone1, Zone2 };

    EnergizerStatusWords(const AlarmVisualizer::EnergizerLooks &looks, bool &sendEmail, QColor &color)
        : m_looks(looks)
        , m_sendEmail(sendEmail)
        , m_color(color)
    {
    }

    // A parameter that is on: its wish for e-mail, its word and, when its level is
    // higher, its level and colour.
    void add(int param, const QString &word, Part part);
    void wantEmail(int param) { m_sendEmail = m_sendEmail || m_looks.sendsEmail(param); }
    bool outranks(int param) const { return m_looks.alarmStatus(param) > m_level; }
    // Takes the parameter's level when it is higher, leaving the colour to the caller.
    bool raiseLevel(int param);
    int level() const { return m_level; }

    // The words the row's record gives for the supply (panic, service, mains), for
    // the fence alarms and for the zones' settings.
    void addSupplyWords(Node &node);
    void addFenceAlarmWords(Node &node);
    void addZoneSettingWords(Node &node, bool zone1On, bool zone2On);

    // The general words, then each zone's after the zone's caption, which is asked
    // for only for a zone that has something to say.
    template <typename CaptionOf>
    void writeText(QString &text, CaptionOf captionOf) const
    {
        text = m_parts[General];
        for (int zone = 0; zone < 2; ++zone) {
            const QString &zoneText = m_parts[Zone1 + zone];
            if (zoneText.isEmpty())
                continue;
            if (!text.isEmpty())
                text += QLatin1String(", ");
            text += QStringLiteral("%1: %2").arg(captionOf(zone), zoneText);
        }
        if (text.isEmpty())
            text = QStringLiteral("All On/Hi");
    }

private:
    const AlarmVisualizer::EnergizerLooks &m_looks;
    bool &m_sendEmail;
    QColor &m_color;
    QString m_parts[3];
    int m_level = AlarmStatus::OK;
};
