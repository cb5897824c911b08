#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

// Reads back what a report wrote, with the poppler tools: the text of a PDF page by
// page (as laid out on paper, so that a table row reads as one line), its page
// count, and one page as a PNG picture for a person to look at.
namespace PdfTools {
// One entry per page; empty when the file cannot be read.
QStringList pageTexts(const QString &pdfFileName);
int pageCount(const QString &pdfFileName);
// The text of one page (from 1) inside `area`, in points from the page's top left
// corner, in reading order; empty when the file cannot be read.
QString areaText(const QString &pdfFileName, int page, const QRectF &area);
// Writes page `page` (from 1) as `pngFileName`; false when it cannot.
bool writePagePng(const QString &pdfFileName, int page, const QString &pngFileName);
// A folder beside the test programs that keeps pictures of printed pages after the
// test, for a person to look at.
QString pictureFolder();
}
