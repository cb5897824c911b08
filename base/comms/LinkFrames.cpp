/*
 * Builds the frames the station sends, byte by byte. The hello, poll and command builders share
 * the four head bytes and append a body that starts with its own length field, while the
 * acknowledgement is made from the received frame's header. Nothing is kept between calls.
 */
#include "base/comms/LinkFrames.h"

namespace LinkFrames {

namespace {
// Transaction 0, protocol 1 (not Modbus' 0).
constexpr char kHead[] = {0x00, 0x00, 0x00, 0x01};
// Length 15, unit 1, function 16, start register 0, quantity 8, byte count 8.
constexpr char kCommandHead[] = {0x00, 0x0F, 0x01, 0x10, 0x00, 0x00, 0x00, 0x08, 0x08};
constexpr int kLastEnergizerAddress = 32;
} // namespace

QByteArray hello(const QByteArray &identification)
{
    QByteArray frame;
    frame.reserve(HelloSize);
    frame.append(kHead, 4);
    const char body[] = {0x00, 0x0F, 0x01, Identification, 0x00, 0x00, 0x00, 0x08, 0x08};
    frame.append(body, sizeof body);
    // Cut first, then padded, so the frame always ends at 4 + 9 + 8 = 21 bytes.
    frame.append(identification.left(IdentificationSize).leftJustified(IdentificationSize, ' '));
    return frame;
}

QByteArray pollRequest(int startRegister, int registerCount)
{
    // The start register goes high byte first: 1280 becomes 0x05 0x00. The count has a single
    // byte, so it must stay below 256.
    const char body[] = {0x00, 0x06, 0x01, ReadRegisters,
                         char(startRegister >> 8), char(startRegister), 0x00, char(registerCount)};
    QByteArray frame;
    frame.reserve(PollRequestSize);
    frame.append(kHead, 4);
    frame.append(body, sizeof body);
    return frame;
}

QByteArray command(int linkType, int address, unsigned char hvlv, unsigned char onoff, unsigned char clearAlrm)
{
    QByteArray frame;
    frame.reserve(20);
    frame.append(kHead, 4);
    frame.append(kCommandHead, sizeof kCommandHead);
    // The sensor unit's block ignores the address and all three flags.
    if (linkType == SensorUnitLink) {
        const char clear[] = {0x00, 0x00, 0x05, 0x00, 0x00, 0x03, 0x00};
        frame.append(clear, sizeof clear);
    } else if (address <= kLastEnergizerAddress) {
        const char energizer[] = {char(address), 0x00, 0x05, char(hvlv), char(onoff), char(clearAlrm), 0x00};
        frame.append(energizer, sizeof energizer);
    } else {
        // Addresses from 33 on take this shorter block without hvlv and clearAlrm, giving 18 bytes
        // instead of 20.
        const char ioCard[] = {char(address), 0x00, 0x07, char(onoff), 0x00};
        frame.append(ioCard, sizeof ioCard);
    }
    return frame;
}

void acknowledgement(const unsigned char *frame, char *out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = char(frame[i]);
    out[4] = 0;
    out[5] = 0;
    out[6] = char(frame[6]);
    out[7] = char(frame[7]);
}

} // namespace LinkFrames
