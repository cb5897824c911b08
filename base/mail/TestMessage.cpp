/*
 * Delivers one mail through a MailDraft, quits its client either way and emits finished once for
 * each call of send.
 */
#include "base/mail/TestMessage.h"

#include "base/mail/MailDraft.h"

TestMessage::TestMessage(const SmtpSettings &account, const SendEmail::MsgParts &parts)
    : m_account(account)
    , m_parts(parts)
    , m_waitMs(Intervals::current().mailWaitMs)
{
    // A queued connection can carry the signal's argument only once its type is registered.
    qRegisterMetaType<SmtpClient::Stage>();
}

void TestMessage::send()
{
    MailDraft draft(m_account, m_parts.subject, m_parts.body);
    const bool sent = draft.deliver(m_waitMs);
    draft.client().quit();
    emit finished(sent ? SmtpClient::Stage::None : draft.failedStage());
}
