#include "gui/printing/PdfSaves.h"

#include "base/files/SafeSaveFile.h"
#include "gui/platform/report/ReportEngine.h"
#include "gui/stationwindows/Prompt.h"

#include <QObject>

namespace {

QString title()
{
    return QObject::tr("Save as PDF");
}

} // namespace

PdfSaves::PdfSaves(AuditSink audit, LockQuery locked)
    : m_audit(std::move(audit))
    , m_locked(std::move(locked))
{
}

QString PdfSaves::choose(QWidget *parent) const
{
    return Prompt::savePdfFileName(parent, title(),
                                   locked() ? Prompt::PdfReplace::Never : Prompt::PdfReplace::Allowed);
}

std::unique_ptr<SafeSaveFile> PdfSaves::file(const QString &path) const
{
    auto file =
        std::make_unique<SafeSaveFile>(path, locked() ? SafeSaveFile::KeepExisting : SafeSaveFile::ReplaceExisting);
    file->requireStart("%PDF-");
    file->guardStationFolder(SafeSaveFile::StationFolderRefused);
    return file;
}

void PdfSaves::recordSaved(const QString &path) const
{
    if (m_audit)
        m_audit(QStringLiteral("Print"), QObject::tr("Report saved as PDF to %1").arg(path));
}

void PdfSaves::recordFailed(const QString &path, const QString &why) const
{
    if (m_audit)
        m_audit(QStringLiteral("Print"), QObject::tr("Report not saved as PDF to %1: %2").arg(path, why));
}

bool PdfSaves::save(QWidget *parent, const std::function<int(QIODevice &out)> &write,
                    const std::function<QString()> &whyNotWritten) const
{
    const QString path = choose(parent);
    if (path.isEmpty())
        return false;
    const std::unique_ptr<SafeSaveFile> out = file(path);
    out->expectFolder(SafeSaveFile::folderOf(path));
    QString why;
    int pages = 0;
    if (!out->open(QIODevice::WriteOnly))
        why = out->errorString();
    else if ((pages = write(*out)) == ReportEngine::cancelled) {
        // The operator stopped it: nothing was saved and nothing went wrong.
        out->cancel();
        return false;
    } else if (pages < 0)
        why = whyNotWritten();
    else if (!out->commit())
        why = out->errorString();
    if (why.isEmpty()) {
        recordSaved(path);
        return true;
    }
    out->cancel();
    recordFailed(path, why);
    Prompt::critical(parent, title(), QObject::tr("%1 could not be written:\n%2").arg(path, why));
    return false;
}
