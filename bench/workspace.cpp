// Save and open of a large installation's workspace file: 100 energizer-controller
// sites of 63 devices, 20 taut-wire units (10 of each kind) and 2,000 map items
// (labels, fence lines, action buttons, taut-wire sectors) on four workspaces. Each
// figure is the operation's time as a multiple of a bare QDomDocument parse of the
// same file: save (document built from the open workspaces and written whole),
// then open (file read through the XML gate, workspaces replaced), the headline.
// Goals: save at most 5, open at most 10.

#include "StationFolder.h"
#include "WorkspaceFixture.h"

#include "base/files/XmlGate.h"
#include "base/model/MetaTypes.h"
#include "base/settings/Configuration.h"
#include "gui/app/WindowlessWorkspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace WorkspaceFixture;

const Shape shape;
constexpr int runs = 5;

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
                shape.workspaces * shape.sitesPerWorkspace, shape.workspaces * shape.unitsPerWorkspace,
                shape.workspaces * shape.itemsPerWorkspace);
    std::printf("bare parse: %.1f ms\n", parseMs);
    std::printf("save: %.2f x parse (%.1f ms, goal <= 5)\n", saveMs / parseMs, saveMs);
    std::printf("open: %.2f x parse (%.1f ms, goal <= 10)\n", openMs / parseMs, openMs);
    return 0;
}
