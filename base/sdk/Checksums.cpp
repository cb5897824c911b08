/*
 * Computes a CRC-8 and a CRC-16 by table lookup and compares them with the checksums stored in a
 * device frame. The tables are built at compile time, so the functions share nothing but
 * constants. Each frame check makes sure the bytes exist before it hands a raw pointer to the CRC
 * loop.
 */
#include "base/sdk/Checksums.h"

#include <array>

namespace {

constexpr uint8_t Crc8Initial = 0xFF;
constexpr uint16_t Crc16Initial = 0xFFFF;
constexpr size_t HeaderSize = 4;
constexpr size_t PayloadStart = 5;
constexpr size_t MinCrc16FrameSize = 8;
constexpr size_t MinCrc8PayloadFrameSize = 7;

// One entry per byte value: its CRC under the reflected polynomial, shifted bit by bit.
template<typename Crc>
constexpr std::array<Crc, 256> reflectedTable(Crc polynomial)
{
    std::array<Crc, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        Crc crc = Crc(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? Crc((crc >> 1) ^ polynomial) : Crc(crc >> 1);
        table[value] = crc;
    }
    return table;
}

// The entry for value 1 works out as 0x5E here.
constexpr auto crc8Table = reflectedTable<uint8_t>(0x8C);
constexpr auto crc16Table = reflectedTable<uint16_t>(0xA001);

} // namespace

uint8_t crc8(const unsigned char *data, int length)
{
    // Shifting an 8-bit CRC right by 8 leaves nothing, so the table entry alone is the next CRC;
    // crc16 must fold its high byte back in.
    uint8_t crc = Crc8Initial;
    for (int i = 0; i < length; ++i)
        crc = crc8Table[crc ^ data[i]];
    return crc;
}

uint16_t crc16(const unsigned char *data, int length)
{
    uint16_t crc = Crc16Initial;
    for (int i = 0; i < length; ++i)
        crc = uint16_t((crc >> 8) ^ crc16Table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

bool checkFrameCrc16(const DeviceData &frame)
{
    const size_t n = frame.size();
    // The sizes are unsigned: on a one-byte frame n - 2 would wrap to a huge index.
    if (n < MinCrc16FrameSize)
        return false;
    const uint16_t crc = crc16(frame.data() + PayloadStart, int(n - 2 - PayloadStart));
    return frame[n - 2] == (crc & 0xFF) && frame[n - 1] == (crc >> 8);
}

bool checkFrameCrc8(const DeviceData &frame, char part)
{
    switch (part) {
    case 'A': {
        // Read first because at() throws on a short frame, while crc8 reads its four bytes
        // unchecked.
        const unsigned char stored = frame.at(HeaderSize); // the header lies below it
        return crc8(frame.data(), int(HeaderSize)) == stored;
    }
    case 'B': {
        // An empty frame has no last byte: out_of_range, as for a short header.
        const unsigned char stored = frame.at(frame.size() - 1);
        const size_t n = frame.size();
        if (n < MinCrc8PayloadFrameSize)
            return stored == Crc8Initial; // the CRC of an empty payload
        return crc8(frame.data() + PayloadStart, int(n - 1 - PayloadStart)) == stored;
    }
    default: return false;
    }
}
