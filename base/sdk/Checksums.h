#pragma once

#include "base/sdk/DeviceData.h"

#include <cstdint>

// Checksums of device frames. A frame is a 4-byte header, the header's CRC-8 at
// byte 4, then the payload, closed either by the payload's CRC-8 (one byte) or by
// its CRC-16 (two bytes, low byte first). All functions are pure.

// CRC-8 of the 1-Wire polynomial (0x31, reflected 0x8C), initial value 0xFF, no
// final XOR: 0x0B over "123456789". A length of 0 or less gives 0xFF.
uint8_t crc8(const unsigned char *data, int length);

// CRC-16 of the Modbus kind (0x8005, reflected 0xA001), initial value 0xFFFF, no
// final XOR: 0x4B37 over "123456789". A length of 0 or less gives 0xFFFF.
uint16_t crc16(const unsigned char *data, int length);

// Whether the last two bytes hold the CRC-16 of the payload (bytes 5 to n-3), low
// byte first. A frame of fewer than 8 bytes carries no payload and fails.
bool checkFrameCrc16(const DeviceData &frame);

// part 'A': whether byte 4 holds the CRC-8 of the header (std::out_of_range for a
// frame of fewer than 5 bytes). part 'B': whether the last byte holds the CRC-8 of
// the payload (bytes 5 to n-2; empty, CRC 0xFF, for frames of up to 6 bytes;
// std::out_of_range for an empty frame). Any other part fails without reading.
bool checkFrameCrc8(const DeviceData &frame, char part);
