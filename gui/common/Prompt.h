#pragma once

#include <QColor>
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
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                const QString &filter = QString());
    static QColor color(const QColor &initial, QWidget *parent, const QString &title = QString());
    static QFont font(bool *ok, const QFont &initial, QWidget *parent, const QString &title = QString());

private:
    static Script *s_script;
};
