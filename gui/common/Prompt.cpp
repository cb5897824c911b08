/*
 * Runs the station's dialogs through Qt, or answers them from the live script. The calls that
 * would show something first look at the shared pointer s_script. When it is set, they record the
 * dialog, and those that return a result take the next answer from the front of the one queue,
 * whatever kind of dialog it was meant for, so a test must queue its answers in the order the
 * dialogs come. When it is null, the Qt dialog runs and the call blocks until it closes.
 */
#include "gui/common/Prompt.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QSortFilterProxyModel>

#include <memory>

namespace {

// The files of a file dialog's folder that its offer accepts, and every folder.
class OfferedFiles : public QSortFilterProxyModel
{
public:
    OfferedFiles(Prompt::FileOffer offered, QObject *parent)
        : QSortFilterProxyModel(parent)
        , m_offered(std::move(offered))
    {
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        // The cast finds the file system model that QFileDialog puts under its proxy; over another
        // model nothing is filtered.
        if (!files)
            return true;
        const QFileInfo file = files->fileInfo(files->index(row, 0, parent));
        // Folders pass without the offer being asked, so the user can still walk through one on
        // the way to an accepted file.
        return file.isDir() || m_offered(file);
    }

private:
    Prompt::FileOffer m_offered;
};

} // namespace

// Not owned: the script enters itself on construction and leaves on destruction. Null means real
// dialogs.
Prompt::Script *Prompt::s_script = nullptr;

Prompt::Script::Script()
{
    Q_ASSERT(!s_script);
    s_script = this;
}

Prompt::Script::~Script()
{
    // Where assertions are compiled out, a second script replaces the first; the first one's end
    // must then not clear the pointer to the second.
    if (s_script == this)
        s_script = nullptr;
}

QVariant Prompt::Script::take()
{
    // The invalid QVariant stands for "no answer left": file dialogs turn it into an empty name
    // and the colour dialog into an invalid colour, both of which read as cancelled.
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
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::No;
    }
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

void Prompt::information(QWidget *parent, const QString &title, const QString &text)
{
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

QString Prompt::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (s_script) {
        s_script->m_shown.append({Kind::OpenFile, caption, dir});
        return s_script->take().toString();
    }
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString Prompt::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                             const FileOffer &offered)
{
    if (s_script) {
        // The offer is not asked here: a scripted name is returned even if the real dialog would
        // not list it.
        s_script->m_shown.append({Kind::OpenFile, caption, dir});
        return s_script->take().toString();
    }
    // Deleted on return rather than with `parent`, which may live much longer and would gather one
    // dialog per call.
    const std::unique_ptr<QFileDialog> dialog(openFileDialog(parent, caption, dir, filter, offered));
    if (dialog->exec() != QDialog::Accepted)
        return QString();
    return dialog->selectedFiles().value(0);
}

QFileDialog *Prompt::openFileDialog(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter, const FileOffer &offered)
{
    auto *dialog = new QFileDialog(parent, caption, dir, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A desktop's own dialog would list every file: the filter needs ours. It only
    // chooses a file: no renaming, deleting or new folders from here.
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    // Set after the options, because a native dialog ignores a proxy model. The dialog is the
    // proxy's parent and takes it along when deleted.
    dialog->setProxyModel(new OfferedFiles(offered, dialog));
    return dialog;
}

QString Prompt::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (s_script) {
        s_script->m_shown.append({Kind::SaveFile, caption, dir});
        return s_script->take().toString();
    }
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QColor Prompt::color(const QColor &initial, QWidget *parent, const QString &title)
{
    if (s_script) {
        // HexArgb records the alpha too: opaque red is noted as #ffff0000.
        s_script->m_shown.append({Kind::Color, title, initial.name(QColor::HexArgb)});
        return s_script->take().value<QColor>();
    }
    return QColorDialog::getColor(initial, parent, title, QColorDialog::ShowAlphaChannel);
}

QFont Prompt::font(bool *ok, const QFont &initial, QWidget *parent, const QString &title)
{
    if (s_script) {
        s_script->m_shown.append({Kind::Font, title, initial.toString()});
        const QVariant answer = s_script->take();
        // As with the real dialog, `ok` may be null; without an answer the call acts as cancelled
        // and gives back `initial`.
        if (ok)
            *ok = answer.isValid();
        return answer.isValid() ? answer.value<QFont>() : initial;
    }
    return QFontDialog::getFont(ok, initial, parent, title);
}
