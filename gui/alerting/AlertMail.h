#pragma once

#include "base/mail/SendEmail.h"

#include <QDateTime>
#include <QPointer>

class MailQueue;

#include <optional>

class Node;

// The alert e-mail of an energizer or I/O card whose alarm state changed, when an
// active alarm condition of that state asks for a mail (the state row's send-e-mail
// flag). The mails go out through one mail queue owned by the given owner, on its
// thread, so the SMTP dialogue with its waits and retries never holds the GUI
// thread, and a burst of changes makes few mails and a bounded number of them.
class AlertMail
{
public:
    // Without an owner no mail is sent.
    explicit AlertMail(QObject *owner);

    // Starts the mail for the state row, with the account of the settings; nothing
    // when the row asks for none. Returns at once.
    void sendStatusMail(Node *stateRow) const;

    // Subject and body of the row's mail at that time; nothing when the row asks for
    // no mail or is neither an energizer's nor an I/O card's.
    static std::optional<SendEmail::MsgParts> compose(const Node *stateRow, const QDateTime &at);

private:
    QPointer<MailQueue> m_queue;
};
