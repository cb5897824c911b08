#include "base/comms/ConStatus.h"

#include "base/comms/Client.h"

#include <iterator>

namespace {

struct LinkStateLook
{
    QString text;
    int code;
    QString styleSheet;
};

// Indexed by Client::ClientStatus. Receiving keeps the neutral code: bytes are
// arriving but nothing is decoded yet. Literals: a link reports three states per
// read, and none of them makes its texts anew.
const LinkStateLook kLooks[] = {
    {QStringLiteral("Try to connect"), 1, QStringLiteral("background-color:yellow;")},
    {QStringLiteral("HeartBeat Timed Out"), 2, QStringLiteral("background-color:red;")},
    {QStringLiteral("Connection closed by server"), 2, QStringLiteral("background-color:red;")},
    {QStringLiteral("Getting Data"), 8, QString()},
    {QStringLiteral("Error"), 2, QStringLiteral("background-color:red;")},
    {QStringLiteral("Connected"), 1, QString()},
    {QStringLiteral("Updating"), 1, QString()},
    {QStringLiteral("Updated"), 0, QString()},
    {QStringLiteral("Not Connected"), 8, QString()},
};
static_assert(std::size(kLooks) == Client::NotConnected + 1, "one look per link state");

} // namespace

ConStatus ConStatus::fromLinkStatus(int linkStatus)
{
    ConStatus status;
    status.linkStatus = linkStatus;
    if (linkStatus < 0 || linkStatus >= int(std::size(kLooks))) {
        status.text = QStringLiteral("Not definied");
        return status;
    }
    const LinkStateLook &look = kLooks[linkStatus];
    status.code = look.code;
    status.text = look.text;
    status.styleSheet = look.styleSheet;
    return status;
}
