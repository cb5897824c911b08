/*
 * Collects alerts in a mutex-guarded deque on the posting side and drains it from the front on a
 * separate thread. post() either adds the alert to the last waiting mail or appends a new one,
 * then queues a sendWaiting() call through m_sender, the object that lives on that thread. The
 * lock covers only the deque, so posting does not wait for a transfer.
 */
#include "base/mail/MailQueue.h"

#include "base/diagnostics/Logger.h"
#include "base/diagnostics/ThreadHandOver.h"

#include <mutex>

MailQueue::MailQueue(QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("Alert mails"));
    announceEndAtFinish(&m_thread);
    m_sender.moveToThread(&m_thread);
}

MailQueue::~MailQueue()
{
    // Ends the attempt under way (its transfer and its pause between attempts);
    // the mails still waiting go with the program.
    m_thread.requestInterruption();
    // The interruption flag has to be set before this ends a retry pause, or sendWaiting() would
    // go on to the next mail.
    m_thread.quit();
    waitForEnd(&m_thread);
}

bool MailQueue::sameAccount(const SmtpSettings &a, const SmtpSettings &b)
{
    return a.host == b.host && a.port == b.port && a.connectionType == b.connectionType &&
           a.authMethod == b.authMethod && a.user == b.user && a.password == b.password && a.sender == b.sender &&
           a.recipients == b.recipients;
}

void MailQueue::post(const SmtpSettings &account, const SendEmail::MsgParts &parts)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_waiting.empty()) {
            Mail &last = m_waiting.back();
            // Only the last waiting mail is compared, which keeps the alerts in order: subjects A,
            // B, A make three mails. With nothing taken meanwhile, 250 alike alerts become mails
            // of 100, 100 and 50.
            if (last.subject == parts.subject && last.bodies.size() < MaxAlertsPerMail &&
                sameAccount(last.account, account)) {
                // No further call is queued, because the mail joined here is still waiting for the
                // one its own post made.
                last.bodies.append(parts.body);
                return;
            }
        }
        // Checked after merging, so an alert that fits the last mail is accepted even when eight
        // are waiting.
        if (int(m_waiting.size()) >= MaxWaitingMails) {
            // Unlocked first, so that logging does not hold up the mail thread in takeNext().
            lock.unlock();
            reportDropped(parts);
            return;
        }
        m_waiting.push_back(Mail{account, parts.subject, {parts.body}, Intervals::current()});
    }
    if (!m_thread.isRunning())
        m_thread.start();
    // A call that finds its mail already taken by an earlier one sees an empty deque and simply
    // returns.
    QMetaObject::invokeMethod(&m_sender, [this] { sendWaiting(); }, Qt::QueuedConnection);
}

int MailQueue::waitingAlerts() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    int alerts = 0;
    for (const Mail &mail : m_waiting)
        alerts += mail.bodies.size();
    return alerts;
}

bool MailQueue::takeNext(Mail &mail)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_waiting.empty())
        return false;
    mail = std::move(m_waiting.front());
    m_waiting.pop_front();
    return true;
}

void MailQueue::sendWaiting()
{
    Mail mail;
    while (!QThread::currentThread()->isInterruptionRequested() && takeNext(mail)) {
        SendEmail send(nullptr, mail.intervals);
        send.setSmtpSettings(mail.account);
        // Each alert becomes one line; the draft later turns the LF into CRLF.
        send.setMsg({mail.subject, mail.bodies.join(QLatin1Char('\n'))});
        send.sendMsg();
    }
}

void MailQueue::reportDropped(const SendEmail::MsgParts &parts) const
{
    if (Logger *log = theLogger)
        log->write(Logger::SystemError, QStringLiteral("Palisor"),
                   tr("MAIL: Not sent, %1 alert mails wait for the server already: %2")
                       .arg(QString::number(MaxWaitingMails), parts.body));
}
