#include "gui/common/Prompt.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>

Prompt::Script *Prompt::s_script = nullptr;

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
        if (ok)
            *ok = answer.isValid();
        return answer.isValid() ? answer.value<QFont>() : initial;
    }
    return QFontDialog::getFont(ok, initial, parent, title);
}
