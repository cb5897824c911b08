// Save and open of a large installation's workspace file: 100 energizer-controller
// sites of 63 devices, 20 taut-wire units (10 of each kind) and 2,000 map items
// (labels, fence lines, action buttons, taut-wire sectors) on four workspaces. Each
// figure is the operation's time as a multiple of a bare QDomDocument parse of the
// same file: save (document built from the open workspaces and written whole),
// then open (file read through the XML gate, workspaces replaced), the headline.
// Goals: save at most 5, open at most 10.

#include "app/WindowlessWorkspace.h"
#include "model/MetaTypes.h"
#include "services/Configuration.h"
#include "services/XmlGate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int workspaces = 4;
constexpr int sitesPerWorkspace = 25;
constexpr int devicesPerSite = 63;
constexpr int unitsPerWorkspace = 5; // taut-wire units, alternating kinds
constexpr int itemsPerWorkspace = 500;
constexpr int runs = 5;

QString uuid()
{
    return QUuid::createUuid().toString();
}

QString siteElement(int number, const QString &lineUuid)
{
    QString xml = QStringLiteral("<Item itemType=\"TalvikOrn\" IP=\"10.0.%1.%2\" Port=\"6178\" name=\"Site%3\" "
                                 "uuid=\"%4\" zvalue=\"10\" x=\"%5\" y=\"%6\" width=\"220\" height=\"130\">")
                      .arg(number / 250)
                      .arg(number % 250 + 1)
                      .arg(number)
                      .arg(uuid())
                      .arg(number % 5 * 250)
                      .arg(number / 5 * 160);
    for (int address = 1; address <= devicesPerSite; ++address) {
        xml += QStringLiteral("<Energizer id=\"%1\" name=\"Device%1\" enable=\"1\">").arg(address);
        if (address <= 32)
            xml += QStringLiteral("<Sector id=\"0\" name=\"Sector1\"><Action actRefObjType=\"3\" StateEnable=\"1\" "
                                  "actRefObj=\"%1\"/></Sector><Sector id=\"1\" name=\"Sector2\"/><Sector id=\"2\" "
                                  "name=\"Gate\"/>")
                       .arg(address == 1 ? lineUuid : QString());
        xml += QStringLiteral("</Energizer>");
    }
    return xml + QStringLiteral("</Item>");
}

QString unitElement(int number)
{
    if (number % 2 == 0) {
        QString xml = QStringLiteral("<TWSensors IP=\"10.1.0.%1\" Port=\"6179\" name=\"TWS%1\" enabled=\"1\" uuid=\"%2\">")
                          .arg(number)
                          .arg(uuid());
        for (int sensor = 1; sensor <= 31; ++sensor)
            xml += QStringLiteral("<Sensor name=\"S%1\" uuid=\"%2\" enabled=\"1\"/>").arg(sensor).arg(uuid());
        return xml + QStringLiteral("</TWSensors>");
    }
    QString xml = QStringLiteral("<TWNC IP=\"10.2.0.%1\" Port=\"6180\" name=\"TWNC%1\" enabled=\"1\" uuid=\"%2\">")
                      .arg(number)
                      .arg(uuid());
    for (int node = 1; node <= 8; ++node) {
        xml += QStringLiteral("<TWN name=\"Node%1\" enabled=\"1\" id=\"%1\">").arg(node);
        for (int sensor = 1; sensor <= 31; ++sensor)
            xml += QStringLiteral("<Sensor name1=\"a\" name2=\"b\" uuid1=\"%1\" uuid2=\"%2\" enabled=\"1\"/>")
                       .arg(uuid(), uuid());
        xml += QStringLiteral("</TWN>");
    }
    return xml + QStringLiteral("</TWNC>");
}

QString itemElement(int number, QString &lineUuid)
{
    const int x = number % 40 * 60;
    const int y = number / 40 * 50;
    switch (number % 4) {
    case 0:
        return QStringLiteral("<Item itemType=\"Text\" name=\"label%1\" uuid=\"%2\" zvalue=\"15\" x=\"%3\" y=\"%4\" "
                              "width=\"100\" height=\"30\" caption=\"Label %1\"/>")
            .arg(number)
            .arg(uuid())
            .arg(x)
            .arg(y);
    case 1:
        lineUuid = uuid();
        return QStringLiteral("<Item itemType=\"line\" name=\"fence%1\" uuid=\"%2\" zvalue=\"2\" x=\"0\" y=\"0\" "
                              "borderWidth=\"2\"><Point x=\"%3\" y=\"%4\"/><Point x=\"%5\" y=\"%4\"/></Item>")
            .arg(number)
            .arg(lineUuid)
            .arg(x)
            .arg(y)
            .arg(x + 50);
    case 2:
        return QStringLiteral("<Item itemType=\"Button\" name=\"button%1\" uuid=\"%2\" zvalue=\"10\" x=\"%3\" "
                              "y=\"%4\" width=\"120\" height=\"40\" ButtonCaption=\"B%1\"><Action "
                              "command=\"ActivateEnergZone1\" siteUuid=\"%2\" objectID=\"1\" eqType=\"0x00\"/></Item>")
            .arg(number)
            .arg(uuid())
            .arg(x)
            .arg(y);
    default:
        return QStringLiteral("<Item itemType=\"TWSector\" name=\"sector%1\" uuid=\"%2\" zvalue=\"15\" x=\"%3\" "
                              "y=\"%4\" width=\"40\" height=\"40\"/>")
            .arg(number)
            .arg(uuid())
            .arg(x)
            .arg(y + 20);
    }
}

QByteArray installation()
{
    QString xml = QStringLiteral("<Project Company=\"Velkor Ltd\" Product=\"Palisor\" Version=\"2.6.9\"><ColorStatus "
                                 "alarmCaption=\"ALARM!\"/><Workplaces>");
    for (int workspace = 0; workspace < workspaces; ++workspace) {
        xml += QStringLiteral("<Workplace name=\"Area %1\" uuid=\"%2\">").arg(workspace + 1).arg(uuid());
        for (int unit = 0; unit < unitsPerWorkspace; ++unit)
            xml += unitElement(workspace * unitsPerWorkspace + unit);
        QString lineUuid;
        QString items;
        for (int item = 0; item < itemsPerWorkspace; ++item)
            items += itemElement(item, lineUuid);
        for (int site = 0; site < sitesPerWorkspace; ++site)
            items += siteElement(workspace * sitesPerWorkspace + site, lineUuid);
        xml += items + QStringLiteral("</Workplace>");
    }
    return (xml + QStringLiteral("</Workplaces></Project>")).toUtf8();
}

double medianMs(const std::function<void()> &operation)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        operation();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.9"));
    MetaTypes::registerSiteTreeTypes();
    VelkorPalisor::Configuration configuration;
    QTemporaryDir dir;

    WindowlessWorkspace station;
    WorkspaceFile &file = station.file();

    // The file as the station writes it.
    QDomDocument seed;
    if (!XmlGate::parse(installation(), seed)) {
        std::fprintf(stderr, "the generated installation is no document\n");
        return 1;
    }
    file.readDocument(seed);
    const QString path = dir.filePath(QStringLiteral("installation.xml"));
    WorkspaceFile::writeDocument(file.buildDocument(), path);
    const QByteArray bytes = readAll(path);
    // Saves go to the file opened.
    file.open(path);

    const double parseMs = medianMs([&] {
        QDomDocument document;
        document.setContent(bytes);
    });
    const double saveMs = medianMs([&] {
        station.saveAction().setEnabled(true);
        if (!file.save())
            std::fprintf(stderr, "save failed\n");
    });
    const double openMs = medianMs([&] {
        if (!file.open(path))
            std::fprintf(stderr, "open failed\n");
    });

    std::printf("file: %.1f MB, %d sites, %d taut-wire units, %d map items\n", bytes.size() / 1e6,
                workspaces * sitesPerWorkspace, workspaces * unitsPerWorkspace, workspaces * itemsPerWorkspace);
    std::printf("bare parse: %.1f ms\n", parseMs);
    std::printf("save: %.2f x parse (%.1f ms, goal <= 5)\n", saveMs / parseMs, saveMs);
    std::printf("open: %.2f x parse (%.1f ms, goal <= 10)\n", openMs / parseMs, openMs);
    return 0;
}
