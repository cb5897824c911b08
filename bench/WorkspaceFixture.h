#pragma once

// A large installation's workspace file as the station writes it: energizer-
// controller sites of 63 devices, taut-wire units (alternating kinds) and map items
// (labels, fence lines, action buttons, taut-wire sectors) on several workspaces.
// Header-only, as every bench/*.cpp is a program of its own.

#include <QByteArray>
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

inline QString unitElement(int number)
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

} // namespace WorkspaceFixture
