// Save and open of a large installation's workspace file: 100 energizer-controller
// sites of 63 devices, 20 taut-wire units (10 of each kind) and 2,000 map items
// (labels, fence lines, action buttons, taut-wire sectors) on four workspaces. Each
// figure is the operation's time as a multiple of a bare QDomDocument parse of the
// same file: save (document built from the open workspaces and written whole),
// then open (file read through the XML gate, workspaces replaced), the headline.
// Goals: save at most 5, open at most 10.
//
// Before the headline, the workspace a station reopens as it starts, measured as the
// operator's start runs it, in a process of its own: the main window made on settings
// that name the file as the last one, shown, and the application's own event loop
// run, until the open is done, every link has been started and the links to
// simulated controllers on this machine are up. Three files: as many map items as a
// file may hold on one workspace, 100 of them sites linked to simulated controllers;
// 50,000 map items on ten workspaces, each with a background picture, 100 linked
// sites among them and a sensor unit and a node controller each; and every bound of
// a file reached at once (100 workspaces, 1,000 sites, 1,000 sensor units, 50 node
// controllers with every row named, 2,000 timers), each workspace with a background
// picture, 100 of its sites linked to simulated controllers. The links that no
// simulator answers are refused on this machine and retried, as links to a site
// network that is down are. The figures: the longest wait of an event posted
// meanwhile (a link's event) and of a click on the main window (goal at most 0.25 s
// each; a click on the window while the workspace is read is refused at once).

#include "ChildProcess.h"
#include "ClickProbe.h"
#include "MedianTime.h"
#include "LoadedStation.h"
#include "PostedEventProbe.h"
#include "StationFolder.h"
#include "StationStart.h"
#include "WorkspaceFixture.h"

#include "base/comms/Client.h"
#include "base/comms/DataCenter.h"
#include "base/files/XmlGate.h"
#include "base/model/MetaTypes.h"
#include "base/settings/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/app/WindowlessWorkspace.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace WorkspaceFixture;

const Shape shape;
constexpr int runs = 5;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A background picture of `width` x `height` pixels, as a site plan is drawn.
QByteArray pictureElement(int number, int width, int height)
{
    QImage plan(width, height, QImage::Format_RGB32);
    plan.fill(Qt::white);
    QPainter painter(&plan);
    painter.setPen(QPen(Qt::darkGray, 3));
    for (int x = 0; x < width; x += 37)
        painter.drawLine(x, 0, width - x, height);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    plan.save(&buffer, "PNG");
    return QStringLiteral("<Item itemType=\"image\" name=\"plan%1\" uuid=\"%2\" zvalue=\"0\" x=\"0\" y=\"0\" "
                          "width=\"%3\" height=\"%4\" imgFormat=\"PNG\" picture=\"")
               .arg(number)
               .arg(uuid())
               .arg(width)
               .arg(height)
               .toUtf8()
           + png.toBase64() + "\"/>";
}

// `xml`, whose sites' links all go to a refusing port of this machine (onAddress),
// with its first sites' links pointed at `controllers`, one each, in order.
QByteArray linkSites(const QByteArray &xml, const LoadedStation::SimulatedControllers &controllers)
{
    const QByteArray refused = "itemType=\"TalvikOrn\" " + onAddress("IP=\"0\" Port=\"0\"");
    QByteArray linked;
    linked.reserve(xml.size() + 16 * controllers.count());
    int from = 0;
    for (int site = 0; site < controllers.count(); ++site) {
        const int at = xml.indexOf(refused, from);
        if (at < 0)
            break;
        linked += xml.mid(from, at - from);
        linked += "itemType=\"TalvikOrn\" IP=\"127.0.0.1\" Port=\"" + QByteArray::number(controllers.port(site)) + "\"";
        from = at + refused.size();
    }
    return linked + xml.mid(from);
}

// As many map items as a file may hold on one workspace, the last of them sites
// linked to `controllers`, one each.
QByteArray linkedMap(const LoadedStation::SimulatedControllers &controllers)
{
    QByteArray xml = "<Workplace name=\"Area\" uuid=\"" + uuid().toUtf8() + "\">";
    QStringList lines;
    for (int item = 0; item < WorkspaceFile::MaxItems - controllers.count(); ++item) {
        QString lineUuid;
        xml += itemElement(item, lineUuid).toUtf8();
        if (!lineUuid.isEmpty())
            lines << lineUuid;
    }
    for (int site = 0; site < controllers.count(); ++site)
        xml += onAddress(siteElement(site, lines.value(site)).toUtf8(), {QStringLiteral("127.0.0.1"), controllers.port(site)});
    return project(QByteArray(), xml + "</Workplace>");
}

// 50,000 map items on ten workspaces, each with a background picture of a site
// plan, ten sites, a sensor unit and a node controller; the first sites linked to
// `controllers`, the rest refused on this machine.
QByteArray fiftyThousandItems(const LoadedStation::SimulatedControllers &controllers)
{
    constexpr int workspaces = 10;
    constexpr int items = 50000;
    constexpr int sitesPerWorkspace = 10;
    const QByteArray picture = pictureElement(1, 2400, 1600);
    QByteArray xml;
    for (int workspace = 0; workspace < workspaces; ++workspace) {
        xml += QStringLiteral("<Workplace name=\"Area %1\" uuid=\"%2\">").arg(workspace + 1).arg(uuid()).toUtf8();
        xml += onAddress(unitElement(2 * workspace).toUtf8()) + namedNodeController(workspace + 1);
        QStringList lines;
        for (int item = 0; item < items / workspaces - sitesPerWorkspace - 1; ++item) {
            QString lineUuid;
            xml += itemElement(item, lineUuid).toUtf8();
            if (!lineUuid.isEmpty())
                lines << lineUuid;
        }
        for (int site = 0; site < sitesPerWorkspace; ++site)
            xml += onAddress(siteElement(workspace * sitesPerWorkspace + site, lines.value(site)).toUtf8());
        // Bottommost, so listed last.
        xml += picture + "</Workplace>";
    }
    return linkSites(project(QByteArray(), xml), controllers);
}

// Every bound of a file reached at once, each workspace with a background picture;
// the first sites linked to `controllers`, the rest refused on this machine.
QByteArray nearTheLimits(const LoadedStation::SimulatedControllers &controllers)
{
    // Each workspace's first label becomes the picture: the file holds as many map
    // items as it may already.
    const QByteArray picture = pictureElement(1, 1200, 800);
    // "<Item itemType="image" imgFormat=... picture=...", without the element's end.
    const int data = picture.indexOf("imgFormat=");
    const QByteArray pictureStart = picture.left(picture.indexOf(" name=")) + " " + picture.mid(data, picture.size() - data - 2);
    QByteArray xml = nearEveryLimit();
    xml.replace("<Item itemType=\"Text\" name=\"label0\"", pictureStart + " name=\"label0\"");
    return linkSites(xml, controllers);
}

bool everySimulatedLinkUp(int simulated)
{
    if (!theDataCenter)
        return false;
    int up = 0;
    for (ControlUnitAbstract *unit : theDataCenter->unitsOfType(ControlUnitAbstract::QX5))
        up += unit->client()->isLinkUp() ? 1 : 0;
    return up >= simulated;
}

bool everyLinkStarted()
{
    const auto &units = theDataCenter ? theDataCenter->units() : std::vector<ControlUnitAbstract *>();
    return !units.empty() && std::all_of(units.begin(), units.end(), [](ControlUnitAbstract *unit) {
               return !unit->client() || unit->client()->status() != Client::NotConnected;
           });
}

// The start, in a process of its own, on the file `shape` names: prints the seconds
// until the window was made, until it was usable (the open done, every link
// started, every simulated link up), the longest wait of a posted event and of a
// click from the start to then, and the clicks refused meanwhile.
int reopenAtStart(ClickTimedApplication &app, const QString &shape)
{
    QTemporaryDir dir;
    if (!LoadedStation::prepare(dir))
        return 1;
    MetaTypes::registerSiteTreeTypes();
    LoadedStation::SimulatedControllers controllers(100, 4, 1);
    const QString path = dir.filePath(QStringLiteral("start.xml"));
    QFile file(path);
    const QByteArray bytes = shape == QLatin1String("fifty")    ? fiftyThousandItems(controllers)
                             : shape == QLatin1String("limits") ? nearTheLimits(controllers)
                                                                : linkedMap(controllers);
    if (!controllers.listening() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "%s: the simulators do not listen, or %s cannot be written\n", qPrintable(shape),
                     qPrintable(path));
        return 1;
    }
    file.close();
    StationStart::ReopenedStart station(app, dir, path);
    const QElapsedTimer &start = station.clock();
    const qint64 madeNs = start.nsecsElapsed();
    MainWindow &window = station.window();
    PostedEventProbe &probe = station.probe();
    // What waited for the window's making is told apart: it is handled in the
    // event loop's first turn, before this.
    qint64 makingWaitNs = 0;
    QTimer::singleShot(0, [&] {
        makingWaitNs = probe.longestWaitNs();
        probe.reset();
        app.resetClicks();
    });
    bool opened = false;
    QObject::connect(window.workspaceFile, &WorkspaceFile::openFinished, [&opened, &shape](bool read) {
        opened = read;
        if (!read) {
            std::fprintf(stderr, "%s: the file was not opened\n", qPrintable(shape));
            QCoreApplication::quit();
        }
    });
    qint64 usableNs = -1;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (opened && everyLinkStarted() && everySimulatedLinkUp(controllers.count()))
            usableNs = start.nsecsElapsed();
        if (usableNs >= 0 || start.elapsed() > 900'000)
            QCoreApplication::quit();
    });
    watch.start();
    // The station's own event loop, as its start runs it.
    QCoreApplication::exec();
    app.stopClicking();
    if (usableNs < 0) {
        std::fprintf(stderr, "%s: the open did not end with every link started and the simulated ones up (open %s)\n",
                     qPrintable(shape), opened ? "done" : "not done");
        return 1;
    }
    std::printf("%f %f %f %f %f %d %.1f\n", madeNs / 1e9, usableNs / 1e9, makingWaitNs / 1e9,
                probe.longestWaitNs() / 1e9, app.longestWaitNs() / 1e9, app.refused(), bytes.size() / 1e6);
    // Said before the station is taken apart.
    std::fflush(stdout);
    return 0;
}

// The start on the file `shape` names, in a child; false, said, when it failed.
bool printStartFigures(const QString &shape, const QString &what)
{
    const QList<QByteArray> figures = runChild({QStringLiteral("--start"), shape});
    if (figures.size() != 7) {
        std::fprintf(stderr, "reopened at start (%s): the start failed\n", qPrintable(what));
        return false;
    }
    std::printf("reopened at start (%s, %s MB): window made after %.2f s (posted events waited %.3f s for it), "
                "usable (open done, every link started, the simulated ones up) after %.2f s, %s clicks refused\n",
                qPrintable(what), figures.at(6).constData(), figures.at(0).toDouble(), figures.at(2).toDouble(),
                figures.at(1).toDouble(), figures.at(5).constData());
    std::printf("reopened at start (%s), from the first turn of the event loop on: longest posted-event wait "
                "%.3f s (goal <= 0.25)\n",
                qPrintable(what), figures.at(3).toDouble());
    std::printf("reopened at start (%s), from the first turn of the event loop on: longest click wait %.3f s "
                "(goal <= 0.25)\n",
                qPrintable(what), figures.at(4).toDouble());
    return true;
}

bool printEveryStartFigure()
{
    return printStartFigures(QStringLiteral("linked"),
                             QStringLiteral("%1 map items on one workspace, 100 sites linked").arg(WorkspaceFile::MaxItems))
           && printStartFigures(QStringLiteral("fifty"),
                                QStringLiteral("50,000 map items on 10 workspaces with pictures, 100 sites linked"))
           && printStartFigures(QStringLiteral("limits"),
                                QStringLiteral("every bound of a file, 100 workspaces with pictures, 100 sites linked"));
}

} // namespace

int main(int argc, char *argv[])
{
    ClickTimedApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.9"));
    // The window makes its own settings object.
    if (app.arguments().value(1) == QLatin1String("--start"))
        return reopenAtStart(app, app.arguments().value(2));
    // "bench_workspace start" measures the starts alone.
    if (app.arguments().value(1) == QLatin1String("start"))
        return printEveryStartFigure() ? 0 : 1;
    VelkorPalisor::Configuration configuration;
    QTemporaryDir dir;
    // Opening and saving ask for the right to edit workspaces.
    if (!LoadedStation::prepare(dir))
        return 1;

    WindowlessWorkspace station;
    WorkspaceFile &file = station.file();

    // The file as the station writes it.
    QDomDocument seed;
    if (!XmlGate::parse(installation(), seed)) {
        std::fprintf(stderr, "the generated installation is no document\n");
        return 1;
    }
    station.read(seed);
    const QString path = dir.filePath(QStringLiteral("installation.xml"));
    WorkspaceFile::writeDocument(file.buildDocument(), path);
    const QByteArray bytes = readAll(path);
    // Saves go to the file opened.
    station.open(path);

    const double parseMs = medianMs(runs, [&] {
        QDomDocument document;
        document.setContent(bytes);
    });
    const double saveMs = medianMs(runs, [&] {
        station.saveAction().setEnabled(true);
        if (!file.save())
            std::fprintf(stderr, "save failed\n");
    });
    const double openMs = medianMs(runs, [&] {
        if (!station.open(path))
            std::fprintf(stderr, "open failed\n");
    });

    std::printf("file: %.1f MB, %d sites, %d taut-wire units, %d map items\n", bytes.size() / 1e6,
                shape.workspaces * shape.sitesPerWorkspace, shape.workspaces * shape.unitsPerWorkspace,
                shape.workspaces * shape.itemsPerWorkspace);
    std::printf("bare parse: %.1f ms\n", parseMs);
    std::printf("save: %.2f x parse (%.1f ms, goal <= 5)\n", saveMs / parseMs, saveMs);
    if (!printEveryStartFigure())
        return 1;
    std::printf("open: %.2f x parse (%.1f ms, goal <= 10)\n", openMs / parseMs, openMs);
    return 0;
}
