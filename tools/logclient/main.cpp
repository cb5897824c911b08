// A process that forwards its log to a log server, for development and tests.
//
//   velkor-log-client <server name> <own log file> <command>...
//
// It builds a forwarding log (client role, text mode on <own log file>, switched
// on), carries out the commands in order and ends once everything is sent:
//   entry <type key> <source> <message>   write one entry ("SystemError", ...)
//   off, on                                switch the log off or on
//   clear                                  send the clear command of the log
//   clearTelemetry                         send the clear command of the telemetry

#include "base/diagnostics/Logger.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() < 2) {
        err << "usage: velkor-log-client <server name> <own log file> <command>...\n";
        return 2;
    }
    const QString serverName = args.takeFirst();
    Logger log(args.takeFirst(), Logger::Client, serverName);
    log.setEnabled(true);

    while (!args.isEmpty()) {
        const QString command = args.takeFirst();
        if (command == QLatin1String("entry") && args.size() >= 3) {
            bool known = false;
            const int type = QMetaEnum::fromType<Logger::EventType>().keyToValue(args.takeFirst().toLatin1(), &known);
            const QString source = args.takeFirst();
            const QString message = args.takeFirst();
            log.write(Logger::EventType(known ? type : -1), source, message);
        } else if (command == QLatin1String("off") || command == QLatin1String("on")) {
            log.setEnabled(command == QLatin1String("on"));
        } else if (command == QLatin1String("clear")) {
            log.clear();
        } else if (command == QLatin1String("clearTelemetry")) {
            log.clearTelemetry();
        } else {
            err << "unknown or incomplete command: " << command << '\n';
            return 2;
        }
    }
    return 0;
}
