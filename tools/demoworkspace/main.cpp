// Writes the demo workspace that the run command opens (resources/demo/VelkorDemo.xml):
// three energizer-controller sites and one taut-wire unit of each kind, each on a
// loopback address of its own (siteAddress) at the port where scripts/run.sh starts
// its controller simulator, each with the devices the simulator has by default. The
// station keys a site's voltage history by its address: sites sharing one would
// share one history. The layout is described here in
// short, read by the station's own workspace reader and written by its writer, so
// that the shipped file is exactly what the station writes.
//
//   velkor-demo-workspace <output file>

#include "base/files/XmlGate.h"
#include "base/model/MetaTypes.h"
#include "base/settings/Configuration.h"
#include "gui/app/WindowlessWorkspace.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QTextStream>
#include <QUuid>

namespace {

constexpr int DeviceCount = 63;
constexpr int SimulatedEnergizers = 4;
constexpr int FirstIoCard = 33;
constexpr int SimulatedIoCards = 2;
constexpr int SimulatedSensors = 8;
constexpr int SimulatedNodes = 3;
constexpr int SimulatedSensorsPerChannel = 2;
constexpr int LabelPointSize = 11;

// Stable uuids, so that a regenerated file differs only where the layout does.
QString uuid(int kind, int number)
{
    return QStringLiteral("{d0e00000-0000-4000-8000-%1%2}")
        .arg(kind, 4, 10, QLatin1Char('0'))
        .arg(number, 8, 10, QLatin1Char('0'));
}

enum UuidKind { WorkspaceId = 1, SiteId, LineId, LabelId, ButtonId, SectorId, SensorId, NodeSensorId, UnitId };

// The address of each controller: 127.0.0.2 to 127.0.0.4 the energizer sites by
// number, then the sensor unit and the node controller.
enum Controller { SensorUnitController = 4, NodeController };
QString siteAddress(int controller)
{
    return QStringLiteral("127.0.0.%1").arg(controller + 1);
}

// A label's box is drawn inside a margin of 20 pixels and 3 more on its top left;
// the box is sized to hold its caption in the label's font, with a little room.
QSize labelSize(const QString &caption, bool bold)
{
    constexpr int margin = 2 * 20 + 3;
    constexpr int room = 8;
    QFont font;
    font.setPointSize(LabelPointSize);
    font.setBold(bold);
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(caption) + margin + 2 * room, metrics.height() + margin + room};
}

QString label(int number, int x, int y, const QString &caption, bool bold = false)
{
    const QSize size = labelSize(caption, bold);
    return QStringLiteral("<Item itemType=\"Text\" name=\"label%1\" uuid=\"%2\" zvalue=\"15\" x=\"%3\" y=\"%4\" "
                          "alignment=\"132\" borderVisible=\"0\" width=\"%5\" height=\"%8\" caption=\"%6\" "
                          "fontItalic=\"0\" fontBold=\"%7\" fontUnderline=\"0\" fontSize=\"%9\" "
                          "fontColor=\"rgba(20,40,60,255)\" backgroundColor=\"rgba(255,255,255,0)\" "
                          "borderColor=\"rgba(0,0,0,255)\"/>")
        .arg(QString::number(number), uuid(LabelId, number), QString::number(x), QString::number(y),
             QString::number(size.width()), caption, QString::number(bold ? 1 : 0), QString::number(size.height()),
             QString::number(LabelPointSize));
}

QString fence(int number, const QList<QPoint> &points)
{
    QString xml = QStringLiteral("<Item itemType=\"line\" name=\"fence%1\" uuid=\"%2\" zvalue=\"2\" x=\"0\" y=\"0\" "
                                 "borderColor=\"rgba(90,110,130,255)\" borderWidth=\"4\">")
                      .arg(number)
                      .arg(uuid(LineId, number));
    for (const QPoint &point : points)
        xml += QStringLiteral("<Point x=\"%1\" y=\"%2\"/>").arg(point.x()).arg(point.y());
    return xml + QStringLiteral("</Item>");
}

// A switch: checkable, so that a click sends the state it shows next (a
// non-checkable button would always send "off"), and its lamp follows the zone.
QString button(int number, int x, int y, const QString &caption, const QString &command, int site, int device)
{
    return QStringLiteral("<Item itemType=\"Button\" name=\"button%1\" uuid=\"%2\" zvalue=\"10\" x=\"%3\" y=\"%4\" "
                          "width=\"200\" height=\"80\" backgroundColor=\"rgba(236,240,244,255)\" "
                          "borderColor=\"rgba(0,0,0,255)\" fontItalic=\"0\" fontBold=\"0\" fontUnderline=\"0\" "
                          "fontSize=\"9\" ButtonCaption=\"%5\" ButtonCheckable=\"1\">"
                          "<Action command=\"%6\" siteUuid=\"%7\" objectID=\"%8\" eqType=\"0x00\"/></Item>")
        .arg(QString::number(number), uuid(ButtonId, number), QString::number(x), QString::number(y), caption, command,
             uuid(SiteId, site), QString::number(device));
}

// A site with the simulator's energizers and I/O cards enabled; the first energizer's
// zones raise their fence line and label.
QString site(int number, int x, int y, const QString &name, int line, int zoneLabel)
{
    QString xml = QStringLiteral("<Item itemType=\"TalvikOrn\" IP=\"%6\" Port=\"%1\" AlarmSensorMode=\"0\" "
                                 "ReverseLogic=\"0\" logo=\"Velkor\" name=\"%2\" uuid=\"%3\" zvalue=\"10\" x=\"%4\" "
                                 "y=\"%5\" width=\"220\" height=\"130\">")
                      .arg(QString::number(6200 + number), name, uuid(SiteId, number), QString::number(x),
                           QString::number(y), siteAddress(number));
    for (int address = 1; address <= FirstIoCard + SimulatedIoCards - 1; ++address) {
        const bool energizer = address < FirstIoCard;
        const bool simulated = energizer ? address <= SimulatedEnergizers : true;
        const QString deviceName = energizer ? QStringLiteral("%1 energizer %2").arg(name, QString::number(address))
                                             : QStringLiteral("%1 I/O card %2").arg(name, QString::number(address));
        xml += QStringLiteral("<Energizer id=\"%1\" name=\"%2\" enable=\"%3\">")
                   .arg(QString::number(address),
                        energizer && !simulated ? QStringLiteral("Energ%1").arg(address) : deviceName,
                        QString::number(simulated ? 1 : 0));
        if (energizer) {
            const QString firstZone = address == 1 ? QStringLiteral("<Action actRefObjType=\"3\" StateEnable=\"1\" "
                                                                     "actRefObj=\"%1\"/>")
                                                         .arg(uuid(LineId, line))
                                                   : QString();
            const QString secondZone = address == 1 ? QStringLiteral("<Action actRefObjType=\"2\" StateEnable=\"1\" "
                                                                      "actRefObj=\"%1\"/>")
                                                          .arg(uuid(LabelId, zoneLabel))
                                                    : QString();
            xml += QStringLiteral("<Sector id=\"0\" name=\"Sector1\">%1</Sector><Sector id=\"1\" name=\"Sector2\">%2"
                                  "</Sector><Sector id=\"2\" name=\"Gate\"/>")
                       .arg(firstZone, secondZone);
        }
        xml += QStringLiteral("</Energizer>");
    }
    return xml + QStringLiteral("</Item>");
}

QString sensorUnit()
{
    QString xml = QStringLiteral("<TWSensors IP=\"%2\" Port=\"6211\" AlarmSensorMode=\"0\" name=\"Taut wire "
                                 "east\" enabled=\"1\" uuid=\"%1\">")
                      .arg(uuid(UnitId, 1), siteAddress(SensorUnitController));
    for (int sensor = 1; sensor <= 31; ++sensor)
        xml += QStringLiteral("<Sensor name=\"East sensor %1\" uuid=\"%2\" enabled=\"%3\"/>")
                   .arg(sensor)
                   .arg(uuid(SensorId, sensor))
                   .arg(sensor <= SimulatedSensors ? 1 : 0);
    return xml + QStringLiteral("</TWSensors>");
}

QString nodeController()
{
    QString xml = QStringLiteral("<TWNC IP=\"%2\" name=\"Taut wire north\" Port=\"6212\" AlarmSensorMode=\"0\" "
                                 "enabled=\"1\" uuid=\"%1\">")
                      .arg(uuid(UnitId, 2), siteAddress(NodeController));
    for (int node = 1; node <= SimulatedNodes; ++node) {
        xml += QStringLiteral("<TWN name=\"North node %1\" enabled=\"1\" id=\"%1\">").arg(node);
        for (int sensor = 1; sensor <= SimulatedSensorsPerChannel; ++sensor) {
            const int id = node * 100 + sensor;
            xml += QStringLiteral("<Sensor name1=\"N%1 Ch1 S%2\" name2=\"N%1 Ch2 S%2\" uuid1=\"%3\" uuid2=\"%4\" "
                                  "enabled=\"1\"/>")
                       .arg(node)
                       .arg(sensor)
                       .arg(uuid(NodeSensorId, id), uuid(NodeSensorId, id + 50));
        }
        xml += QStringLiteral("</TWN>");
    }
    return xml + QStringLiteral("</TWNC>");
}

// A taut-wire sector marker grouping two sensors, on their fence.
QString sector(int number, int x, int y, const QString &firstSensor, const QString &secondSensor)
{
    return QStringLiteral("<Item itemType=\"TWSector\" name=\"sector%1\" uuid=\"%2\" zvalue=\"15\" x=\"%3\" y=\"%4\" "
                          "width=\"40\" height=\"40\" backgroundColor=\"rgba(0,200,0,255)\" "
                          "borderColor=\"rgba(0,0,0,255)\"><Action actRefObjType=\"16\" StateEnable=\"1\" "
                          "actRefObj=\"%5\"/><Action actRefObjType=\"16\" StateEnable=\"1\" actRefObj=\"%6\"/></Item>")
        .arg(number)
        .arg(uuid(SectorId, number))
        .arg(x)
        .arg(y)
        .arg(firstSensor, secondSensor);
}

QString layout()
{
    QString perimeter = sensorUnit();
    // Topmost first: labels, markers and buttons over the sites, the fences below.
    perimeter += label(1, 40, 10, QStringLiteral("Velkor demo site - perimeter"), true);
    perimeter += label(2, 60, 300, QStringLiteral("North gate"));
    perimeter += label(3, 560, 300, QStringLiteral("Loading yard"));
    perimeter += label(4, 1040, 300, QStringLiteral("Fuel depot"));
    perimeter += label(5, 60, 520, QStringLiteral("East taut wire"));
    // Two sensors of the east unit each.
    for (int number = 1; number <= 3; ++number)
        perimeter += sector(number, 120 + 220 * number, 560, uuid(SensorId, 2 * number - 1),
                            uuid(SensorId, 2 * number));
    perimeter += button(1, 60, 380, QStringLiteral("North zone 1 on/off"), QStringLiteral("ActivateEnergZone1"), 1, 1);
    perimeter += button(2, 560, 380, QStringLiteral("Yard zone 1 on/off"), QStringLiteral("ActivateEnergZone1"), 2, 1);
    perimeter += button(3, 1040, 380, QStringLiteral("Depot zone 1 on/off"), QStringLiteral("ActivateEnergZone1"), 3, 1);
    perimeter += site(1, 60, 130, QStringLiteral("North gate"), 1, 2);
    perimeter += site(2, 560, 130, QStringLiteral("Loading yard"), 2, 3);
    perimeter += site(3, 1040, 130, QStringLiteral("Fuel depot"), 3, 4);
    perimeter += fence(1, {{40, 100}, {480, 100}, {480, 460}});
    perimeter += fence(2, {{520, 100}, {960, 100}, {960, 460}});
    perimeter += fence(3, {{1000, 100}, {1440, 100}, {1440, 460}});
    perimeter += fence(4, {{200, 580}, {1100, 580}});

    // The first sensor of node 1 on both channels, where the demo's node alarm rises.
    const QString control = nodeController() + label(6, 40, 10, QStringLiteral("Control room"), true)
                            + label(7, 40, 80, QStringLiteral("Taut wire north: three nodes on the river fence"))
                            + sector(4, 300, 200, uuid(NodeSensorId, 101), uuid(NodeSensorId, 151))
                            + fence(5, {{60, 220}, {900, 220}});
    return QStringLiteral("<Project Company=\"Velkor Ltd\" Product=\"Palisor\" Version=\"%1\"><ColorStatus "
                          "alarmCaption=\"ALARM!\"/><Workplaces><Workplace name=\"Perimeter\" uuid=\"%2\">%3"
                          "</Workplace><Workplace name=\"Control room\" uuid=\"%4\">%5</Workplace></Workplaces>"
                          "</Project>")
        .arg(QCoreApplication::applicationVersion(), uuid(WorkspaceId, 1), perimeter, uuid(WorkspaceId, 2), control);
}

} // namespace

int main(int argc, char *argv[])
{
    // Attributes come out in hash order: a fixed seed makes a regenerated file differ
    // only where the layout does.
    qSetGlobalQHashSeed(0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.9"));
    if (argc != 2) {
        QTextStream(stderr) << "usage: velkor-demo-workspace <output file>\n";
        return 2;
    }
    MetaTypes::registerSiteTreeTypes();
    VelkorPalisor::Configuration configuration;
    configuration.alarmCaption = QStringLiteral("ALARM!");

    WindowlessWorkspace station;
    WorkspaceFile &file = station.file();

    QDomDocument seed;
    QString reason;
    if (!XmlGate::parse(layout().toUtf8(), seed, &reason)) {
        QTextStream(stderr) << "the layout is no document: " << reason << '\n';
        return 1;
    }
    if (!station.read(seed)) {
        QTextStream(stderr) << "the layout is no workspace\n";
        return 1;
    }
    // Written before the units would connect anywhere.
    const QString error = WorkspaceFile::writeDocument(file.buildDocument(), QString::fromLocal8Bit(argv[1]));
    if (!error.isEmpty()) {
        QTextStream(stderr) << "cannot write " << argv[1] << ": " << error << '\n';
        return 1;
    }
    return 0;
}
