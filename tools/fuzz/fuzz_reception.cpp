// libFuzzer target over the reception of the three controller kinds. The
// first input byte picks the kind and whether a sweep is running, the second
// the size of the reads the rest is cut into, so reassembly across reads is
// exercised as much as the frames themselves. Every report of the reception is
// checked against what the link may legitimately produce; a violation aborts.

#include "base/comms/DeviceTable.h"
#include "base/comms/LinkFrames.h"
#include "base/comms/Qx5Reception.h"
#include "base/comms/ReceptionSink.h"
#include "base/comms/TwncReception.h"
#include "base/comms/TwsReception.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

enum Kind { Energizers, SensorUnit, NodeController };

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

class CheckingSink : public ReceptionSink
{
public:
    explicit CheckingSink(Kind kind)
        : m_kind(kind)
    {
    }

    bool pollStartPending = false;

    void signOfLife() override {}
    void dataUpdated() override {}
    void recordUpdated(const unsigned char *record, int size) override
    {
        if (m_kind == NodeController) {
            if (size < TwncReception::RecordOverhead || size != TwncReception::RecordOverhead + record[8] + record[9])
                fail("node record size disagrees with its counts");
        } else if (size != DeviceTable::RowSize) {
            fail("table record is not one row");
        }
        // Touch every byte: a record pointing outside its storage shows up here.
        unsigned sum = 0;
        for (int i = 0; i < size; ++i)
            sum += record[i];
        m_checksum += sum;
    }
    void tableUpdated() override
    {
        if (m_kind == NodeController)
            fail("node controller published a table");
    }
    bool sendFrame(const char *frame, int size) override
    {
        if (m_kind != Energizers)
            fail("a taut-wire link answered");
        if (size != LinkFrames::AcknowledgementSize && size != LinkFrames::PollRequestSize)
            fail("unexpected frame size sent");
        if (size == LinkFrames::AcknowledgementSize && frame[7] != char(LinkFrames::StatusPush) &&
            frame[7] != char(LinkFrames::ConfigurationRegisters))
            fail("acknowledged a frame that takes none");
        return true;
    }
    void pollStartWanted() override
    {
        if (m_kind != Energizers)
            fail("a taut-wire link asked for a sweep");
        pollStartPending = true;
    }
    void frameRejected(const QString &) override {}

private:
    Kind m_kind;
    unsigned m_checksum = 0;
};

// Frames reported by Qt's logging would only slow the fuzzer down.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);
    if (size < 2)
        return 0;
    const Kind kind = Kind(data[0] % 3);
    const bool sweeping = data[0] & 0x04;
    const size_t readSize = size_t(data[1]) * 16 + 1; // 1 to 4081 bytes per read
    data += 2;
    size -= 2;

    CheckingSink sink(kind);
    std::unique_ptr<LinkReception> reception;
    Qx5Reception *qx5 = nullptr;
    switch (kind) {
    case Energizers:
        reception.reset(qx5 = new Qx5Reception(sink));
        break;
    case SensorUnit:
        reception = std::make_unique<TwsReception>(sink);
        break;
    case NodeController:
        reception = std::make_unique<TwncReception>(sink);
        break;
    }
    if (qx5 && sweeping)
        qx5->startSweep();
    for (size_t at = 0; at < size; at += readSize) {
        const size_t n = size - at < readSize ? size - at : readSize;
        reception->feed(reinterpret_cast<const char *>(data + at), int(n));
        if (qx5 && sink.pollStartPending) {
            sink.pollStartPending = false;
            qx5->startSweep();
        }
        if (qx5 && (qx5->energizerCount() > Qx5Reception::MaxEnergizers || qx5->ioCardCount() > Qx5Reception::MaxIoCards))
            fail("device counts beyond the table");
    }
    return 0;
}
