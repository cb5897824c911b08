#include "services/Message.h"

#include <QDataStream>
#include <QIODevice>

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
