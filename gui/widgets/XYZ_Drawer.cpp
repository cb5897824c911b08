/*
 * Builds a side menu whose menu button runs one reused animation of the drawer's size property,
 * while addMenuItem puts in rows of an icon button and a label. The colours come from the
 * application palette and are taken anew through applyPalette on each show and each palette
 * change.
 */
#include "gui/widgets/XYZ_Drawer.h"

#include "gui/widgets/TintedIcon.h"
#include "ui_XYZ_Drawer.h"

#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QToolButton>

namespace {
constexpr int narrowWidth = 74;
constexpr int wideWidth = 150;
} // namespace

XYZ_Drawer::XYZ_Drawer(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::XYZ_Drawer)
{
    ui->setupUi(this);
    setAutoFillBackground(true);
    m_widthAnimation = new QPropertyAnimation(this, QByteArrayLiteral("size"), this);
    m_widthAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    m_widthAnimation->setDuration(470);
    ui->menuButton->setFlat(false);
    connect(ui->menuButton, &QPushButton::released, this, &XYZ_Drawer::toggle_animation);
    connect(m_widthAnimation, &QPropertyAnimation::valueChanged, this, &XYZ_Drawer::valueChaged);
}

XYZ_Drawer::~XYZ_Drawer()
{
    delete ui;
}

QToolButton *XYZ_Drawer::addMenuItem(const QPixmap &icon, const QString &text)
{
    auto *button = new QToolButton(this);
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(32, 32));
    button->setStyleSheet(QStringLiteral(
        "QToolButton {border: 0px;height: 40px;margin: 3px;padding-left: 10px;padding-right: 10px;}"));
    auto *label = new QLabel(text, this);
    // A narrow drawer cuts the text off instead of growing.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    row->addWidget(button);
    row->addWidget(label);
    // The index is fixed, so adding One and then Two gives the order menu button, Two, One. The
    // layout does not own the button and the label; they are children of the drawer and go with
    // it.
    ui->verticalLayout->insertLayout(1, row);
    return button;
}

void XYZ_Drawer::toggle_animation()
{
    m_widthAnimation->stop();
    const QSize current = size();
    m_widthAnimation->setStartValue(current);
    // Any width above 74 counts as open: a press at 74 aims for 150, one at 100 for 74, whichever
    // way the drawer was moving. The height stays the one at the press.
    m_widthAnimation->setEndValue(QSize(current.width() > narrowWidth ? narrowWidth : wideWidth, current.height()));
    m_widthAnimation->start();
}

void XYZ_Drawer::valueChaged(QVariant)
{
}

bool XYZ_Drawer::event(QEvent *event)
{
    // Qt sends the application's change to windows only; a child widget learns it
    // as the change of the palette it inherits.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        applyPalette();
    return QFrame::event(event);
}

void XYZ_Drawer::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
}

void XYZ_Drawer::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    raise();
    applyPalette();
}

void XYZ_Drawer::applyPalette()
{
    QPalette palette = QApplication::palette();
    // With the window colour as its button colour the button blends into the drawer. The palette
    // is set on the child alone, so the drawer gets no palette change from it that would call this
    // again.
    palette.setBrush(QPalette::All, QPalette::Button, QBrush(palette.color(QPalette::Window)));
    ui->menuButton->setPalette(palette);
    const QPixmap lines = TintedIcon::tinted(QStringLiteral(":/XYZ_Images/menu-lines.svg"),
                                             palette.color(QPalette::ButtonText));
    QIcon icon;
    icon.addPixmap(lines, QIcon::Normal, QIcon::Off);
    icon.addPixmap(lines, QIcon::Normal, QIcon::On);
    ui->menuButton->setIcon(icon);
}
