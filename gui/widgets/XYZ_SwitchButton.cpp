/*
 * Builds the switch from four stacked child widgets and keeps them in step with m_value and
 * m_enabled. A mouse press starts two animations, one moving the knob and one widening or
 * narrowing the coloured track part, while setValue jumps to the end state; both take their
 * targets from knobRest and trackPartRest and end in valueChanged. That signal also drives
 * updateFirstLabelStyle, which recolours the first text.
 */
#include "gui/widgets/XYZ_SwitchButton.h"

#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

// Half of the switch's height of 24, which makes the ends of the track half circles.
const int trackRadius = 12;
// The knob is as high as the track inside its one-pixel rim.
const int knobSide = 22;
// Placed without animation, and at the start of a slide towards "on", the off knob
// sits at the track's very edge rather than at its resting place (1, 1).
const QPoint knobOffEdge(0, 1);

QString whiteBoldStyle()
{
    return QStringLiteral("color: rgb(255, 255, 255); font-weight: bold;");
}

} // namespace

XYZ_SwitchButton::XYZ_SwitchButton(QWidget *parent, const QString &text1, const QString &text2)
    : QWidget(parent)
{
    // Comes first: SwitchCircle takes its size from the parent's height, 24 - 2 = 22.
    setFixedSize(75, 24);

    // Creation order is painting order: the knob lies on top of everything, and the
    // track part, when wide, covers the second text.
    m_secondLabel = new QLabel(this);
    m_trackPart = new SwitchBackground(this, m_onColor);
    m_firstLabel = new QLabel(this);
    m_knob = new SwitchCircle(this);
    m_knobAnimation = new QPropertyAnimation(m_knob, "pos", this);
    m_trackPartAnimation = new QPropertyAnimation(m_trackPart, "size", this);

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    m_secondLabel->setText(text2);
    m_firstLabel->setText(text1);
    m_secondLabel->move(37, 5);
    m_firstLabel->move(12, 5);
    m_secondLabel->setStyleSheet(whiteBoldStyle());
    m_firstLabel->setStyleSheet(whiteBoldStyle());

    m_trackPart->resize(knobSide, knobSide);
    // Fixes the height, so that the size animation changes the width alone and trackPartRest can
    // read the side back from it.
    m_trackPart->setFixedHeight(knobSide);
    m_trackPart->move(1, 1);
    m_knob->move(1, 1);

    // Connected before the emit below, which thereby gives the first text its initial colour.
    connect(this, &XYZ_SwitchButton::valueChanged, this, &XYZ_SwitchButton::updateFirstLabelStyle);
    emit valueChanged(false);
}

XYZ_SwitchButton::~XYZ_SwitchButton() = default;

void XYZ_SwitchButton::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_knob->move(value ? knobRest(true) : knobOffEdge);
    m_trackPart->resize(trackPartRest(value));
    // The first text's visibility depends on the value as well, so a disabled switch needs this
    // after a change.
    setEnabled(m_enabled);
    emit valueChanged(value);
}

void XYZ_SwitchButton::setEnabled(bool on)
{
    m_enabled = on;
    m_knob->setEnabled(on);
    m_trackPart->setEnabled(on);
    // A disabled track is not filled with the off colour, so the text could not blend into it;
    // while off it is hidden instead.
    m_firstLabel->setVisible(on || m_value);
    QWidget::setEnabled(on);
}

void XYZ_SwitchButton::setColor(const QColor &color)
{
    m_offColor = color;
    updateFirstLabelStyle();
}

void XYZ_SwitchButton::setTextOn(const QString &text)
{
    m_firstLabel->setText(text);
}

QString XYZ_SwitchButton::textOn() const
{
    return m_firstLabel->text();
}

void XYZ_SwitchButton::setTextOff(const QString &text)
{
    m_secondLabel->setText(text);
}

QString XYZ_SwitchButton::textOff() const
{
    return m_secondLabel->text();
}

void XYZ_SwitchButton::mousePressEvent(QMouseEvent *)
{
    if (!m_enabled)
        return;
    m_knobAnimation->stop();
    m_trackPartAnimation->stop();
    // Set at each press, so a new m_duration applies from the next click.
    m_knobAnimation->setDuration(m_duration);
    m_trackPartAnimation->setDuration(m_duration);

    // A click during a slide starts again from the resting place, not from where the
    // knob is.
    const bool target = !m_value;
    m_knobAnimation->setStartValue(target ? knobOffEdge : knobRest(true));
    // At 75 pixels wide, switching on slides the knob from x = 0 to 53 and widens the track part
    // from 22 to 73; switching off ends at x = 1 and width 22.
    m_knobAnimation->setEndValue(knobRest(target));
    m_trackPartAnimation->setStartValue(trackPartRest(m_value));
    m_trackPartAnimation->setEndValue(trackPartRest(target));
    m_knobAnimation->start();
    m_trackPartAnimation->start();

    // The value changes at the press, not at the end of the slide; it is set after the start
    // values were taken from the old one.
    m_value = target;
    emit valueChanged(target);
}

void XYZ_SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_borderColor);
    // The rim is what the second, one pixel smaller rectangle leaves uncovered; when disabled, the
    // whole track stays in the border colour.
    painter.drawRoundedRect(0, 0, width(), height(), trackRadius, trackRadius);
    if (m_enabled) {
        painter.setBrush(m_offColor);
        painter.drawRoundedRect(1, 1, width() - 2, height() - 2, trackRadius, trackRadius);
    }
}

void XYZ_SwitchButton::updateFirstLabelStyle()
{
    if (m_value) {
        m_firstLabel->setStyleSheet(whiteBoldStyle());
        return;
    }
    m_firstLabel->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3); font-weight: bold;")
                                    .arg(m_offColor.red())
                                    .arg(m_offColor.green())
                                    .arg(m_offColor.blue()));
}

QPoint XYZ_SwitchButton::knobRest(bool on) const
{
    // 75 - 22 = 53: the knob's right side then meets the switch's edge.
    return on ? QPoint(width() - knobSide, 1) : QPoint(1, 1);
}

QSize XYZ_SwitchButton::trackPartRest(bool on) const
{
    const int side = m_trackPart->height();
    return on ? QSize(width() - 2, side) : QSize(side, side);
}

XYZ_SwitchButton::SwitchBackground::SwitchBackground(QWidget *parent, const QColor &color)
    : QWidget(parent)
    , m_color(color)
{
}

XYZ_SwitchButton::SwitchBackground::~SwitchBackground() = default;

void XYZ_SwitchButton::SwitchBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (m_enabled) {
        painter.setBrush(m_color);
        // Drawn 24 high in a 22 high widget at y = 1, so that its curve matches the track's
        // outline; the top and bottom rows are clipped.
        painter.drawRoundedRect(0, -1, width(), height() + 2, trackRadius, trackRadius);
        return;
    }
    painter.setBrush(QColor(150, 150, 150));
    painter.drawRoundedRect(0, 0, width(), height(), 10, 10);
    painter.drawRoundedRect(1, 1, width() - 2, height() - 2, 8, 8);
}

XYZ_SwitchButton::SwitchCircle::SwitchCircle(QWidget *parent)
    : QWidget(parent)
    , m_shineEnabled(3, 18, 20, 4)
    , m_shineDisabled(3, 18, 20, 4)
{
    const int side = parent->height() - 2;
    setFixedSize(side, side);

    m_face = QRadialGradient(side / 2.0, side / 2.0, 12);
    m_face.setColorAt(0, Qt::white);
    m_face.setColorAt(0.6, Qt::white);
    m_face.setColorAt(1, QColor(205, 205, 205));

    m_shineEnabled.setColorAt(0, Qt::white);
    m_shineEnabled.setColorAt(0.55, QColor(230, 230, 230));
    m_shineEnabled.setColorAt(0.72, Qt::white);
    m_shineEnabled.setColorAt(1, Qt::white);

    m_shineDisabled.setColorAt(0, QColor(230, 230, 230));
    m_shineDisabled.setColorAt(0.55, QColor(210, 210, 210));
    m_shineDisabled.setColorAt(0.72, QColor(230, 230, 230));
    m_shineDisabled.setColorAt(1, QColor(230, 230, 230));
}

XYZ_SwitchButton::SwitchCircle::~SwitchCircle() = default;

void XYZ_SwitchButton::SwitchCircle::paintEvent(QPaintEvent *)
{
    const int side = width();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_rimColor);
    // Discs of 22, 20, 18 and, while enabled, 16 pixels lie on each other; what a smaller one
    // leaves free shows as a ring.
    painter.drawEllipse(0, 0, side, side);
    painter.setBrush(m_face);
    painter.drawEllipse(1, 1, side - 2, side - 2);
    painter.setBrush(QColor(210, 210, 210));
    painter.drawEllipse(2, 2, side - 4, side - 4);
    if (m_enabled) {
        painter.setBrush(m_shineEnabled);
        painter.drawEllipse(3, 3, side - 6, side - 6);
    } else {
        painter.setBrush(m_shineDisabled);
        painter.drawEllipse(3, 3, 14, 14);
    }
}
