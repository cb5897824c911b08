/*
 * Tests the functions of XYZ_SystemInfo against files and shell scripts that the tests write
 * themselves. networkConfig() and setNetworkConfig() are given no path; they find interfaces.txt
 * and the scripts in the folder of the current TempAppDir, so that object has to be created before
 * the call and outlive it. The scripts are stubs that record their arguments, which lets a test
 * tell exactly what was passed on, or that nothing was run. The remaining tests check conversions
 * and parsers on fixed input and look for the test's own process in the process list.
 */
#include "base/diagnostics/XYZ_SystemInfo.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

namespace {

// A stand-in for a network script: it writes each argument it receives on a line
// of its own into "<name>.args" beside it and exits with `exitCode`.
void writeStubScript(const TempAppDir &dir, const QString &name, int exitCode = 0)
{
    QFile script(dir.file(name));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // printf is used because echo could take an argument such as "-n" as its own option. The
    // redirection belongs to the whole loop, so the .args file is created even when there are no
    // arguments.
    script.write(QStringLiteral("#!/bin/sh\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
                                "echo 'stub says no' >&2\n"
                                "exit %1\n")
                     .arg(exitCode)
                     .toUtf8());
    // Closed before it is used: the text has to be on disk, and Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
}

// "<not run>" stands for a missing .args file and so differs from an empty list, which means the
// script ran without arguments. Skipping empty parts drops the one after the last line feed, and
// with it any empty argument.
QStringList argumentsReceived(const TempAppDir &dir, const QString &name)
{
    QFile file(dir.file(name + QStringLiteral(".args")));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not run>")};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The file is closed when the function returns, so the content is complete before the code under
// test opens it.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A configuration in which each value is acceptable. The tests change one field at a time, so a
// refusal can only come from that field.
XYZ_SystemInfo::NetworkInfo staticConfig()
{
    XYZ_SystemInfo::NetworkInfo info;
    info.ip = QStringLiteral("127.0.0.10");
    info.netmask = QStringLiteral("255.255.255.0");
    info.gateway = QStringLiteral("127.0.0.1");
    info.dns = QStringLiteral("127.0.0.2, 127.0.0.9");
    info.ntpServer = QStringLiteral("time.example.org");
    return info;
}

} // namespace

class TestSystemInfo : public QObject
{
    Q_OBJECT

private slots:
    void netmaskConversions_data();
    void netmaskConversions();
    void textAndBytes();
    void interfacesFile_data();
    void interfacesFile();
    void overlongLinesAreSkippedAndReported();
    void missingInterfacesFileIsReported();
    void powerShellListing();
    void scriptsReceiveExactArguments_data();
    void scriptsReceiveExactArguments();
    void unsafeValuesNeverReachAScript_data();
    void unsafeValuesNeverReachAScript();
    void scriptFailuresAreReported();
    void readValueFile_data();
    void readValueFile();
    void ownProcessIsListedWithItsPath();
};

void TestSystemInfo::netmaskConversions_data()
{
    QTest::addColumn<int>("prefix");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<int>("prefixBack");
    QTest::newRow("24") << 24 << "255.255.255.0" << 24;
    QTest::newRow("0") << 0 << "0.0.0.0" << 0;
    QTest::newRow("32") << 32 << "255.255.255.255" << 32;
    // 23 bits are 8 + 8 + 7, and seven ones from the top of a byte make 254.
    QTest::newRow("23") << 23 << "255.255.254.0" << 23;
    QTest::newRow("negative is 0") << -4 << "0.0.0.0" << 0;
    QTest::newRow("above 32 is 32") << 40 << "255.255.255.255" << 32;
}

void TestSystemInfo::netmaskConversions()
{
    QFETCH(int, prefix);
    QFETCH(QString, netmask);
    QFETCH(int, prefixBack);
    QCOMPARE(XYZ_SystemInfo::prefixToNetmask(prefix), netmask);
    QCOMPARE(XYZ_SystemInfo::netmaskToPrefix(netmask), prefixBack);

    // Ones are counted per byte from the top bit down to its first zero.
    QCOMPARE(XYZ_SystemInfo::netmaskToPrefix(QStringLiteral("255.255.0.255")), 24);
    QCOMPARE(XYZ_SystemInfo::netmaskToPrefix(QStringLiteral("255.0.255.0")), 16);
    QCOMPARE(XYZ_SystemInfo::netmaskToPrefix(QString()), 0);
}

void TestSystemInfo::textAndBytes()
{
    QCOMPARE(XYZ_SystemInfo::printableAscii(QStringLiteral("  ab\tc\nd") + QChar(0xE9) + QStringLiteral("e  ")),
             QStringLiteral("abcde"));
    QCOMPARE(XYZ_SystemInfo::interleaveHex(QByteArray(), QByteArray()), QString());
    QCOMPARE(XYZ_SystemInfo::interleaveHex(QByteArray("\x41", 1), QByteArray()), QStringLiteral("4100"));
    // Bytes are taken in turn from both arrays, and 00 fills in where the second is shorter: 41,
    // 63, 42, 00.
    QCOMPARE(XYZ_SystemInfo::interleaveHex(QByteArray("\x41\x42", 2), QByteArray("\x63", 1)),
             QStringLiteral("41634200"));
}

void TestSystemInfo::interfacesFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("dns");

    QTest::newRow("static") << QByteArray("iface eth0 inet static\n\taddress 127.0.0.10\n"
                                          "\tnetmask 255.255.255.0\n\tgateway 127.0.0.1\n")
                            << "127.0.0.10" << "255.255.255.0" << "127.0.0.1" << false << "";
    QTest::newRow("dhcp") << QByteArray("auto eth0\niface eth0 inet dhcp\n") << "" << "" << "" << true << "";
    // "hwaddress" merely contains the word: it is no address.
    QTest::newRow("hardware address") << QByteArray("iface eth0 inet static\n  hwaddress ether 00:11:22:33:44:55\n"
                                                    "  address 127.0.0.5\n")
                                      << "127.0.0.5" << "" << "" << false << "";
    // No iface line is needed for the settings to be read. The servers are separated by blanks in
    // the file and come back joined by a comma and a blank, the form staticConfig() uses for
    // setNetworkConfig().
    QTest::newRow("name servers") << QByteArray("address 127.0.0.5\ndns-nameservers 127.0.0.1 127.0.0.2\n")
                                  << "127.0.0.5" << "" << "" << false << "127.0.0.1, 127.0.0.2";
    QTest::newRow("later lines win") << QByteArray("address 127.0.0.5\naddress 127.0.0.6\n")
                                     << "127.0.0.6" << "" << "" << false << "";
}

void TestSystemInfo::interfacesFile()
{
    QFETCH(QByteArray, content);
    TempAppDir dir;
    writeFile(dir.file(QStringLiteral("interfaces.txt")), content);

    const XYZ_SystemInfo::NetworkInfo info = XYZ_SystemInfo::networkConfig();
    // An empty error means that the file was read without complaint; QTEST then compares each
    // field with the column of that name in the current row.
    QCOMPARE(info.error, QString());
    QTEST(info.ip, "ip");
    QTEST(info.netmask, "netmask");
    QTEST(info.gateway, "gateway");
    QTEST(info.dhcp, "dhcp");
    QTEST(info.dns, "dns");
}

// A line far past any configuration (here 8 MB, one without its end too) is passed
// over in pieces; the lines around it are read.
void TestSystemInfo::overlongLinesAreSkippedAndReported()
{
    TempAppDir dir;
    const QByteArray junk(8 * 1024 * 1024, 'x');
    writeFile(dir.file(QStringLiteral("interfaces.txt")),
              "address 127.0.0.5\n" + junk + "\ngateway 127.0.0.1\n" + junk);

    const XYZ_SystemInfo::NetworkInfo info = XYZ_SystemInfo::networkConfig();
    QCOMPARE(info.ip, QStringLiteral("127.0.0.5"));
    QCOMPARE(info.gateway, QStringLiteral("127.0.0.1"));
    // The error is set although address and gateway were found, so a filled error does not mean
    // that the other fields are empty. Both long lines are counted, the unfinished last one
    // included.
    QVERIFY2(info.error.contains(QStringLiteral("interfaces.txt: 2 line(s) longer than 4096 bytes skipped")),
             qPrintable(info.error));
}

void TestSystemInfo::missingInterfacesFileIsReported()
{
    TempAppDir dir;
    const XYZ_SystemInfo::NetworkInfo info = XYZ_SystemInfo::networkConfig();
    QVERIFY2(info.error.contains(QStringLiteral("interfaces.txt")), qPrintable(info.error));
    QVERIFY(info.ip.isEmpty());
}

void TestSystemInfo::powerShellListing()
{
    // The sample has a blank first line, padded names and CR LF line ends, none of which may show
    // up in the values.
    const QString output = QStringLiteral("\r\nInterfaceAlias : Ethernet\r\nIPv4           : 127.0.0.3\r\n"
                                          "MAC            : 00-11-22-AA-BB-CC\r\nGateway        : 127.0.0.254\r\n"
                                          "Subnet         : 22\r\nDNS            : 127.0.0.1, 127.0.0.2\r\n");
    const XYZ_SystemInfo::NetworkInfo info = XYZ_SystemInfo::parsePowerShellConfig(output);
    QCOMPARE(info.ip, QStringLiteral("127.0.0.3"));
    QCOMPARE(info.mac, QStringLiteral("00:11:22:AA:BB:CC"));
    QCOMPARE(info.gateway, QStringLiteral("127.0.0.254"));
    // The listing gives a prefix length, not a netmask: 22 is 8 + 8 + 6 bits, and six ones from
    // the top make 252. The dashes of the MAC address have likewise become colons.
    QCOMPARE(info.netmask, QStringLiteral("255.255.252.0"));
    QCOMPARE(info.dns, QStringLiteral("127.0.0.1, 127.0.0.2"));
    QVERIFY(!info.dhcp);

    const XYZ_SystemInfo::NetworkInfo partial = XYZ_SystemInfo::parsePowerShellConfig(QStringLiteral("Subnet : x\n"));
    QVERIFY(partial.netmask.isEmpty());
    QVERIFY(partial.ip.isEmpty());
}

void TestSystemInfo::scriptsReceiveExactArguments_data()
{
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QStringList>("networkArguments");
    // The netmask reaches the script as the prefix length 24, and the name servers stay together
    // as one argument, blank included. With DHCP the addresses are left out even though the
    // structure still holds them.
    QTest::newRow("static") << false
                            << QStringList{"static", "127.0.0.10", "24", "127.0.0.1", "127.0.0.2, 127.0.0.9"};
    QTest::newRow("dhcp") << true << QStringList{"dhcp"};
}

void TestSystemInfo::scriptsReceiveExactArguments()
{
    QFETCH(bool, dhcp);
    TempAppDir dir;
    writeStubScript(dir, QStringLiteral("set_network_config.sh"));
    writeStubScript(dir, QStringLiteral("ntp_manager.sh"));

    XYZ_SystemInfo::NetworkInfo info = staticConfig();
    info.dhcp = dhcp;
    // An empty string means success. The time server is set in both rows, as it does not depend on
    // how the address is obtained.
    QCOMPARE(XYZ_SystemInfo::setNetworkConfig(info), QString());
    QTEST(argumentsReceived(dir, QStringLiteral("set_network_config.sh")), "networkArguments");
    QCOMPARE(argumentsReceived(dir, QStringLiteral("ntp_manager.sh")),
             (QStringList{"set", "time.example.org"}));
}

void TestSystemInfo::unsafeValuesNeverReachAScript_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("option as address") << "ip" << "-rf";
    QTest::newRow("command after address") << "ip" << "127.0.0.4; reboot";
    QTest::newRow("short form") << "ip" << "127.1";
    QTest::newRow("byte above 255") << "ip" << "127.0.0.256";
    QTest::newRow("option as netmask") << "netmask" << "--help";
    QTest::newRow("substitution as gateway") << "gateway" << "$(reboot)";
    // The first server is valid, so this row is refused only if each entry of the list is checked.
    QTest::newRow("option among name servers") << "dns" << "127.0.0.9, -x";
    QTest::newRow("option as time server") << "ntpServer" << "-s";
    QTest::newRow("blank in time server") << "ntpServer" << "pool.ntp.org reboot";
}

void TestSystemInfo::unsafeValuesNeverReachAScript()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    TempAppDir dir;
    writeStubScript(dir, QStringLiteral("set_network_config.sh"));
    writeStubScript(dir, QStringLiteral("ntp_manager.sh"));

    XYZ_SystemInfo::NetworkInfo info = staticConfig();
    // Points into info, so the assignment below changes the configuration itself. A field name not
    // listed here ends up at ntpServer, so a new field needs its own branch.
    QString *target = field == QLatin1String("ip")        ? &info.ip
                      : field == QLatin1String("netmask") ? &info.netmask
                      : field == QLatin1String("gateway") ? &info.gateway
                      : field == QLatin1String("dns")     ? &info.dns
                                                          : &info.ntpServer;
    *target = value;

    // Has to come before the call. It keeps the expected warning out of the output and also makes
    // the test fail if no such warning is given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Network configuration refused: ")));
    const QString error = XYZ_SystemInfo::setNetworkConfig(info);
    QVERIFY2(error.startsWith(QStringLiteral("Invalid ")), qPrintable(error));
    // Neither script may run, whichever field is wrong. A bad time server must stop the network
    // script too, so all values have to be checked before the first script starts.
    QCOMPARE(argumentsReceived(dir, QStringLiteral("set_network_config.sh")), QStringList{"<not run>"});
    QCOMPARE(argumentsReceived(dir, QStringLiteral("ntp_manager.sh")), QStringList{"<not run>"});
}

void TestSystemInfo::scriptFailuresAreReported()
{
    TempAppDir dir;
    writeStubScript(dir, QStringLiteral("set_network_config.sh"), 3);
    // ntp_manager.sh is missing altogether.
    const QString error = XYZ_SystemInfo::setNetworkConfig(staticConfig());
    // Both problems arrive in one string: after the first script fails, the second is still tried.
    // The exit code and the script's stderr text are part of the report.
    QVERIFY2(error.contains(QStringLiteral("set_network_config.sh failed (exit code 3): stub says no")),
             qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("Network script not found:")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("ntp_manager.sh")), qPrintable(error));
}

void TestSystemInfo::readValueFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("value");
    QTest::newRow("hex with line feed") << QByteArray("0x1A2B\n") << "1A2B";
    QTest::newRow("only the prefix") << QByteArray("0x") << "";
    QTest::newRow("upper-case prefix kept") << QByteArray("0X12") << "0X12";
    // The size is given because a QByteArray made from a plain literal would end at the zero byte.
    // The value ends there, and the leading blank is removed as well.
    QTest::newRow("up to a zero byte") << QByteArray(" 42\0rest", 8) << "42";
}

void TestSystemInfo::readValueFile()
{
    QFETCH(QByteArray, content);
    TempAppDir dir;
    const QString path = dir.file(QStringLiteral("value"));
    writeFile(path, content);
    QTEST(XYZ_SystemInfo::readValueFile(path), "value");
    // A missing file gives an empty string, the same as a file holding only "0x", so the result
    // alone does not tell the two apart.
    QCOMPARE(XYZ_SystemInfo::readValueFile(dir.file(QStringLiteral("missing"))), QString());
}

void TestSystemInfo::ownProcessIsListedWithItsPath()
{
    const QList<XYZ_SystemInfo::ProcessInfo> list = XYZ_SystemInfo::processes();
    const quint32 ownPid = quint32(QCoreApplication::applicationPid());
    auto own = std::find_if(list.begin(), list.end(), [ownPid](const auto &info) { return info.pid == ownPid; });
    QVERIFY(own != list.end());
    // The name is the full path of the executable with symbolic links resolved, hence the
    // canonical path on the other side.
    QCOMPARE(own->name, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    // Each listed process needs a name, not just this one; the message gives the pid of the first
    // that has none.
    for (const XYZ_SystemInfo::ProcessInfo &info : list)
        QVERIFY2(!info.name.isEmpty(), qPrintable(QString::number(info.pid)));

    QString printed;
    // The temporary QDebug has written everything to the string once the statement ends. It puts a
    // blank after each item, which explains the two blanks after the comma and the one at the end.
    QDebug(&printed) << XYZ_SystemInfo::ProcessInfo{7, QStringLiteral("/bin/x")};
    QCOMPARE(printed, QStringLiteral("XYZ_SystemInfo::ProcessInfo( 7 ,  \"/bin/x\" ) "));
}

// The QCoreApplication made here is needed by applicationFilePath(), which
// ownProcessIsListedWithItsPath() calls.
QTEST_GUILESS_MAIN(TestSystemInfo)
#include "tst_systeminfo.moc"
