/*
 * Opens and closes a panel window under the header by moving its fixed height between 0 and
 * m_panelHeight. The minimum height doubles as the state: 0 means closed, and a new animation
 * starts from it. Requests go through animatePanelHeight, which drops the running animation
 * together with its completion callback before it starts another, so the last request wins. The
 * panel may be deleted elsewhere, which turns m_panel null, so it is checked before use.
 */
#include "gui/widgets/XYZ_Dropdown.h"

#include "gui/widgets/TintedIcon.h"
#include "ui_XYZ_Dropdown.h"

#include <QApplication>
#include <QVariantAnimation>

namespace {
constexpr int defaultPanelHeight = 200;
constexpr int alignRight = Qt::AlignRight;
} // namespace

XYZ_Dropdown::XYZ_Dropdown(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::XYZ_Dropdown)
    , m_watchedParent(parent)
{
    Q_ASSERT(parent);
    ui->setupUi(this);
    m_watchedParent->installEventFilter(this);
    setAutoFillBackground(true);
    // clicked comes from a click, not from setChecked, so the setChecked calls at the end of an
    // animation do not start another one.
    connect(ui->btnShow, SIGNAL(clicked(bool)), this, SLOT(showDropdown(bool)));
}

XYZ_Dropdown::~XYZ_Dropdown()
{
    // Must come before ui is deleted, because the completion callbacks use ui->btnShow.
    stopAnimation();
    m_watchedParent->removeEventFilter(this);
    delete ui;
}

void XYZ_Dropdown::setDropdownWidget(QWidget *widget, int value)
{
    stopAnimation();
    m_panel = widget;
    m_alignment = value;
    if (!m_panel)
        return;
    m_panel->setWindowFlags(Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint
                            | Qt::WindowStaysOnTopHint);
    m_panel->setAutoFillBackground(true);
    m_panel->hide();
    m_panel->setMinimumHeight(0);
    m_panel->setMaximumHeight(0);
    m_panelHeight = defaultPanelHeight;
}

void XYZ_Dropdown::addWidget(QWidget *widget)
{
    ui->horizontalLayout->addWidget(widget);
}

void XYZ_Dropdown::showDropdown(bool value)
{
    if (!m_panel)
        return;
    if (value) {
        positionPanel();
        animatePanelHeight(m_panelHeight, [this] { ui->btnShow->setChecked(true); });
        return;
    }
    // A panel that is already closed is left alone, so presses on the parent start no animation.
    if (m_panel->minimumHeight() == 0)
        return;
    positionPanel();
    animatePanelHeight(0, [this] {
        m_panel->hide();
        ui->btnShow->setChecked(false);
    });
}

// Unlike showDropdown, this neither places the panel nor sets the button's check state.
void XYZ_Dropdown::animatedShow()
{
    if (m_panel)
        animatePanelHeight(m_panelHeight, {});
}

void XYZ_Dropdown::animatedHide()
{
    if (m_panel)
        animatePanelHeight(0, [this] { m_panel->hide(); });
}

// Grows or shrinks the panel from the height it has now, so that a call during an
// animation turns it round; the time is the share of the duration that the distance
// takes of a full opening.
void XYZ_Dropdown::animatePanelHeight(int to, const std::function<void()> &whenDone)
{
    stopAnimation();
    const int from = m_panel->minimumHeight();
    m_panel->show();
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::Linear);
    const int fullDistance = qMax(1, m_panelHeight);
    // Opening from 50 to 200 with a duration of 1000 ms takes 1000 * 150 / 200 = 750 ms. The
    // 64-bit product cannot overflow, the divisor is at least 1, and qMin holds the time to the
    // full duration.
    animation->setDuration(int(qint64(m_duration) * qMin(qAbs(to - from), fullDistance) / fullDistance));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &height) { setPanelHeight(height.toInt()); });
    connect(animation, &QVariantAnimation::finished, this, [this, to, whenDone] {
        if (!m_panel)
            return;
        setPanelHeight(to);
        if (whenDone)
            whenDone();
    });
    // The animation deletes itself after stopping, which sets this QPointer back to null.
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void XYZ_Dropdown::setPanelHeight(int height)
{
    if (!m_panel)
        return;
    // Minimum and maximum stay equal; the bound that moves first keeps them ordered.
    if (height > m_panel->maximumHeight()) {
        m_panel->setMaximumHeight(height);
        m_panel->setMinimumHeight(height);
    } else {
        m_panel->setMinimumHeight(height);
        m_panel->setMaximumHeight(height);
    }
    m_panel->resize(m_panel->width(), height);
}

void XYZ_Dropdown::stopAnimation()
{
    if (!m_animation)
        return;
    // Disconnected first, so neither a height step nor the completion callback of the dropped run
    // comes through.
    m_animation->disconnect(this);
    m_animation->stop();
}

void XYZ_Dropdown::positionPanel()
{
    if (!m_panel || !isVisible())
        return;
    // A panel its owner never sized has the placeholder width of an unshown window;
    // it is measured at its natural size instead.
    if (!m_panel->testAttribute(Qt::WA_Resized))
        m_panel->adjustSize();
    // A narrower panel is widened to the header, so the alignment matters only for a wider one:
    // 300 under a header of 120, aligned right, gets x = 120 - 300 = -180.
    QPoint topLeft(0, height());
    if (m_panel->width() < width())
        m_panel->resize(width(), m_panel->height());
    else if (m_alignment == alignRight)
        topLeft.setX(width() - m_panel->width());
    m_panel->move(mapToGlobal(topLeft));
}

bool XYZ_Dropdown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedParent) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            positionPanel();
            break;
        // Presses on the parent's child widgets arrive here only when those ignore them and Qt
        // passes them up.
        case QEvent::MouseButtonPress:
            showDropdown(false);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool XYZ_Dropdown::event(QEvent *event)
{
    // Qt sends the application's change to windows only; a child widget learns it
    // as the change of the palette it inherits.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        applyPalette();
    return QWidget::event(event);
}

void XYZ_Dropdown::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyPalette();
}

void XYZ_Dropdown::applyPalette()
{
    const QColor color = QApplication::palette().color(QPalette::ButtonText);
    // Off shows the right arrow and On the down arrow, so the picture follows the button's check
    // state without another call.
    QIcon icon;
    icon.addPixmap(TintedIcon::tinted(QStringLiteral(":/XYZ_Images/right-arrow.svg"), color), QIcon::Normal,
                   QIcon::Off);
    icon.addPixmap(TintedIcon::tinted(QStringLiteral(":/XYZ_Images/down-arrow.svg"), color), QIcon::Normal,
                   QIcon::On);
    ui->btnShow->setIcon(icon);
}
