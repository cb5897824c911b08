#pragma once

#include <QByteArray>

// Fixed 16-byte blocks the codec offers beside its checksums. Nothing in the
// station reads them; their contents are neutral values of our own (runs of
// counting bytes), deliberately no key material of any device.

constexpr int FixedBlockSize = 16;
constexpr int FixedBlockCount = 4;

// The block of `index` 0 to 3, always FixedBlockSize bytes; zero-filled for an
// index out of range.
QByteArray constantBlock(int index);

// The further block: FixedBlockSize bytes of which the first three carry its value
// and the rest are zero. Valid for the life of the program.
const unsigned char *constantBytes();
