#pragma once

#include "base/platform/keychain/SecretStore.h"

#include <QObject>
#include <QString>

#include <deque>
#include <optional>

class QSettings;

// Keeps the station's SMTP password in the desktop's secret store, never in
// setting.ini. The settings hold the password as Base64 text of its UTF-8 bytes (the
// form the settings dialog writes); the store holds the plain password under one
// entry. A `SmtpPassword` key left in setting.ini by an older station is used while
// the store holds no entry; its owner removes it only once saved(true) has confirmed
// the store holds the password, so a refused write never loses it. When no store can
// be reached the password lives for this run only: one warning says so, and nothing
// is written in the clear.
//
// The store is never waited for: load and save start a step and return; the steps
// run one after the other, in the order asked, and each answers by a signal once the
// store has answered (never inside the call that asked). The keeper is the receiver
// of its store requests: when it goes (with the settings object that holds it), the
// requests' answers go nowhere.
class SmtpPasswordKeeper : public QObject
{
    Q_OBJECT

public:
    explicit SmtpPasswordKeeper(QObject *parent = nullptr);

    // Reads the password: loaded() answers with the store's entry, else the legacy
    // key of `settings` (read now), else "".
    void load(const QSettings &settings);
    // Brings the store in line with `encodedPassword` ("" removes the entry).
    void save(const QString &encodedPassword);
    // Like save, with the password that the load asked before answers.
    void saveLoadedPassword();

    bool isLoading() const;
    bool isSaving() const;
    // False while the store cannot be reached or refuses: the password is not saved.
    bool isPersisted() const { return m_persisted; }

    // Base64 settings form <-> plain text. Decoding simplifies the text first and stops
    // at the first zero byte, as the mail account record expects.
    static QString decode(const QString &encodedPassword);
    static QString encode(const QString &plainPassword);

    static const QString legacyKey;

signals:
    // The password of a load, in its Base64 settings form.
    void loaded(const QString &encodedPassword);
    // A save is over: `persisted` when the store holds its password.
    void saved(bool persisted);

private:
    struct Step
    {
        enum Kind { Load, Save, SaveLoaded } kind;
        QString password; // Load: the legacy key's value; Save: the plain password
    };

    void enqueue(Step step);
    void runNext();
    void runLoad(const QString &legacyPassword);
    void runSave(const QString &plainPassword);
    void finishSave(bool persisted);
    void storeFailed(const SecretStore::Result &result);

    SecretStore m_store;
    std::deque<Step> m_waiting;
    std::optional<Step::Kind> m_running;
    bool m_runScheduled = false;
    // The plain password the store is known to hold ("" = no entry); unset while unknown.
    std::optional<QString> m_confirmed;
    QString m_loaded; // what the last load answered, Base64
    bool m_persisted = true;
    bool m_warned = false;
};
