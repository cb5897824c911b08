#pragma once

#include "base/platform/keychain/SecretStore.h"

// The secret store with each answer waited for in a local event loop, for a test's
// own set-up and checks of the store's content. The station never waits this way.
class BlockingSecretStore
{
public:
    explicit BlockingSecretStore(const QString &service) : m_store(service) {}

    SecretStore::Result read(const QString &key) const;
    SecretStore::Result write(const QString &key, const QString &secret) const;
    SecretStore::Result remove(const QString &key) const;

private:
    SecretStore m_store;
};
