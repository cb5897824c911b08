/*
 * Runs the poppler command line tools as child processes and turns their output into texts, a page
 * count or a picture. Every call goes through run(), which blocks until the tool ends and reports
 * success through a flag; the callers turn a failure into an empty result, -1 or false.
 */
#include "PdfTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

// A tool that cannot start, crashes, returns a non-zero code or takes over 60 s sets `ok` to
// false. Output is returned even then, so callers must check the flag first.
QByteArray run(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

} // namespace

namespace PdfTools {

QStringList pageTexts(const QString &pdfFileName)
{
    bool ok = false;
    const QByteArray text = run(QStringLiteral("pdftotext"),
                                {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                 pdfFileName, QStringLiteral("-")},
                                &ok);
    if (!ok)
        return {};
    // Only one trailing entry is dropped below, so a blank last page still counts: "A\f\f" splits
    // into three entries and gives two pages.
    QStringList pages = QString::fromUtf8(text).split(QLatin1Char('\f'));
    // pdftotext ends the last page with a form feed too.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The area is rounded outwards to whole pixels, so text at its edge is not cut: a 5 by 5 area at
// (10.4, 20.6) is read as 6 by 6 at (10, 20).
QString areaText(const QString &pdfFileName, int page, const QRectF &area)
{
    // At 72 pixels per inch a pixel is a point.
    const QRect pixels = area.toAlignedRect();
    bool ok = false;
    const QByteArray text =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
             QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-x"), QString::number(pixels.x()),
             QStringLiteral("-y"), QString::number(pixels.y()), QStringLiteral("-W"), QString::number(pixels.width()),
             QStringLiteral("-H"), QString::number(pixels.height()), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
             pdfFileName, QStringLiteral("-")},
            &ok);
    return ok ? QString::fromUtf8(text) : QString();
}

int pageCount(const QString &pdfFileName)
{
    bool ok = false;
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdfFileName}, &ok));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(info);
    return ok && match.hasMatch() ? match.captured(1).toInt() : -1;
}

bool writePagePng(const QString &pdfFileName, int page, const QString &pngFileName)
{
    const QFileInfo target(pngFileName);
    // pdftoppm adds ".png" to the prefix itself, so the suffix is taken off here: "page.v1.png"
    // gives the prefix "page.v1". With -singlefile it adds no page number, and the name comes out
    // as asked.
    const QString prefix = target.absolutePath() + QLatin1Char('/') + target.completeBaseName();
    bool ok = false;
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-singlefile"),
         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdfFileName, prefix},
        &ok);
    return ok && QFileInfo::exists(prefix + QStringLiteral(".png"));
}

QString pictureFolder()
{
    // An existing folder is kept along with its pictures.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/printed-pages");
    QDir().mkpath(folder);
    return folder;
}

} // namespace PdfTools
