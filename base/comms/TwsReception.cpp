#include "base/comms/TwsReception.h"

#include "base/comms/LinkFrames.h"
#include "base/comms/ReceptionSink.h"

namespace {
constexpr int kPushHeaderSize = 10;   // header, sensor count, one unused byte
} // namespace

bool TwsReception::handleFrame(const unsigned char *frame, int size)
{
    switch (frame[7]) {
    case LinkFrames::ReadRegisters:
        m_sink.signOfLife();
        break;
    case LinkFrames::WriteRegisters:
        if (writeRegisters(frame, size) >= 0) {
            m_sink.signOfLife();
            m_sink.dataUpdated();
        }
        break;
    case LinkFrames::StatusPush:
        handlePush(frame, size);
        break;
    default:
        return false;
    }
    return true;
}

void TwsReception::handlePush(const unsigned char *frame, int size)
{
    // Bytes beyond the sensors' are spare; fewer than the count needs make it a lie.
    if (size < kPushHeaderSize || size < kPushHeaderSize + frame[8]) {
        reject("sensor status whose sensors reach past its length", frame);
        return;
    }
    // Sensors beyond the table's 64 rows have nowhere to go.
    const int sensors = qMin(int(frame[8]), DeviceTable::Rows);
    for (int k = 1; k <= sensors; ++k) {
        unsigned char *row = m_table.row(k - 1);
        row[0] = static_cast<unsigned char>(k);
        row[1] = frame[9 + k];
    }
    m_sink.signOfLife();
    m_sink.tableUpdated();
    m_sink.dataUpdated();
}
