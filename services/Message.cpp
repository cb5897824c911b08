/*
 * Turns messages into bytes and back, for a buffer that may end in the middle of a message. The
 * two stream operators fix the byte layout, toBytes() and takeMessages() apply it under the same
 * StreamVersion, and sizeOfFirst() walks it by hand without decoding. A change of field order,
 * field type or stream version must therefore reach all of them.
 */
#include "services/Message.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaType>
#include <QtEndian>

QDataStream &operator<<(QDataStream &out, const Message &message)
{
    return out << message.head1 << message.head2 << message.head3 << message.payload << message.body
               << message.extra << message.uuid1 << message.uuid2;
}

QDataStream &operator>>(QDataStream &in, Message &message)
{
    return in >> message.head1 >> message.head2 >> message.head3 >> message.payload >> message.body
           >> message.extra >> message.uuid1 >> message.uuid2;
}

QByteArray Message::toBytes() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << *this;
    return bytes;
}

Message::Decoded Message::takeMessages(QByteArray &bytes, QList<Message> &messages)
{
    // Counts only the bytes of whole messages, so the start of an unfinished one stays in the
    // buffer for the next call.
    qint64 used = 0;
    QDataStream::Status status = QDataStream::Ok;
    {
        QDataStream in(bytes);
        in.setVersion(StreamVersion);
        while (!in.atEnd()) {
            in.startTransaction();
            Message message;
            in >> message;
            if (!in.commitTransaction())
                break;
            messages.append(message);
            used = in.device()->pos();
        }
        status = in.status();
    }
    // Messages decoded before the corrupt one stay in the list, but the rest of the buffer goes,
    // as nothing marks where the next message would begin.
    if (status == QDataStream::ReadCorruptData) {
        bytes.clear();
        return Decoded::Corrupt;
    }
    bytes.remove(0, int(used));
    return bytes.isEmpty() ? Decoded::Complete : Decoded::Partial;
}

// Gives the full size once every length field is readable, until then a lower bound: 17 for an
// empty buffer (12 + 5). An Int payload with null body and extra makes 12 + 5 + 4 + 4 + 4 + 32 =
// 61. A payload type outside the switch gives -1.
qint64 Message::sizeOfFirst(const QByteArray &bytes)
{
    constexpr quint32 NullArray = 0xFFFFFFFF;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    qint64 position = 3 * qint64(sizeof(qint32));
    // A length-prefixed string or byte array; false while its length is missing.
    const auto skipArray = [&] {
        if (position + 4 > size)
            return false;
        const quint32 length = qFromBigEndian<quint32>(data + position);
        position += 4 + (length == NullArray ? 0 : qint64(length));
        return true;
    };
    // The payload: its type, its null flag, then its value.
    if (position + 5 > size)
        return position + 5;
    const quint32 type = qFromBigEndian<quint32>(data + position);
    position += 5;
    switch (type) {
    case QMetaType::UnknownType:
        break;
    case QMetaType::Bool:
        position += 1;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
        position += 4;
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        position += 8;
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        if (!skipArray())
            return position + 4;
        break;
    default:
        return -1;
    }
    for (int field = 0; field < 2; ++field) { // body, extra
        if (!skipArray())
            return position + 4;
    }
    return position + 2 * 16; // the two uuids
}
