// libFuzzer target over the decoding of log-forwarding messages as the log server
// receives them. The first input byte gives the size of the reads the rest is cut
// into, so messages split across reads are exercised as much as the fields
// themselves. Whatever arrives, decoding ends in bounded time and memory; every
// decoded message reads back to the bytes it took; a violation aborts.

#include "base/diagnostics/Message.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int readSize = data[0] + 1;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QByteArray pending;
    for (int at = 0; at < input.size(); at += readSize) {
        pending += input.mid(at, readSize);
        const int before = pending.size();
        QList<Message> messages;
        const Message::Decoded decoded = Message::takeMessages(pending, messages);
        if (pending.size() > before)
            fail("decoding grew the pending bytes");
        if (decoded == Message::Decoded::Corrupt && !pending.isEmpty())
            fail("corrupt bytes were kept");
        int taken = 0;
        for (const Message &message : qAsConst(messages)) {
            const QVariant::Type type = message.payload.type();
            if (type != QVariant::Invalid && type != QVariant::String && type != QVariant::Int
                && type != QVariant::UInt && type != QVariant::LongLong && type != QVariant::ULongLong
                && type != QVariant::Double && type != QVariant::Bool && type != QVariant::ByteArray)
                fail("a payload of a type senders never use was decoded");
            if (message.body.size() > Message::MaxFieldBytes || message.extra.size() > Message::MaxFieldBytes)
                fail("a field past the limit was decoded");
            taken += message.toBytes().size();
        }
        if (decoded != Message::Decoded::Corrupt && taken != before - pending.size())
            fail("the decoded messages do not read back to the bytes taken");
    }
    return 0;
}
