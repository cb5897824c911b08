#pragma once

#include <QByteArray>
#include <QString>

// One mailbox: an address and an optional display name.
class EmailAddress
{
public:
    EmailAddress() = default;
    explicit EmailAddress(const QString &address, const QString &name = QString());

    QString address() const { return m_address; }
    QString name() const { return m_name; }

    // An address the SMTP dialogue can carry: not empty, no blanks, control
    // characters or angle brackets, which would let it change the commands sent.
    bool isValid() const;

    // The mailbox as a header shows it: the address alone, or the encoded display
    // name followed by the address in angle brackets.
    QByteArray toHeaderText() const;

private:
    QString m_address;
    QString m_name;
};
