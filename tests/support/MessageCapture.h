#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects every Qt message (debug to fatal) while it lives, instead of printing it;
// the previous handler comes back on destruction. One at a time.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList messages() const;

private:
    QtMessageHandler m_previous;
};
