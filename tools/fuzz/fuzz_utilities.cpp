// libFuzzer target over the small conversions that read text from files and peers:
// colour text, hexadecimal text and JSON numbers. The first input byte picks the
// conversion, the rest is its input. Each result is checked against what the
// conversion promises; a violation aborts.

#include "base/model/Utilities.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void checkColour(const QString &text)
{
    const QColor colour = textToColor(text);
    if (text.isEmpty() != !colour.isValid())
        fail("only the empty text is no colour");
    if (colour.isValid() && textToColor(colorToText(colour)) != colour)
        fail("colour text does not read back");
}

void checkHex(const QString &text, const QByteArray &bytes)
{
    const int value = hexToInt(text);
    if (hexToInt(byteToHex(value)) != (value & 0xff))
        fail("byteToHex does not read back");
    const QString hex = bytesToHex(bytes, QStringLiteral(" "));
    if (hex.size() != bytes.size() * 3)
        fail("bytesToHex gives three characters a byte");
    for (int i = 0; i < bytes.size(); ++i) {
        if (hexToInt(hex.mid(i * 3 + 1, 2)) != quint8(bytes.at(i)))
            fail("bytesToHex digits do not read back");
    }
}

void checkJsonValue(const QJsonValue &value)
{
    jsonToInt(value);
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            checkJsonValue(element);
    } else if (value.isObject()) {
        for (const QJsonValue &member : value.toObject())
            checkJsonValue(member);
    }
}

void checkJson(const QByteArray &bytes)
{
    // Every double, NaN and infinities included, as a peer's JSON number might decode.
    for (int at = 0; at + int(sizeof(double)) <= bytes.size(); at += int(sizeof(double))) {
        double number = 0;
        std::memcpy(&number, bytes.constData() + at, sizeof number);
        const int result = jsonToInt(QJsonValue(number));
        if (number >= 0 && result < 0)
            fail("a positive number became negative");
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    checkJsonValue(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const QString text = QString::fromUtf8(bytes);
    switch (data[0] % 3) {
    case 0:
        checkColour(text);
        break;
    case 1:
        checkHex(text, bytes);
        break;
    default:
        checkJson(bytes);
        break;
    }
    return 0;
}
