#pragma once

#include <QWidget>

class QCheckBox;

// The check-box editor of boolean properties. toggled follows every change of the
// check box that the user makes; clicked follows every click of the user on the
// editor (the mouse anywhere on it, or the keyboard on the check box), after toggled.
// setChecked, which shows a value set by the program, emits neither.
class QtBoolEdit : public QWidget
{
    Q_OBJECT

public:
    explicit QtBoolEdit(QWidget *parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);
    // The text beside the check box, e.g. the value's text.
    void setText(const QString &text);

signals:
    void toggled(bool checked);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCheckBox *m_checkBox;
};
