/*
 * Reads and applies a machine's network settings by parsing text and running external programs,
 * beside a few converters for netmasks, text and bytes and a walk through /proc. Reading prefers a
 * text file next to the program; when that cannot be opened, a Windows build asks PowerShell and
 * parses its printed list, while other builds report an error. Applying runs in a fixed order: the
 * values are validated, then the network script runs, then the time script. Failures travel back
 * as text, where an empty text means success, so callers test for emptiness instead of catching
 * anything. The waits on external programs block the calling thread.
 */
#include "base/diagnostics/XYZ_SystemInfo.h"

#include "base/files/AppPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Granted separately to each wait: once for a process to start and again for it to finish.
constexpr int scriptTimeoutMs = 30000;

// Dotted decimal with four parts of 0..255, nothing else: QHostAddress also takes
// short forms such as "10.1", which a network script would read differently.
bool isIpv4(const QString &text)
{
    // The groups take one to three digits, so a captured part is at most 999 and toInt() cannot
    // overflow; the range check follows in the loop.
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = dotted.match(text);
    if (!match.hasMatch())
        return false;
    // Capture 0 is the whole match, so the four parts are captures 1 to 4. A last part of 256
    // passes the pattern and is refused here.
    for (int part = 1; part <= 4; ++part) {
        if (match.captured(part).toInt() > 255)
            return false;
    }
    return true;
}

// Labels joined by dots, each one letter or digit followed by up to 62 letters, digits or hyphens,
// so 63 characters at most, with an optional final dot. The first character can never be "-",
// which keeps a name from looking like a script option.
bool isHostName(const QString &text)
{
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,62})(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,62}))*\\.?$"));
    return text.size() <= 253 && name.match(text).hasMatch();
}

// Commas and white space both separate, in runs of any length, so "a, b" and "a b" give the same
// two entries. An empty text gives an empty list.
QStringList dnsAddresses(const QString &dns)
{
    return dns.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
}

// Keeps what stands before the first zero byte, or everything when there is none, and decodes it
// as UTF-8.
QString textUpToZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// Runs one script beside the program with the given arguments and waits for it;
// its output goes to the debug output. Answers why it failed, or an empty text.
QString runScript(const QString &name, const QStringList &arguments)
{
    // Callers pass the name with a leading slash; AppPaths::file() strips it before joining the
    // folder, and the messages below drop it with mid(1).
    const QString path = AppPaths::file(name);
    if (!QFileInfo(path).isFile())
        return QStringLiteral("Network script not found: %1").arg(QDir::toNativeSeparators(path));
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForStarted(scriptTimeoutMs))
        return QStringLiteral("%1 could not be started: %2").arg(name.mid(1), process.errorString());
    const bool finished = process.waitForFinished(scriptTimeoutMs);
    // Both streams are read before the timeout is handled, so whatever a hanging script printed so
    // far still reaches the debug output.
    qDebug() << textUpToZero(process.readAllStandardOutput());
    const QString errors = textUpToZero(process.readAllStandardError());
    qDebug() << errors;
    if (!finished) {
        process.kill();
        // Waits for the killed process to be gone, because `process` is destroyed on return and
        // should not still own a running child.
        process.waitForFinished();
        return QStringLiteral("%1 did not finish within %2 s").arg(name.mid(1), QString::number(scriptTimeoutMs / 1000));
    }
    // The exit status is tested as well because the exit code means nothing after a crash. The
    // script's own error output becomes the end of the message.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 failed (exit code %2): %3")
            .arg(name.mid(1), QString::number(process.exitCode()), errors.trimmed());
    return QString();
}

} // namespace

XYZ_SystemInfo::XYZ_SystemInfo(QObject *parent)
    : QObject(parent)
{
}

QString XYZ_SystemInfo::prefixToNetmask(int prefixLength)
{
    const int bits = std::clamp(prefixLength, 0, 32);
    // Shifting a 32-bit value by 32 is undefined in C++, so prefix 0 is handled apart. For 24 the
    // shift is 8, giving 0xFFFFFF00, which prints as 255.255.255.0.
    const quint32 mask = bits == 0 ? 0u : ~quint32(0) << (32 - bits);
    return QStringLiteral("%1.%2.%3.%4")
        .arg((mask >> 24) & 0xff)
        .arg((mask >> 16) & 0xff)
        .arg((mask >> 8) & 0xff)
        .arg(mask & 0xff);
}

int XYZ_SystemInfo::netmaskToPrefix(const QString &netmask)
{
    int prefix = 0;
    for (const QString &part : netmask.split(QLatin1Char('.'))) {
        const int value = part.toInt() & 0xff;
        for (int bit = 7; bit >= 0 && (value & (1 << bit)); --bit)
            ++prefix;
    }
    return prefix;
}

QString XYZ_SystemInfo::printableAscii(const QString &text)
{
    static const QRegularExpression unprintable(QStringLiteral("[^\\x20-\\x7E]"));
    // Tabs and line breaks are removed, not replaced by a space, so words they separated run
    // together. Trimming comes last, to catch spaces that the removal leaves at the ends.
    return QString(text).remove(unprintable).trimmed();
}

// Alternates the bytes of both inputs, starting with `first`, and fills the shorter one with zero
// bytes. With 01 02 and 0A the result is "010A0200", four hex digits for each position of the
// longer input.
QString XYZ_SystemInfo::interleaveHex(const QByteArray &first, const QByteArray &second)
{
    const int length = std::max(first.size(), second.size());
    QByteArray bytes;
    bytes.reserve(2 * length);
    for (int i = 0; i < length; ++i) {
        bytes.append(i < first.size() ? first.at(i) : '\0');
        bytes.append(i < second.size() ? second.at(i) : '\0');
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Collects one entry per IPv4 address, so an interface with several addresses appears several
// times. Interfaces that are down, not running or loopback are passed over.
QList<QNetworkAddressEntry> XYZ_SystemInfo::ipv4Entries()
{
    QList<QNetworkAddressEntry> entries;
    const QMetaEnum flagNames = QMetaEnum::fromType<QNetworkInterface::InterfaceFlags>();
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        qDebug() << "===";
        qDebug() << "Name:" << interface.humanReadableName();
        qDebug() << "Hardware address:" << interface.hardwareAddress();
        qDebug() << "Flags:" << flagNames.valueToKeys(int(flags));
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            qDebug() << "IP:" << entry.ip().toString() << "Netmask:" << entry.netmask().toString()
                     << "Broadcast:" << entry.broadcast().toString();
            entries.append(entry);
        }
    }
    return entries;
}

// A file that opens decides the result, even if it holds no known keyword; the platform branch
// below is reached when opening fails. The file branch leaves `mac` and `ntpServer` empty.
XYZ_SystemInfo::NetworkInfo XYZ_SystemInfo::networkConfig()
{
    NetworkInfo info;
    QFile file(AppPaths::file(QStringLiteral("/interfaces.txt")));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // A network configuration line is short; a longer one is no configuration
        // and is passed over in pieces, never held whole.
        constexpr qint64 maxLineBytes = 4096;
        int skipped = 0;
        while (!file.atEnd()) {
            // The extra byte leaves room for the line feed after 4096 bytes of text. A piece
            // without a line feed is the head of a longer line unless the file ends there, so a
            // last line lacking its line feed is still read.
            const QByteArray bytes = file.readLine(maxLineBytes + 1);
            if (!bytes.endsWith('\n') && !file.atEnd()) {
                ++skipped;
                // Discards the rest of the long line up to its line feed; otherwise its tail would
                // be parsed as a line of its own.
                while (!file.atEnd() && !file.readLine(maxLineBytes + 1).endsWith('\n')) {
                }
                continue;
            }
            const QString line = QString::fromUtf8(bytes);
            // Keywords are whole first words: "hwaddress" is not "address".
            const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            const QString &keyword = words.first();
            // Empty when the keyword stands alone on its line. A keyword that occurs again later
            // overwrites the earlier value.
            const QString value = words.value(1);
            if (keyword == QLatin1String("address"))
                info.ip = value;
            else if (keyword == QLatin1String("gateway"))
                info.gateway = value;
            else if (keyword == QLatin1String("netmask"))
                info.netmask = value;
            else if (keyword == QLatin1String("dns-nameservers"))
                info.dns = words.mid(1).join(QLatin1String(", "));
            else if (keyword == QLatin1String("iface"))
                info.dhcp = words.contains(QLatin1String("dhcp"));
        }
        // Skipped lines set `error`, but the values read from the other lines are still returned
        // with it.
        if (skipped > 0)
            info.error = QStringLiteral("%1: %2 line(s) longer than %3 bytes skipped")
                             .arg(file.fileName(), QString::number(skipped), QString::number(maxLineBytes));
        return info;
    }
#ifdef Q_OS_WIN
    // The property names chosen here are the labels parsePowerShellConfig() searches for, so both
    // must change together. "Subnet" carries a prefix length, not a netmask, and the DNS servers
    // are joined so that they print as one plain value.
    const QString command = QStringLiteral(
        "\n            Get-NetIPConfiguration |\n"
        "            Where-Object {\n"
        "                $_.NetAdapter.Status -eq 'Up' -and\n"
        "                $_.NetAdapter.HardwareInterface -eq $true\n"
        "            } |\n"
        "            Select-Object -Property InterfaceAlias,\n"
        "                                      @{Name='IPv4';Expression={$_.IPv4Address.IPAddress}},\n"
        "                                      @{Name='MAC';Expression={$_.NetAdapter.LinkLayerAddress}},\n"
        "                                      @{Name='Gateway';Expression={$_.IPv4DefaultGateway.NextHop}},\n"
        "                                      @{Name='Subnet';Expression={$_.IPv4Address.PrefixLength}},\n"
        "                                      @{Name='DNS';Expression={($_.DNSServer.ServerAddresses -join ', ')}}\n"
        "            ");
    QProcess powerShell;
    powerShell.start(QStringLiteral("powershell"), {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), command});
    if (!powerShell.waitForStarted(scriptTimeoutMs)) {
        info.error = QStringLiteral("PowerShell failed to start.");
        return info;
    }
    powerShell.waitForFinished(scriptTimeoutMs);
    const QString output = textUpToZero(powerShell.readAllStandardOutput());
    const QString errors = textUpToZero(powerShell.readAllStandardError());
    // Any text on the error stream counts as failure, and the standard output is then ignored.
    if (!errors.isEmpty()) {
        info.error = QStringLiteral("PowerShell error: ") + errors.trimmed();
        return info;
    }
    return parsePowerShellConfig(output);
#else
    info.error = QStringLiteral("Network configuration file not found: %1")
                     .arg(QDir::toNativeSeparators(file.fileName()));
    return info;
#endif
}

XYZ_SystemInfo::NetworkInfo XYZ_SystemInfo::parsePowerShellConfig(const QString &output)
{
    NetworkInfo info;
    // Finds the first "name : value" in the output and takes the value up to the end of its line.
    // A label that does not occur gives an empty text.
    auto field = [&output](const char *name) {
        const QRegularExpression pattern(QString::fromLatin1(name) + QStringLiteral("\\s+:\\s+([^\\r\\n]+)"));
        return pattern.match(output).captured(1).trimmed();
    };
    info.ip = field("IPv4");
    info.mac = field("MAC").replace(QLatin1Char('-'), QLatin1Char(':'));
    info.gateway = field("Gateway");
    info.dns = field("DNS");
    bool isNumber = false;
    const int prefix = field("Subnet").toInt(&isNumber);
    if (isNumber)
        info.netmask = prefixToNetmask(prefix);
    return info;
}

QString XYZ_SystemInfo::validateNetworkConfig(const NetworkInfo &info)
{
    // Every value ends up as a script argument: one starting with "-" would be read
    // as an option, so it is refused with anything that is not an address or name.
    if (!info.ntpServer.isEmpty() && !isIpv4(info.ntpServer) && !isHostName(info.ntpServer))
        return QStringLiteral("Invalid time server: %1").arg(info.ntpServer);
    // With DHCP the static values are not passed to the script, so they are not checked. The time
    // server is checked before this because it is passed in both modes.
    if (info.dhcp)
        return QString();
    if (!isIpv4(info.ip))
        return QStringLiteral("Invalid IP address: %1").arg(info.ip);
    if (!isIpv4(info.netmask))
        return QStringLiteral("Invalid netmask: %1").arg(info.netmask);
    if (!info.gateway.isEmpty() && !isIpv4(info.gateway))
        return QStringLiteral("Invalid gateway: %1").arg(info.gateway);
    for (const QString &address : dnsAddresses(info.dns)) {
        // IPv6 is accepted for DNS servers alone; IPv4 entries have to pass the stricter isIpv4().
        const bool ipv6 = address.contains(QLatin1Char(':'))
                          && QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol;
        if (!isIpv4(address) && !ipv6)
            return QStringLiteral("Invalid DNS server: %1").arg(address);
    }
    return QString();
}

QString XYZ_SystemInfo::setNetworkConfig(const NetworkInfo &info)
{
    const QString invalid = validateNetworkConfig(info);
    if (!invalid.isEmpty()) {
        qWarning().noquote() << "Network configuration refused:" << invalid;
        return invalid;
    }
    QStringList arguments;
    if (info.dhcp) {
        arguments << QStringLiteral("dhcp");
    } else {
        // Order of the script's arguments: mode, address, prefix length, gateway, DNS servers. An
        // empty gateway or server list still takes its place as an empty argument, so the later
        // ones do not shift. The servers travel as one argument, rejoined with ", " whatever
        // separators were typed.
        arguments << QStringLiteral("static") << info.ip << QString::number(netmaskToPrefix(info.netmask))
                  << info.gateway << dnsAddresses(info.dns).join(QLatin1String(", "));
    }
    const QString networkError = runScript(QStringLiteral("/set_network_config.sh"), arguments);
    // Runs even when the network script failed, so one call can report two reasons, joined by ";
    // ".
    const QString timeError = runScript(QStringLiteral("/ntp_manager.sh"), {QStringLiteral("set"), info.ntpServer});
    QStringList errors;
    for (const QString &error : {networkError, timeError}) {
        if (!error.isEmpty())
            errors << error;
    }
    return errors.join(QLatin1String("; "));
}

// Reads a small text value: cut at the first zero byte, trimmed, and freed of a leading lower-case
// "0x", so "0x1af4" with a line feed gives "1af4". A file that cannot be opened gives the same
// empty text as an empty one.
QString XYZ_SystemInfo::readValueFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString value = textUpToZero(file.readAll()).trimmed();
    if (value.startsWith(QLatin1String("0x")))
        value.remove(0, 2);
    return value;
}

QList<XYZ_SystemInfo::ProcessInfo> XYZ_SystemInfo::processes()
{
    QList<ProcessInfo> list;
    const QDir proc(QStringLiteral("/proc"));
    // Sorted as text, not by number, so process 10 comes before process 9. Without a /proc folder
    // the list is empty.
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        bool isPid = false;
        const quint32 pid = entry.toUInt(&isPid);
        // Process folders have purely numeric names; the other folders in /proc fail the
        // conversion and are skipped.
        if (!isPid)
            continue;
        // Processes of other users, kernel threads and those that ended meanwhile
        // give no executable path: they are left out rather than listed without one.
        const QString executable = QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget();
        if (!executable.isEmpty())
            list.append({pid, executable});
    }
    return list;
}

QDebug operator<<(QDebug debug, const XYZ_SystemInfo::ProcessInfo &info)
{
    debug << "XYZ_SystemInfo::ProcessInfo(" << info.pid << ", " << info.name << ")";
    return debug;
}

// Prints the address alone; a set `error` does not show in the debug output.
QDebug operator<<(QDebug debug, const XYZ_SystemInfo::NetworkInfo &info)
{
    debug << "XYZ_SystemInfo::NetworkInfo(" << info.ip << ")";
    return debug;
}
