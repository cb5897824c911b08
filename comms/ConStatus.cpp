/*
 * Turns a link status number into a text, a code and a style sheet. Code 2 marks a lost or failed
 * link, 1 a link on its way to fresh data, 0 updated data; SocketError, for example, gives
 * "Error", 2 and a red background.
 */
#include "comms/ConStatus.h"

#include "comms/Client.h"

ConStatus ConStatus::fromLinkStatus(int linkStatus)
{
    ConStatus status;
    // Stored before the switch, so a number it does not know is still kept beside the fallback
    // text.
    status.linkStatus = linkStatus;
    switch (linkStatus) {
    case Client::Connecting:
        status.text = QStringLiteral("Try to connect");
        status.code = 1;
        status.styleSheet = QStringLiteral("background-color:yellow;");
        break;
    case Client::HeartbeatTimedOut:
        status.text = QStringLiteral("HeartBeat Timed Out");
        status.code = 2;
        status.styleSheet = QStringLiteral("background-color:red;");
        break;
    case Client::ClosedByServer:
        status.text = QStringLiteral("Connection closed by server");
        status.code = 2;
        status.styleSheet = QStringLiteral("background-color:red;");
        break;
    case Client::Receiving:
        // Bytes are arriving but nothing is decoded yet: no colour of its own.
        status.text = QStringLiteral("Getting Data");
        break;
    case Client::SocketError:
        status.text = QStringLiteral("Error");
        status.code = 2;
        status.styleSheet = QStringLiteral("background-color:red;");
        break;
    case Client::Connected:
        status.text = QStringLiteral("Connected");
        status.code = 1;
        break;
    case Client::Processing:
        status.text = QStringLiteral("Updating");
        status.code = 1;
        break;
    case Client::DataUpdated:
        status.text = QStringLiteral("Updated");
        status.code = 0;
        break;
    // Sets the text alone: code and style sheet stay as a new ConStatus has them, as for Receiving
    // and unknown numbers.
    case Client::NotConnected:
        status.text = QStringLiteral("Not Connected");
        break;
    default:
        status.text = QStringLiteral("Not definied");
        break;
    }
    return status;
}
