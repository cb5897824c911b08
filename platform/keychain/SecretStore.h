#pragma once

#include <QString>

// The desktop's secret store (the Secret Service of the session: GNOME Keyring,
// KWallet) reached through QtKeychain, with the library's insecure fallback off: a
// secret either lands in the protected store or the call reports failure; it is never
// written to a plain file instead. Calls are synchronous: they run a local event loop
// until the store answers, so callers on the GUI thread keep the simple call-and-check
// style of the settings code. Nothing here logs a secret.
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

    // `service` groups the station's entries in the store (shown by keyring tools).
    explicit SecretStore(const QString &service);

    Result read(const QString &key) const;
    Result write(const QString &key, const QString &secret) const;
    // An entry that is already absent counts as removed (Ok).
    Result remove(const QString &key) const;

private:
    QString m_service;
};
