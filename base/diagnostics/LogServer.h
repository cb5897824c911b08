#pragma once

#include "base/diagnostics/Message.h"

#include <QHash>
#include <QLocalServer>

class QLocalSocket;

// The receiving end of log forwarding: a local server that only processes of the
// same user may reach, and that turns what each client sends into messages. A
// message split across reads is kept per connection and completed by the next read.
class LogServer : public QLocalServer
{
    Q_OBJECT

public:
    // Bytes a connection may hold of one unfinished message before they are taken
    // for garbage and dropped.
    static constexpr int MaxPendingBytes = 4 * 1024 * 1024;

    explicit LogServer(QObject *parent = nullptr);

    // Listens under `name`; a failure is reported on the debug output.
    bool listenAs(const QString &name);

signals:
    // One whole message, in the order its client sent it.
    void messageReceived(const Message &message);

private:
    void acceptConnections();
    void readFrom(QLocalSocket *connection);

    struct Pending
    {
        QByteArray bytes;
        qint64 needed = 0; // bytes the unfinished message takes, as far as known
    };
    QHash<QLocalSocket *, Pending> pending;
};
