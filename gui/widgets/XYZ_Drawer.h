#pragma once

#include <QFrame>
#include <QVariant>

class QPixmap;
class QPropertyAnimation;
class QToolButton;
namespace Ui {
class XYZ_Drawer;
}

// A narrow side menu: a menu button on top and below it a column of icon buttons
// with text labels. The menu button widens the drawer to 150 pixels so that the
// labels show, and narrows it back to 74, in an animation that a new press restarts
// from the width reached.
class XYZ_Drawer : public QFrame
{
    Q_OBJECT

public:
    explicit XYZ_Drawer(QWidget *parent = nullptr);
    ~XYZ_Drawer() override;

    // The item goes directly below the menu button, above the items added before.
    QToolButton *addMenuItem(const QPixmap &icon, const QString &text);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void toggle_animation();
    void valueChaged(QVariant value);

private:
    void applyPalette();

    Ui::XYZ_Drawer *ui;
    QPropertyAnimation *m_widthAnimation;
};
