#include "base/platform/keychain/SecretStore.h"

#include <qt5keychain/keychain.h>

#include <QTimer>

#include <memory>
#include <utility>

namespace {

// An unlock prompt on a desktop waits for the user; an unanswered one must not hold
// the caller's work forever.
constexpr int answerTimeoutMs = 60000;

SecretStore::Result resultOf(QKeychain::Job *job, bool missingIsDone)
{
    SecretStore::Result result;
    switch (job->error()) {
    case QKeychain::NoError:
        result.status = SecretStore::Status::Ok;
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            result.secret = read->textData();
        break;
    case QKeychain::EntryNotFound:
        result.status = missingIsDone ? SecretStore::Status::Ok : SecretStore::Status::NotFound;
        break;
    default:
        result.status = SecretStore::Status::Failed;
        result.error = job->errorString();
        break;
    }
    return result;
}

// Starts the job; the job deletes itself once finished. The request's time limit is
// a timer owned by the receiver, so a receiver that goes takes the request along
// and the job's late answer finds no one.
void startJob(QKeychain::Job *job, QObject *receiver, SecretStore::Answer answer, bool missingIsDone = false)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);

    auto *limit = new QTimer(receiver);
    limit->setSingleShot(true);
    auto pending = std::make_shared<SecretStore::Answer>(std::move(answer));
    // The first of the store's answer and the time limit is delivered; the other is dropped.
    const auto deliver = [limit, pending](const SecretStore::Result &result) {
        if (!*pending)
            return;
        const SecretStore::Answer answer = std::exchange(*pending, nullptr);
        limit->stop();
        limit->deleteLater();
        answer(result);
    };
    QObject::connect(limit, &QTimer::timeout, limit, [deliver] {
        SecretStore::Result result;
        result.error = QStringLiteral("The secret store did not answer");
        deliver(result);
    });
    QObject::connect(job, &QKeychain::Job::finished, limit, [deliver, limit, missingIsDone](QKeychain::Job *finished) {
        const SecretStore::Result result = resultOf(finished, missingIsDone);
        // Some backends answer inside start(): the answer still comes after the call.
        QMetaObject::invokeMethod(limit, [deliver, result] { deliver(result); }, Qt::QueuedConnection);
    });
    limit->start(answerTimeoutMs);
    job->start();
}

} // namespace

SecretStore::SecretStore(const QString &service) : m_service(service) {}

void SecretStore::read(const QString &key, QObject *receiver, Answer answer) const
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    startJob(job, receiver, std::move(answer));
}

void SecretStore::write(const QString &key, const QString &secret, QObject *receiver, Answer answer) const
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(secret);
    startJob(job, receiver, std::move(answer));
}

void SecretStore::remove(const QString &key, QObject *receiver, Answer answer) const
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    startJob(job, receiver, std::move(answer), true);
}
