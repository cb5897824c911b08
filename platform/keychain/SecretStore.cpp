#include "platform/keychain/SecretStore.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace {

// An unlock prompt on a desktop waits for the user; an unanswered one must not hold
// the station forever.
constexpr int answerTimeoutMs = 60000;

// Starts the job and waits for its answer. The job deletes itself once finished; when
// the wait times out the job is left to finish on its own, and its answer goes nowhere.
SecretStore::Result runJob(QKeychain::Job *job, const std::function<QString(QKeychain::Job *)> &secretOf = {})
{
    SecretStore::Result result;
    result.error = QStringLiteral("The secret store did not answer");
    job->setAutoDelete(true);
    job->setInsecureFallback(false);

    QEventLoop loop;
    bool answered = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *finished) {
        switch (finished->error()) {
        case QKeychain::NoError:
            result.status = SecretStore::Status::Ok;
            result.error.clear();
            if (secretOf)
                result.secret = secretOf(finished);
            break;
        case QKeychain::EntryNotFound:
            result.status = SecretStore::Status::NotFound;
            result.error.clear();
            break;
        default:
            result.status = SecretStore::Status::Failed;
            result.error = finished->errorString();
            break;
        }
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(answerTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

} // namespace

SecretStore::SecretStore(const QString &service) : m_service(service) {}

SecretStore::Result SecretStore::read(const QString &key) const
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    return runJob(job, [](QKeychain::Job *finished) {
        return static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
    });
}

SecretStore::Result SecretStore::write(const QString &key, const QString &secret) const
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(secret);
    return runJob(job);
}

SecretStore::Result SecretStore::remove(const QString &key) const
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    Result result = runJob(job);
    if (result.status == Status::NotFound)
        result.status = Status::Ok;
    return result;
}
