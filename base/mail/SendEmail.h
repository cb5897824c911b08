#pragma once

#include "base/diagnostics/Clock.h"
#include "base/mail/SmtpSettings.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class QFile;

// Sends one alert e-mail, with up to five attempts and a pause after each failed
// one, on the thread the object lives in (its own mail thread, see MailThread).
// When every attempt fails, one SystemError line in the text log names the stage
// that failed last; the password never appears there.
class SendEmail : public QObject
{
    Q_OBJECT

public:
    struct MsgParts
    {
        QString subject;
        QString body;
    };

    // The intervals are taken on the creating thread, so the mail thread never
    // reads the shared seam.
    explicit SendEmail(QObject *parent = nullptr, const Intervals &intervals = Intervals::current());

    void setSmtpSettings(const SmtpSettings &settings) { account = settings; }
    // The file stays the caller's and must outlive the send.
    void addAttachment(QFile *file) { attachments.append(file); }

public slots:
    void setMsg(const SendEmail::MsgParts &msgParts);
    // Builds and sends the message; emits finished() in every case. Ends early,
    // without further attempts, when the thread is asked to stop.
    void sendMsg();

signals:
    void finished();

private:
    bool pauseBeforeNextAttempt();
    void reportFailure(int attempts, const QString &reason);

    QString subject;
    QString body;
    SmtpSettings account;
    QList<QFile *> attachments;
    Intervals intervals;
};

Q_DECLARE_METATYPE(SendEmail::MsgParts)
