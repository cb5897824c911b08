/*
 * Checks a two-state sliding switch from the outside: the value it reports, the signal it sends,
 * where its parts rest and the colours it paints. The cases reach the inner widgets and animations
 * through a helper that searches the switch's children, then compare geometry, style sheets or
 * single rendered pixels with fixed numbers. A click starts a timed slide whose end has to be
 * waited for, while setting the value in code moves the parts at once, so the two are tested
 * differently. Each case builds its own switch, so no state passes from one to the next.
 */
#include "gui/widgets/XYZ_SwitchButton.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QtTest>

namespace {

// These are compared for exact equality with grabbed pixels, so the points sampled below must lie
// on flat areas, away from antialiased edges and text.
const QColor trackBorder(120, 120, 120);
const QColor onColour(154, 205, 50);
const QColor disabledGrey(150, 150, 150);

// The parts of a switch, found by what they are.
struct Parts
{
    // The labels are told apart by the texts they show at this moment, so build a Parts only after
    // the texts are final, and give the two texts different values: with equal texts both labels
    // would match the first branch and secondLabel would stay null.
    explicit Parts(XYZ_SwitchButton &button)
        : knob(button.findChild<XYZ_SwitchButton::SwitchCircle *>())
        , trackPart(button.findChild<XYZ_SwitchButton::SwitchBackground *>())
    {
        for (QLabel *label : button.findChildren<QLabel *>()) {
            if (label->text() == button.textOn())
                firstLabel = label;
            else if (label->text() == button.textOff())
                secondLabel = label;
        }
        // Relies on knob having been set in the initialiser list. An animation with another target
        // counts as the track part's, so a third animation in the switch would make this
        // assignment ambiguous.
        for (auto *animation : button.findChildren<QPropertyAnimation *>())
            (animation->targetObject() == knob ? knobAnimation : trackPartAnimation) = animation;
    }

    XYZ_SwitchButton::SwitchCircle *knob;
    XYZ_SwitchButton::SwitchBackground *trackPart;
    QLabel *firstLabel = nullptr;
    QLabel *secondLabel = nullptr;
    QPropertyAnimation *knobAnimation = nullptr;
    QPropertyAnimation *trackPartAnimation = nullptr;
};

// Grabbing renders the widget and its children without needing it on screen. The coordinates are
// those of the image, which equal widget coordinates at a device pixel ratio of 1.
QColor pixel(XYZ_SwitchButton &button, int x, int y)
{
    return button.grab().toImage().pixelColor(x, y);
}

} // namespace

class TestSwitchButton : public QObject
{
    Q_OBJECT

private slots:
    void newSwitchRestsOff();
    void clickSlidesToEachEnd_data();
    void clickSlidesToEachEnd();
    void clickDuringSlideStartsFromRest();
    void disabledSwitchIgnoresClicks();
    void setValueJumpsAndReportsOnce();
    void disablingHidesFirstTextOnlyWhileOff_data();
    void disablingHidesFirstTextOnlyWhileOff();
    void disabledSwitchPaintsGrey();
    void offColourColoursTrackAndFirstText();
    void textsCanBeReplaced();
};

void TestSwitchButton::newSwitchRestsOff()
{
    XYZ_SwitchButton button(nullptr, QStringLiteral("On"), QStringLiteral("Off"));
    Parts parts(button);
    QVERIFY(!button.value());
    QCOMPARE(button.size(), QSize(75, 24));
    QCOMPARE(button.textOn(), QStringLiteral("On"));
    QCOMPARE(button.textOff(), QStringLiteral("Off"));
    QVERIFY(parts.firstLabel && parts.secondLabel);
    QCOMPARE(parts.secondLabel->pos(), QPoint(37, 5));
    QCOMPARE(parts.firstLabel->pos(), QPoint(12, 5));
    QCOMPARE(parts.secondLabel->styleSheet(), QStringLiteral("color: rgb(255, 255, 255); font-weight: bold;"));
    // The report of the initial "off" gave the first text the (not yet set) off colour.
    QCOMPARE(parts.firstLabel->styleSheet(), QStringLiteral("color: rgb(0, 0, 0); font-weight: bold;"));
    // In the 75 x 24 switch a 22 x 22 knob at (1, 1) leaves one pixel above and below: 1 + 22 + 1
    // = 24. While off, the track part has the same rectangle and lies hidden behind the knob.
    QCOMPARE(parts.knob->geometry(), QRect(1, 1, 22, 22));
    QCOMPARE(parts.trackPart->geometry(), QRect(1, 1, 22, 22));
    // Painting order: the knob lies above the first text, the first text above the
    // track part, the track part above the second text.
    const QObjectList order = button.children();
    QVERIFY(order.indexOf(parts.secondLabel) < order.indexOf(parts.trackPart));
    QVERIFY(order.indexOf(parts.trackPart) < order.indexOf(parts.firstLabel));
    QVERIFY(order.indexOf(parts.firstLabel) < order.indexOf(parts.knob));
}

void TestSwitchButton::clickSlidesToEachEnd_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("value");
    QTest::addColumn<QPoint>("knobEnd");
    QTest::addColumn<QSize>("trackPartEnd");
    // At the on end the knob's left edge is 75 - 22 = 53, and the track part has grown to 73 x 22,
    // the switch less one pixel on each side.
    QTest::newRow("one click: on") << 1 << true << QPoint(53, 1) << QSize(73, 22);
    QTest::newRow("two clicks: off again") << 2 << false << QPoint(1, 1) << QSize(22, 22);
}

void TestSwitchButton::clickSlidesToEachEnd()
{
    QFETCH(int, clicks);
    QFETCH(bool, value);
    QFETCH(QPoint, knobEnd);
    QFETCH(QSize, trackPartEnd);
    XYZ_SwitchButton button(nullptr, QStringLiteral("On"), QStringLiteral("Off"));
    button.setColor(Qt::red);
    Parts parts(button);
    QSignalSpy changes(&button, &XYZ_SwitchButton::valueChanged);
    for (int click = 0; click < clicks; ++click) {
        QTest::mouseClick(&button, Qt::LeftButton);
        // The slide advances only while events are processed. Waiting here lets it finish before
        // the next click, so that click starts from a resting switch.
        QTRY_COMPARE(parts.knobAnimation->state(), QAbstractAnimation::Stopped);
    }
    QCOMPARE(button.value(), value);
    QCOMPARE(changes.count(), clicks);
    QCOMPARE(changes.last().at(0).toBool(), value);
    QCOMPARE(parts.knobAnimation->duration(), 100);
    QCOMPARE(parts.trackPartAnimation->duration(), 100);
    QCOMPARE(parts.knob->pos(), knobEnd);
    QCOMPARE(parts.trackPart->size(), trackPartEnd);
    const QString firstTextStyle = value ? QStringLiteral("color: rgb(255, 255, 255); font-weight: bold;")
                                         : QStringLiteral("color: rgb(255, 0, 0); font-weight: bold;");
    QCOMPARE(parts.firstLabel->styleSheet(), firstTextStyle);
}

void TestSwitchButton::clickDuringSlideStartsFromRest()
{
    XYZ_SwitchButton button(nullptr, QStringLiteral("On"), QStringLiteral("Off"));
    // A one-minute slide is certain to be still running at the second click, however slow the
    // machine.
    button.setDuration(60000);
    Parts parts(button);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(parts.knobAnimation->state(), QAbstractAnimation::Running);
    QCOMPARE(parts.knobAnimation->startValue().toPoint(), QPoint(0, 1));
    QCOMPARE(parts.knobAnimation->duration(), 60000);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(!button.value());
    // The way back starts at the far end of the track, x 53, although the knob has hardly left the
    // off side by then.
    QCOMPARE(parts.knobAnimation->startValue().toPoint(), QPoint(53, 1));
    QCOMPARE(parts.knobAnimation->endValue().toPoint(), QPoint(1, 1));
    QCOMPARE(parts.trackPartAnimation->startValue().toSize(), QSize(73, 22));
    QCOMPARE(parts.trackPartAnimation->endValue().toSize(), QSize(22, 22));
}

void TestSwitchButton::disabledSwitchIgnoresClicks()
{
    XYZ_SwitchButton button(nullptr, QStringLiteral("On"), QStringLiteral("Off"));
    Parts parts(button);
    button.setEnabled(false);
    // The spy is attached after disabling, so it counts only what the press itself causes.
    QSignalSpy changes(&button, &XYZ_SwitchButton::valueChanged);
    // The press goes to the handler directly: Qt itself delivers no mouse events to
    // a disabled widget, and the switch must not move even if one arrives.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &press);
    QVERIFY(!button.value());
    QCOMPARE(changes.count(), 0);
    QCOMPARE(parts.knobAnimation->state(), QAbstractAnimation::Stopped);
    QVERIFY(!button.isEnabled());
}

void TestSwitchButton::setValueJumpsAndReportsOnce()
{
    XYZ_SwitchButton button(nullptr, QStringLiteral("On"), QStringLiteral("Off"));
    Parts parts(button);
    QSignalSpy changes(&button, &XYZ_SwitchButton::valueChanged);
    // The switch is already off, so setting the same value must stay silent; only a real change is
    // reported.
    button.setValue(false);
    QCOMPARE(changes.count(), 0);
    button.setValue(true);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    // No event loop runs between the call and these checks, so the parts must have reached their
    // places inside setValue itself.
    QCOMPARE(parts.knobAnimation->state(), QAbstractAnimation::Stopped);
    QCOMPARE(parts.knob->pos(), QPoint(53, 1));
    QCOMPARE(parts.trackPart->size(), QSize(73, 22));
    button.setValue(false);
    QCOMPARE(changes.count(), 2);
    // A jump to off leaves the knob at x 0, whereas a finished slide leaves it at x 1; the
    // expected numbers differ on purpose between the cases.
    QCOMPARE(parts.knob->pos(), QPoint(0, 1));
    QCOMPARE(parts.trackPart->size(), QSize(22, 22));
}

void TestSwitchButton::disablingHidesFirstTextOnlyWhileOff_data()
{
    QTest::addColumn<bool>("value");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

void TestSwitchButton::disablingHidesFirstTextOnlyWhileOff()
{
    QFETCH(bool, value);
    XYZ_SwitchButton button(nullptr, QStringLiteral("On"), QStringLiteral("Off"));
    Parts parts(button);
    button.setValue(value);
    // isVisible() is false for a child of a window that is not shown, so without this the "on" row
    // could not pass.
    button.show();
    button.setEnabled(false);
    QCOMPARE(parts.firstLabel->isVisible(), value);
    button.setEnabled(true);
    QVERIFY(parts.firstLabel->isVisible());
}

void TestSwitchButton::disabledSwitchPaintsGrey()
{
    XYZ_SwitchButton button(nullptr, QStringLiteral("On"), QStringLiteral("Off"));
    button.setColor(Qt::red);
    button.setValue(true);
    // Inside the track part, clear of the first text and of the knob.
    QCOMPARE(pixel(button, 45, 12), onColour);
    button.setEnabled(false);
    // Only the enabled state changed between the two samples, so the same point must turn from the
    // on colour to grey.
    QCOMPARE(pixel(button, 45, 12), disabledGrey);

    // The value can still be set in code while the switch is disabled; only the user's input is
    // blocked.
    button.setValue(false);
    // The open track right of the knob shows the rim colour instead of the off colour.
    QCOMPARE(pixel(button, 68, 12), trackBorder);
    button.setEnabled(true);
    QCOMPARE(pixel(button, 68, 12), QColor(Qt::red));
}

void TestSwitchButton::offColourColoursTrackAndFirstText()
{
    XYZ_SwitchButton button(nullptr, QStringLiteral("On"), QStringLiteral("Off"));
    Parts parts(button);
    button.setColor(Qt::red);
    QCOMPARE(parts.firstLabel->styleSheet(), QStringLiteral("color: rgb(255, 0, 0); font-weight: bold;"));
    QCOMPARE(pixel(button, 68, 12), QColor(Qt::red));
    // Row 0 is the top edge, outside the 22 pixel high parts that begin at y 1, so this samples
    // the rim itself.
    QCOMPARE(pixel(button, 37, 0), trackBorder);
}

void TestSwitchButton::textsCanBeReplaced()
{
    XYZ_SwitchButton button(nullptr, QStringLiteral("On"), QStringLiteral("Off"));
    button.setTextOn(QStringLiteral("Hi"));
    button.setTextOff(QStringLiteral("Lo"));
    QCOMPARE(button.textOn(), QStringLiteral("Hi"));
    QCOMPARE(button.textOff(), QStringLiteral("Lo"));
    Parts parts(button);
    QCOMPARE(parts.firstLabel->pos(), QPoint(12, 5));
    QCOMPARE(parts.secondLabel->pos(), QPoint(37, 5));
}

// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file has
// no header from which its meta-object code could be built separately.
QTEST_MAIN(TestSwitchButton)
#include "tst_switchbutton.moc"
