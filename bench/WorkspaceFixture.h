#pragma once

// A large installation's workspace file as the station writes it: energizer-
// controller sites of 63 devices, taut-wire units (alternating kinds) and map items
// (labels, fence lines, action buttons, taut-wire sectors) on several workspaces.
// Header-only, as every bench/*.cpp is a program of its own.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace WorkspaceFixture {

constexpr int devicesPerSite = 63;

struct Shape
{
    int workspaces = 4;
    int sitesPerWorkspace = 25;
    int unitsPerWorkspace = 5;
    int itemsPerWorkspace = 500;
};

inline QString uuid()
{
    return QUuid::createUuid().toString();
}

inline QString siteElement(int number, const QString &lineUuid)
{
    QString xml = QStringLiteral("<Item itemType=\"TalvikOrn\" IP=\"127.0.%1.%2\" Port=\"6178\" name=\"Site%3\" "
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

inline QString unitElement(int number)
{
    if (number % 2 == 0) {
        QString xml = QStringLiteral("<TWSensors IP=\"127.1.0.%1\" Port=\"6179\" name=\"TWS%1\" enabled=\"1\" uuid=\"%2\">")
                          .arg(number)
                          .arg(uuid());
        for (int sensor = 1; sensor <= 31; ++sensor)
            xml += QStringLiteral("<Sensor name=\"S%1\" uuid=\"%2\" enabled=\"1\"/>").arg(sensor).arg(uuid());
        return xml + QStringLiteral("</TWSensors>");
    }
    QString xml = QStringLiteral("<TWNC IP=\"127.2.0.%1\" Port=\"6180\" name=\"TWNC%1\" enabled=\"1\" uuid=\"%2\">")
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

inline QString itemElement(int number, QString &lineUuid)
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

inline QByteArray installation(const Shape &shape = {})
{
    const int workspaces = shape.workspaces;
    const int unitsPerWorkspace = shape.unitsPerWorkspace;
    const int itemsPerWorkspace = shape.itemsPerWorkspace;
    const int sitesPerWorkspace = shape.sitesPerWorkspace;
    QString xml = QStringLiteral("<Project Company=\"Velkor Ltd\" Product=\"Palisor\" Version=\"2.6.9\"><ColorStatus "
                                 "alarmCaption=\"ALARM!\"/><Workplaces>");
    for (int workspace = 0; workspace < workspaces; ++workspace) {
        xml += QStringLiteral("<Workplace name=\"Area %1\" uuid=\"%2\">").arg(workspace + 1).arg(uuid());
        for (int unit = 0; unit < unitsPerWorkspace; ++unit)
            xml += unitElement(workspace * unitsPerWorkspace + unit);
        // Each site's first sector shows a fence line of its own: an element hangs in
        // one place, so a second reference to it would be dropped.
        QStringList lines;
        QString items;
        for (int item = 0; item < itemsPerWorkspace; ++item) {
            QString lineUuid;
            items += itemElement(item, lineUuid);
            if (!lineUuid.isEmpty())
                lines << lineUuid;
        }
        for (int site = 0; site < sitesPerWorkspace; ++site)
            items += siteElement(workspace * sitesPerWorkspace + site, lines.value(site));
        xml += items + QStringLiteral("</Workplace>");
    }
    return (xml + QStringLiteral("</Workplaces></Project>")).toUtf8();
}

// The workspace file's frame around the given workspaces (and what precedes them).
inline QByteArray project(const QByteArray &frame, const QByteArray &workplaces)
{
    return "<Project Company=\"Velkor Ltd\" Product=\"Palisor\" Version=\"2.6.9\"><ColorStatus "
           "alarmCaption=\"ALARM!\"/>"
           + frame + "<Workplaces>" + workplaces + "</Workplaces></Project>";
}

inline QByteArray timerElements(int count)
{
    QByteArray xml;
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("<Timer uuid=\"%1\" name=\"Timer%2\" active=\"0\" siteUuid=\"%3\" devName=\"\" "
                              "eqType=\"0x00\" devNo=\"-1\" cmd=\"Empty\" from=\"00:00\" to=\"00:00\" dayMon=\"1\" "
                              "dayTue=\"1\" dayWed=\"1\" dayThu=\"1\" dayFri=\"1\" daySat=\"1\" daySun=\"1\"/>")
                   .arg(uuid())
                   .arg(i)
                   .arg(QUuid().toString())
                   .toUtf8();
    return xml;
}

// One workspace holding one fence line of `points` points: a file of that many
// elements spent on one map item.
inline QByteArray fenceLine(int points)
{
    QByteArray xml = "<Workplace name=\"Area\"><Item itemType=\"line\" name=\"fence1\" uuid=\""
                     + uuid().toUtf8() + "\" zvalue=\"2\" x=\"0\" y=\"0\" borderWidth=\"2\">";
    xml.reserve(points * 26);
    for (int point = 0; point < points; ++point)
        xml += "<Point x=\"" + QByteArray::number(point) + "\" y=\"" + QByteArray::number(point % 1000) + "\"/>";
    return project(QByteArray(), xml + "</Item></Workplace>");
}

// A map of `items` map items on one workspace (labels, fence lines, action buttons
// and taut-wire sectors, in turn), no site or unit among them.
inline QByteArray stillMap(int items)
{
    QByteArray xml = "<Workplace name=\"Area\" uuid=\"" + uuid().toUtf8() + "\">";
    for (int item = 0; item < items; ++item) {
        QString lineUuid;
        xml += itemElement(item, lineUuid).toUtf8();
    }
    return project(QByteArray(), xml + "</Workplace>");
}

// Where the links of a generated installation point: a port of this machine that
// refuses, so that every link fails at once and retries, as links to a site network
// that is down do, without leaving the machine.
struct Address
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 1;
};

// A node controller with every node and sensor named, enabled or not: a unit
// whose every row is built.
inline QByteArray namedNodeController(int number, const Address &address = {}, bool enabled = true)
{
    const QString on = enabled ? QStringLiteral("1") : QStringLiteral("0");
    QString xml = QStringLiteral("<TWNC IP=\"%1\" Port=\"%2\" name=\"Node controller %3\" enabled=\"%4\" "
                                 "AlarmSensorMode=\"0\" uuid=\"%5\">")
                      .arg(address.host)
                      .arg(address.port)
                      .arg(number)
                      .arg(on, uuid());
    for (int node = 1; node <= 63; ++node) {
        xml += QStringLiteral("<TWN name=\"Fence post %1-%2\" enabled=\"%3\" id=\"%2\">").arg(number).arg(node).arg(on);
        for (int sensor = 1; sensor <= 31; ++sensor)
            xml += QStringLiteral("<Sensor name1=\"Wire %1-%2 upper\" name2=\"Wire %1-%2 lower\" uuid1=\"%3\" "
                                  "uuid2=\"%4\" enabled=\"%5\"/>")
                       .arg(node)
                       .arg(sensor)
                       .arg(uuid(), uuid(), on);
        xml += QStringLiteral("</TWN>");
    }
    return (xml + QStringLiteral("</TWNC>")).toUtf8();
}

inline QByteArray namedNodeControllers(int count, const Address &address = {})
{
    QByteArray xml = "<Workplace name=\"Area\">";
    for (int i = 0; i < count; ++i)
        xml += namedNodeController(i + 1, address);
    return project(QByteArray(), xml + "</Workplace>");
}

// One workspace holding one unit's element, `tag`, around `children`.
inline QByteArray crowdedUnit(const QByteArray &tag, const QByteArray &children, const Address &address)
{
    const QByteArray unit = QStringLiteral("<%1 IP=\"%2\" Port=\"%3\" name=\"Crowded\" enabled=\"1\" uuid=\"%4\">")
                                .arg(QString::fromLatin1(tag), address.host)
                                .arg(address.port)
                                .arg(uuid())
                                .toUtf8();
    return project(QByteArray(), "<Workplace name=\"Area\">" + unit + children + "</" + tag + "></Workplace>");
}

// A taut-wire sensor unit with far more sensor elements than the 31 it uses.
inline QByteArray crowdedSensorUnit(int sensors, const Address &address = {})
{
    QByteArray xml;
    for (int sensor = 1; sensor <= sensors; ++sensor)
        xml += QStringLiteral("<Sensor name=\"Sensor %1\" uuid=\"%2\" enabled=\"1\"/>")
                   .arg(sensor)
                   .arg(uuid())
                   .toUtf8();
    return crowdedUnit("TWSensors", xml, address);
}

// A node controller with far more node elements than it has nodes: ids out of
// range, repeated and not numbers, which it ignores.
inline QByteArray crowdedNodeController(int nodes, const Address &address = {})
{
    const QByteArray ids[] = {"0", "64", "1000", "-5", "x", "7"};
    QByteArray xml;
    for (int node = 0; node < nodes; ++node)
        xml += "<TWN name=\"Node " + QByteArray::number(node) + "\" enabled=\"1\" id=\"" + ids[node % 6] + "\"/>";
    return crowdedUnit("TWNC", xml, address);
}

// `xml` with every link pointed at `address`: a benchmark whose event loop runs
// after an open must never reach beyond this machine.
inline QByteArray onAddress(const QByteArray &xml, const Address &address = {})
{
    return QString::fromUtf8(xml)
        .replace(QRegularExpression(QStringLiteral("IP=\"[0-9.]*\" Port=\"[0-9]*\"")),
                 QStringLiteral("IP=\"%1\" Port=\"%2\"").arg(address.host).arg(address.port))
        .toUtf8();
}

// Sites whose names are `characters` long, on one workspace.
inline QByteArray longSiteNames(int sites, int characters, const Address &address = {})
{
    QByteArray xml = "<Workplace name=\"Area\">";
    for (int site = 1; site <= sites; ++site) {
        QString element = siteElement(site, QString());
        element.replace(QRegularExpression(QStringLiteral("IP=\"[0-9.]*\" Port=\"[0-9]*\"")),
                        QStringLiteral("IP=\"%1\" Port=\"%2\"").arg(address.host).arg(address.port));
        element.replace(QStringLiteral("name=\"Site%1\"").arg(site),
                        QStringLiteral("name=\"%1%2\"").arg(site).arg(QString(characters, QLatin1Char('N'))));
        xml += element.toUtf8();
    }
    return project(QByteArray(), xml + "</Workplace>");
}

// Every bound of a workspace file reached at once: 100 workspaces holding 1,000
// energizer-controller sites of 63 devices among 50,000 map items, 1,000 taut-
// wire sensor units of 31 sensors, 50 node controllers with every node and sensor
// named, and 2,000 timers.
inline QByteArray nearEveryLimit(const Address &address = {})
{
    constexpr int workspaces = 100;
    constexpr int sites = 1000;
    constexpr int items = 50000;
    constexpr int sensorUnits = 1000;
    constexpr int nodeControllers = 50;
    QByteArray xml;
    for (int workspace = 0; workspace < workspaces; ++workspace) {
        xml += QStringLiteral("<Workplace name=\"Area %1\" uuid=\"%2\">").arg(workspace + 1).arg(uuid()).toUtf8();
        for (int unit = 0; unit < sensorUnits / workspaces; ++unit) {
            const int number = workspace * (sensorUnits / workspaces) + unit;
            QString tws = QStringLiteral("<TWSensors IP=\"%1\" Port=\"%2\" name=\"TWS%3\" enabled=\"1\" uuid=\"%4\">")
                              .arg(address.host)
                              .arg(address.port)
                              .arg(number)
                              .arg(uuid());
            for (int sensor = 1; sensor <= 31; ++sensor)
                tws += QStringLiteral("<Sensor name=\"S%1\" uuid=\"%2\" enabled=\"1\"/>").arg(sensor).arg(uuid());
            xml += (tws + QStringLiteral("</TWSensors>")).toUtf8();
        }
        if (workspace < nodeControllers)
            xml += namedNodeController(workspace + 1, address);
        QStringList lines;
        for (int item = 0; item < (items - sites) / workspaces; ++item) {
            QString lineUuid;
            xml += itemElement(item, lineUuid).toUtf8();
            if (!lineUuid.isEmpty())
                lines << lineUuid;
        }
        for (int site = 0; site < sites / workspaces; ++site) {
            QString element = siteElement(workspace * (sites / workspaces) + site, lines.value(site));
            element.replace(QRegularExpression(QStringLiteral("IP=\"[0-9.]*\" Port=\"[0-9]*\"")),
                            QStringLiteral("IP=\"%1\" Port=\"%2\"").arg(address.host).arg(address.port));
            xml += element.toUtf8();
        }
        xml += "</Workplace>";
    }
    return project(timerElements(2000), xml);
}

} // namespace WorkspaceFixture
