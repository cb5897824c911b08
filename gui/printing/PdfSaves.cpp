/*
 * Carries a PDF save from the file chooser to the user-action line. save() asks for a name, opens
 * the writer that file() sets up and hands it to the report's write; the end of that write comes
 * back through a lambda, which commits the file and leaves it to finish() to record and tell the
 * outcome. Each way through save() ends in a call of `saved`.
 */
#include "gui/printing/PdfSaves.h"

#include "base/files/SafeSaveFile.h"
#include "gui/stationwindows/Prompt.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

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

void PdfSaves::save(QWidget *parent, const ReportEngine::PdfWrite &write,
                    const std::function<QString()> &whyNotWritten, const std::function<void(bool)> &saved) const
{
    const QString path = choose(parent);
    if (path.isEmpty()) {
        saved(false);
        return;
    }
    // Shared with the end of the write, which comes in a later turn of the event loop.
    const std::shared_ptr<SafeSaveFile> out = file(path);
    out->expectFolder(SafeSaveFile::folderOf(path));
    if (!out->open(QIODevice::WriteOnly)) {
        // finish() serves a failed open too: the error text makes it drop the writer, record the
        // failure and tell the operator.
        saved(finish(parent, *out, path, out->errorString()));
        return;
    }
    const QPointer<QWidget> over(parent);
    // The lambda outlives this call, so it holds its own copies of this object, the shared writer
    // and the callbacks; `over` turns null if the parent window is destroyed meanwhile.
    write(*out, [saves = *this, over, out, path, whyNotWritten, saved](int pages) {
        if (pages == ReportEngine::cancelled) {
            // The operator stopped it: nothing was saved and nothing went wrong.
            out->cancel();
            saved(false);
            return;
        }
        QString why;
        // A negative count means the report itself failed, so the file is not committed and the
        // report gives the reason.
        if (pages < 0)
            why = whyNotWritten();
        else if (!out->commit())
            why = out->errorString();
        saved(saves.finish(over, *out, path, why));
    });
}

bool PdfSaves::finish(QWidget *parent, SafeSaveFile &out, const QString &path, QString why) const
{
    // An empty reason is what counts as saved.
    if (why.isEmpty()) {
        recordSaved(path);
        return true;
    }
    out.cancel();
    recordFailed(path, why);
    Prompt::critical(parent, title(), QObject::tr("%1 could not be written:\n%2").arg(path, why));
    return false;
}
