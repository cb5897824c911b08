/*
 * Fills the form's labels, buttons and progress bar for each way of showing a message, then runs
 * the dialog modally or leaves it open. The exec calls return when the dialog ends, and a click on
 * an added button passes through btnClick, which stores the answer execButtons hands back; the
 * show calls return at once. Each of them sets the window flags anew, and Qt hides a window whose
 * flags change, so show() or exec() has to come after that.
 */
#include "gui/widgets/InfoDlg.h"

#include "gui/widgets/WaitingSpinnerWidget.h"
#include "ui_InfoDlg.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QStyle>

InfoDlg::InfoDlg(unsigned int type, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::InfoDlg)
    , type(type)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);

    const QPalette captionPalette = ui->lblCaption->palette();
    ui->progressBar->hide();
    ui->widget->setFixedHeight(100);

    // Centred on its parent but not disabling it; it takes the caption's text colour.
    m_spinner = new WaitingSpinnerWidget(ui->widget, true, false);
    m_spinner->setColor(captionPalette.color(QPalette::Text));
    ui->widget->layout()->addWidget(m_spinner);
    ui->widget->hide();

    applyType();

    // The translucent window shows only this frame: a panel with curved corners in
    // the application's colours.
    const QPalette appPalette = QGuiApplication::palette();
    // The name has to match the #bg in the style sheet. The selector keeps the border and
    // background to this frame; without it every child widget would get them too.
    ui->frame->setObjectName(QStringLiteral("bg"));
    ui->frame->setStyleSheet(QStringLiteral("QWidget#bg {background-color: %1; border: 2px solid %2; "
                                            "border-radius: 10px; } ")
                                 .arg(appPalette.color(QPalette::Window).name(),
                                      appPalette.color(QPalette::ToolTipText).name()));

    connect(ui->btnOK, &QPushButton::clicked, this, &InfoDlg::btnClick);
}

InfoDlg::~InfoDlg()
{
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void InfoDlg::applyType()
{
    QString caption = tr("Information");
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    switch (type) {
    case 2:
        caption = tr("Warning");
        icon = QStyle::SP_MessageBoxWarning;
        break;
    case 3:
        caption = tr("Critical");
        icon = QStyle::SP_MessageBoxCritical;
        break;
    case 4:
        caption = tr("Question");
        icon = QStyle::SP_MessageBoxQuestion;
        break;
    // Type 1 and any number outside 2 to 4 keep the Information caption and icon.
    default:
        break;
    }
    ui->lblCaption->setText(caption);
    ui->lblIcon->setPixmap(style()->standardIcon(icon).pixmap(32, 32, QIcon::Normal, QIcon::Off));
}

void InfoDlg::setCaption(const QString &text)
{
    ui->lblCaption->setText(text);
}

void InfoDlg::setButtonText(const QString &text)
{
    ui->btnOK->setText(text);
}

void InfoDlg::setText(const QString &text)
{
    ui->lblText->setText(text);
}

void InfoDlg::setToolWindow(bool bypassWindowManager)
{
    // The whole set is replaced, so the frameless and on-top hints of the constructor are named
    // again.
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (bypassWindowManager)
        flags |= Qt::X11BypassWindowManagerHint;
    setWindowFlags(flags);
}

int InfoDlg::execText(const QString &text)
{
    ui->lblText->setText(text);
    setToolWindow(true);
    setFixedSize(size());
    return exec();
}

int InfoDlg::execButtons(const QString &text, const QStringList &buttonTexts)
{
    ui->btnOK->hide();
    ui->lblText->setText(text);
    for (int i = 0; i < buttonTexts.size(); ++i) {
        auto *button = new QPushButton(buttonTexts.at(i), this);
        buttons.append(button);
        // btnClick first, so that the answer is set before close() ends exec().
        connect(button, &QPushButton::clicked, this, &InfoDlg::btnClick);
        connect(button, &QPushButton::clicked, this, &QWidget::close);
        // Position 0 of the row keeps its item and the new buttons follow from 1 on. Numbers come
        // from the list instead: after a call with two buttons, the next call's first one answers
        // 3.
        ui->btnLayout->insertWidget(i + 1, button);
    }
    // Cleared before exec(), so that closing without a click does not repeat the last answer.
    result = 0;
    setToolWindow(true);
    exec();
    return result;
}

void InfoDlg::showText(const QString &text)
{
    ui->lblText->setText(text);
    ui->widget->hide();
    setToolWindow(false);
    ui->widget->layout()->setSizeConstraint(QLayout::SetFixedSize);
    show();
}

void InfoDlg::removeAddedButtons()
{
    // Emptying the list as well lets the numbers of later buttons start at 1 again.
    qDeleteAll(buttons);
    buttons.clear();
}

void InfoDlg::showWaiting(const QString &text)
{
    removeAddedButtons();
    ui->lblText->setText(text);
    ui->widget->show();
    ui->btnOK->hide();
    m_spinner->start();
    setToolWindow(true);
    ui->widget->layout()->setSizeConstraint(QLayout::SetFixedSize);
    show();
}

void InfoDlg::showProgress(const QString &text, double value)
{
    removeAddedButtons();
    ui->lblText->setText(text);
    ui->progressBar->show();
    ui->btnOK->hide();
    ui->progressBar->setValue(int(value));
    setToolWindow(true);
    ui->widget->layout()->setSizeConstraint(QLayout::SetFixedSize);
    show();
    // Compares the untruncated value: with a maximum of 100, 99.9 shows as 99 and keeps OK hidden,
    // and 100.0 shows it.
    ui->btnOK->setVisible(double(ui->progressBar->maximum()) == value);
    setWindowState(Qt::WindowActive);
}

void InfoDlg::btnClick()
{
    // Relies on sender(), so it has to run as a slot of a button. The second added button has
    // index 1 and answers 2.
    const int index = buttons.indexOf(qobject_cast<QPushButton *>(sender()));
    result = index + 1; // indexOf gives -1 for OK, which answers 0
    emit closing();
}

void InfoDlg::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
