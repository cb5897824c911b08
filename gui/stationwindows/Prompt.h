// gui/stationwindows: how the station's windows ask and tell (Prompt), and how a window
// above the others (the alarm pop-up) shows without taking the keyboard or the view.
#pragma once

#include <QColor>
#include <QFileDialog>
#include <QFont>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QVariant>

#include <functional>

class QFileDialog;
class QFileInfo;
class QWidget;

// Every question, message, file, colour and font dialog of the station goes through
// here, so that a test can answer them: while a Prompt::Script is alive, nothing is
// shown; each call is recorded and takes the next scripted answer.
//
// The file choosers are the station's own, never the desktop's, and read-only: they
// choose a file and cannot delete, rename or make anything. A save that would replace
// a file of the station's folder (its databases, settings, defaults, templates) is
// refused with a message, and the chooser stays open to choose again.
class Prompt
{
public:
    enum class Kind { Question, Information, Warning, Critical, OpenFile, SaveFile, Color, Font };

    struct Shown
    {
        Kind kind;
        QString title;
        QString text;
    };

    // Scripted answers for one test. Answers: a QMessageBox::StandardButton for
    // questions, a QString for file dialogs (empty = cancelled), a QColor (invalid =
    // cancelled), a QFont. Unanswered questions return their default button, or No.
    class Script
    {
    public:
        Script();
        ~Script();
        Script(const Script &) = delete;
        Script &operator=(const Script &) = delete;

        void answer(const QVariant &value) { m_answers.append(value); }
        const QList<Shown> &shown() const { return m_shown; }
        int remainingAnswers() const { return m_answers.size(); }

    private:
        friend class Prompt;
        QVariant take();
        QList<QVariant> m_answers;
        QList<Shown> m_shown;
    };

    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static void information(QWidget *parent, const QString &title, const QString &text);
    static void warning(QWidget *parent, const QString &title, const QString &text);
    static void critical(QWidget *parent, const QString &title, const QString &text);

    static QString openFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                const QString &filter = QString());
    // Whether a file that passes the name filter is listed; folders always are.
    using FileOffer = std::function<bool(const QFileInfo &file)>;
    // An open dialog that lists, of the files the filter names, those `offered` accepts.
    static QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                const FileOffer &offered);
    // The dialog the call above runs, not yet shown; the caller owns it.
    static QFileDialog *openFileDialog(QWidget *parent, const QString &caption, const QString &dir,
                                       const QString &filter, const FileOffer &offered);
    // A save chooser that refuses the station's own files: the refusal is told while
    // the chooser stays open to choose again, before any "replace it?" question.
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                const QString &filter = QString());
    // Whether a PDF may take the place of an existing file.
    enum class PdfReplace { Allowed, Never };
    // The file a report is saved to as PDF. The chooser starts in the user's documents
    // folder. A name in the station's folder or below it, a name that is a link, one
    // taken by anything but a PDF file, and with PdfReplace::Never any name taken at
    // all, is refused with a message while the chooser stays open to choose again:
    // a PDF never takes the place of the station's data nor of a file of the user's,
    // and is never written through a link. Empty when cancelled.
    static QString savePdfFileName(QWidget *parent, const QString &caption, PdfReplace replace = PdfReplace::Allowed);
    // Why no PDF may be written under `path`; empty when one may.
    static QString pdfRefusal(const QString &path, PdfReplace replace = PdfReplace::Allowed);
    // The user's documents folder, or the home folder when there is none.
    static QString documentsFolder();
    // The options of every file chooser of the station.
    static QFileDialog::Options fileDialogOptions() { return QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog; }
    // Whether `path` names a file that exists in the station's folder or below it.
    static bool isStationFile(const QString &path);
    static QColor color(const QColor &initial, QWidget *parent, const QString &title = QString());
    static QFont font(bool *ok, const QFont &initial, QWidget *parent, const QString &title = QString());

private:
    // Why a chosen name is refused; empty when it is taken.
    using NameCheck = std::function<QString(const QString &path)>;
    // A read-only chooser (no renaming, deleting or new folders) that lists, of the
    // files the filter names, those `offered` accepts (all without an offer). A name
    // `refusal` refuses is told at its acceptance, before any "replace it?"
    // question, and the chooser stays open.
    static QFileDialog *makeFileDialog(QWidget *parent, const QString &caption, const QString &dir,
                                       const QString &filter, QFileDialog::AcceptMode mode, const FileOffer &offered,
                                       const NameCheck &refusal = NameCheck());
    static QString runFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                 QFileDialog::AcceptMode mode, const FileOffer &offered = FileOffer(),
                                 const QString &defaultSuffix = QString(), const NameCheck &refusal = NameCheck());
    // Why a save over `path` is refused as a file of the station; empty when it is not.
    static QString stationFileRefusal(const QString &path);
    // The name a save chooser (or the script) gives that `refusal` takes; a refused
    // name is told and the chooser asks again. Empty when cancelled.
    static QString chosenSaveName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                  const QString &defaultSuffix, const NameCheck &refusal);
    // Whether `path` would land in the station's folder or below it, through links too.
    static bool isInStationFolder(const QString &path);

    static Script *s_script;
};
