#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;
namespace Ui {
class XYZ_Dropdown;
}

// A header row with a toggle button and a caption; the button opens, below the row,
// a panel widget given by the owner, growing it downwards in an animation, and closes
// it the same way. The calls return at once: the animation runs on the event loop and
// its end completes the change (the panel hidden, the button's check state set). A
// call during an animation turns it round from the height reached. A mouse press on
// the parent closes an open panel.
class XYZ_Dropdown : public QWidget
{
    Q_OBJECT

public:
    // The parent must not be null: its moves and presses are watched.
    explicit XYZ_Dropdown(QWidget *parent);
    ~XYZ_Dropdown() override;

    // alignment 2 (Qt::AlignRight) lines up the right edges of a panel wider than the
    // header; any other value the left edges.
    void setDropdownWidget(QWidget *widget, int value);
    void setDuration(int ms) { m_duration = ms; }
    void addWidget(QWidget *widget);

public slots:
    void showDropdown(bool value);
    void animatedShow();
    void animatedHide();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void positionPanel();
    void animatePanelHeight(int to, const std::function<void()> &whenDone);
    void setPanelHeight(int height);
    void stopAnimation();
    void applyPalette();

    Ui::XYZ_Dropdown *ui;
    QPointer<QWidget> m_panel;
    QWidget *m_watchedParent;
    QPointer<QVariantAnimation> m_animation;
    int m_duration = 1000;
    int m_panelHeight = 0;
    int m_alignment = 0;
};
