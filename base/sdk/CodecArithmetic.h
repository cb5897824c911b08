#pragma once

#include <cstdint>

// Small numeric helpers of the device-parameter codec. All are pure.

// a / b taken to the nearest whole number, halves away from zero (5 / 2 gives 3,
// -5 / 2 gives -3). A division by zero gives 0 and a quotient beyond the int range
// the nearest int, so no input makes the conversion undefined.
int divideRounded(int a, int b);

// The value itself; kept as a codec entry beside its signed counterpart.
unsigned unsignedIdentity(unsigned value);

// The low byte of `value` read as a signed 8-bit number (0xF6 gives -10, 0x17F 127).
int signExtendByte(int value);

// The low 8 bits of `value` rounded to the nearest whole number, halves away from
// zero, or truncated toward zero: how the encoders store a scaled value in one
// byte. The bits are those of the exact whole number however large it is; a value
// that is not finite stores 0.
uint8_t lowByteOfRounded(double value);
uint8_t lowByteOfTruncated(double value);

// `byte` with its `width` bits from bit `shift` replaced by the low bits of `value`;
// how the encoders store a flag or a bit field beside the others of its byte.
uint8_t withBits(uint8_t byte, int shift, int width, int value);
