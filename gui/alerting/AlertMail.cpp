#include "gui/alerting/AlertMail.h"

#include "base/diagnostics/Clock.h"
#include "base/mail/MailQueue.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"

AlertMail::AlertMail(QObject *owner)
    : m_queue(owner ? new MailQueue(owner) : nullptr)
{
}

std::optional<SendEmail::MsgParts> AlertMail::compose(const Node *stateRow, const QDateTime &at)
{
    if (!stateRow || !stateRow->sendEmail || !stateRow->twin)
        return std::nullopt;
    QString kind;
    if (stateRow->twin->type == NodeType::Energizer)
        kind = QStringLiteral("Energizer");
    else if (stateRow->twin->type == NodeType::IOCard)
        kind = QStringLiteral("IOCard");
    else
        return std::nullopt;
    // An I/O card's mail states the card's own level like an energizer's; reading it
    // changes nothing on the card.
    const QString statusWord = AlarmVisualizer::statusText(stateRow->status());
    // One pass: a caption or status text holding "%2" is written as it is.
    const QString body = (QStringLiteral("At %4, ") + kind + QStringLiteral(" %1 status: %2 %3"))
                             .arg(stateRow->data(0).toString(), statusWord, stateRow->statusText,
                                  at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss ")));
    return SendEmail::MsgParts{QStringLiteral("Palisor state changed"), body};
}

void AlertMail::sendStatusMail(Node *stateRow) const
{
    // Most status changes send no mail: the local time is read only for one that does.
    if (!stateRow || !stateRow->sendEmail || !theConfiguration || !m_queue)
        return;
    const std::optional<SendEmail::MsgParts> parts = compose(stateRow, Clock::now());
    if (!parts)
        return;
    QPointer<MailQueue> queue = m_queue;
    // While the secret store is still answering for the password the mail waits for
    // it instead of going out without.
    theConfiguration->withSmtpSettings(queue, [queue, parts](const SmtpSettings &account) {
        if (queue)
            queue->post(account, *parts);
    });
}
