/*
 * Drives the two widgets with hand-made events and checks what they emit, show and read back.
 * Mouse, timer, enter and leave events go through QApplication::sendEvent, which delivers them
 * before it returns, so the results can be compared at once without an event loop. The label is
 * checked for its signals, its hover underline and for keeping presses to itself. The colour
 * selector is checked through the string it gives back, the style sheet of its swatch and finally
 * a rendered pixel. Tests with a _data partner run once for each row of that table.
 */
#include "gui/widgets/XYZ_ColorSelector.h"
#include "gui/widgets/XYZ_Label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// A parent that records the mouse presses reaching it.
class PressRecorder : public QWidget
{
public:
    int presses = 0;

protected:
    // QApplication passes a mouse press on to the parent widget when the child leaves it ignored,
    // so a count above zero means the child did not accept its press.
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

// Sends a left-button event at a position inside the widget. The last but one argument is the set
// of buttons still held after the event: none once the button is released, the left one otherwise.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestXyzLabel : public QObject
{
    Q_OBJECT

private slots:
    void clicksAreReportedInDeliveryOrder();
    void timerEventReportsOneClick();
    void underlineFollowsPointerOnlyWhenAsked_data();
    void underlineFollowsPointerOnlyWhenAsked();
    void pressStaysInTheLabel();
    void colourReadsBackOnlyInRgbaForm_data();
    void colourReadsBackOnlyInRgbaForm();
    void colourLivesInTheSwatchStyleSheet();
};

// Five mouse events must give exactly three reports, in this order. The list is compared without
// returning to the event loop, so a report held back by a timer would be absent from it.
void TestXyzLabel::clicksAreReportedInDeliveryOrder()
{
    XYZ_Label label(QStringLiteral("Zone 1"));
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    QStringList reports;
    connect(&label, &XYZ_Label::clicked, this, [&] { reports << QStringLiteral("clicked"); });
    connect(&label, &XYZ_Label::doubleClicked, this, [&] { reports << QStringLiteral("doubleClicked"); });

    // What the window system delivers for a double click.
    const QPoint pos(5, 5);
    sendMouse(&label, QEvent::MouseButtonPress, pos);
    sendMouse(&label, QEvent::MouseButtonRelease, pos);
    sendMouse(&label, QEvent::MouseButtonPress, pos);
    sendMouse(&label, QEvent::MouseButtonDblClick, pos);
    sendMouse(&label, QEvent::MouseButtonRelease, pos);

    QCOMPARE(reports, QStringList({"clicked", "doubleClicked", "clicked"}));
}

void TestXyzLabel::timerEventReportsOneClick()
{
    XYZ_Label label;
    QSignalSpy clicked(&label, &XYZ_Label::clicked);
    // The id comes from a timer the label really owns, but the event is sent by hand, so the test
    // does not wait the 1000 ms.
    QTimerEvent event(label.startTimer(1000));
    QApplication::sendEvent(&label, &event);
    QCOMPARE(clicked.count(), 1);
}

void TestXyzLabel::underlineFollowsPointerOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("underlineOnHover");
    QTest::newRow("flag off") << false;
    QTest::newRow("flag on") << true;
}

void TestXyzLabel::underlineFollowsPointerOnlyWhenAsked()
{
    QFETCH(bool, underlineOnHover);
    XYZ_Label label(QStringLiteral("Gate"));
    label.setUnderlineOnHover(underlineOnHover);
    // Kept to show that hovering changes nothing but the underline, and that leaving restores the
    // whole font.
    const QFont before = label.font();

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    // The flag is itself the expected value: with it off the font must stay plain under the
    // pointer, with it on it must be underlined.
    QCOMPARE(label.font().underline(), underlineOnHover);
    QCOMPARE(label.font().family(), before.family());
    QCOMPARE(label.font().pointSize(), before.pointSize());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    QVERIFY(!label.font().underline());
    QCOMPARE(label.font(), before);
}

void TestXyzLabel::pressStaysInTheLabel()
{
    PressRecorder parent;
    auto *label = new XYZ_Label(QStringLiteral("<a href=\"x\">link</a> and selectable text"), &parent);
    // With these flags a QLabel selects text and opens links by mouse. Without them the checks for
    // no selection and no activated link would hold for any label.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    parent.resize(300, 40);
    label->resize(300, 40);
    QSignalSpy links(label, &QLabel::linkActivated);

    sendMouse(label, QEvent::MouseButtonPress, QPoint(2, 10));
    // Built here because sendMouse names the left button as the cause of the event. A move has no
    // causing button, only the held one, and that held button makes it a drag.
    QMouseEvent drag(QEvent::MouseMove, QPoint(250, 10), label->mapToGlobal(QPoint(250, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &drag);
    sendMouse(label, QEvent::MouseButtonRelease, QPoint(250, 10));

    QCOMPARE(parent.presses, 0);
    QVERIFY(!label->hasSelectedText());
    QCOMPARE(links.count(), 0);
}

void TestXyzLabel::colourReadsBackOnlyInRgbaForm_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("readBack");
    // A null "set" column means setColor is not called, so the row tests the constructor's colour
    // alone.
    QTest::newRow("white as rgba") << "rgba(255,255,255,255)" << QString() << "rgba(255,255,255,255)";
    QTest::newRow("hex notation") << "#ffffff" << QString() << QString();
    // After a colour name the result is empty; the rgba value from construction must not linger.
    QTest::newRow("colour name") << "rgba(1,2,3,4)" << "red" << QString();
    QTest::newRow("set another rgba") << "#ffffff" << "rgba(12,34,56,78)" << "rgba(12,34,56,78)";
    QTest::newRow("set translucent") << "rgba(255,255,255,255)" << "rgba(0,0,0,0)" << "rgba(0,0,0,0)";
}

void TestXyzLabel::colourReadsBackOnlyInRgbaForm()
{
    QFETCH(QString, built);
    QFETCH(QString, set);
    QFETCH(QString, readBack);
    XYZ_ColorSelector selector(nullptr, built);
    // Tests for null rather than empty, so a row could still pass an empty string to setColor.
    if (!set.isNull())
        selector.setColor(set);
    QCOMPARE(selector.color(), readBack);
}

void TestXyzLabel::colourLivesInTheSwatchStyleSheet()
{
    XYZ_ColorSelector selector(nullptr, QStringLiteral("rgba(10,20,30,255)"));
    // The object name matters twice: it finds the swatch here, and the style sheet's
    // QWidget#colorBox selector uses it to keep the rule to that widget.
    auto *colorBox = selector.findChild<QWidget *>(QStringLiteral("colorBox"));
    QVERIFY(colorBox);
    // The whole text is compared, so order and punctuation count. The colour given at construction
    // appears unchanged as the background-color at the end.
    QCOMPARE(colorBox->styleSheet(),
             QStringLiteral("QWidget#colorBox {;border-width:0px;border-style:solid;border-color:rgba(0,0,0,255);"
                            "border-top-color:rgba(0,0,0,255);border-left-color:rgba(0,0,0,255);"
                            "border-right-color:rgba(0,0,0,255);border-bottom-color:rgba(0,0,0,255);"
                            "color:rgba(0,0,0,255);background-color:rgba(10,20,30,255);}"));
    QVERIFY(selector.colorButton->text().isEmpty());
    QVERIFY(selector.colorButton->icon().isNull());

    auto *layout = qobject_cast<QHBoxLayout *>(selector.layout());
    QVERIFY(layout);
    QCOMPARE(layout->itemAt(0)->widget(), colorBox);
    QCOMPARE(layout->itemAt(1)->widget(), selector.colorButton);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    selector.setLayoutMargins(QMargins(1, 2, 3, 4));
    QCOMPARE(layout->contentsMargins(), QMargins(1, 2, 3, 4));

    // The swatch shows the colour.
    selector.resize(60, 20);
    // Rendering with grab needs no visible window and brings the layout up to date first, so the
    // swatch geometry read on the next line is final. With the margins set above, 60 x 20 leaves
    // 56 x 14 for the contents.
    const QImage image = selector.grab().toImage();
    QCOMPARE(image.pixelColor(colorBox->geometry().center()), QColor(10, 20, 30));
}

QTEST_MAIN(TestXyzLabel)
#include "tst_xyzlabel.moc"
