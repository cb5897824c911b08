/*
 * With a script registered in s_script, the asking and telling calls append to its record and the
 * asking ones draw from its answers; otherwise they run a modal Qt dialog. File choosers are built
 * in makeFileDialog: runFileDialog runs one to its end, and openFileDialog hands one out unshown,
 * whether a script is alive or not. A save name meets its refusal check inside the chooser and
 * again in the chosenSaveName loop, which is also where scripted names are checked. The checks on
 * paths compare resolved paths with the folder that AppPaths::appDir() names.
 */
#include "gui/stationwindows/Prompt.h"

#include "base/files/AppPaths.h"

#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QSortFilterProxyModel>
#include <QStandardPaths>

#include <memory>

namespace {

// The files of a file dialog's folder that its offer accepts, and every folder.
class OfferedFiles : public QSortFilterProxyModel
{
public:
    // The offer must be callable, as filterAcceptsRow calls it untested; makeFileDialog builds
    // this model only when it has one.
    OfferedFiles(Prompt::FileOffer offered, QObject *parent)
        : QSortFilterProxyModel(parent)
        , m_offered(std::move(offered))
    {
    }

protected:
    // Row and parent are in the source model's terms, so they index the file system model
    // directly, without mapping.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files)
            return true;
        const QFileInfo file = files->fileInfo(files->index(row, 0, parent));
        // Folders pass before the offer is asked: the proxy hides everything below a rejected row,
        // so a rejected folder could not be entered.
        return file.isDir() || m_offered(file);
    }

private:
    Prompt::FileOffer m_offered;
};

// A chooser that tells why a chosen name is refused and stays open, before its own
// "replace it?" question: a refusal never follows a question it makes pointless.
class RefusingFileDialog : public QFileDialog
{
public:
    using Refusal = std::function<QString(const QString &path)>;

    RefusingFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                       Refusal refusal)
        : QFileDialog(parent, caption, dir, filter)
        , m_refusal(std::move(refusal))
    {
    }

    // Returning without calling the base accept is what keeps the chooser open. The refusal may be
    // empty, as it is for open dialogs, and then this adds nothing.
    void accept() override
    {
        // value(0) gives an empty string when nothing is selected, and the base class then handles
        // the acceptance alone.
        const QString chosen = selectedFiles().value(0);
        // A folder is entered, not chosen: the chooser's own accept opens it.
        if (m_refusal && !chosen.isEmpty() && !QFileInfo(chosen).isDir()) {
            const QString refusal = m_refusal(chosen);
            if (!refusal.isEmpty()) {
                Prompt::warning(this, windowTitle(), refusal);
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    Refusal m_refusal;
};

} // namespace

// Null while no script is alive. It points to a script but does not own it: scripts register and
// remove themselves.
Prompt::Script *Prompt::s_script = nullptr;

// One script at a time: there is a single pointer and no stack of scripts, so a nested one would
// not give way to the outer one again when it ends.
Prompt::Script::Script()
{
    Q_ASSERT(!s_script);
    s_script = this;
}

Prompt::Script::~Script()
{
    if (s_script == this)
        s_script = nullptr;
}

// Answers leave in the order they were given, and one queue serves every kind of dialog, so a test
// must line them up with the order of the calls. An exhausted queue gives an invalid QVariant,
// which callers turn into a default button, an empty name, an invalid colour or the initial font.
QVariant Prompt::Script::take()
{
    return m_answers.isEmpty() ? QVariant() : m_answers.takeFirst();
}

QMessageBox::StandardButton Prompt::question(QWidget *parent, const QString &title, const QString &text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    if (s_script) {
        s_script->m_shown.append({Kind::Question, title, text});
        const QVariant answer = s_script->take();
        if (answer.isValid())
            return static_cast<QMessageBox::StandardButton>(answer.toInt());
        // The scripted path does not look at `buttons`: with NoButton as default, an unanswered
        // question gives No even if that button was not offered.
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::No;
    }
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

void Prompt::information(QWidget *parent, const QString &title, const QString &text)
{
    // Messages take no answer from the queue, so a message between two questions does not shift
    // the answers that follow.
    if (s_script) {
        s_script->m_shown.append({Kind::Information, title, text});
        return;
    }
    QMessageBox::information(parent, title, text);
}

void Prompt::warning(QWidget *parent, const QString &title, const QString &text)
{
    if (s_script) {
        s_script->m_shown.append({Kind::Warning, title, text});
        return;
    }
    QMessageBox::warning(parent, title, text);
}

void Prompt::critical(QWidget *parent, const QString &title, const QString &text)
{
    if (s_script) {
        s_script->m_shown.append({Kind::Critical, title, text});
        return;
    }
    QMessageBox::critical(parent, title, text);
}

// The dialog comes back unshown and belongs to `parent` if there is one; runFileDialog deletes it
// earlier. The options are set first because the lookups below need the child widgets of Qt's own
// dialog, which a native one does not provide.
QFileDialog *Prompt::makeFileDialog(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter, QFileDialog::AcceptMode mode, const FileOffer &offered,
                                    const NameCheck &refusal)
{
    // A directory given as a file path opens there with the file's name chosen.
    auto *dialog = new RefusingFileDialog(parent, caption, dir, filter, refusal);
    // A desktop's own dialog could rename, delete and list every file: ours chooses
    // a file and nothing else.
    dialog->setOptions(fileDialogOptions());
    // Read-only disables renaming and deleting; the "New Folder" entry of its context
    // menu stays offered, unless the button it follows is gone.
    if (auto *newFolder = dialog->findChild<QWidget *>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    // Both lookups go by object names internal to Qt's dialog, hence the null tests: where a name
    // is not found, that step is skipped.
    if (auto *newFolder = dialog->findChild<QAction *>(QStringLiteral("qt_new_folder_action")))
        newFolder->setEnabled(false);
    dialog->setAcceptMode(mode);
    // Saving needs AnyFile, as the name usually does not exist yet; opening accepts only a file
    // that does.
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // An empty offer installs no proxy. Otherwise the dialog is the proxy's parent, so both go
    // together, and setProxyModel gives it the file system model that filterAcceptsRow looks for.
    if (offered)
        dialog->setProxyModel(new OfferedFiles(offered, dialog));
    return dialog;
}

QString Prompt::runFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                              QFileDialog::AcceptMode mode, const FileOffer &offered, const QString &defaultSuffix,
                              const NameCheck &refusal)
{
    // Deleted on return even though it has a parent; otherwise each call would leave a hidden
    // dialog with the parent until that is destroyed.
    const std::unique_ptr<QFileDialog> dialog(makeFileDialog(parent, caption, dir, filter, mode, offered, refusal));
    // Must precede exec: a name typed without a suffix gets this one before it is checked and
    // returned, so with "pdf" the name "report" becomes "report.pdf".
    dialog->setDefaultSuffix(defaultSuffix);
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
}

QString Prompt::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return openFileName(parent, caption, dir, filter, FileOffer());
}

QString Prompt::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                             const FileOffer &offered)
{
    // The record holds the starting directory as its text. The scripted name is returned as it is,
    // tested against neither `filter` nor `offered`.
    if (s_script) {
        s_script->m_shown.append({Kind::OpenFile, caption, dir});
        return s_script->take().toString();
    }
    return runFileDialog(parent, caption, dir, filter, QFileDialog::AcceptOpen, offered);
}

QFileDialog *Prompt::openFileDialog(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter, const FileOffer &offered)
{
    return makeFileDialog(parent, caption, dir, filter, QFileDialog::AcceptOpen, offered);
}

bool Prompt::isStationFile(const QString &path)
{
    const QFileInfo file(path);
    // Resolved like the file's own path, so that the two texts compare. It is empty when the
    // folder does not exist; without the test for that, the prefix would be a bare "/" and match
    // every absolute path. The added slash keeps neighbours out: "/opt/station" covers
    // "/opt/station/a.db" but not "/opt/station2/a.db".
    const QString station = QDir(AppPaths::appDir()).canonicalPath();
    // Through links too: the file's real place counts.
    return file.exists() && !station.isEmpty() && file.canonicalFilePath().startsWith(station + QLatin1Char('/'));
}

// `refusal` must be callable, as it is called here untested for any name that is not empty.
QString Prompt::chosenSaveName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                              const QString &defaultSuffix, const NameCheck &refusal)
{
    // Recorded once, before the loop. With the scripted answers "a.db", refused, and "b.txt",
    // accepted, the record shows one SaveFile and one Warning, and "b.txt" is returned.
    if (s_script)
        s_script->m_shown.append({Kind::SaveFile, caption, dir});
    // The chooser refuses as it is answered; the name is checked again once it is
    // closed, and a name refused then opens it anew.
    for (;;) {
        // Each round takes a further answer. When they run out the name is empty, which counts as
        // cancelled and ends the loop.
        const QString chosen = s_script ? s_script->take().toString()
                                        : runFileDialog(parent, caption, dir, filter, QFileDialog::AcceptSave,
                                                        FileOffer(), defaultSuffix, refusal);
        const QString refused = chosen.isEmpty() ? QString() : refusal(chosen);
        if (refused.isEmpty())
            return chosen;
        warning(parent, caption, refused);
    }
}

QString Prompt::stationFileRefusal(const QString &path)
{
    if (!isStationFile(path))
        return QString();
    return QObject::tr("%1 is a file of the station: it is not replaced.\nChoose another name.").arg(path);
}

QString Prompt::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return chosenSaveName(parent, caption, dir, filter, QString(), &stationFileRefusal);
}

QString Prompt::savePdfFileName(QWidget *parent, const QString &caption, PdfReplace replace)
{
    // The lambda copies `replace`, so the same rule applies to the check in the chooser and to the
    // one after it.
    return chosenSaveName(parent, caption, documentsFolder(), QObject::tr("PDF files (*.pdf)"), QStringLiteral("pdf"),
                          [replace](const QString &path) { return pdfRefusal(path, replace); });
}

// The checks run from place to content, and the first that applies gives the message. The file is
// opened only after the folder, link and PdfReplace::Never checks have let it through.
QString Prompt::pdfRefusal(const QString &path, PdfReplace replace)
{
    if (isInStationFolder(path)) {
        return QObject::tr("%1 is in the station's folder, which holds its databases, settings and templates: "
                           "no PDF is saved there.\nChoose another folder.")
            .arg(path);
    }
    const QFileInfo file(path);
    // Must come before the exists test, which follows links: a link whose target is missing would
    // look like a free name, and writing to it would create the target.
    if (file.isSymLink())
        return QObject::tr("%1 is a link: no PDF is saved through a link.\nChoose another name.").arg(path);
    if (!file.exists())
        return QString();
    if (replace == PdfReplace::Never) {
        return QObject::tr("%1 exists: while the station is locked no file is replaced.\nChoose a new name.")
            .arg(path);
    }
    QFile existing(path);
    // Only a regular file is read: a pipe would never answer.
    const bool isPdf = file.isFile() && existing.open(QIODevice::ReadOnly) && existing.read(5) == "%PDF-";
    // A file that cannot be opened, or is shorter than the five bytes, also ends here and is
    // refused. One that begins "%PDF-1.7" passes.
    if (!isPdf)
        return QObject::tr("%1 is not a PDF file: it is not replaced.\nChoose another name.").arg(path);
    // An existing PDF is not refused here; in the chooser the base accept then asks its own
    // question about replacing it.
    return QString();
}

bool Prompt::isInStationFolder(const QString &path)
{
    const QString station = QDir(AppPaths::appDir()).canonicalPath();
    if (station.isEmpty())
        return false;
    // The file itself need not exist, and a missing file has no canonical path, so its folder is
    // resolved instead.
    const QFileInfo file(path);
    // Where the name lands: its folder's real place as the system resolves it, or a
    // folder not made yet as named. A name that is a link is refused on its own.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    // With the station in "/opt/station" and no folder "new" there yet, "/opt/station/new/a.pdf"
    // has no canonical folder; the cleaned "/opt/station/new" is compared and found inside.
    // Cleaning also removes any ".." that would mislead the comparison of texts.
    const QString place = folder.isEmpty() ? QDir::cleanPath(file.absolutePath()) : folder;
    // A file directly in the folder needs the equality, since `place` has no trailing slash for
    // the prefix to match.
    return place == station || place.startsWith(station + QLatin1Char('/'));
}

QString Prompt::documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may name a documents folder that was never created, hence the test that it
    // exists.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

QColor Prompt::color(const QColor &initial, QWidget *parent, const QString &title)
{
    if (s_script) {
        s_script->m_shown.append({Kind::Color, title, initial.name(QColor::HexArgb)});
        // With no answer left this is an invalid colour, the same result as a cancelled
        // QColorDialog.
        return s_script->take().value<QColor>();
    }
    return QColorDialog::getColor(initial, parent, title, QColorDialog::ShowAlphaChannel);
}

QFont Prompt::font(bool *ok, const QFont &initial, QWidget *parent, const QString &title)
{
    if (s_script) {
        s_script->m_shown.append({Kind::Font, title, initial.toString()});
        // No answer left counts as cancelled: `*ok` is false and the initial font comes back. `ok`
        // may be null.
        const QVariant answer = s_script->take();
        if (ok)
            *ok = answer.isValid();
        return answer.isValid() ? answer.value<QFont>() : initial;
    }
    return QFontDialog::getFont(ok, initial, parent, title);
}
