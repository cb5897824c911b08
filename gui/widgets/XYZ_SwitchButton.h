#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

// A two-state slide switch, 75 x 24 pixels: a rounded track with a bold text at each
// end and a round knob that slides to the other end when the switch is clicked. While
// on, a coloured track part grows behind the knob and the first text shows; while off,
// the second text shows on the off-coloured track. Every change of the value is
// reported through valueChanged.
class XYZ_SwitchButton : public QWidget
{
    Q_OBJECT

public:
    class SwitchBackground;
    class SwitchCircle;

    // text1 stands at the left end (read while on), text2 at the right end (read
    // while off).
    explicit XYZ_SwitchButton(QWidget *parent = nullptr, const QString &text1 = QString(),
                              const QString &text2 = QString());
    ~XYZ_SwitchButton() override;

    bool value() const { return m_value; }
    // Places the knob at once, without animation.
    void setValue(bool value);
    // Hides QWidget::setEnabled: a disabled switch also paints its parts grey and,
    // while off, hides its first text.
    void setEnabled(bool on);
    void setDuration(int milliseconds) { m_duration = milliseconds; }
    // The off colour: the track's fill and, while off, the first text's colour, so
    // that the text disappears into the track.
    void setColor(const QColor &color);
    void setTextOn(const QString &text);
    QString textOn() const;
    void setTextOff(const QString &text);
    QString textOff() const;

signals:
    void valueChanged(bool newvalue);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateFirstLabelStyle();
    // Where knob and track part rest for a value.
    QPoint knobRest(bool on) const;
    QSize trackPartRest(bool on) const;

    bool m_value = false;
    int m_duration = 100;
    QColor m_borderColor{120, 120, 120};
    QColor m_onColor{154, 205, 50};
    QColor m_offColor;
    QLabel *m_secondLabel;
    SwitchBackground *m_trackPart;
    QLabel *m_firstLabel;
    SwitchCircle *m_knob;
    bool m_enabled = true;
    QPropertyAnimation *m_knobAnimation;
    QPropertyAnimation *m_trackPartAnimation;
};

// The coloured part of the track behind the knob; it is as wide as the knob while off
// and spans the track while on.
class XYZ_SwitchButton::SwitchBackground : public QWidget
{
    Q_OBJECT

public:
    SwitchBackground(QWidget *parent, const QColor &color);
    ~SwitchBackground() override;

    // Only stores the flag: the switch repaints its parts itself.
    void setEnabled(bool on) { m_enabled = on; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    bool m_enabled = true;
};

// The knob: a white disc with a grey rim, a rounded shine while enabled and a flat
// grey face while disabled.
class XYZ_SwitchButton::SwitchCircle : public QWidget
{
    Q_OBJECT

public:
    explicit SwitchCircle(QWidget *parent);
    ~SwitchCircle() override;

    // Only stores the flag: the switch repaints its parts itself.
    void setEnabled(bool on) { m_enabled = on; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_rimColor{120, 120, 120};
    QRadialGradient m_face;
    QLinearGradient m_shineEnabled;
    QLinearGradient m_shineDisabled;
    bool m_enabled = true;
};
