#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QPushButton;
class WaitingSpinnerWidget;

namespace Ui {
class InfoDlg;
}

// A frameless, always-on-top message panel with rounded corners. One object shows a
// message in four ways: modal with OK (execText), modal with the caller's buttons
// (execButtons, answering the number of the button clicked), non-modal while waiting
// with a turning spinner (showWaiting), and non-modal with a progress bar whose OK
// button appears once the bar is full (showProgress). The type given at construction
// sets the caption and icon: 1 Information, 2 Warning, 3 Critical, 4 Question.
//
// The modes keep no state of their own: each sets the widgets it needs and leaves
// the others as they were.
class InfoDlg : public QDialog
{
    Q_OBJECT

public:
    explicit InfoDlg(unsigned int type, QWidget *parent = nullptr);
    ~InfoDlg() override;

    void setCaption(const QString &text);
    void setButtonText(const QString &text);
    void setText(const QString &text);

    int execText(const QString &text);
    // Buttons added by earlier calls stay: new ones go before them in the row and
    // their numbers follow the old ones. Answers 0 when the window was closed
    // otherwise (Escape, OK).
    int execButtons(const QString &text, const QStringList &buttonTexts);
    void showText(const QString &text);
    void showWaiting(const QString &text);
    void showProgress(const QString &text, double value);

    WaitingSpinnerWidget *spinner() const { return m_spinner; }

signals:
    void closing();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void btnClick();

private:
    void applyType();
    void removeAddedButtons();
    void setToolWindow(bool bypassWindowManager);

    Ui::InfoDlg *ui;
    unsigned int type;
    QList<QPushButton *> buttons;
    WaitingSpinnerWidget *m_spinner;
    int result = 0;
};
