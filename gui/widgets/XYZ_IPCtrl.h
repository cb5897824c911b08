#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QRegularExpressionValidator;
namespace Ui {
class XYZ_IPCtrl;
}

// An IPv4 address editor: four line edits, one per octet, separated by "." labels in
// one framed row. Each field admits the numbers 0 to 255 without leading zeros; the
// period, comma, Tab, Left, Right and Backspace keys and a full field move the cursor
// between the fields. The first field is read-only, and the first mouse press on any
// field makes all four read-only; key navigation still works then. Key presses pass
// on to the fields, except a Tab that has already moved to the next field.
class XYZ_IPCtrl : public QWidget
{
    Q_OBJECT

public:
    using MousePressHandler = std::function<void(QObject *watched, QEvent *event)>;

    explicit XYZ_IPCtrl(QWidget *parent = nullptr);
    ~XYZ_IPCtrl() override;

    // The four field texts joined by "."; empty fields give empty parts.
    QString text() const;
    // Fills the fields from the dotted parts of ip, unchecked; missing parts leave
    // their fields as they are, extra parts are ignored.
    void setText(const QString &ip);
    void setAddress(const QString &ip);
    void focusNextField(int index);
    void focusCurrentField();
    void clearFieldFocus();
    void setMousePressHandler(const MousePressHandler &handler);

signals:
    void signalTextChanged(QLineEdit *editor);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    // Moves on from a full field; runs before the key press reaches the field.
    void textChanged(QLineEdit *editor);

private:
    void nextField(int index);
    void previousField(int index);
    void applyPalette();

    Ui::XYZ_IPCtrl *ui;
    QList<QLineEdit *> m_fields;
    QLineEdit *m_currentField;
    MousePressHandler m_mousePressHandler;
    QRegularExpressionValidator *m_validator;
};
