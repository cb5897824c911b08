#pragma once

#include <QWidget>

class QLineEdit;

// The editor of a file-path property: a line edit and a "..." button in one row.
// With buttonOnly set the button only reports the click; otherwise it lets the user
// choose a file first.
class FileEdit : public QWidget
{
    Q_OBJECT

public:
    explicit FileEdit(QWidget *parent = nullptr);

    // Shows a path; emits nothing.
    void setPathText(const QString &text);
    void setPathFilter(const QString &filter);
    // Hides the line edit; the button stays.
    void setLineEditHidden(bool hidden);

    bool buttonOnly = false;

signals:
    // The user changed the path, by typing or through the file dialog.
    void filePathChanged(const QString &filePath);
    void btnClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private slots:
    void buttonClicked();

private:
    QLineEdit *lineEdit;
    QString filter;
};
