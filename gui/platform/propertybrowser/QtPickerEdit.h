#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The editor of values chosen in a dialog (colours, fonts): the value as icon and
// text, and a "..." button. The factory shows the value and answers the button.
class QtPickerEdit : public QWidget
{
    Q_OBJECT

public:
    explicit QtPickerEdit(QWidget *parent = nullptr);

    void setDisplay(const QIcon &icon, const QString &text);
    QString text() const;

signals:
    void buttonClicked();

private:
    QLabel *m_icon;
    QLabel *m_text;
    QToolButton *m_button;
};
