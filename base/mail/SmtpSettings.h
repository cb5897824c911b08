#pragma once

#include <QMetaType>
#include <QString>

// The SMTP account of one alert e-mail: a plain value built from the settings on the
// GUI thread and copied onto the mail thread.
struct SmtpSettings
{
    QString host;
    qint32 port = 25;
    qint32 connectionType = 0; // 0 plain TCP, 1 SSL (implicit TLS), 2 TLS (STARTTLS)
    qint32 authMethod = 0;     // 1 log in with user and password, 0 no login
    QString user;
    QString password;          // kept in memory only, never logged or written out
    QString sender;
    QString recipients;        // separated by ";" or ","
};
Q_DECLARE_METATYPE(SmtpSettings)
