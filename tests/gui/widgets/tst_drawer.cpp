/*
 * Drives a sliding drawer and a header row with a drop-down panel through real mouse events, then
 * checks their geometry, icons and animation state. Two fixtures build a shown window for a test;
 * their constructors also look up the inner buttons and animations, by object name or by type,
 * because the tests reach the widgets' internals that way. Timing is handled in two ways: either
 * an animation is shortened and its result polled with the QTRY macros, or it is moved by hand
 * with setCurrentTime so that a halfway state can be checked exactly.
 */
#include "gui/widgets/XYZ_Drawer.h"
#include "gui/widgets/XYZ_Dropdown.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtTest>

namespace {

// A shown drawer whose width animation runs fast.
struct DrawerWindow
{
    DrawerWindow()
        : drawer(&window)
        , menuButton(drawer.findChild<QPushButton *>(QStringLiteral("menuButton")))
        , animation(drawer.findChild<QPropertyAnimation *>())
    {
        // The drawer gets its geometry by hand, as no layout manages it, so the animation alone
        // decides its width afterwards. It starts at 70, below the narrow resting width of 74, and
        // the first press therefore widens it.
        window.resize(400, 300);
        drawer.setGeometry(0, 0, 70, 300);
        window.show();
        // QVERIFY returns from the enclosing function on failure. Here that is only the
        // constructor: the failure is recorded, but the body of the test that built the fixture
        // still runs.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void pressMenu() { QTest::mouseClick(menuButton, Qt::LeftButton); }

    // Order matters: the window is built before the drawer that takes it as parent, and destroyed
    // after it. The drawer thus leaves its parent's child list first, and the window never tries
    // to delete a member object. The two pointers come last because their initialisers search the
    // finished drawer.
    QWidget window;
    XYZ_Drawer drawer;
    QPushButton *menuButton;
    QPropertyAnimation *animation;
};

// A shown header row over a parent window, with a panel that opens below it.
struct DropdownWindow
{
    // The panel width is compared with a header a little under 600 pixels wide: the default 300 is
    // narrower, 800 is wider, and 0 leaves the panel unsized.
    explicit DropdownWindow(int panelWidth = 300, int alignment = 0)
        : dropdown(new XYZ_Dropdown(&window))
        , button(dropdown->findChild<QToolButton *>(QStringLiteral("btnShow")))
    {
        // The stretch takes the spare height, so the header stays at the top and leaves empty
        // window area below it, where the tests can press.
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(dropdown);
        layout->addStretch();
        window.resize(600, 400);
        window.move(100, 50);
        // Width 0: a panel its owner never sized, with contents of its own.
        if (panelWidth > 0) {
            panel.resize(panelWidth, 10);
        } else {
            auto *panelLayout = new QVBoxLayout(&panel);
            panelLayout->addWidget(new QLabel(QStringLiteral("Contents")));
        }
        dropdown->setDropdownWidget(&panel, alignment);
        dropdown->setDuration(40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Height and minimum height must both have reached 200, so a panel still on its way, say at
    // 100, does not count as open. The panel's own starting height of 10 plays no part.
    bool isOpen() const { return panel.isVisible() && panel.height() == 200 && panel.minimumHeight() == 200; }
    // Requires the minimum height to be back at 0 as well, so that a hidden panel with a leftover
    // minimum from its last opening is not taken for closed.
    bool isClosed() const { return panel.isHidden() && panel.minimumHeight() == 0; }
    // Finds the animation among the drop-down's children, whatever its name, and skips those that
    // are not running. Returns null when the panel is at rest, which tests use as proof that
    // nothing was started.
    QVariantAnimation *runningAnimation() const
    {
        for (auto *animation : dropdown->findChildren<QVariantAnimation *>()) {
            if (animation->state() == QAbstractAnimation::Running)
                return animation;
        }
        return nullptr;
    }

    // Declared first: destroyed after the drop-down that refers to it.
    QWidget panel;
    QWidget window;
    // Lives on the heap and belongs to the window through its layout, unlike the panel, which
    // stays a member of the fixture.
    XYZ_Dropdown *dropdown;
    QToolButton *button;
};

} // namespace

// Qt Test runs the private slots as tests, apart from initTestCase, which runs once before them,
// and the slots ending in _data, which fill the table for the test of the same name.
class TestDrawer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawerPressesAlternateWidths();
    void drawerPressDuringAnimationTurnsFromWidthReached_data();
    void drawerPressDuringAnimationTurnsFromWidthReached();
    void drawerItemsStackNewestFirst();
    void drawerMenuIconTakesButtonTextColour();
    void dropdownOpensAndClosesByItsButton();
    void dropdownCallReturnsBeforeTheAnimationEnds();
    void parentPressClosesOnlyAnOpenPanel();
    void panelLinesUpUnderTheHeader_data();
    void panelLinesUpUnderTheHeader();
    void dropdownCallDuringAnimationTurnsRound();
    void dropdownWithoutPanelDoesNothing();
    void dropdownArrowShowsCheckState();
};

void TestDrawer::initTestCase()
{
    // Registers the compiled-in resources explicitly; when they sit in a static library, the
    // linker may otherwise drop their initialiser. The macro has to be used outside any namespace,
    // which a member of a global class satisfies.
    Q_INIT_RESOURCE(xyz_images);
}

void TestDrawer::drawerPressesAlternateWidths()
{
    DrawerWindow w;
    QVERIFY(w.animation);
    QCOMPARE(w.animation->duration(), 470);
    QCOMPARE(w.animation->easingCurve().type(), QEasingCurve::InOutCubic);
    QCOMPARE(w.drawer.width(), 70);
    // The default of 470 ms is checked first and only then shortened, to keep the four presses
    // below quick.
    w.animation->setDuration(30);

    // The narrow state settles at 74, not at the initial 70, and 74 must still count as narrow for
    // the third press to widen again.
    for (int width : {150, 74, 150, 74}) {
        w.pressMenu();
        QTRY_COMPARE(w.drawer.width(), width);
        QCOMPARE(w.drawer.height(), 300);
    }
}

void TestDrawer::drawerPressDuringAnimationTurnsFromWidthReached_data()
{
    QTest::addColumn<int>("startWidth");
    QTest::addColumn<int>("pausedAt"); // ms of the 470 ms animation
    QTest::addColumn<int>("turnsTowards");
    // The easing is InOutCubic, so half the time is half the way: from 70 towards 150, 235 ms
    // gives 110, which is past 74, and the next press narrows. At 100 ms the progress is 4 *
    // (100/470)^3, about 0.039, so the width is only about 73 and the press widens again. From 150
    // towards 74, halfway is 112, still wide, and the drawer goes on narrowing.
    QTest::newRow("widening, past 74") << 70 << 235 << 74;
    QTest::newRow("widening, still narrow") << 70 << 100 << 150;
    QTest::newRow("narrowing, still wide") << 150 << 235 << 74;
}

void TestDrawer::drawerPressDuringAnimationTurnsFromWidthReached()
{
    QFETCH(int, startWidth);
    QFETCH(int, pausedAt);
    QFETCH(int, turnsTowards);
    DrawerWindow w;
    w.drawer.resize(startWidth, 300);
    w.pressMenu();
    // Pausing first keeps the clock from moving the animation on between setting the time and
    // reading the size.
    w.animation->pause();
    w.animation->setCurrentTime(pausedAt);
    const QSize reached = w.drawer.size();
    // Without real movement, the start value checked below could not tell the width reached from
    // the width at the beginning.
    QVERIFY(reached.width() != startWidth);

    w.pressMenu();
    QCOMPARE(w.animation->state(), QAbstractAnimation::Running);
    QCOMPARE(w.animation->startValue().toSize(), reached);
    QCOMPARE(w.animation->endValue().toSize(), QSize(turnsTowards, 300));
    // Jumping to the end applies the final value at once, so no polling is needed.
    w.animation->setCurrentTime(w.animation->duration());
    QCOMPARE(w.drawer.width(), turnsTowards);
}

void TestDrawer::drawerItemsStackNewestFirst()
{
    XYZ_Drawer drawer;
    QPixmap icon(32, 32);
    icon.fill(Qt::darkGreen);
    QList<QToolButton *> buttons;
    for (const char *text : {"A", "B", "C"})
        buttons << drawer.addMenuItem(icon, QString::fromLatin1(text));

    auto *layout = qobject_cast<QVBoxLayout *>(drawer.layout());
    QCOMPARE(layout->itemAt(0)->widget(), drawer.findChild<QPushButton *>(QStringLiteral("menuButton")));
    QStringList order;
    // Item 0 is the menu button, so the rows start at 1. Each new row goes in directly below that
    // button, which reverses the order: row 1 holds "C", added last, and 3 - i turns the row
    // number back into the index of its button, here 2.
    for (int i = 1; i <= 3; ++i) {
        auto *row = qobject_cast<QHBoxLayout *>(layout->itemAt(i)->layout());
        QVERIFY(row);
        QCOMPARE(row->spacing(), 1);
        auto *label = qobject_cast<QLabel *>(row->itemAt(1)->widget());
        QCOMPARE(label->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        order << label->text();
        QCOMPARE(row->itemAt(0)->widget(), buttons.at(3 - i));
    }
    QCOMPARE(order, QStringList({"C", "B", "A"}));
    QVERIFY(buttons.first()->autoRaise());
    QCOMPARE(buttons.first()->iconSize(), QSize(32, 32));
}

void TestDrawer::drawerMenuIconTakesButtonTextColour()
{
    DrawerWindow w;
    const QPalette palette = QApplication::palette();
    QCOMPARE(w.menuButton->palette().color(QPalette::Button), palette.color(QPalette::Window));
    QVERIFY(!w.menuButton->isFlat());
    const QImage lines = w.menuButton->icon().pixmap(32, 32).toImage();
    QVERIFY(!lines.isNull());
    // The middle line of the three, drawn in the palette's button text colour.
    QCOMPARE(lines.pixelColor(16, 16).rgb(), palette.color(QPalette::ButtonText).rgb());
    // Two pixels from the top lies above the first line, where the icon has to stay transparent.
    QCOMPARE(lines.pixelColor(16, 2).alpha(), 0);

    QPalette dark = palette;
    dark.setColor(QPalette::ButtonText, QColor(250, 200, 0));
    QApplication::setPalette(dark);
    // Polled, since the icon may be redrawn only after the palette change has been delivered.
    QTRY_COMPARE(w.menuButton->icon().pixmap(32, 32).toImage().pixelColor(16, 16).rgb(), QColor(250, 200, 0).rgb());
    // The palette belongs to the whole application, so the tests that follow need the old one
    // back.
    QApplication::setPalette(palette);
}

void TestDrawer::dropdownOpensAndClosesByItsButton()
{
    DropdownWindow w;
    QVERIFY(w.isClosed());
    QVERIFY(w.panel.windowFlags().testFlag(Qt::FramelessWindowHint));

    QTest::mouseClick(w.button, Qt::LeftButton);
    QTRY_VERIFY(w.isOpen());
    QVERIFY(w.button->isChecked());

    QTest::mouseClick(w.button, Qt::LeftButton);
    QTRY_VERIFY(w.isClosed());
    QVERIFY(!w.button->isChecked());
}

void TestDrawer::dropdownCallReturnsBeforeTheAnimationEnds()
{
    DropdownWindow w;
    w.dropdown->setDuration(1000);
    // No nested event loop: a timer due at once has not fired when the call
    // returns, and the opening is under way.
    bool loopRan = false;
    QTimer::singleShot(0, &w.panel, [&loopRan] { loopRan = true; });
    w.dropdown->showDropdown(true);
    QVERIFY(!loopRan);
    QVERIFY(w.runningAnimation());
    // The button becomes checked only when the panel is fully open, not when the opening starts.
    QVERIFY(!w.button->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(w.isOpen(), 5000);
    QVERIFY(w.button->isChecked());

    w.dropdown->showDropdown(false);
    // Closing is animated too: the panel stays visible until its height has run down.
    QVERIFY(w.panel.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(w.isClosed(), 5000);
    QVERIFY(!w.button->isChecked());
}

void TestDrawer::parentPressClosesOnlyAnOpenPanel()
{
    DropdownWindow w;
    // With the panel closed, a press on the parent must not start an animation, not even one that
    // closes what is closed already.
    QTest::mousePress(&w.window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QVERIFY(!w.runningAnimation());
    QVERIFY(w.isClosed());

    w.dropdown->showDropdown(true);
    QTRY_VERIFY(w.isOpen());
    QTest::mousePress(&w.window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QTRY_VERIFY(w.isClosed());
    QVERIFY(!w.button->isChecked());
}

void TestDrawer::panelLinesUpUnderTheHeader_data()
{
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("rightEdgesLineUp");
    QTest::addColumn<bool>("widened");
    QTest::newRow("wide, aligned right") << 800 << int(Qt::AlignRight) << true << false;
    QTest::newRow("wide, aligned left") << 800 << 0 << false << false;
    // Any alignment other than right is expected to behave like left.
    QTest::newRow("wide, other alignment") << 800 << int(Qt::AlignHCenter) << false << false;
    // Once widened to the header, the panel meets it at both edges, so checking the left edge is
    // enough even though right alignment was asked for.
    QTest::newRow("narrow, widened") << 300 << int(Qt::AlignRight) << false << true;
    // A top-level widget that was never resized reports Qt's default width of 640, more than the
    // header has. The row therefore expects the header's width although width() alone would make
    // the panel look wide enough.
    QTest::newRow("never sized, widened") << 0 << 0 << false << true;
}

void TestDrawer::panelLinesUpUnderTheHeader()
{
    QFETCH(int, panelWidth);
    QFETCH(int, alignment);
    QFETCH(bool, rightEdgesLineUp);
    QFETCH(bool, widened);
    DropdownWindow w(panelWidth, alignment);
    w.dropdown->showDropdown(true);
    QTRY_VERIFY(w.isOpen());

    const int headerWidth = w.dropdown->width();
    QCOMPARE(w.panel.width(), widened ? headerWidth : panelWidth);
    const QPoint bottomLeft = w.dropdown->mapToGlobal(QPoint(0, w.dropdown->height()));
    QCOMPARE(w.panel.y(), bottomLeft.y());
    if (rightEdgesLineUp)
        QCOMPARE(w.panel.geometry().right(), w.dropdown->mapToGlobal(w.dropdown->rect().bottomRight()).x());
    else
        QCOMPARE(w.panel.x(), bottomLeft.x());

    // The parent's moves carry the panel along.
    w.window.move(w.window.pos() + QPoint(25, 15));
    // The panel is a window of its own and does not move with the parent by itself; the wait
    // leaves time for the move event to arrive.
    QTRY_COMPARE(w.panel.y(), w.dropdown->mapToGlobal(QPoint(0, w.dropdown->height())).y());
}

void TestDrawer::dropdownCallDuringAnimationTurnsRound()
{
    DropdownWindow w;
    w.dropdown->setDuration(10000);
    w.dropdown->showDropdown(true);
    QVariantAnimation *opening = w.runningAnimation();
    QVERIFY(opening);
    // Height follows time linearly: 5000 of 10000 ms gives 100 of 200 pixels. The maximum height
    // is held at the same value, so the contents cannot push the panel further open.
    opening->setCurrentTime(5000);
    QCOMPARE(w.panel.height(), 100);
    QCOMPARE(w.panel.maximumHeight(), 100);

    w.dropdown->showDropdown(false);
    QVariantAnimation *closing = w.runningAnimation();
    // Turning round uses a new animation that starts from the height reached, 100, so the panel
    // does not jump.
    QVERIFY(closing && closing != opening);
    QCOMPARE(closing->startValue().toInt(), 100);
    QCOMPARE(closing->endValue().toInt(), 0);
    // Half the way back takes half the time.
    QCOMPARE(closing->duration(), 5000);
    // Reaching the end time finishes the animation within this call, so the closed state can be
    // checked without waiting.
    closing->setCurrentTime(closing->duration());
    QVERIFY(w.isClosed());
    QVERIFY(!w.button->isChecked());
}

void TestDrawer::dropdownWithoutPanelDoesNothing()
{
    QWidget window;
    auto *dropdown = new XYZ_Dropdown(&window);
    window.show();
    dropdown->showDropdown(true);
    dropdown->animatedShow();
    dropdown->animatedHide();
    QTest::mousePress(&window, Qt::LeftButton);
    // Not even an idle animation may exist, which is stricter than asking for a running one.
    QVERIFY(!dropdown->findChild<QVariantAnimation *>());
    QVERIFY(!dropdown->findChild<QToolButton *>(QStringLiteral("btnShow"))->isChecked());
}

void TestDrawer::dropdownArrowShowsCheckState()
{
    DropdownWindow w;
    QCOMPARE(w.dropdown->findChild<QLabel *>(QStringLiteral("label"))->text(),
             QStringLiteral("<< Click here to dropdown menu"));
    const QColor ink = QApplication::palette().color(QPalette::ButtonText);
    const QIcon icon = w.button->icon();
    // One icon carries both arrows: the Off pixmap serves the unchecked button, the On pixmap the
    // checked one, so the arrow follows the check state without being swapped.
    const QImage right = icon.pixmap(16, 16, QIcon::Normal, QIcon::Off).toImage();
    const QImage down = icon.pixmap(16, 16, QIcon::Normal, QIcon::On).toImage();
    QVERIFY(!right.isNull() && !down.isNull());
    // The right arrow's tip lies on the right at mid height, the down arrow's at the bottom centre.
    QCOMPARE(right.pixelColor(10, 8).rgb(), ink.rgb());
    QCOMPARE(right.pixelColor(8, 13).alpha(), 0);
    QCOMPARE(down.pixelColor(8, 10).rgb(), ink.rgb());
    QCOMPARE(down.pixelColor(13, 8).alpha(), 0);

    QWidget extra;
    w.dropdown->addWidget(&extra);
    // Indices count from 0, so the added widget comes after three items the header already has.
    QCOMPARE(w.dropdown->layout()->indexOf(&extra), 3);
    // Taken out of the layout and detached, as the widget is a local object that the drop-down
    // must not keep.
    w.dropdown->layout()->removeWidget(&extra);
    extra.setParent(nullptr);
}

// Supplies main() with an application object. The moc output is included after it because a class
// with Q_OBJECT is declared in this source file rather than in a header.
QTEST_MAIN(TestDrawer)
#include "tst_drawer.moc"
