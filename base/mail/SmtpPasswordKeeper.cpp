/*
 * Runs password loads and saves as a queue of steps against an asynchronous secret store. A public
 * call only adds a step; runNext() starts the front one, and its completion clears m_running,
 * emits the answer and calls runNext() again. m_confirmed remembers what the store is known to
 * hold, so a save that changes nothing skips the store. Passwords are Base64 at the public
 * interface and in m_loaded, but plain in m_confirmed and in the store.
 */
#include "base/mail/SmtpPasswordKeeper.h"

#include "base/diagnostics/Logger.h"

#include <QSettings>
#include <QtDebug>

#include <algorithm>

namespace {
const QString storeService = QStringLiteral("Velkor Palisor");
const QString storeEntry = QStringLiteral("SmtpPassword");
} // namespace

const QString SmtpPasswordKeeper::legacyKey = QStringLiteral("SmtpPassword");

SmtpPasswordKeeper::SmtpPasswordKeeper(QObject *parent) : QObject(parent), m_store(storeService) {}

void SmtpPasswordKeeper::load(const QSettings &settings)
{
    // The legacy value is copied into the step, so the settings object need not outlive this call.
    enqueue({Step::Load, settings.value(legacyKey, QString()).toString()});
}

void SmtpPasswordKeeper::save(const QString &encodedPassword)
{
    enqueue({Step::Save, decode(encodedPassword)});
}

void SmtpPasswordKeeper::saveLoadedPassword()
{
    // The password stays empty here because runNext() reads m_loaded only when the step's turn
    // comes, after a load queued earlier has filled it. With no load before it, the step saves an
    // empty password, which removes the entry.
    enqueue({Step::SaveLoaded, QString()});
}

bool SmtpPasswordKeeper::isLoading() const
{
    return m_running == Step::Load
           || std::any_of(m_waiting.begin(), m_waiting.end(), [](const Step &step) { return step.kind == Step::Load; });
}

bool SmtpPasswordKeeper::isSaving() const
{
    // The test for a value is needed: an empty optional compares unequal to Load and would count
    // as a save.
    return (m_running && *m_running != Step::Load)
           || std::any_of(m_waiting.begin(), m_waiting.end(), [](const Step &step) { return step.kind != Step::Load; });
}

void SmtpPasswordKeeper::enqueue(Step step)
{
    m_waiting.push_back(std::move(step));
    // A running step calls runNext() when it ends, and a scheduled call will find this step too.
    if (m_running || m_runScheduled)
        return;
    // Even a step that needs no store answers after the call that asked for it.
    m_runScheduled = true;
    QMetaObject::invokeMethod(this, &SmtpPasswordKeeper::runNext, Qt::QueuedConnection);
}

void SmtpPasswordKeeper::runNext()
{
    m_runScheduled = false;
    // A slot that enqueues during loaded() or saved() schedules a call, but the runNext() after
    // the signal may start that step first. The scheduled call then arrives while it runs and must
    // not start a second.
    if (m_running || m_waiting.empty())
        return;
    const Step step = m_waiting.front();
    m_waiting.pop_front();
    // Set before the step starts, since runSave() can finish at once and clear it again.
    m_running = step.kind;
    switch (step.kind) {
    case Step::Load:
        runLoad(step.password);
        break;
    case Step::Save:
        runSave(step.password);
        break;
    case Step::SaveLoaded:
        runSave(decode(m_loaded));
        break;
    }
}

void SmtpPasswordKeeper::runLoad(const QString &legacyPassword)
{
    m_store.read(storeEntry, this, [this, legacyPassword](const SecretStore::Result &entry) {
        switch (entry.status) {
        case SecretStore::Status::Ok:
            m_confirmed = entry.secret;
            m_persisted = true;
            m_loaded = encode(entry.secret);
            break;
        case SecretStore::Status::NotFound:
            // No entry is a known state, equal to the empty password, so saving "" afterwards
            // needs no request.
            m_confirmed = QString();
            m_persisted = true;
            m_loaded = legacyPassword;
            break;
        case SecretStore::Status::Failed:
            // With the content unknown, the next save goes to the store whatever its password is.
            m_confirmed.reset();
            storeFailed(entry);
            m_loaded = legacyPassword;
            break;
        }
        // Cleared before the signal, so a slot asking isLoading() no longer counts this step.
        m_running.reset();
        emit loaded(m_loaded);
        runNext();
    });
}

void SmtpPasswordKeeper::runSave(const QString &plainPassword)
{
    // An unset m_confirmed equals no password, not even an empty one.
    if (m_confirmed == plainPassword) {
        finishSave(true);
        return;
    }
    const auto answered = [this, plainPassword](const SecretStore::Result &result) {
        if (!result.ok()) {
            storeFailed(result);
            finishSave(false);
            return;
        }
        m_confirmed = plainPassword;
        finishSave(true);
    };
    if (plainPassword.isEmpty())
        m_store.remove(storeEntry, this, answered);
    else
        m_store.write(storeEntry, plainPassword, this, answered);
}

void SmtpPasswordKeeper::finishSave(bool persisted)
{
    // The false case needs nothing here, as storeFailed() has already cleared m_persisted.
    if (persisted)
        m_persisted = true;
    m_running.reset();
    emit saved(persisted);
    runNext();
}

void SmtpPasswordKeeper::storeFailed(const SecretStore::Result &result)
{
    // Cleared at each failure, while the messages below appear once per keeper.
    m_persisted = false;
    if (m_warned)
        return;
    m_warned = true;
    // One plain line on the console, which a newcomer can act on; the store's own
    // words (D-Bus names, backend errors) go to the text log only.
    qWarning().noquote() << QStringLiteral("No secret store is available: the SMTP password is kept for this run only.");
    if (theLogger)
        theLogger->write(Logger::SystemError, QStringLiteral("Settings"),
                         QStringLiteral("The desktop's secret store cannot keep the SMTP password (%1); "
                                        "it is kept for this run only.")
                             .arg(result.error));
}

QString SmtpPasswordKeeper::decode(const QString &encodedPassword)
{
    QByteArray bytes = QByteArray::fromBase64(encodedPassword.simplified().toUtf8());
    // The bytes 61 62 00 63 (hex) give "ab".
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

QString SmtpPasswordKeeper::encode(const QString &plainPassword)
{
    // Base64 is pure ASCII, so Latin-1 loses nothing: "ab" becomes "YWI=".
    return QString::fromLatin1(plainPassword.toUtf8().toBase64());
}
