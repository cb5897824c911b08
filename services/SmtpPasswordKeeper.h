#pragma once

#include "platform/keychain/SecretStore.h"

#include <QString>

#include <optional>

class QSettings;

// Keeps the station's SMTP password in the desktop's secret store, never in
// setting.ini. The settings hold the password as Base64 text of its UTF-8 bytes (the
// form the settings dialog writes); the store holds the plain password under one
// entry. A `SmtpPassword` key left in setting.ini by an older station is read while
// the store holds no entry, and removed only once the store has confirmed the
// password, so a refused write never loses it. When no store can be reached the
// password lives for this run only: one warning says so, and nothing is written in the
// clear.
class SmtpPasswordKeeper
{
public:
    SmtpPasswordKeeper();

    // The password in its Base64 settings form: the store's entry, else the legacy key.
    QString load(const QSettings &settings);
    // Brings the store in line with `encodedPassword`, then drops the legacy key.
    void save(QSettings &settings, const QString &encodedPassword);

    // False while the store cannot be reached or refuses: the password is not saved.
    bool isPersisted() const { return m_persisted; }

    // Base64 settings form <-> plain text. Decoding simplifies the text first and stops
    // at the first zero byte, as the mail account record expects.
    static QString decode(const QString &encodedPassword);
    static QString encode(const QString &plainPassword);

    static const QString legacyKey;

private:
    void storeFailed(const SecretStore::Result &result);

    SecretStore m_store;
    // The plain password the store is known to hold ("" = no entry); unset while unknown.
    std::optional<QString> m_confirmed;
    bool m_persisted = true;
    bool m_warned = false;
};
