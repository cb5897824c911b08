#pragma once

#include <QString>

#include <functional>

class QObject;

// The desktop's secret store (the Secret Service of the session: GNOME Keyring,
// KWallet) reached through QtKeychain, with the library's insecure fallback off: a
// secret either lands in the protected store or the call reports failure; it is never
// written to a plain file instead. Calls start a job and return at once; the answer
// comes later through the event loop of the caller's thread, to a callback bound to a
// receiver. It never comes inside the call, comes once, and comes within a minute (an
// unlock prompt nobody answers is a failure): a caller never waits for the store.
// When the receiver is gone first, the answer goes nowhere. Nothing here logs a secret.
class SecretStore
{
public:
    enum class Status {
        Ok,       // done; for read, `secret` holds the entry
        NotFound, // the store answered and holds no such entry
        Failed,   // no store reachable, locked, refused or timed out: see `error`
    };
    struct Result
    {
        Status status = Status::Failed;
        QString secret;
        QString error;
        bool ok() const { return status == Status::Ok; }
    };
    using Answer = std::function<void(const Result &)>;

    // `service` groups the station's entries in the store (shown by keyring tools).
    explicit SecretStore(const QString &service);

    // `receiver` (not null) lives on the calling thread; `answer` runs in its context.
    void read(const QString &key, QObject *receiver, Answer answer) const;
    void write(const QString &key, const QString &secret, QObject *receiver, Answer answer) const;
    // An entry that is already absent counts as removed (Ok).
    void remove(const QString &key, QObject *receiver, Answer answer) const;

private:
    QString m_service;
};
