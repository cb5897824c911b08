#include "base/platform/smtp/MimeEncoding.h"

#include <QVector>

namespace MimeEncoding {

namespace {

constexpr int Base64LineLength = 76;
// 45 bytes of UTF-8 make 60 Base64 characters; with "=?UTF-8?B?" and "?=" an
// encoded word stays within the 75 characters RFC 2047 allows.
constexpr int EncodedWordBytes = 45;
// A plain header text longer than this could push its line past 78 characters.
constexpr int PlainHeaderTextLength = 66;

bool isPlainAscii(const QString &text)
{
    if (text.size() > PlainHeaderTextLength)
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    // "=?" would read as the start of an encoded word.
    return !text.contains(QLatin1String("=?"));
}

QByteArray encodedWord(const QByteArray &utf8)
{
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

} // namespace

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / Base64LineLength * 2 + 2);
    for (int i = 0; i < encoded.size(); i += Base64LineLength)
        lines += encoded.mid(i, Base64LineLength) + "\r\n";
    return lines;
}

QByteArray headerText(const QString &text)
{
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (isPlainAscii(oneLine))
        return oneLine.toLatin1();

    // Words are cut between characters, never inside one character's UTF-8 bytes.
    QByteArray result;
    QByteArray word;
    const QVector<uint> codePoints = oneLine.toUcs4();
    for (const uint codePoint : codePoints) {
        const QByteArray bytes = QString::fromUcs4(&codePoint, 1).toUtf8();
        if (word.size() + bytes.size() > EncodedWordBytes) {
            result += encodedWord(word) + "\r\n ";
            word.clear();
        }
        word += bytes;
    }
    return result + encodedWord(word);
}

} // namespace MimeEncoding
