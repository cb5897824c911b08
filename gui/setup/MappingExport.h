#pragma once

#include "base/files/SafeSaveFile.h"
#include "base/model/MapElement.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

class Node;

// The text files an energizer-controller site's mapping is handed to its controller
// in: decimal numbers, one a line, each line ended by CR LF, no header. The
// controller reads them with a fixed record layout, so each device can carry only
// one mapping, and an I/O card only the fixed input wiring plus the two global
// inputs.
//
// Energizer file: per enabled energizer seven lines "0" when it has no mapping, or
// ten lines: the I/O-card address, the eight relay masks and the latching code, all
// in device bit order. I/O-card file: per enabled card with a mapping four lines: the
// energizer address (0 for the global entry alone), the fixed-input code, the global
// code and the input code (see ioCardExportCode).
namespace MappingExport {

enum Kind { EnergizerMapTextFile, IoCardMapTextFile };

// "etoimapplus.txt" or "itoemap.txt".
QString defaultFileName(Kind kind);

// The file's bytes for `devices` (site-tree nodes in address order; disabled ones
// write nothing). When an enabled device holds more than one mapping the file cannot
// express it: the result is empty and `refusal` gets the text to show.
QByteArray fileContent(Kind kind, const QVector<Node *> &devices, QString *refusal);

// Writes `content` as the whole file at `path`, atomically, only into the folder
// chosen (when known) and never over a file of the station folder; the error text
// on failure, an empty text on success. An existing file is left as it was on failure.
QString writeFile(const QString &path, const QByteArray &content, const SafeSaveFile::Identity &chosenFolder = {});
// The writer writeFile saves through, not open yet.
std::unique_ptr<SafeSaveFile> file(const QString &path, const SafeSaveFile::Identity &chosenFolder);

} // namespace MappingExport

// Codes of an I/O card's input list for the export file: kind 2 the fixed-input
// code, 3 the global code (from the global entry alone), 4 the input code; 0 for any
// other kind or an empty list.
unsigned ioCardExportCode(const QVector<MapElement> &inputs, int kind);
