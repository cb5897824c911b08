#pragma once

#include <QBasicTimer>
#include <QLabel>

// A label that reports clicks and double clicks and can underline its text while the
// pointer is over it. A press alone does nothing: the click is reported on release,
// so a double click reports clicked(), doubleClicked(), clicked().
class XYZ_Label : public QLabel
{
    Q_OBJECT

public:
    explicit XYZ_Label(QWidget *parent = nullptr);
    explicit XYZ_Label(const QString &text, QWidget *parent = nullptr);
    ~XYZ_Label() override;

    void setUnderlineOnHover(bool on) { m_underlineOnHover = on; }

signals:
    void clicked();
    void doubleClicked();

protected:
    // A timer that another party starts on the label reports one delayed click.
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setUnderline(bool on);

    QBasicTimer m_timer;
    bool m_underlineOnHover = false;
};
