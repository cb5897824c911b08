#include "base/diagnostics/Message.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaType>
#include <QtEndian>

QDataStream &operator<<(QDataStream &out, const Message &message)
{
    return out << message.head1 << message.head2 << message.head3 << message.payload << message.body
               << message.extra << message.uuid1 << message.uuid2;
}

namespace {

// A claimed length is checked against the limit and against the bytes there before
// anything is allocated for it: past the limit the message is corrupt, short of the
// bytes it has not fully arrived yet.
bool readBlock(QDataStream &in, QByteArray &block, bool &isNull)
{
    quint32 length = 0;
    in >> length;
    isNull = length == 0xffffffffu;
    if (in.status() != QDataStream::Ok || isNull)
        return in.status() == QDataStream::Ok;
    if (length > quint32(Message::MaxFieldBytes)) {
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    if (in.device()->bytesAvailable() < qint64(length)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    block.resize(int(length));
    return in.readRawData(block.data(), int(length)) == int(length);
}

void readBytes(QDataStream &in, QByteArray &bytes)
{
    QByteArray block;
    bool isNull = false;
    if (readBlock(in, block, isNull))
        bytes = isNull ? QByteArray() : block;
}

template<typename Number>
Number readNumber(QDataStream &in)
{
    Number number{};
    in >> number;
    return number;
}

// Senders put a text or a number in the payload. Qt's own reader of a variant would
// build whatever type the bytes name: it ends the process on a type it cannot read,
// recurses once per nested list and decodes any picture it is sent; so any other
// type makes the message corrupt, and no payload nests.
void readPayload(QDataStream &in, QVariant &payload)
{
    quint32 type = 0;
    qint8 isNull = 0;
    in >> type >> isNull;
    if (in.status() != QDataStream::Ok)
        return;
    switch (type) {
    case QMetaType::UnknownType:
        payload = QVariant();
        return;
    case QMetaType::Bool:
        payload = readNumber<bool>(in);
        return;
    case QMetaType::Int:
        payload = readNumber<qint32>(in);
        return;
    case QMetaType::UInt:
        payload = readNumber<quint32>(in);
        return;
    case QMetaType::LongLong:
        payload = readNumber<qint64>(in);
        return;
    case QMetaType::ULongLong:
        payload = readNumber<quint64>(in);
        return;
    case QMetaType::Double:
        payload = readNumber<double>(in);
        return;
    case QMetaType::QByteArray: {
        QByteArray bytes;
        readBytes(in, bytes);
        payload = bytes;
        return;
    }
    case QMetaType::QString: {
        QByteArray block;
        bool nullText = false;
        if (!readBlock(in, block, nullText))
            return;
        if (nullText) {
            payload = QString();
            return;
        }
        if (block.size() % 2 != 0) {
            in.setStatus(QDataStream::ReadCorruptData);
            return;
        }
        QString text(block.size() / 2, Qt::Uninitialized);
        const auto *data = reinterpret_cast<const uchar *>(block.constData());
        for (int i = 0; i < text.size(); ++i) {
            const uchar first = data[2 * i];
            const uchar second = data[2 * i + 1];
            text[i] = in.byteOrder() == QDataStream::BigEndian ? QChar(second, first) : QChar(first, second);
        }
        payload = text;
        return;
    }
    default:
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
}

} // namespace

QDataStream &operator>>(QDataStream &in, Message &message)
{
    in >> message.head1 >> message.head2 >> message.head3;
    readPayload(in, message.payload);
    readBytes(in, message.body);
    readBytes(in, message.extra);
    return in >> message.uuid1 >> message.uuid2;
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
    if (status == QDataStream::ReadCorruptData) {
        bytes.clear();
        return Decoded::Corrupt;
    }
    bytes.remove(0, int(used));
    return bytes.isEmpty() ? Decoded::Complete : Decoded::Partial;
}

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
