/*
 * Moves the SMTP password between its Base64 settings form and the secret store. load() notes in
 * m_confirmed what the store is known to hold, and save() compares against it to skip needless
 * writes and to decide when the legacy key may go.
 */
#include "services/SmtpPasswordKeeper.h"

#include "services/Diagnostics.h"

#include <QSettings>

namespace {
// Saved passwords are found by these two texts; a change to either leaves them behind in the
// store.
const QString storeService = QStringLiteral("Velkor Palisor");
const QString storeEntry = QStringLiteral("SmtpPassword");
} // namespace

const QString SmtpPasswordKeeper::legacyKey = QStringLiteral("SmtpPassword");

SmtpPasswordKeeper::SmtpPasswordKeeper() : m_store(storeService) {}

QString SmtpPasswordKeeper::load(const QSettings &settings)
{
    const SecretStore::Result entry = m_store.read(storeEntry);
    switch (entry.status) {
    case SecretStore::Status::Ok:
        m_confirmed = entry.secret;
        m_persisted = true;
        return encode(entry.secret);
    case SecretStore::Status::NotFound:
        // Known to be empty, not unknown: a later save() of an empty password then needs no store
        // call.
        m_confirmed = QString();
        m_persisted = true;
        break;
    case SecretStore::Status::Failed:
        m_confirmed.reset();
        storeFailed(entry);
        break;
    }
    return settings.value(legacyKey, QString()).toString();
}

void SmtpPasswordKeeper::save(QSettings &settings, const QString &encodedPassword)
{
    const QString plain = decode(encodedPassword);
    // An unset m_confirmed differs from every value, so after a failed read even an empty password
    // reaches the store.
    if (m_confirmed != plain) {
        const SecretStore::Result result = plain.isEmpty() ? m_store.remove(storeEntry) : m_store.write(storeEntry, plain);
        if (!result.ok()) {
            storeFailed(result);
            return;
        }
        m_confirmed = plain;
        m_persisted = true;
    }
    if (settings.contains(legacyKey))
        settings.remove(legacyKey);
}

void SmtpPasswordKeeper::storeFailed(const SecretStore::Result &result)
{
    m_persisted = false;
    if (m_warned)
        return;
    m_warned = true;
    reportWarning(QStringLiteral("Settings"), QStringLiteral("The desktop's secret store cannot keep the SMTP password (%1); "
                                                             "it is kept for this run only.")
                                                  .arg(result.error));
}

QString SmtpPasswordKeeper::decode(const QString &encodedPassword)
{
    QByteArray bytes = QByteArray::fromBase64(encodedPassword.simplified().toUtf8());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

QString SmtpPasswordKeeper::encode(const QString &plainPassword)
{
    // Base64 is plain ASCII, so Latin-1 loses nothing: "pw" becomes "cHc=".
    return QString::fromLatin1(plainPassword.toUtf8().toBase64());
}
