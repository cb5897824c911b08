#pragma once

#include <QEvent>
#include <QString>

// An event that posts a number and two texts to an object through the event queue.
class InfoEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + 1);

    InfoEvent(int value, const QString &firstText, const QString &secondText);
    ~InfoEvent() override;

    int value;
    QString firstText;
    QString secondText;
};
