#include "base/comms/ConStatus.h"

#include "base/comms/Client.h"

#include <iterator>

namespace {

struct LinkStateLook
{
    const char *text;
    int code;
    const char *styleSheet;
};

// Indexed by Client::ClientStatus. Receiving keeps the neutral code: bytes are
// arriving but nothing is decoded yet.
constexpr LinkStateLook kLooks[] = {
    {"Try to connect", 1, "background-color:yellow;"},
    {"HeartBeat Timed Out", 2, "background-color:red;"},
    {"Connection closed by server", 2, "background-color:red;"},
    {"Getting Data", 8, ""},
    {"Error", 2, "background-color:red;"},
    {"Connected", 1, ""},
    {"Updating", 1, ""},
    {"Updated", 0, ""},
    {"Not Connected", 8, ""},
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
    status.text = QString::fromLatin1(look.text);
    status.styleSheet = QString::fromLatin1(look.styleSheet);
    return status;
}
