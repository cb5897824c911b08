/*
 * Turns mouse events on a label into signals: a release emits clicked(), a double click emits
 * doubleClicked(), and entering or leaving switches the underline when that is turned on.
 */
#include "gui/widgets/XYZ_Label.h"

#include <QDebug>

XYZ_Label::XYZ_Label(QWidget *parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

XYZ_Label::XYZ_Label(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

XYZ_Label::~XYZ_Label()
{
    if (m_timer.isActive())
        m_timer.stop();
}

void XYZ_Label::timerEvent(QTimerEvent *)
{
    m_timer.stop();
    emit clicked();
}

// Not passed on: the label neither selects text nor activates links, and the press
// does not reach the parent.
void XYZ_Label::mousePressEvent(QMouseEvent *)
{
}

// The event is not examined, so the release of any button counts as a click.
void XYZ_Label::mouseReleaseEvent(QMouseEvent *)
{
    emit clicked();
}

void XYZ_Label::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
    qDebug() << "DBL";
}

void XYZ_Label::enterEvent(QEvent *)
{
    if (m_underlineOnHover)
        setUnderline(true);
}

void XYZ_Label::leaveEvent(QEvent *)
{
    if (m_underlineOnHover)
        setUnderline(false);
}

void XYZ_Label::setUnderline(bool on)
{
    // A copy is changed, so the font's other properties survive.
    QFont underlined = font();
    underlined.setUnderline(on);
    setFont(underlined);
}
