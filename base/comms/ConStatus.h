#pragma once

#include <QMetaType>
#include <QString>

// A site link's state as the operator sees it. `code` is the colour (0 data up to
// date, 1 connecting or busy, 2 link broken or failed, 8 otherwise) and also the
// index of the connection-status picture (AlarmVisualizer::statusPixmap).
struct ConStatus
{
    int code = 8;
    int linkStatus = 8; // the Client::ClientStatus it was made from
    QString text;
    QString styleSheet;

    // Every value, known or not, gets a state; values outside the link's states
    // read "Not definied".
    static ConStatus fromLinkStatus(int linkStatus);
};

Q_DECLARE_METATYPE(ConStatus)
