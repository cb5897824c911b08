#include "gui/stationwindows/PopupPlacement.h"

#include <QMargins>
#include <QtTest>

Q_DECLARE_METATYPE(QMargins)

// Where the alarm pop-up stands, as reckoned from the frames of the windows and
// their controls alone: which reported places are a window manager's framing of the
// place asked for, and where it stands partly beside a window with no whole place
// beside it free.
class TestPopupPlacement : public QObject
{
    Q_OBJECT

private slots:
    void framingIsToldFromTheOperatorsMove_data();
    void framingIsToldFromTheOperatorsMove();
    void partlyBesideKeepsOffTheControls_data();
    void partlyBesideKeepsOffTheControls();
    void titleStaysOnTheScreen_data();
    void titleStaysOnTheScreen();
};

void TestPopupPlacement::framingIsToldFromTheOperatorsMove_data()
{
    QTest::addColumn<QPoint>("asked");
    QTest::addColumn<QPoint>("reported");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<bool>("framing");
    const QMargins thin(1, 20, 1, 1);
    const QMargins unknown;
    const QMargins thick(6, 40, 6, 6);
    QTest::newRow("where asked") << QPoint(1266, 265) << QPoint(1266, 265) << thin << true;
    QTest::newRow("a border left, a title higher") << QPoint(1266, 265) << QPoint(1265, 245) << thin << true;
    QTest::newRow("the same, frame not known yet") << QPoint(1266, 265) << QPoint(1265, 245) << unknown << true;
    QTest::newRow("a border right, a title lower") << QPoint(40, 300) << QPoint(41, 320) << thin << true;
    QTest::newRow("a thick frame") << QPoint(400, 300) << QPoint(394, 260) << thick << true;
    QTest::newRow("dragged across") << QPoint(1266, 265) << QPoint(600, 265) << thin << false;
    QTest::newRow("dragged down") << QPoint(1266, 265) << QPoint(1266, 500) << thin << false;
    QTest::newRow("to the screen's corner") << QPoint(1266, 265) << QPoint(0, 0) << unknown << false;
    QTest::newRow("beyond a thick frame") << QPoint(400, 300) << QPoint(400, 200) << thick << false;
}

// A window manager reports the frame where the station asked for it, or a title
// bar and a border off it; anything further is someone else's move.
void TestPopupPlacement::framingIsToldFromTheOperatorsMove()
{
    QFETCH(QPoint, asked);
    QFETCH(QPoint, reported);
    QFETCH(QMargins, frame);
    QFETCH(bool, framing);
    QCOMPARE(PopupPlacement::framing(asked, reported, frame), framing);
}

void TestPopupPlacement::partlyBesideKeepsOffTheControls_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("work");
    QTest::addColumn<QVector<QRect>>("controls");
    QTest::addColumn<bool>("found");
    const QRect screen(0, 0, 1280, 800);
    // A settings dialog in the screen's middle: its fields in a column, OK and
    // Cancel at its lower right.
    const QRect dialog(333, 150, 614, 500);
    QVector<QRect> fields;
    for (int row = 0; row < 10; ++row)
        fields.append(QRect(520, 200 + row * 34, 380, 26));
    const QVector<QRect> buttons = {QRect(760, 610, 80, 28), QRect(850, 610, 80, 28)};
    QTest::newRow("centred dialog") << screen << dialog << (fields + buttons) << true;
    QTest::newRow("centred dialog, check boxes down its left side")
        << screen << dialog << (fields + buttons + QVector<QRect>{QRect(345, 200, 160, 330)}) << true;
    QTest::newRow("maximised window") << screen << screen << buttons << false;
    QTest::newRow("controls all over the screen") << screen << dialog << QVector<QRect>{screen} << false;
}

// With no whole place beside the dialog, the pop-up stands on the screen partly
// beside it, over none of its controls and over as little of it as it can.
void TestPopupPlacement::partlyBesideKeepsOffTheControls()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, work);
    QFETCH(QVector<QRect>, controls);
    QFETCH(bool, found);
    const QSize size(602, 260);
    QVERIFY(!PopupPlacement::beside(size, work, screen, controls));
    const auto placed = PopupPlacement::partlyBeside(size, work, screen, controls);
    QCOMPARE(placed.has_value(), found);
    if (!placed)
        return;
    QVERIFY(screen.contains(*placed));
    QCOMPARE(placed->size(), size);
    for (const QRect &control : qAsConst(controls))
        QVERIFY(!placed->intersects(control));
    const QRect over = placed->intersected(work);
    QVERIFY(qint64(over.width()) * over.height() < qint64(size.width()) * size.height());
}

void TestPopupPlacement::titleStaysOnTheScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("placed");
    const QRect available(0, 30, 1280, 770);
    QTest::newRow("on the screen") << QRect(100, 100, 600, 300) << QRect(100, 100, 600, 300);
    QTest::newRow("above the top") << QRect(-1, -20, 600, 300) << QRect(0, 30, 600, 300);
    QTest::newRow("past the lower right") << QRect(1000, 700, 600, 300) << QRect(680, 500, 600, 300);
    QTest::newRow("taller than the screen") << QRect(10, -50, 600, 900) << QRect(10, 30, 600, 900);
}

// Wherever a window was asked to stand, it stands within the screen's area for
// windows, its title first.
void TestPopupPlacement::titleStaysOnTheScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, placed);
    QCOMPARE(PopupPlacement::onScreen(frame, QRect(0, 30, 1280, 770)), placed);
}

QTEST_MAIN(TestPopupPlacement)
#include "tst_popupplacement.moc"
