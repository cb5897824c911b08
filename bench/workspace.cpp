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
// that name the file, shown, and the application's own event loop run, until the open
// is done and every link is up. The file holds as many map items as a file may, 100
// of them sites whose links come up to simulated controllers on this machine. The
// figures: the longest wait of an event posted meanwhile (a link's event) and of a
// click on the main window (goal at most 0.25 s each; a click on the window while the
// workspace is read is refused at once).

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

#include <QElapsedTimer>
#include <QFile>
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

bool everyLinkUp()
{
    const auto units = theDataCenter ? theDataCenter->unitsOfType(ControlUnitAbstract::QX5)
                                     : std::vector<ControlUnitAbstract *>();
    return !units.empty()
           && std::all_of(units.begin(), units.end(), [](ControlUnitAbstract *unit) { return unit->client()->isLinkUp(); });
}

// The start, in a process of its own: prints the seconds until the window was made,
// until it was usable (the open done, every link up), the longest wait of a posted
// event and of a click from the start to then, and the clicks refused meanwhile.
int reopenAtStart(ClickTimedApplication &app)
{
    QTemporaryDir dir;
    if (!LoadedStation::prepare(dir))
        return 1;
    MetaTypes::registerSiteTreeTypes();
    LoadedStation::SimulatedControllers controllers(100, 4, 1);
    const QString path = dir.filePath(QStringLiteral("start.xml"));
    QFile file(path);
    const QByteArray bytes = linkedMap(controllers);
    if (!controllers.listening() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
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
    QObject::connect(window.workspaceFile, &WorkspaceFile::openFinished, [&opened](bool read) { opened = read; });
    qint64 usableNs = -1;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (opened && everyLinkUp())
            usableNs = start.nsecsElapsed();
        if (usableNs >= 0 || start.elapsed() > 600'000)
            QCoreApplication::quit();
    });
    watch.start();
    // The station's own event loop, as its start runs it.
    QCoreApplication::exec();
    app.stopClicking();
    if (usableNs < 0)
        return 1;
    std::printf("%f %f %f %f %f %d\n", madeNs / 1e9, usableNs / 1e9, makingWaitNs / 1e9, probe.longestWaitNs() / 1e9,
                app.longestWaitNs() / 1e9, app.refused());
    return 0;
}

void printStartFigures()
{
    const QList<QByteArray> figures = runChild({QStringLiteral("--start")});
    if (figures.size() != 6) {
        std::printf("reopened at start with its links up: failed\n");
        return;
    }
    std::printf("reopened at start (%d map items, 100 sites linked): window made after %.2f s (posted events waited "
                "%.3f s for it), usable (open done, every link up) after %.2f s, %s clicks refused\n",
                WorkspaceFile::MaxItems, figures.at(0).toDouble(), figures.at(2).toDouble(), figures.at(1).toDouble(),
                figures.at(5).constData());
    std::printf("reopened at start, from the first turn of the event loop on: longest posted-event wait %.3f s "
                "(goal <= 0.25)\n",
                figures.at(3).toDouble());
    std::printf("reopened at start, from the first turn of the event loop on: longest click wait %.3f s (goal <= "
                "0.25)\n",
                figures.at(4).toDouble());
}

} // namespace

int main(int argc, char *argv[])
{
    ClickTimedApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.9"));
    // The window makes its own settings object.
    if (app.arguments().value(1) == QLatin1String("--start"))
        return reopenAtStart(app);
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
    printStartFigures();
    std::printf("open: %.2f x parse (%.1f ms, goal <= 10)\n", openMs / parseMs, openMs);
    return 0;
}
