#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A busy indicator: a ring of short lines of which one is drawn at full strength
// and the ones behind it fade out, the ring turning one line per step. It draws
// nothing while stopped. Centred on its parent when asked, and optionally
// disables the parent while it turns (re-enabling it when stopped).
class WaitingSpinnerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WaitingSpinnerWidget(QWidget *parent = nullptr, bool centerOnParent = true,
                                  bool disableParentWhenSpinning = true);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }

    // Lines per turn and turns per second; the defaults suit a 40-pixel ring.
    void setNumberOfLines(int lines);
    void setRevolutionsPerSecond(double revolutions);

    bool isSpinning() const { return m_timer.isActive(); }
    // The line drawn at full strength; it moves on at every step while spinning.
    int currentLine() const { return m_currentLine; }

public slots:
    void start();
    void stop();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void advance();
    void updateTimerInterval();
    void placeOnParent();
    QColor lineColor(int distanceBehindCurrent) const;

    QColor m_color = Qt::black;
    QTimer m_timer;
    int m_numberOfLines = 12;
    double m_revolutionsPerSecond = 1.0;
    int m_currentLine = 0;
    bool m_centerOnParent;
    bool m_disableParentWhenSpinning;

    static constexpr int lineLength = 10;
    static constexpr int lineWidth = 3;
    static constexpr int innerRadius = 10;
};
