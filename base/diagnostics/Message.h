#pragma once

#include <QByteArray>
#include <QList>
#include <QUuid>
#include <QVariant>

class QDataStream;

// The unit that log forwarding between processes sends over a local socket: eight
// fields in Qt's data-stream form (stream version of Qt 5.6), one message after
// another with no length prefix. Receivers use only `payload` and `body`.
//
// An entry carries the event-type key, "+" and the source as `payload` and the
// message text in UTF-8 as `body`; a command carries the int 2 as `payload` and
// "clearLog" or "clearTelemetry" as `body`.
struct Message
{
    static constexpr int StreamVersion = 17;   // QDataStream::Qt_5_6
    // The most bytes a text or byte field may claim; a message claiming more is
    // corrupt. Only a text or a number is read as `payload`: other types, lists
    // among them, make a message corrupt.
    static constexpr int MaxFieldBytes = 1024 * 1024;

    qint32 head1 = 8;
    qint32 head2 = 21;
    qint32 head3 = 0;
    QVariant payload;
    QByteArray body;
    QByteArray extra;
    QUuid uuid1;
    QUuid uuid2;

    QByteArray toBytes() const;

    enum class Decoded { Complete, Partial, Corrupt };
    // Appends to `messages` every whole message at the front of `bytes` and removes
    // their bytes, leaving a message that has not fully arrived for the next call.
    // Corrupt: the bytes cannot be messages; what decoded before them is kept and
    // `bytes` is emptied.
    static Decoded takeMessages(QByteArray &bytes, QList<Message> &messages);
    // The bytes the message at the front of `bytes` takes, read from its length
    // fields without decoding it; while a length field has not arrived, a lower
    // bound (up to that field). -1 when its payload is of a kind whose size
    // cannot be told so. A receiver waits for that many bytes before decoding, so
    // a long message is decoded once, not once per read.
    static qint64 sizeOfFirst(const QByteArray &bytes);
};

QDataStream &operator<<(QDataStream &out, const Message &message);
QDataStream &operator>>(QDataStream &in, Message &message);
