#include "base/diagnostics/LogServer.h"

#include <QDebug>
#include <QLocalSocket>

LogServer::LogServer(QObject *parent) : QLocalServer(parent)
{
    // Forwarded entries and clear commands act on this process's log, so no other
    // user's process may send them.
    setSocketOptions(QLocalServer::UserAccessOption);
    connect(this, &QLocalServer::newConnection, this, &LogServer::acceptConnections);
}

bool LogServer::listenAs(const QString &name)
{
    if (listen(name))
        return true;
    qWarning() << "Log forwarding: cannot listen as" << name << errorString();
    return false;
}

void LogServer::acceptConnections()
{
    while (QLocalSocket *connection = nextPendingConnection()) {
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] { readFrom(connection); });
        connect(connection, &QLocalSocket::disconnected, this, [this, connection] {
            readFrom(connection);
            pending.remove(connection);
            connection->deleteLater();
        });
        // Bytes may have come with the connection, before readyRead was connected.
        if (connection->bytesAvailable() > 0)
            readFrom(connection);
    }
}

void LogServer::readFrom(QLocalSocket *connection)
{
    if (connection->bytesAvailable() <= 0)
        return;
    Pending &unfinished = pending[connection];
    QByteArray &bytes = unfinished.bytes;
    bytes.append(connection->readAll());
    QList<Message> messages;
    // A long message comes in many reads: it is decoded once, when all its bytes are here.
    const Message::Decoded decoded =
        bytes.size() < unfinished.needed ? Message::Decoded::Partial : Message::takeMessages(bytes, messages);
    unfinished.needed = 0;
    switch (decoded) {
    case Message::Decoded::Corrupt:
        qWarning() << "Log forwarding: dropped bytes that are no message";
        // What the peer sends next is out of step with the messages: none of it is read.
        connection->abort();
        break;
    case Message::Decoded::Partial:
        if (bytes.size() > MaxPendingBytes) {
            qWarning() << "Log forwarding: dropped an unfinished message of" << bytes.size() << "bytes";
            bytes.clear();
        } else {
            unfinished.needed = Message::sizeOfFirst(bytes);
        }
        break;
    case Message::Decoded::Complete:
        break;
    }
    for (const Message &message : qAsConst(messages))
        emit messageReceived(message);
}
