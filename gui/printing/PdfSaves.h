#pragma once

#include "gui/platform/report/ReportEngine.h"

#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class QWidget;
class SafeSaveFile;

// The station's "Save as PDF", which the main window hands to every window that
// prints: the file is chosen in the station's PDF chooser (Prompt::savePdfFileName),
// written through a SafeSaveFile (whole or not at all, never through a link, never
// over anything but a PDF), and every save, done or failed, writes a user-action line
// naming the file. While the station is locked a PDF never replaces a file.
//
// save() does all of it for a report written a piece at a time in the event loop;
// its parts (choose(), file(), recordSaved(), recordFailed()) serve a writer of its own.
class PdfSaves
{
public:
    using AuditSink = std::function<void(const QString &subject, const QString &message)>;
    using LockQuery = std::function<bool()>;

    // Without a sink no line is written; without a query the station counts as unlocked.
    explicit PdfSaves(AuditSink audit = {}, LockQuery locked = {});

    // Asks over `parent` for the file, the chooser open until a name is taken; empty
    // when cancelled.
    QString choose(QWidget *parent) const;
    // The writer of a chosen file, not open yet: open(QIODevice::WriteOnly), write,
    // commit(). It refuses a link and, while the station is locked, any existing file.
    std::unique_ptr<SafeSaveFile> file(const QString &path) const;
    void recordSaved(const QString &path) const;
    void recordFailed(const QString &path, const QString &why) const;

    // Chooses the file, writes it through `write` (which tells the pages, or -1
    // with `whyNotWritten` saying why, or ReportEngine::cancelled) and commits it; a
    // failure is told over `parent`. Then `saved` is told whether it was saved: at
    // once when no file was chosen or it could not be opened.
    void save(QWidget *parent, const ReportEngine::PdfWrite &write, const std::function<QString()> &whyNotWritten,
              const std::function<void(bool saved)> &saved) const;

private:
    bool locked() const { return m_locked && m_locked(); }
    // Commits a written file, or drops it; true when saved. A failure is told
    // over `parent`.
    bool finish(QWidget *parent, SafeSaveFile &out, const QString &path, QString why) const;

    AuditSink m_audit;
    LockQuery m_locked;
};
