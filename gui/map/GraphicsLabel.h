#pragma once

#include "gui/map/AbstractGraphics.h"
#include "gui/map/GraphicsHelperClass.h"

#include <QFont>

class QDomDocument;
class QDomElement;

// The text box of the site map: a framed, filled box with a one-line caption. Bound
// to a site element it also serves as a text alarm: while its state is not 0 it shows
// the scene's text-alarm look (the alarm caption, the alarm colour or both), steadily
// in state 9 and in design mode, blinking with the scene otherwise.
class GraphicsLabel : public AbstractGraphics, public GraphicsHelperClass
{
    Q_OBJECT
public:
    static constexpr int alignLeft = Qt::AlignLeft;
    static constexpr int alignCentre = Qt::AlignCenter;
    static constexpr int alignRight = Qt::AlignRight;

    GraphicsLabel();
    void setItemSelected(bool on) override { AbstractGraphics::setItemSelected(on); }

    int type() const override;
    void resizeBy(int dx, int dy) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The caption only; the caller keeps the tree node's name column.
    void setCaption(const QString &caption) { m_caption = caption; }
    QString caption() const { return m_caption; }
    void setBorderVisible(bool on) { m_borderVisible = on; }
    bool borderVisible() const { return m_borderVisible; }
    void setFont(const QFont &font) { m_font = font; }
    QFont font() const { return m_font; }
    void setFontColor(const QColor &color) { m_fontColor = color; }
    QColor fontColor() const { return m_fontColor; }
    void setAlignment(int flags) { m_alignment = flags; }
    int alignment() const { return m_alignment; }
    // Kept for the scene, which hands the flag to every shape; a label never attaches.
    void setAttachToLine(bool on) { m_attachToLine = on; }
    bool attachToLine() const { return m_attachToLine; }
    // On a map scene a valid colour becomes the background and an invalid one leaves
    // it; elsewhere the background becomes white.
    void setVisualAlarm(int state, const QColor &color);

    // The box as drawn, 3 pixels into the inner rectangle.
    QRectF frameRect() const;
    // What the label shows in the current blink phase.
    QString shownText() const;
    QColor shownBackground() const;

    GraphicsLabel *clone() const override;
    QDomElement writeXml(QDomDocument &doc) const override;
    void readXml(const QDomElement &element) override;
    QString namePattern() const override;
    void joinScene(MapItemHost &scene, bool connect) override;
    bool showsParamsOnDoubleClick() const override { return true; }

private:
    bool m_attachToLine = true;
    QString m_caption;
    bool m_borderVisible = true;
    QFont m_font;
    QColor m_fontColor = Qt::black;
    int m_alignment = alignCentre;

    bool showsAlarmLook() const;
};
