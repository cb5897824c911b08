// A controller simulator for development and tests: one energizer-network
// controller, taut-wire sensor unit or taut-wire node controller on 127.0.0.1 (or
// another loopback address, --address).
//
// It prints "listening <port>" once, then one line per event: "connected",
// "hello ok" / "hello refused", "recv <ms> <hex>" for every frame from the
// station, "disconnected", "done <command>" for each script line it ran, and
// "demo alarm <address>" / "demo clear <address>" for the alarms of --demo.
// Script lines on standard input:
//   push                    send a status push now ("done push <transaction>")
//   reset                   every device as it started, then a push ("done reset <transaction>")
//   swallow <n>             answer none of the next <n> poll requests
//   pushes <n>              n status pushes in one write
//   silent on|off           send nothing at all (pushes, replies) while on
//   deaf on|off             read nothing from the station while on
//   drop                    close the station's connection
//   raw <hex>               write these bytes in one write (a lying length field, say)
//   split <hex> <at> <ms>   write the first <at> bytes, the rest <ms> later
//   alarm <address>         raise an alarm (energizer fence alarm, sensor, node)
//   clear <address>         end that alarm again; nothing else changes
//   set <addr> <byte> <v>   set one byte of a device's record (qx5; I/O-card inputs: byte 4)
//   record <address>        send a device's whole record as a register write (qx5)
//   sensor <n> <hex>        set a sensor unit's sensor status byte, then push
//   sensor <node> <ch> <n> <hex>  set a node's sensor status byte on channel 1 or 2, then push
//   identify                send a device identification
//   config                  send configuration registers (energizer controller)
//   push-period <ms>        push every <ms> (0: only on events)
//   poll-delay <ms>         answer poll requests after <ms>

#include "SimulatedSite.h"
#include "SimulatorServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

namespace {

struct KindDefaults {
    const char *name;
    SimulatedSite::Kind kind;
    quint16 port;
};
constexpr KindDefaults kKinds[] = {
    {"qx5", SimulatedSite::Energizers, 6178},
    {"tws", SimulatedSite::SensorUnit, 6179},
    {"twnc", SimulatedSite::NodeController, 6180},
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated site controller on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption kind("kind", "qx5, tws or twnc.", "kind", "qx5");
    const QCommandLineOption address("address", "Loopback address to listen on (127.0.0.0/8).", "address",
                                     "127.0.0.1");
    const QCommandLineOption port("port", "TCP port; 0 picks a free one (default: the kind's port).", "port");
    const QCommandLineOption energizers("energizers", "Energizers (qx5).", "n", "4");
    const QCommandLineOption ioCards("iocards", "I/O cards (qx5).", "n", "2");
    const QCommandLineOption sensors("sensors", "Sensors (tws).", "n", "8");
    const QCommandLineOption nodes("nodes", "Nodes (twnc).", "n", "3");
    const QCommandLineOption perChannel("channel-sensors", "Sensors per channel of a node (twnc).", "n", "2");
    const QCommandLineOption pushMs("push-ms", "Status push period in ms; 0 pushes on events only.", "ms", "1000");
    const QCommandLineOption pollDelay("poll-delay", "Delay of poll replies in ms.", "ms", "0");
    const QCommandLineOption identify("identify", "Answer the hello with a device identification.");
    const QCommandLineOption hello("hello", "Accept only this hello identification.", "text");
    const QCommandLineOption demo("demo",
                                  "Raise an alarm on device <address> after <after> ms and end it <hold> ms later, "
                                  "over and over; what the station switches stays switched.",
                                  "address:after:hold");
    parser.addOptions(
        {kind, address, port, energizers, ioCards, sensors, nodes, perChannel, pushMs, pollDelay, identify, hello,
         demo});
    parser.process(app);

    const KindDefaults *defaults = nullptr;
    for (const KindDefaults &k : kKinds)
        if (parser.value(kind) == QLatin1String(k.name))
            defaults = &k;
    if (!defaults) {
        QTextStream(stderr) << "unknown kind " << parser.value(kind) << '\n';
        return 2;
    }

    SimulatedSite site(defaults->kind, qBound(0, parser.value(energizers).toInt(), 32),
                       qBound(0, parser.value(ioCards).toInt(), 31), qBound(0, parser.value(sensors).toInt(), 64),
                       qBound(0, parser.value(nodes).toInt(), 63), qBound(0, parser.value(perChannel).toInt(), 31));
    SimulatorServer::Options options;
    // A simulator is never reachable from another machine.
    options.address = QHostAddress(parser.value(address));
    if (!options.address.isLoopback() || options.address.protocol() != QAbstractSocket::IPv4Protocol) {
        QTextStream(stderr) << "--address takes a loopback address of 127.0.0.0/8\n";
        return 2;
    }
    options.port = parser.isSet(port) ? quint16(parser.value(port).toUInt()) : defaults->port;
    options.pushMs = parser.value(pushMs).toInt();
    options.pollDelayMs = parser.value(pollDelay).toInt();
    options.identify = parser.isSet(identify);
    options.helloText = parser.value(hello).toLatin1();
    if (parser.isSet(demo)) {
        const QStringList parts = parser.value(demo).split(QLatin1Char(':'));
        options.demoAddress = parts.value(0).toInt();
        options.demoAfterMs = parts.value(1).toInt();
        options.demoHoldMs = parts.value(2).toInt();
        if (parts.size() != 3 || options.demoAddress < 1 || options.demoAfterMs < 0 || options.demoHoldMs < 0) {
            QTextStream(stderr) << "--demo takes <address>:<after ms>:<hold ms>\n";
            return 2;
        }
    }
    SimulatorServer server(site, options);

    QTextStream out(stdout);
    QObject::connect(&server, &SimulatorServer::output, [&out](const QString &line) {
        out << line << Qt::endl;
    });
    if (!server.listen()) {
        QTextStream(stderr) << "cannot listen on " << options.address.toString() << ':' << options.port << '\n';
        return 1;
    }
    out << "listening " << server.port() << Qt::endl;

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false); // no more script; keep simulating
            return;
        }
        pending.append(chunk, int(n));
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromLatin1(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (!server.runCommand(line))
                out << "unknown " << line << Qt::endl;
        }
    });
    return app.exec();
}
