// Oversized workspace files and report templates, each opened through the path the
// station takes (the workspace file's open, the report's load and layout into a
// PDF). A file within the limits is read; one past them is refused before a
// document is built.
//
// Each file is opened in a process of its own (this program run again with the
// case's name), so that no case grows into memory an earlier one freed. Before the
// open that process pays the station's fixed costs once, as a running station has
// (a small workspace opened and closed, a small template laid out); the figure is
// then the growth of the resident set from there to its peak during the open, as a
// multiple of the file's size or of 1 MB, whichever is larger: a few hundred
// kilobytes of objects over a file of a few kilobytes is a large ratio but no cost.
// Beside it each file's row gives the growth of what the allocator holds: for a
// file of a few kilobytes the resident figure is mostly a matter of where the
// open's objects land (in free fragments the warm-up left resident, or on pages
// given back before the open), which any change to the warm-up's allocations moves
// by a hundred kilobytes or more; the heap's figure is not. The open time of a
// 20,000-item workspace is the median of three opens into
// an empty station, as a multiple of a bare QDomDocument parse of the same bytes
// (goal at most 10).
//
// Large installations within every bound (a taut-wire unit or a node controller
// holding as many elements as a file may, every bound reached at once, 50 node
// controllers with every row named, the longest site names) are opened by the
// station's window, shown, its links refused and retried: the time until a posted
// event is handled at once again, for an open into the window and for an open of
// the file over itself, as a multiple of a bare parse (goal at most 10), the
// longest wait of an event posted while it opens (for the workspace at every bound,
// goal at most 0.25 s: alarms and clicks are handled meanwhile), the longest wait of
// a click on the main window meanwhile, and the memory as above.
//
// Then the workspaces a station reopens as it starts (50,000 map items, every bound
// at once, a picture of 120 MB), each the last file of the settings of a main window
// made and shown: the longest wait of a posted event (the controllers' link events)
// and of a click from the start until the window is usable (goal at most 0.25 s
// each; a click refused while the workspace is read is told at once, and counted).
// The longest posted-event wait of every case opened in a window, or reopened at
// start, has the same goal.
//
// Last, the headline: the largest memory multiple of all the files (goal at most 20;
// a fence line of as many points as a file may hold is among them).
//
// A case whose process ends without its figures stops the benchmark there: it
// names the case (the process's own words are above it) and exits non-zero, with
// no figure printed for what it did not measure.

#include "ChildProcess.h"
#include "ClickProbe.h"
#include "MedianTime.h"
#include "PostedEventProbe.h"
#include "PostedEventWait.h"
#include "ProcStatus.h"
#include "StationFolder.h"
#include "StationStart.h"
#include "WorkspaceFixture.h"
#include "WorkspaceOpenWait.h"

#include "base/model/MetaTypes.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"
#include "gui/app/MainWindow.h"
#include "gui/app/WindowlessWorkspace.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/map/GraphicsScene.h"
#include "gui/platform/report/ReportEngine.h"
#include "gui/platform/report/ReportTemplateReader.h"
#include "gui/stationwindows/Prompt.h"

#include <QApplication>
#include <QBuffer>
#include <QDomDocument>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <functional>
#include <vector>

namespace {

using namespace WorkspaceFixture;

constexpr int runs = 3;

// The peak growth of an open against the file it read, over a floor of 1 MB.
double memoryMultiple(double growthBytes, qsizetype fileBytes)
{
    constexpr double floorBytes = 1024.0 * 1024.0;
    return growthBytes / std::max(double(fileBytes), floorBytes);
}

// Says which case gave no figures; the benchmark stops there.
int caseFailed(const char *where, const char *name)
{
    std::printf("check failed: %s%s ended without its figures (its process's own words are above)\n", where, name);
    return 1;
}

// Peak growth of the resident set while `operation` runs, in bytes.
qint64 peakGrowth(const std::function<void()> &operation)
{
    // Memory freed by the warm-up goes back to the system first, or the open would
    // grow into it unseen.
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // resets the peak to the current size
    clear.close();
    const qint64 before = statusKb("VmRSS:");
    operation();
    return (statusKb("VmHWM:") - before) * 1024;
}

// The median time of a bare DOM parse of the bytes, in milliseconds.
double bareParseMs(const QByteArray &bytes)
{
    return medianMs(runs, [&bytes] {
        QDomDocument document;
        document.setContent(bytes);
    });
}

QByteArray largeInstallation()
{
    Shape large;
    large.itemsPerWorkspace = 5000;
    return onAddress(installation(large));
}

QByteArray timers(int count)
{
    return project(timerElements(count), "<Workplace name=\"Area\"/>");
}

QByteArray workplaces(int count)
{
    QByteArray xml;
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("<Workplace name=\"Area %1\" uuid=\"%2\"/>").arg(i).arg(uuid()).toUtf8();
    return project(QByteArray(), xml);
}

// Node controllers with nothing set: each is a unit holding every row it can address.
QByteArray nodeControllers(int count)
{
    QByteArray xml = "<Workplace name=\"Area\">";
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("<TWNC IP=\"127.0.0.1\" Port=\"1\" name=\"NC%1\" enabled=\"1\" uuid=\"%2\"/>")
                   .arg(i)
                   .arg(uuid())
                   .toUtf8();
    return project(QByteArray(), xml + "</Workplace>");
}

// Fence lines of many points: the most elements for the bytes.
QByteArray points(int count)
{
    QByteArray xml = "<Workplace name=\"Area\">";
    const int perLine = 100;
    for (int line = 0; line * perLine < count; ++line) {
        xml += QStringLiteral("<Item itemType=\"line\" name=\"fence%1\" uuid=\"%2\" x=\"0\" y=\"0\">").arg(line).arg(uuid()).toUtf8();
        for (int point = 0; point < perLine; ++point)
            xml += "<Point x=\"" + QByteArray::number(point) + "\" y=\"" + QByteArray::number(line) + "\"/>";
        xml += "</Item>";
    }
    return project(QByteArray(), xml + "</Workplace>");
}

// One workspace whose background picture makes a file of about `megabytes` MB: a
// picture of noise, which no format makes smaller, stored as an uncompressed PNG.
QByteArray largePicture(int megabytes)
{
    const int side = int(std::sqrt(megabytes * 1e6 * 3 / 4 / 3));
    QImage noise(side, side, QImage::Format_RGB888);
    QRandomGenerator random(81);
    for (int row = 0; row < side; ++row)
        random.fillRange(reinterpret_cast<quint32 *>(noise.scanLine(row)), noise.bytesPerLine() / 4);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.setQuality(100);
    writer.write(noise);
    return project(QByteArray(), "<Workplace name=\"Plan\" uuid=\"" + uuid().toUtf8()
                                     + "\"><Item itemType=\"image\" imgFormat=\"PNG\" x=\"-23\" y=\"-23\" picture=\""
                                     + png.toBase64() + "\"/></Workplace>");
}

QByteArray report(int pages, int fieldsPerPage)
{
    QByteArray xml = "<Report version=\"1\">";
    for (int page = 0; page < pages; ++page) {
        xml += "<Page size=\"A4\"><Band type=\"PageHeader\" height=\"40\">";
        for (int field = 0; field < fieldsPerPage; ++field)
            xml += "<Field name=\"f" + QByteArray::number(field) + "\" x=\"" + QByteArray::number(field % 50 * 10)
                   + "\" y=\"0\" width=\"10\" height=\"12\" value=\"Page {page}\"/>";
        xml += "</Band></Page>";
    }
    return xml + "</Report>";
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Case
{
    const char *name;
    bool workspace;
    std::function<QByteArray()> bytes;
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        {"workspace of 20,000 items", true, [] { return largeInstallation(); }},
        {"workspace of 2,000 timers", true, [] { return timers(WorkspaceFile::MaxTimers); }},
        {"workspace of 100 workplaces", true, [] { return workplaces(WorkspaceFile::MaxWorkspaces); }},
        {"workspace of 1.9 M elements", true, [] { return points(1900000); }},
        {"one fence line at the point limit", true, [] { return fenceLine(WorkspaceFile::MaxElements - 5); }},
        {"workspace of 200,000 timers", true, [] { return timers(200000); }},
        {"workspace of 2,000 workplaces", true, [] { return workplaces(2000); }},
        {"workspace of 50 node controllers", true, [] { return nodeControllers(WorkspaceFile::MaxNodeControllers); }},
        {"workspace of 1,000 node controllers", true, [] { return nodeControllers(1000); }},
        {"template of 5,000 fields", false, [] { return report(1, ReportTemplateReader::MaxFields); }},
        {"template of 100 pages", false, [] { return report(ReportTemplateReader::MaxPages, 10); }},
        {"template of 300,000 fields", false, [] { return report(1, 300000); }},
        {"template of 20,000 pages", false, [] { return report(20000, 1); }},
    };
    return all;
}

// Large installations within every bound, each opened by the station's window,
// shown, with links that are refused and retried.
struct WindowCase
{
    const char *name;
    std::function<QByteArray()> bytes;
    // The case whose posted-event wait has a goal of its own.
    bool everyBound = false;
};

const std::vector<WindowCase> &windowCases()
{
    static const int elements = WorkspaceFile::MaxElements - 100;
    static const std::vector<WindowCase> all = {
        {"taut-wire unit of all elements", [] { return crowdedSensorUnit(elements); }},
        {"node controller of all elements", [] { return crowdedNodeController(elements); }},
        {"every bound at once", [] { return nearEveryLimit(); }, true},
        {"50 node controllers, all named", [] { return namedNodeControllers(WorkspaceFile::MaxNodeControllers); }},
        {"site name of 20 MB", [] { return longSiteNames(1, 20 * 1000 * 1000); }},
        {"1,000 site names at the name bound", [] { return longSiteNames(1000, Velkor::MaxNameLength - 4); }},
    };
    return all;
}

// Workspaces the station reopens as it starts, as large as the file's bounds let them
// be, every link of theirs refused and retried.
struct StartCase
{
    const char *name;
    std::function<QByteArray()> bytes;
};

const std::vector<StartCase> &startCases()
{
    static const std::vector<StartCase> all = {
        {"50,000 map items", [] { return stillMap(WorkspaceFile::MaxItems); }},
        {"every bound at once", [] { return nearEveryLimit(); }},
        {"a picture of 120 MB", [] { return largePicture(120); }},
    };
    return all;
}

// Runs the event loop until a posted event has been handled within 20 ms for half a
// second on end; the time on `clock` at which that stretch began.
qint64 settle(const QElapsedTimer &clock)
{
    constexpr qint64 quickNs = 20'000'000;
    constexpr qint64 stretchNs = 500'000'000;
    qint64 quickSince = -1;
    while (quickSince < 0 || clock.nsecsElapsed() - quickSince < stretchNs) {
        const qint64 posted = clock.nsecsElapsed();
        if (postedEventWait() >= quickNs)
            quickSince = -1;
        else if (quickSince < 0)
            quickSince = posted;
    }
    return quickSince;
}

// One window case, in a process of its own: prints the resident growth in bytes,
// whether the file was read, the time until the window was usable again, the same
// for an open of the file over itself (every workspace it made goes first), the
// median time of a bare DOM parse of the file and the longest wait of a posted event
// while the file opened until the window was usable, the times in milliseconds.
int openInWindow(ClickTimedApplication &app, const QString &path, const QString &warmUpPath)
{
    QTemporaryDir dir;
    if (!LoadedStation::prepare(dir))
        return 1;
    Prompt::Script prompts;
    app.startClicking();
    MainWindow window;
    window.show();
    StationStart::finishStartup(window);
    WorkspaceFile &file = *window.workspaceFile;
    QElapsedTimer clock;
    clock.start();
    openToTheEnd(file, warmUpPath);
    settle(clock);
    file.newFile();
    settle(clock);

    bool opened = false;
    double usableMs = 0;
    double longestWaitMs = 0;
    const qint64 growth = peakGrowth([&] {
        PostedEventProbe probe;
        app.resetClicks();
        QElapsedTimer open;
        open.start();
        opened = openToTheEnd(file, path);
        usableMs = settle(open) / 1e6;
        longestWaitMs = probe.longestWaitNs() / 1e6;
    });
    const double clickWaitMs = app.longestWaitNs() / 1e6;
    const int refused = app.refused();
    QElapsedTimer reopen;
    reopen.start();
    openToTheEnd(file, path);
    const double reopenedMs = settle(reopen) / 1e6;
    file.newFile();
    settle(clock);
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return 1;
    const double parseMs = bareParseMs(source.readAll());
    app.stopClicking();
    std::printf("%lld %d %f %f %f %f %f %d\n", static_cast<long long>(growth), opened ? 1 : 0, usableMs, reopenedMs,
                parseMs, longestWaitMs, clickWaitMs, refused);
    return 0;
}

// One workspace reopened as the station starts, in a process of its own: the last
// file of the settings, opened by the main window as it is made and shown. Prints
// the seconds until the window was usable, the longest wait of a posted event and of
// a click from the start to then, the clicks refused meanwhile and the map items read.
int reopenAtStart(ClickTimedApplication &app, const QString &path)
{
    QTemporaryDir dir;
    if (!LoadedStation::prepare(dir))
        return 1;
    StationStart::ReopenedStart station(app, dir, path);
    MainWindow &window = station.window();
    // The window opens the workspace from its event loop's first turn on.
    openToTheEnd(*window.workspaceFile, [] { return true; });
    const double usableMs = settle(station.clock()) / 1e6;
    app.stopClicking();
    int items = 0;
    for (int tab = 0; tab < window.workspaceTabs->count(); ++tab)
        items += window.workspaceTabs->sceneOf(tab)->items().size();
    std::printf("%f %f %f %d %d\n", usableMs, station.probe().longestWaitNs() / 1e6, app.longestWaitNs() / 1e6,
                app.refused(), items);
    return 0;
}

// The bytes the allocator holds for the program (tcache included), in every arena.
size_t heapHeld()
{
    return mallinfo2().uordblks;
}

// The station's side of one case, in a process of its own: prints the resident
// growth of the open in bytes, whether the file was read, and how much more the
// allocator holds once it is done.
int openOne(const Case &which, const QString &path, const QString &warmUpPath)
{
    // The installer's rights: a new workspace between opens is asked for them.
    QTemporaryDir dir;
    if (!LoadedStation::prepare(dir))
        return 1;
    // Refusals and dropped references are told through prompts: none may wait for a click.
    Prompt::Script prompts;
    WindowlessWorkspace station;
    WorkspaceFile &file = station.file();
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const auto openReport = [&pdf](const QString &template_) {
        ReportEngine engine;
        return engine.loadReport(template_) && engine.printPDF(pdf) > 0;
    };
    // What a running station has paid already: a workspace opened, a report made.
    if (which.workspace) {
        station.open(warmUpPath);
        file.newFile();
    } else {
        openReport(warmUpPath);
    }
    bool opened = false;
    const size_t heldBefore = heapHeld();
    const qint64 growth = peakGrowth([&] { opened = which.workspace ? station.open(path) : openReport(path); });
    const long long held = static_cast<long long>(heapHeld()) - static_cast<long long>(heldBefore);
    std::printf("%lld %d %lld\n", static_cast<long long>(growth), opened ? 1 : 0, held);
    return 0;
}

// The open time against a bare parse, in a process of its own.
int timeOpen(const QString &path)
{
    QTemporaryDir dir;
    if (!LoadedStation::prepare(dir))
        return 1;
    Prompt::Script prompts;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return 1;
    const double parseMs = bareParseMs(source.readAll());
    WindowlessWorkspace station;
    WorkspaceFile &file = station.file();
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        file.newFile();
        QElapsedTimer timer;
        timer.start();
        if (!station.open(path))
            std::fprintf(stderr, "open failed\n");
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%f %f\n", parseMs, times[times.size() / 2]);
    return 0;
}

// What a run of the cases found, the times in milliseconds.
struct Longest
{
    double waitMs = 0;
    double startWaitMs = 0;
    double clickMs = 0;
};

// Runs a case's child with `arguments` on its file, written first; the child's
// figures, empty when it failed or the file could not be written.
using CaseRunner = std::function<QList<QByteArray>(const char *name, const QString &path, const QByteArray &bytes,
                                                   const QStringList &arguments)>;

// Each workspace reopened as the station starts, in a process of its own; false,
// said, at the first that gave no figures.
bool runStartCases(const CaseRunner &runCase, const QDir &dir, Longest &longest)
{
    for (size_t index = 0; index < startCases().size(); ++index) {
        const StartCase &which = startCases()[index];
        const QByteArray bytes = which.bytes();
        const QString path = dir.filePath(QStringLiteral("start%1.xml").arg(index));
        const QList<QByteArray> result = runCase(which.name, path, bytes, {QStringLiteral("--start"), path});
        if (result.size() != 5) {
            caseFailed("reopened at start: ", which.name);
            return false;
        }
        const double waitMs = result.at(1).toDouble();
        const double clickMs = result.at(2).toDouble();
        longest.waitMs = std::max(longest.waitMs, waitMs);
        longest.startWaitMs = std::max(longest.startWaitMs, waitMs);
        longest.clickMs = std::max(longest.clickMs, clickMs);
        std::printf("reopened at start: %-22s %7.1f MB  usable after %.2f s, %s scene items  longest posted-event wait "
                    "%.3f s  longest click wait %.3f s (%s refused)\n",
                    which.name, bytes.size() / 1e6, result.at(0).toDouble() / 1e3, result.at(4).constData(),
                    waitMs / 1e3, clickMs / 1e3, result.at(3).constData());
    }
    return true;
}

void printStartFigures(const Longest &longest)
{
    std::printf("longest wait of a posted event while a workspace is reopened at start: %.3f s (goal <= 0.25)\n",
                longest.startWaitMs / 1e3);
    std::printf("longest wait of a click on the main window while a workspace opens or is reopened at start: %.3f s "
                "(goal <= 0.25, a click refused is told at once)\n",
                longest.clickMs / 1e3);
}

} // namespace

int main(int argc, char *argv[])
{
    ClickTimedApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.9"));
    MetaTypes::registerSiteTreeTypes();
    const QStringList arguments = app.arguments();
    // The window makes its own settings object.
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--window"))
        return openInWindow(app, arguments.at(2), arguments.at(3));
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--start"))
        return reopenAtStart(app, arguments.at(2));
    VelkorPalisor::Configuration configuration;
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("--open")) {
        const int index = arguments.at(2).toInt();
        return openOne(cases().at(size_t(index)), arguments.at(3), arguments.at(4));
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--time"))
        return timeOpen(arguments.at(2));

    // Another directory given keeps the files, so that one case can be run again
    // under a profiler: bench_hostile --open <case> <file> <warm-up file>, or
    // bench_hostile --start <file>. --reopened runs the workspaces reopened at start
    // alone (into a directory of its own when one is given, and kept there).
    QTemporaryDir temporary;
    const bool reopenedOnly = arguments.value(1) == QLatin1String("--reopened");
    const QString keep = arguments.size() == 3 && (arguments.at(1) == QLatin1String("--keep") || reopenedOnly)
                             ? arguments.at(2)
                             : QString();
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    // Each case's file, written for its child and removed after it unless kept;
    // the child's figures, empty when it failed or the file could not be written.
    const auto runCase = [&](const char *name, const QString &path, const QByteArray &bytes,
                             const QStringList &arguments) {
        if (!write(path, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", name);
            return QList<QByteArray>();
        }
        const QList<QByteArray> result = runChild(arguments);
        if (keep.isEmpty())
            QFile::remove(path);
        return result;
    };

    if (reopenedOnly) {
        Longest longest;
        if (!runStartCases(runCase, dir, longest))
            return 1;
        printStartFigures(longest);
        return 0;
    }

    Shape small;
    small.workspaces = 1;
    small.sitesPerWorkspace = 1;
    small.unitsPerWorkspace = 2;
    small.itemsPerWorkspace = 8;
    const QString smallWorkspace = dir.filePath(QStringLiteral("small-workspace.xml"));
    const QString smallTemplate = dir.filePath(QStringLiteral("small-template.xml"));
    if (!write(smallWorkspace, onAddress(installation(small))) || !write(smallTemplate, report(1, 10))) {
        std::fprintf(stderr, "cannot write the warm-up files\n");
        return 1;
    }

    // The open time first, while the machine is as quiet as this run makes it.
    const QString largePath = dir.filePath(QStringLiteral("large.xml"));
    const QByteArray large = largeInstallation();
    if (!write(largePath, large)) {
        std::printf("check failed: the 20,000-item workspace could not be written\n");
        return 1;
    }
    const QList<QByteArray> timing = runChild({QStringLiteral("--time"), largePath});
    if (timing.size() != 2)
        return caseFailed("", "the open of the 20,000-item workspace");

    double worst = 0;
    for (size_t index = 0; index < cases().size(); ++index) {
        const Case &which = cases()[index];
        const QByteArray bytes = which.bytes();
        const QString path = dir.filePath(QStringLiteral("case%1.xml").arg(index));
        const QList<QByteArray> result =
            runCase(which.name, path, bytes,
                    {QStringLiteral("--open"), QString::number(index), path,
                     which.workspace ? smallWorkspace : smallTemplate});
        if (result.size() != 3)
            return caseFailed("", which.name);
        const double multiple = memoryMultiple(result.at(0).toDouble(), bytes.size());
        worst = std::max(worst, multiple);
        std::printf("%-34s %7.1f MB  %-8s peak memory %6.1f x max(file, 1 MB)  "
                    "(resident +%.0f kB, heap held +%.0f kB)\n",
                    which.name, bytes.size() / 1e6, result.at(1) == "1" ? "read" : "refused", multiple,
                    result.at(0).toDouble() / 1024, result.at(2).toDouble() / 1024);
    }

    double slowest = 0;
    double everyBoundWaitMs = -1;
    Longest longest;
    for (size_t index = 0; index < windowCases().size(); ++index) {
        const WindowCase &which = windowCases()[index];
        const QByteArray bytes = which.bytes();
        const QString path = dir.filePath(QStringLiteral("window%1.xml").arg(index));
        const QList<QByteArray> result =
            runCase(which.name, path, bytes, {QStringLiteral("--window"), path, smallWorkspace});
        if (result.size() != 8)
            return caseFailed("", which.name);
        const double multiple = memoryMultiple(result.at(0).toDouble(), bytes.size());
        const double usableMs = result.at(2).toDouble();
        const double reopenedMs = result.at(3).toDouble();
        const double parseMs = result.at(4).toDouble();
        const double waitMs = result.at(5).toDouble();
        const double clickMs = result.at(6).toDouble();
        if (which.everyBound)
            everyBoundWaitMs = waitMs;
        longest.waitMs = std::max(longest.waitMs, waitMs);
        longest.clickMs = std::max(longest.clickMs, clickMs);
        worst = std::max(worst, multiple);
        slowest = std::max({slowest, usableMs / parseMs, reopenedMs / parseMs});
        std::printf("%-34s %7.1f MB  %-8s usable after %5.2f x parse (%.0f ms), over itself %5.2f x  "
                    "longest posted-event wait %.3f s  longest click wait %.3f s (%s refused)  peak memory %5.1f x "
                    "max(file, 1 MB)\n",
                    which.name, bytes.size() / 1e6, result.at(1) == "1" ? "read" : "refused", usableMs / parseMs,
                    usableMs, reopenedMs / parseMs, waitMs / 1e3, clickMs / 1e3, result.at(7).constData(), multiple);
    }

    if (!runStartCases(runCase, dir, longest))
        return 1;

    const double parseMs = timing.at(0).toDouble();
    const double openMs = timing.at(1).toDouble();
    std::printf("bare parse of the 20,000-item workspace (%.1f MB): %.1f ms\n", large.size() / 1e6, parseMs);
    std::printf("open of the 20,000-item workspace into an empty station: %.2f x parse (%.1f ms, goal <= 10)\n",
                openMs / parseMs, openMs);
    std::printf("slowest window case until usable: %.2f x parse (goal <= 10)\n", slowest);
    if (everyBoundWaitMs < 0) {
        std::printf("check failed: no window case opens the workspace at every bound\n");
        return 1;
    }
    std::printf("longest wait of a posted event while the workspace at every bound opens: %.3f s (goal <= 0.25)\n",
                everyBoundWaitMs / 1e3);
    printStartFigures(longest);
    std::printf("longest wait of a posted event while any workspace opens: %.3f s (goal <= 0.25)\n",
                longest.waitMs / 1e3);
    std::printf("largest peak memory growth of an open: %.1f x file size or 1 MB, whichever is larger (goal <= 20)\n",
                worst);
    return 0;
}
