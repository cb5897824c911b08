// base/mail: the alert e-mails and the settings dialog's test message, each sent on a
// thread of its own, and the SMTP account with its password in the secret store.
#pragma once

#include "base/diagnostics/Clock.h"
#include "base/mail/SendEmail.h"
#include "base/mail/SmtpSettings.h"

#include <mutex>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <deque>

// The alert e-mails of the station, sent one after the other by one thread of
// their own. A burst of alerts for the same account is merged into few mails
// (each alert a line of the body), and the mails waiting for a slow or stalled
// server are bounded: an alert past the bound is not mailed, and a text-log
// line says so with its text, so none is lost silently. The thread starts with
// the first mail and stops the attempt under way when the queue goes.
class MailQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxWaitingMails = 8;
    static constexpr int MaxAlertsPerMail = 100;

    explicit MailQueue(QObject *parent = nullptr);
    ~MailQueue() override;

    // From the thread the queue lives in; returns at once.
    void post(const SmtpSettings &account, const SendEmail::MsgParts &parts);
    // Alerts waiting for their mail to be started.
    int waitingAlerts() const;

private:
    struct Mail
    {
        SmtpSettings account;
        QString subject;
        QStringList bodies;
        Intervals intervals;
    };

    static bool sameAccount(const SmtpSettings &a, const SmtpSettings &b);
    // On the mail thread: sends the waiting mails until none is left.
    void sendWaiting();
    bool takeNext(Mail &mail);
    void reportDropped(const SendEmail::MsgParts &parts) const;

    mutable std::mutex m_mutex;
    std::deque<Mail> m_waiting;
    QThread m_thread;
    QObject m_sender; // lives on m_thread: queued calls to it run there
};
