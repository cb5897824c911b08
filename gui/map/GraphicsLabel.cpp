/*
 * Draws a framed, filled text box and moves it to and from the workspace file. On each repaint,
 * paint asks shownText and shownBackground what to show; both rely on showsAlarmLook, which weighs
 * the blink phase, the alarm state and the presence of a map scene. The scene's alarm caption and
 * colour only stand in while painting, so a save or copy made meanwhile takes the label's own. A
 * label is usable once constructed, and joinScene then ties it to the scene's design mode and
 * blink phase.
 */
#include "gui/map/GraphicsLabel.h"

#include "base/model/Node.h"
#include "base/model/Utilities.h"
#include "gui/map/MapItemHost.h"
#include "gui/map/MapItemType.h"

#include <QDomDocument>
#include <QPainter>

namespace {
// The file keeps only a bold flag, so readXml can restore just these two weights: a font of weight
// 63 is saved as bold and comes back as 75.
constexpr int normalWeight = 50;
constexpr int boldWeight = 75;
// Weights above this count as bold in the file.
constexpr int boldFrom = 57;

// `absent` replaces a missing attribute only. One that is present but no number reads as 0, so
// borderVisible="yes" hides the border although its default is 1.
int intAttribute(const QDomElement &element, const QString &name, const QString &absent)
{
    return element.attribute(name, absent).toInt();
}
} // namespace

GraphicsLabel::GraphicsLabel()
    : m_caption(tr("New label"))
{
    setGraphicsItem(this);
    m_left = 0;
    m_top = 0;
    m_font.setWeight(normalWeight);
    m_font.setStyle(QFont::StyleNormal);
    m_font.setUnderline(false);
    m_font.setPointSize(9);
    setBackgroundColor(Qt::white);
    setItemKind(NodeType::Label);
    node()->type = NodeType::Label;
    node()->graphicsItem = this;
    // setCaption leaves the node's column 0 alone, so the constructor and readXml fill it
    // themselves; a clone's node holds the default caption until the caller writes there.
    node()->setData(0, m_caption);
    setZValue(15);
    setWidth(100);
    setHeight(40);
    setAlarmVisible(1);
    resizeBy(0, 0);
    setAcceptHoverEvents(true);
    setDesignMode(false);
}

int GraphicsLabel::type() const
{
    return MapItemType::Label;
}

void GraphicsLabel::resizeBy(int dx, int dy)
{
    AbstractGraphics::resizeBy(dx, dy);
}

// Shifted, not shrunk: edges at 0 and 100 give a box from 3 to 103.
QRectF GraphicsLabel::frameRect() const
{
    return {m_left + 3, m_top + 3, m_right - m_left, m_bottom - m_top};
}

// In the hidden blink phase this is false and the label shows its own look instead of vanishing.
// The callers use host() unchecked after it, so the host test must stay.
bool GraphicsLabel::showsAlarmLook() const
{
    return alarmVisible() && visualAlarmState() != 0 && host();
}

QString GraphicsLabel::shownText() const
{
    if (showsAlarmLook()) {
        // Mode 1 swaps the caption, mode 0 the background (see shownBackground) and mode 2 both;
        // another value changes neither.
        const int mode = host()->textAlarmMode();
        if (mode == 1 || mode == 2)
            return host()->alarmCaption();
    }
    return m_caption;
}

QColor GraphicsLabel::shownBackground() const
{
    if (showsAlarmLook()) {
        const int mode = host()->textAlarmMode();
        if (mode == 0 || mode == 2)
            return host()->textAlarmColor();
    }
    return m_backgroundColor;
}

void GraphicsLabel::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF frame = frameRect();
    m_pen.setColor(m_borderVisible ? m_borderColor : QColor(Qt::transparent));
    m_pen.setStyle(Qt::SolidLine);
    painter->setPen(m_pen);
    painter->setFont(m_font);
    painter->setBrush(QBrush(shownBackground(), Qt::SolidPattern));
    painter->setClipRect(boundingRect());
    painter->drawRect(frame);
    painter->setPen(m_fontColor);
    // The text starts 3 pixels inside the frame's left edge. Left and right alignment say nothing
    // of the vertical, so centring is added here.
    painter->drawText(QRectF(frame.x() + 3, frame.y(), frame.width() - 3, frame.height()),
                      m_alignment | Qt::AlignVCenter, shownText());
}

// The colour replaces the label's own background, which clone and writeXml take. The state is set
// with or without a scene.
void GraphicsLabel::setVisualAlarm(int state, const QColor &color)
{
    if (!host())
        setBackgroundColor(Qt::white);
    else if (color.isValid())
        setBackgroundColor(color);
    setVisualAlarmState(state);
}

// Only the look of the text box travels; its alignment, text colour and alarm
// binding start afresh.
QString GraphicsLabel::namePattern() const
{
    return QStringLiteral("label%1");
}

void GraphicsLabel::joinScene(MapItemHost &scene, bool connect)
{
    setDesignMode(scene.isDesignMode());
    setAttachToLine(scene.attachToLine());
    if (connect)
        follow(scene);
}

// The copy gets its own node and uuid from construction. Its position is cut to whole pixels
// before the shift: x 10.7 becomes 35.
GraphicsLabel *GraphicsLabel::clone() const
{
    auto *copy = new GraphicsLabel;
    copy->setCaption(m_caption);
    copy->setBackgroundColor(m_backgroundColor);
    copy->setBorderColor(m_borderColor);
    copy->setPositionXY(int(x()) + 25, int(y()) + 25);
    copy->setWidth(m_width);
    copy->setHeight(m_height);
    copy->setFont(m_font);
    return copy;
}

QDomElement GraphicsLabel::writeXml(QDomDocument &doc) const
{
    QDomElement element = doc.createElement(QStringLiteral("Item"));
    writeCommonAttributes(element);
    element.setAttribute(QStringLiteral("itemType"), QStringLiteral("Text"));
    // Written as the number of the Qt flags: 1 for left, 2 for right, 132 for centre.
    element.setAttribute(QStringLiteral("alignment"), QString::number(uint(m_alignment)));
    element.setAttribute(QStringLiteral("borderVisible"), m_borderVisible ? 1 : 0);
    element.setAttribute(QStringLiteral("width"), QString::number(m_width));
    element.setAttribute(QStringLiteral("height"), QString::number(m_height));
    element.setAttribute(QStringLiteral("caption"), m_caption);
    element.setAttribute(QStringLiteral("fontItalic"), m_font.style() != QFont::StyleNormal ? 1 : 0);
    element.setAttribute(QStringLiteral("fontBold"), m_font.weight() > boldFrom ? 1 : 0);
    element.setAttribute(QStringLiteral("fontUnderline"), m_font.underline() ? 1 : 0);
    element.setAttribute(QStringLiteral("fontSize"), m_font.pointSize());
    element.setAttribute(QStringLiteral("fontColor"), colorToText(m_fontColor));
    element.setAttribute(QStringLiteral("backgroundColor"), colorToText(m_backgroundColor));
    element.setAttribute(QStringLiteral("borderColor"), colorToText(m_borderColor));
    return element;
}

void GraphicsLabel::readXml(const QDomElement &element)
{
    readCommonAttributes(element);
    setWidth(element.attribute(QStringLiteral("width")).toInt());
    setHeight(element.attribute(QStringLiteral("height")).toInt());
    m_caption = element.attribute(QStringLiteral("caption"));
    m_fontColor = textToColor(element.attribute(QStringLiteral("fontColor")));
    m_borderVisible = intAttribute(element, QStringLiteral("borderVisible"), QStringLiteral("1")) != 0;
    node()->setData(0, m_caption);

    const bool bold = intAttribute(element, QStringLiteral("fontBold"), QString()) != 0;
    m_font.setWeight(bold ? boldWeight : normalWeight);
    const bool italic = intAttribute(element, QStringLiteral("fontItalic"), QString()) != 0;
    m_font.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal);
    m_font.setUnderline(intAttribute(element, QStringLiteral("fontUnderline"), QString()) != 0);
    // A missing size reads as 0, and a font sized in pixels is saved as -1; both leave the current
    // size.
    const int size = intAttribute(element, QStringLiteral("fontSize"), QString());
    if (size > 0)
        m_font.setPointSize(size);

    setBackgroundColor(textToColor(element.attribute(QStringLiteral("backgroundColor"))));
    setBorderColor(textToColor(element.attribute(QStringLiteral("borderColor"))));
    // Only the three known values are taken; a missing attribute reads as 0 and keeps the
    // alignment the label has.
    const int alignment = intAttribute(element, QStringLiteral("alignment"), QString());
    if (alignment == alignLeft || alignment == alignRight || alignment == alignCentre)
        m_alignment = alignment;
    resizeBy(0, 0);
}
