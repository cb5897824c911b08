// Oversized workspace files and report templates, each opened through the path the
// station takes (the workspace file's open, the report's load and layout into a
// PDF). A file within the limits is read; one past them is refused before a
// document is built. Figures: each file's peak memory growth while it is opened, as
// a multiple of its size; the open time of a 20,000-item workspace as a multiple of
// a bare QDomDocument parse of the same file (goal at most 10); and last, the
// headline, the largest memory multiple of all the files (goal at most 20).

#include "WorkspaceFixture.h"

#include "base/model/MetaTypes.h"
#include "base/services/Configuration.h"
#include "gui/app/WindowlessWorkspace.h"
#include "gui/common/Prompt.h"
#include "gui/platform/report/ReportEngine.h"
#include "gui/platform/report/ReportTemplateReader.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <functional>
#include <vector>

namespace {

using namespace WorkspaceFixture;

constexpr int runs = 3;

// Kilobytes of the process's resident set: now, or at its peak since the last reset.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Peak growth of the resident set while `operation` runs, in bytes.
qint64 peakGrowth(const std::function<void()> &operation)
{
    // Memory freed by the cases before goes back to the system first, or this case
    // would grow into it unseen.
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // resets the peak to the current size
    clear.close();
    const qint64 before = statusKb("VmRSS:");
    operation();
    return (statusKb("VmHWM:") - before) * 1024;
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

QByteArray project(const QByteArray &frame, const QByteArray &workplaces)
{
    return "<Project Company=\"Velkor Ltd\" Product=\"Palisor\" Version=\"2.6.9\"><ColorStatus alarmCaption=\"ALARM!\"/>"
           + frame + "<Workplaces>" + workplaces + "</Workplaces></Project>";
}

QByteArray timers(int count)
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
    return project(xml, "<Workplace name=\"Area\"/>");
}

QByteArray workplaces(int count)
{
    QByteArray xml;
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("<Workplace name=\"Area %1\" uuid=\"%2\"/>").arg(i).arg(uuid()).toUtf8();
    return project(QByteArray(), xml);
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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.9"));
    MetaTypes::registerSiteTreeTypes();
    VelkorPalisor::Configuration configuration;
    QTemporaryDir dir;
    // Refusals and dropped references are told through prompts: none may wait for a click.
    Prompt::Script prompts;

    WindowlessWorkspace station;
    WorkspaceFile &file = station.file();
    double worst = 0;
    const auto measure = [&](const char *name, const QByteArray &bytes, const std::function<bool(const QString &)> &open) {
        const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".xml"));
        if (!write(path, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", name);
            return;
        }
        bool opened = false;
        const qint64 growth = peakGrowth([&] { opened = open(path); });
        const double multiple = double(growth) / bytes.size();
        worst = std::max(worst, multiple);
        std::printf("%-34s %7.1f MB  %-8s peak memory %6.1f x file size\n", name, bytes.size() / 1e6,
                    opened ? "read" : "refused", multiple);
    };
    const auto openWorkspace = [&file](const QString &path) { return file.open(path); };
    const auto openReport = [&dir](const QString &path) {
        ReportEngine engine;
        return engine.loadReport(path) && engine.printPDF(dir.filePath(QStringLiteral("report.pdf"))) > 0;
    };

    // The open time first, before the memory cases grow the heap.
    Shape large;
    large.itemsPerWorkspace = 5000;
    const QByteArray installationBytes = installation(large);
    const QString largePath = dir.filePath(QStringLiteral("large.xml"));
    write(largePath, installationBytes);
    const double parseMs = medianMs([&] {
        QDomDocument document;
        document.setContent(installationBytes);
    });
    const double openMs = medianMs([&] {
        if (!file.open(largePath))
            std::fprintf(stderr, "open failed\n");
    });
    file.newFile();

    measure("workspace of 20,000 items", installationBytes, openWorkspace);
    measure("workspace of 2,000 timers", timers(WorkspaceFile::MaxTimers), openWorkspace);
    measure("workspace of 100 workplaces", workplaces(WorkspaceFile::MaxWorkspaces), openWorkspace);
    measure("workspace of 1.9 M elements", points(1900000), openWorkspace);
    measure("workspace of 200,000 timers", timers(200000), openWorkspace);
    measure("workspace of 2,000 workplaces", workplaces(2000), openWorkspace);
    measure("template of 5,000 fields", report(1, ReportTemplateReader::MaxFields), openReport);
    measure("template of 100 pages", report(ReportTemplateReader::MaxPages, 10), openReport);
    measure("template of 300,000 fields", report(1, 300000), openReport);
    measure("template of 20,000 pages", report(20000, 1), openReport);

    std::printf("bare parse of the 20,000-item workspace (%.1f MB): %.1f ms\n", installationBytes.size() / 1e6, parseMs);
    std::printf("open of the 20,000-item workspace: %.2f x parse (%.1f ms, goal <= 10)\n", openMs / parseMs, openMs);
    std::printf("largest peak memory: %.1f x file size (goal <= 20)\n", worst);
    return 0;
}
