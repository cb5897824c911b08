#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QString>
#include <QStringList>

class QDebug;

// Small operating-system utilities of the tool set: netmask conversions, text and
// byte helpers, the machine's IPv4 addresses, the network configuration (read from
// "interfaces.txt" beside the program, written through the scripts
// "set_network_config.sh" and "ntp_manager.sh" beside it) and the running processes.
// Everything is static and stateless; the network calls block for up to 30 s per
// script.
class XYZ_SystemInfo : public QObject
{
    Q_OBJECT

public:
    struct ProcessInfo
    {
        quint32 pid = 0;
        QString name; // full path of the executable
    };

    struct NetworkInfo
    {
        QString ip;
        QString netmask;
        QString gateway;
        QString dns; // addresses separated by ", "
        QString ntpServer;
        QString mac;
        bool dhcp = false;
        QString error; // empty, or why the configuration could not be read
    };

    explicit XYZ_SystemInfo(QObject *parent = nullptr);

    // Prefix lengths outside 0..32 are taken as the nearest end of that range.
    static QString prefixToNetmask(int prefixLength);
    static int netmaskToPrefix(const QString &netmask);
    static QString printableAscii(const QString &text);
    static QString interleaveHex(const QByteArray &first, const QByteArray &second);
    static QList<QNetworkAddressEntry> ipv4Entries();

    static NetworkInfo networkConfig();
    // Reads the list display of the adapters' IP configuration that PowerShell prints.
    static NetworkInfo parsePowerShellConfig(const QString &output);
    // Checks every value before any script runs and passes them as separate
    // arguments, never through a shell. Answers an empty text when both scripts ran
    // and succeeded, otherwise the reason (nothing runs when a value is refused).
    static QString setNetworkConfig(const NetworkInfo &info);
    // Why `info` cannot be handed to the scripts, or an empty text.
    static QString validateNetworkConfig(const NetworkInfo &info);

    static QString readValueFile(const QString &path);
    static QList<ProcessInfo> processes();
};

QDebug operator<<(QDebug debug, const XYZ_SystemInfo::ProcessInfo &info);
QDebug operator<<(QDebug debug, const XYZ_SystemInfo::NetworkInfo &info);
