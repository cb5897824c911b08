/*
 * Turns the store's asynchronous requests into blocking calls. Each method hands its request to
 * awaitAnswer, which runs an event loop until the callback has delivered the result.
 */
#include "BlockingSecretStore.h"

#include <QEventLoop>

#include <functional>
#include <optional>

namespace {

// The store answers every request, within its time limit, and never inside the call.
SecretStore::Result awaitAnswer(const std::function<void(QObject *, SecretStore::Answer)> &request)
{
    QObject receiver;
    QEventLoop loop;
    std::optional<SecretStore::Result> answer;
    // The callback writes to locals of this function by reference, so it must run before the
    // function returns.
    request(&receiver, [&](const SecretStore::Result &result) {
        answer = result;
        loop.quit();
    });
    // A quit before exec has no effect, so the loop is entered only while the answer is still
    // outstanding.
    if (!answer)
        loop.exec();
    return *answer;
}

} // namespace

SecretStore::Result BlockingSecretStore::read(const QString &key) const
{
    return awaitAnswer([&](QObject *receiver, SecretStore::Answer answer) { m_store.read(key, receiver, answer); });
}

SecretStore::Result BlockingSecretStore::write(const QString &key, const QString &secret) const
{
    return awaitAnswer(
        [&](QObject *receiver, SecretStore::Answer answer) { m_store.write(key, secret, receiver, answer); });
}

SecretStore::Result BlockingSecretStore::remove(const QString &key) const
{
    return awaitAnswer([&](QObject *receiver, SecretStore::Answer answer) { m_store.remove(key, receiver, answer); });
}
