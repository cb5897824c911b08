/*
 * Draws a turning ring of lines driven by a timer. Each timeout moves the current line on by one
 * and asks for a repaint, in which every line's opacity follows from its distance behind the
 * current one. The running timer is also the spinning state that painting checks, so start() and
 * stop() switch the timer and the visibility together.
 */
#include "gui/widgets/WaitingSpinnerWidget.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

WaitingSpinnerWidget::WaitingSpinnerWidget(QWidget *parent, bool centerOnParent, bool disableParentWhenSpinning)
    : QWidget(parent)
    , m_centerOnParent(centerOnParent)
    , m_disableParentWhenSpinning(disableParentWhenSpinning)
{
    // Twice the outer radius plus one line width: 2 * (10 + 10) + 3 = 43 pixels.
    const int side = 2 * (innerRadius + lineLength) + lineWidth;
    setFixedSize(side, side);
    // Clicks go to whatever lies below: the spinner only shows that something is busy.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_timer, &QTimer::timeout, this, &WaitingSpinnerWidget::advance);
    updateTimerInterval();
    if (parent && m_centerOnParent)
        parent->installEventFilter(this);
    // Hidden explicitly, so that showing the parent does not show the spinner as well.
    hide();
}

void WaitingSpinnerWidget::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void WaitingSpinnerWidget::setNumberOfLines(int lines)
{
    // The count is used as a divisor and a modulus, so it must not be zero.
    m_numberOfLines = std::max(1, lines);
    // The old index could lie beyond a smaller ring.
    m_currentLine = 0;
    updateTimerInterval();
    update();
}

void WaitingSpinnerWidget::setRevolutionsPerSecond(double revolutions)
{
    m_revolutionsPerSecond = revolutions > 0 ? revolutions : 1.0;
    updateTimerInterval();
}

void WaitingSpinnerWidget::start()
{
    placeOnParent();
    show();
    if (parentWidget() && m_disableParentWhenSpinning)
        parentWidget()->setEnabled(false);
    m_timer.start();
    m_currentLine = 0;
}

void WaitingSpinnerWidget::stop()
{
    hide();
    if (parentWidget() && m_disableParentWhenSpinning)
        parentWidget()->setEnabled(true);
    m_timer.stop();
    m_currentLine = 0;
}

void WaitingSpinnerWidget::advance()
{
    m_currentLine = (m_currentLine + 1) % m_numberOfLines;
    update();
}

void WaitingSpinnerWidget::updateTimerInterval()
{
    // 12 lines at one turn per second give 1000 / 12, cut to 83 ms. The lower bound avoids a zero
    // interval, which would fire without pause.
    m_timer.setInterval(std::max(1, int(1000.0 / (m_numberOfLines * m_revolutionsPerSecond))));
}

void WaitingSpinnerWidget::placeOnParent()
{
    if (!parentWidget() || !m_centerOnParent)
        return;
    move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
}

bool WaitingSpinnerWidget::eventFilter(QObject *watched, QEvent *event)
{
    // A layout may resize the parent after the spinner was placed: keep it centred.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeOnParent();
    // The event is only observed; the parent still gets it.
    return QWidget::eventFilter(watched, event);
}

QColor WaitingSpinnerWidget::lineColor(int distanceBehindCurrent) const
{
    // Lines behind the current one fade linearly down to a faint trail.
    const double minimumAlpha = 0.15;
    // With 12 lines the current one has 1.0 and the sixth behind it 0.5; the eleventh would have
    // 0.08 and is raised to 0.15.
    const double share = 1.0 - double(distanceBehindCurrent) / m_numberOfLines;
    QColor color = m_color;
    color.setAlphaF(m_color.alphaF() * std::max(minimumAlpha, share));
    return color;
}

void WaitingSpinnerWidget::paintEvent(QPaintEvent *)
{
    if (!isSpinning())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(width() / 2.0, height() / 2.0);
    const double stepDegrees = 360.0 / m_numberOfLines;
    for (int line = 0; line < m_numberOfLines; ++line) {
        painter.save();
        painter.rotate(line * stepDegrees);
        const int behind = (m_currentLine - line + m_numberOfLines) % m_numberOfLines;
        painter.setBrush(lineColor(behind));
        // Drawn along the turned x axis, from 10 to 20 pixels off the centre.
        painter.drawRoundedRect(QRectF(innerRadius, -lineWidth / 2.0, lineLength, lineWidth), lineWidth / 2.0,
                                lineWidth / 2.0);
        painter.restore();
    }
}
