#pragma once

#include "base/sdk/DeviceData.h"
#include "base/sdk/ParamValue.h"

#include <QColor>
#include <QDomElement>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// Small conversions shared by the workspace file, the settings, the control units and
// the parameter tree. All of them are reentrant; the two code tables behind
// nearestCodeIndex are built once per process.

// Colour text: "rgba(r,g,b,a)" in decimal without blanks; the empty text is "no colour".
QString colorToText(const QColor &color);
QColor textToColor(const QString &text);

int jsonToInt(const QJsonValue &value);

// "0x" and two lower-case digits of the low byte: 10 gives "0x0a".
QString byteToHex(int value);
// Base 16, with or without the "0x" that byteToHex writes; 0 when the text is no number.
int hexToInt(const QString &text);
// The separator before each byte, bytes as two upper-case digits: {0A, FF}, " " gives " 0A FF".
QString bytesToHex(const DeviceData &bytes, const QString &separator);
QString bytesToHex(const QByteArray &bytes, const QString &separator);

QVariant paramValueToVariant(const ParamValue &value);
ParamValue paramValueFromVariant(const QVariant &value);

// Dotted major.minor.patch versions; a newer patch alone is not newer, it only passes
// with orEqual. Missing or non-numeric parts count as 0.
bool versionIsNewer(const QString &newer, const QString &older, bool orEqual);

// The first element below start (start included), depth first in document order, with
// the given tag and an attribute `attribute` equal to `value`.
QDomElement findDomElement(const QDomNode &start, const QString &tag, const QString &attribute,
                           const QString &value);

// Inserts the separator where a lower-case letter is followed by an upper-case one:
// "MainsFail" gives "Mains Fail".
QString splitCamelCase(const QString &text, const QString &separator);

// Two tables of 256 logarithmic codes (segment in the top bits, mantissa in the low
// five): unsigned 0 .. 8032, signed 0 .. 472 and, from index 128, 0 .. -472.
void buildCodeTables();
int codeTableEntry(int index, bool useSigned);
// The index whose code equals value, or else the nearest one (lowest index on a tie).
int nearestCodeIndex(int value, bool useSigned);
