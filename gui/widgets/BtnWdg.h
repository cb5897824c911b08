#pragma once

#include <QWidget>

class QLabel;

// The text-with-button editor of the parameter tree: the value's text and a "..."
// button whose press the owner answers (a font dialog, or its own action).
class BtnWdg : public QWidget
{
    Q_OBJECT

public:
    explicit BtnWdg(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);

signals:
    void btnClicked();

private:
    QLabel *m_label;
};
