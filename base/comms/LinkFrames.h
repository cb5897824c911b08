#pragma once

#include <QByteArray>

// The frames the station writes on a controller link. Controllers in the field
// rely on these exact bytes, length fields included, so nothing here is
// "corrected" towards strict Modbus/TCP: command frames declare 15 bytes and
// carry fewer, and an acknowledgement declares length 0.
namespace LinkFrames {

// Link types fixed at construction of a client; they pick the default port,
// the hello identification and the command block.
enum LinkType { EnergizerLink = 0, NodeControllerLink = 1, SensorUnitLink = 2 };

constexpr int HeaderSize = 8;        // transaction, protocol, length, unit, function code
constexpr int HelloSize = 21;
constexpr int PollRequestSize = 12;
constexpr int AcknowledgementSize = 8;
constexpr int IdentificationSize = 8;

enum FunctionCode : unsigned char {
    ReadRegisters = 0x03,
    WriteRegisters = 0x10,
    Identification = 0x2B,
    StatusPush = 0x5A,
    ConfigurationRegisters = 0x64,
};

// Hello with an identification of exactly eight characters; a shorter text is
// padded with blanks and a longer one cut, so the frame keeps its 21 bytes.
QByteArray hello(const QByteArray &identification);
QByteArray pollRequest(int startRegister, int registerCount);
// A device command; on the sensor-unit link always the fixed clear-alarms block.
QByteArray command(int linkType, int address, unsigned char hvlv, unsigned char onoff, unsigned char clearAlrm);
// Writes the 8-byte acknowledgement of `frame` (at least HeaderSize bytes) to `out`.
void acknowledgement(const unsigned char *frame, char *out);

inline int readWord(const unsigned char *p)
{
    return (p[0] << 8) | p[1];
}

} // namespace LinkFrames
