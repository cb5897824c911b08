/*
 * Turns mapping lists into text files with one decimal number per line. fileContent drops null and
 * disabled devices, refuses the export if one of the rest has more than one mapping, and then
 * appends the records in the order of the devices given. Card records are computed from a copy
 * sorted by id, which puts a global entry, id 0, in front. Saving is a separate step that takes
 * the finished content.
 */
#include "gui/setup/MappingExport.h"

#include "base/model/Node.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

constexpr int RelayCount = 8;
// An energizer without mapping is written as seven zeros, not as a zero-filled
// ten-line record: the controller's reader expects exactly this.
constexpr int EmptyEnergizerLines = 7;

void appendLine(QByteArray &content, unsigned value)
{
    content += QByteArray::number(value);
    content += "\r\n";
}

bool bitSet(qint32 value, int bit)
{
    return (quint32(value) >> bit) & 1u;
}

// Takes the list by value, so sorting leaves the node's own list as it was.
QVector<MapElement> sortedById(QVector<MapElement> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MapElement &a, const MapElement &b) { return a.id < b.id; });
    return entries;
}

// The global entry is not counted, so a card with global inputs and one energizer can still be
// exported.
int energizerEntries(const QVector<MapElement> &inputs)
{
    return int(std::count_if(inputs.begin(), inputs.end(), [](const MapElement &e) { return e.id != 0; }));
}

// The entry that describes the card's energizer: the first in id order, or the
// second when the first is the global entry and another follows.
const MapElement &energizerEntryOf(const QVector<MapElement> &sorted)
{
    // The list must not be empty. A global entry on its own is returned as it is, and its id 0
    // then goes into the file.
    if (sorted.first().id == 0 && sorted.size() > 1)
        return sorted.at(1);
    return sorted.first();
}

// Inputs 1 to 4 of the fixed wiring: zone 1 on/off, zone 2 on/off, zone 1 HV/LV,
// zone 2 HV/LV.
unsigned fixedWiringBits(const MapElement &entry)
{
    // Each input counts only with its wired action, so input 2 needs bit 2 and other actions
    // stored for it are left out. Inputs 1 and 3 wired give 1 + 4 = 5.
    unsigned bits = 0;
    if (bitSet(entry.codedValue[0], 0))
        bits |= 1;
    if (bitSet(entry.codedValue[1], 2))
        bits |= 2;
    if (bitSet(entry.codedValue[2], 1))
        bits |= 4;
    if (bitSet(entry.codedValue[3], 3))
        bits |= 8;
    return bits;
}

QString translated(const char *text)
{
    return QCoreApplication::translate("SetupDlgTalvikOrn", text);
}

void appendEnergizerRecord(QByteArray &content, const Node &energizer)
{
    if (energizer.relayMap.isEmpty()) {
        for (int line = 0; line < EmptyEnergizerLines; ++line)
            appendLine(content, 0);
        return;
    }
    // The first entry is enough, since fileContent has already refused longer lists.
    const MapElement &entry = energizer.relayMap.first();
    appendLine(content, entry.id);
    for (int relay = 0; relay < RelayCount; ++relay)
        appendLine(content, relayDeviceMask(entry, relay));
    appendLine(content, entry.latchingCode);
}

void appendIoCardRecord(QByteArray &content, const Node &card)
{
    // An unmapped card adds no line at all, unlike an unmapped energizer. Otherwise there are four
    // lines: energizer 3 with only inputs 1 and 2 wired gives 3, 131, 0 and 3.
    if (card.inputMap.isEmpty())
        return;
    const QVector<MapElement> sorted = sortedById(card.inputMap);
    appendLine(content, energizerEntryOf(sorted).id);
    for (int kind = 2; kind <= 4; ++kind)
        appendLine(content, ioCardExportCode(sorted, kind));
}

} // namespace

QString MappingExport::defaultFileName(Kind kind)
{
    return kind == EnergizerMapTextFile ? QStringLiteral("etoimapplus.txt") : QStringLiteral("itoemap.txt");
}

// An empty result alone does not mean a refusal: having no enabled device, or only cards without
// mapping, gives one too. The refusal text tells the cases apart, as it is cleared on success.
QByteArray MappingExport::fileContent(Kind kind, const QVector<Node *> &devices, QString *refusal)
{
    QVector<const Node *> exported;
    for (const Node *device : devices) {
        if (device && device->enabled)
            exported.append(device);
    }
    // Checked before anything is written, so a refused export leaves no partial file.
    for (const Node *device : qAsConst(exported)) {
        const bool multiple = kind == EnergizerMapTextFile ? device->relayMap.size() > 1
                                                           : energizerEntries(device->inputMap) > 1;
        if (multiple) {
            if (refusal) {
                *refusal = kind == EnergizerMapTextFile
                    ? translated("No text file can be created\ndue to multiple mapping from an energizer")
                    : translated("No text file can be created\ndue to multiple mapping from an IOCard");
            }
            return QByteArray();
        }
    }
    if (refusal)
        refusal->clear();
    QByteArray content;
    for (const Node *device : qAsConst(exported)) {
        if (kind == EnergizerMapTextFile)
            appendEnergizerRecord(content, *device);
        else
            appendIoCardRecord(content, *device);
    }
    return content;
}

QString MappingExport::writeFile(const QString &path, const QByteArray &content,
                                 const SafeSaveFile::Identity &chosenFolder)
{
    return file(path, chosenFolder)->saveWhole(content);
}

std::unique_ptr<SafeSaveFile> MappingExport::file(const QString &path, const SafeSaveFile::Identity &chosenFolder)
{
    auto file = std::make_unique<SafeSaveFile>(path);
    // Both folder settings are made before the object is handed out, so writeFile saves under
    // them.
    file->guardStationFolder(SafeSaveFile::NoStationFileReplaced);
    file->expectFolder(chosenFolder);
    return file;
}

unsigned ioCardExportCode(const QVector<MapElement> &inputs, int kind)
{
    if (inputs.isEmpty() || kind < 2 || kind > 4)
        return 0;
    const QVector<MapElement> sorted = sortedById(inputs);
    const MapElement &first = sorted.first();
    const MapElement &energizer = energizerEntryOf(sorted);
    const unsigned fixed = fixedWiringBits(energizer);
    switch (kind) {
    case 2:
        // Without any wiring the code is plain 0, not 128; wiring 5 gives 133.
        return fixed == 0 ? 0 : 128 + fixed;
    case 3: {
        // Only the global entry declares global inputs: an energizer's own input 5
        // or 6 must not also switch every energizer of the site.
        if (first.id != 0)
            return 0;
        const bool onOff = bitSet(first.codedValue[4], 0);
        const bool hvLv = bitSet(first.codedValue[5], 1);
        if (onOff && hvLv)
            return 176;
        if (onOff)
            return 144;
        return hvLv ? 160 : 0;
    }
    default:
        // The wiring again, without the 128, plus inputs 5 and 6 of the energizer's entry: wiring
        // 5 with bit 0 set for input 5 gives 5 + 16 = 21.
        return fixed + (bitSet(energizer.codedValue[4], 0) ? 16 : 0) + (bitSet(energizer.codedValue[5], 1) ? 32 : 0);
    }
}
