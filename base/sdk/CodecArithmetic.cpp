#include "base/sdk/CodecArithmetic.h"

#include <climits>
#include <cmath>

namespace {

// fmod is exact, so the remainder is the low 8 bits of the whole number even where
// the number exceeds every integer type.
uint8_t lowByteOfWhole(double whole)
{
    if (!std::isfinite(whole))
        return 0;
    double remainder = std::fmod(whole, 256.0);
    if (remainder < 0)
        remainder += 256.0;
    return static_cast<uint8_t>(remainder);
}

} // namespace

int divideRounded(int a, int b)
{
    if (b == 0)
        return 0;
    const double quotient = std::round(double(a) / double(b));
    if (quotient > double(INT_MAX))
        return INT_MAX;
    return static_cast<int>(quotient);
}

unsigned unsignedIdentity(unsigned value)
{
    return value;
}

int signExtendByte(int value)
{
    return static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF));
}

uint8_t lowByteOfRounded(double value)
{
    return lowByteOfWhole(std::round(value));
}

uint8_t lowByteOfTruncated(double value)
{
    return lowByteOfWhole(std::trunc(value));
}

uint8_t withBits(uint8_t byte, int shift, int width, int value)
{
    const unsigned mask = ((1u << width) - 1u) << shift;
    return uint8_t((byte & ~mask) | ((unsigned(value) << shift) & mask));
}
