/*
 * Tests a text label through its getters, its XML element and the pixels it paints. Each test
 * function, and each data row, gets a new workspace from init(); place() puts labels into its
 * scene, and cleanup() deletes it. The alarm tests combine the text alarm mode of the scene, the
 * state of the label and the blink phase, then look at the shown text, the shown background or a
 * rendered image. Labels made without place() stay outside the scene, and the test that made them
 * also deletes their nodes.
 */
#include "MapTestItems.h"
#include "base/model/Node.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsScene.h"

#include <QDomDocument>
#include <QPainter>
#include <QtTest>

// The text label: its look, the text-alarm look by the scene's mode, the label's
// state and the blink phase, and the "Text" element.
class TestGraphicsLabel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsAsWhiteBoxWithCaption();
    void alarmCaptionFollowsStateAndPhase_data();
    void alarmCaptionFollowsStateAndPhase();
    void visualAlarmColourOnlyWhenValidOnScene();
    void roundTrip();
    void readsDefaults();
    void alignment_data();
    void alignment();
    void boldFromWeight_data();
    void boldFromWeight();
    void cloneKeepsOnlyTheBox();
    void render_data();
    void render();
    void hiddenBorderLeavesFillOnly();
    void pictureForPeople();

private:
    TestWorkspace *m_workspace = nullptr;
    // Points into m_workspace, so it is not deleted on its own and is valid just as long as the
    // workspace is.
    GraphicsScene *m_scene = nullptr;

    GraphicsLabel *place(QPointF at);
    static int darkPixels(const QImage &image, const QRect &area);
};

void TestGraphicsLabel::init()
{
    m_workspace = new TestWorkspace;
    m_scene = &m_workspace->scene;
    m_scene->setSceneRect(0, 0, 400, 200);
    // The alarm caption and yellow differ from the captions and backgrounds the tests give their
    // labels, so an alarm look cannot be mistaken for the normal one.
    m_scene->setAlarmCaption(QStringLiteral("INTRUDER"));
    m_scene->setTextAlarmColor(Qt::yellow);
}

void TestGraphicsLabel::cleanup()
{
    delete m_workspace;
}

// The workspace adopts the label after it has its position. Tests do not delete labels they get
// from here.
GraphicsLabel *TestGraphicsLabel::place(QPointF at)
{
    auto *label = new GraphicsLabel;
    label->setPosition(at);
    return m_workspace->adopt(label);
}

// Counts pixels with a grey value below 100. Black text and frame lines count, while the white,
// cyan and yellow fills are too bright. QRect::right() and bottom() are the last column and row
// inside the area, hence the <= in both loops.
int TestGraphicsLabel::darkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    return count;
}

void TestGraphicsLabel::startsAsWhiteBoxWithCaption()
{
    GraphicsLabel label;
    QCOMPARE(label.type(), int(MapItemType::Label));
    QCOMPARE(QSizeF(label.width(), label.height()), QSizeF(100, 40));
    QCOMPARE(label.zValue(), 15.0);
    QCOMPARE(label.caption(), QStringLiteral("New label"));
    QCOMPARE(label.node()->data(0).toString(), QStringLiteral("New label"));
    QCOMPARE(label.node()->type, int(NodeType::Label));
    QCOMPARE(label.itemKind(), int(NodeType::Label));
    QCOMPARE(label.fontColor(), QColor(Qt::black));
    QCOMPARE(label.font().pointSize(), 9);
    // 50 is the normal weight on the 0 to 99 scale of Qt 5.
    QCOMPARE(label.font().weight(), 50);
    QVERIFY(!label.font().italic() && !label.font().underline());
    // 132 is Qt::AlignCenter, that is AlignHCenter (4) plus AlignVCenter (128).
    QCOMPARE(label.alignment(), 132);
    QCOMPARE(label.backgroundColor(), QColor(Qt::white));
    QCOMPARE(label.borderColor(), QColor(Qt::black));
    QVERIFY(label.borderVisible());
    // The frame starts at (3, 3) and is 20 smaller than the label each way: 100 x 40 gives 80 x
    // 20, and 150 x 60 in roundTrip() gives 130 x 40.
    QCOMPARE(label.frameRect(), QRectF(3, 3, 80, 20));
    QCOMPARE(label.visualAlarmState(), 8);
    // Nothing has switched design mode on, so a new label takes no input.
    QVERIFY(!label.isEnabled());
    delete label.node();
}

void TestGraphicsLabel::alarmCaptionFollowsStateAndPhase_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("phase");
    QTest::addColumn<bool>("alarm");
    // State 2 blinks with the phase, state 9 shows the alarm in both phases, and state 0 in
    // neither.
    QTest::newRow("state 2, phase on") << 2 << true << true;
    QTest::newRow("state 2, phase off") << 2 << false << false;
    QTest::newRow("state 9, phase on") << 9 << true << true;
    QTest::newRow("state 9, phase off") << 9 << false << true;
    QTest::newRow("state 0, phase on") << 0 << true << false;
    QTest::newRow("state 0, phase off") << 0 << false << false;
}

void TestGraphicsLabel::alarmCaptionFollowsStateAndPhase()
{
    QFETCH(int, state);
    QFETCH(bool, phase);
    QFETCH(bool, alarm);
    m_scene->setTextAlarmMode(1);
    GraphicsLabel *label = place({});
    label->setCaption(QStringLiteral("Gate 3"));
    // The invalid colour leaves the label's own background white, so yellow below can come just
    // from the text alarm colour of the scene.
    label->setVisualAlarm(state, QColor());
    MapTest::setBlinkPhase(*m_scene, phase);
    QCOMPARE(label->shownText(), alarm ? QStringLiteral("INTRUDER") : QStringLiteral("Gate 3"));
    // Mode 1 swaps the caption but leaves the background alone.
    QCOMPARE(label->shownBackground(), QColor(Qt::white));
    // The new mode counts at once: no further state change or blink phase is sent before the look
    // is compared.
    m_scene->setTextAlarmMode(2);
    QCOMPARE(label->shownBackground(), alarm ? QColor(Qt::yellow) : QColor(Qt::white));
    // Mode 3 shows neither the alarm caption nor the alarm colour, whatever the state and phase.
    m_scene->setTextAlarmMode(3);
    QCOMPARE(label->shownText(), QStringLiteral("Gate 3"));
    QCOMPARE(label->shownBackground(), QColor(Qt::white));
}

void TestGraphicsLabel::visualAlarmColourOnlyWhenValidOnScene()
{
    GraphicsLabel *label = place({});
    label->setBackgroundColor(Qt::cyan);
    // An invalid colour means "state only": the state changes and the cyan background stays. A
    // valid colour, as in the second call, replaces the background for good.
    label->setVisualAlarm(2, QColor());
    QCOMPARE(label->backgroundColor(), QColor(Qt::cyan));
    QCOMPARE(label->visualAlarmState(), 2);
    label->setVisualAlarm(2, Qt::magenta);
    QCOMPARE(label->backgroundColor(), QColor(Qt::magenta));

    GraphicsLabel loose;
    loose.setBackgroundColor(Qt::cyan);
    loose.setVisualAlarm(3, Qt::magenta);
    // Without a scene the background turns white, neither the old cyan nor the magenta passed in,
    // yet the state is still taken.
    QCOMPARE(loose.backgroundColor(), QColor(Qt::white));
    QCOMPARE(loose.visualAlarmState(), 3);
    delete loose.node();
}

void TestGraphicsLabel::roundTrip()
{
    GraphicsLabel *label = place({12.7, 30});
    label->setName(QStringLiteral("label4"));
    label->setCaption(QStringLiteral("North gate"));
    label->setWidth(150);
    label->setHeight(60);
    QFont font = label->font();
    font.setItalic(true);
    font.setUnderline(true);
    font.setPointSize(14);
    label->setFont(font);
    label->setFontColor(QColor(10, 20, 30));
    label->setBackgroundColor(QColor(200, 210, 220, 128));
    label->setBorderColor(Qt::red);
    label->setBorderVisible(false);
    label->setAlignment(GraphicsLabel::alignRight);

    QDomDocument doc;
    const QDomElement element = GraphicsScene::saveItem(label, doc);
    QCOMPARE(element.attribute("itemType"), QStringLiteral("Text"));
    QCOMPARE(element.attribute("width"), QStringLiteral("150"));
    QCOMPARE(element.attribute("x"), QStringLiteral("12"));
    QCOMPARE(element.attribute("borderVisible"), QStringLiteral("0"));
    // Colours are written as red, green, blue and alpha, each from 0 to 255. The alpha is needed
    // for the half-transparent background (128) to survive the trip.
    QCOMPARE(element.attribute("fontColor"), QStringLiteral("rgba(10,20,30,255)"));

    GraphicsLabel *read = place({});
    read->readXml(element);
    QCOMPARE(read->name(), QStringLiteral("label4"));
    QCOMPARE(read->uuid(), label->uuid());
    QCOMPARE(read->caption(), QStringLiteral("North gate"));
    // The node shows the caption, although the label also read the name "label4"; in column 0 the
    // caption wins over the name.
    QCOMPARE(read->node()->data(0).toString(), QStringLiteral("North gate"));
    QCOMPARE(QSizeF(read->width(), read->height()), QSizeF(150, 60));
    QCOMPARE(read->frameRect(), QRectF(3, 3, 130, 40));
    QVERIFY(read->font().italic());
    QVERIFY(read->font().underline());
    QCOMPARE(read->font().pointSize(), 14);
    QCOMPARE(read->font().weight(), 50);
    QCOMPARE(read->fontColor(), QColor(10, 20, 30));
    QCOMPARE(read->backgroundColor(), QColor(200, 210, 220, 128));
    QCOMPARE(read->borderColor(), QColor(Qt::red));
    QVERIFY(!read->borderVisible());
    QCOMPARE(read->alignment(), int(GraphicsLabel::alignRight));
    QCOMPARE(read->pos(), QPointF(12, 30));
}

void TestGraphicsLabel::readsDefaults()
{
    QDomDocument doc;
    // A negative font size is given on purpose, since it must fall back to 9 points. The other
    // values are simply missing.
    QVERIFY(doc.setContent(QStringLiteral("<Item itemType='Text' fontSize='-3'/>")));
    GraphicsLabel *label = place({});
    label->readXml(doc.documentElement());
    // Missing sizes read as 0, not as the 100 x 40 of a new label, and the caption is emptied as
    // well instead of staying "New label".
    QCOMPARE(QSizeF(label->width(), label->height()), QSizeF(0, 0));
    QCOMPARE(label->caption(), QString());
    QVERIFY(label->borderVisible());
    QCOMPARE(label->font().pointSize(), 9);
    QCOMPARE(label->font().weight(), 50);
    // Missing colours become invalid colours; they do not fall back to the black and white of a
    // new label.
    QVERIFY(!label->fontColor().isValid());
    QVERIFY(!label->backgroundColor().isValid());
    QVERIFY(!label->borderColor().isValid());
    QCOMPARE(label->alignment(), 132);
}

void TestGraphicsLabel::alignment_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("expected");
    QTest::newRow("left") << QStringLiteral("1") << 1;
    QTest::newRow("right") << QStringLiteral("2") << 2;
    QTest::newRow("centred") << QStringLiteral("132") << 132;
    // Just 1, 2 and 132 are accepted. 4 is a valid Qt flag for horizontal centring, but it is
    // ignored here like plain text.
    QTest::newRow("other keeps current") << QStringLiteral("4") << 2;
    QTest::newRow("text keeps current") << QStringLiteral("left") << 2;
}

void TestGraphicsLabel::alignment()
{
    QFETCH(QString, attribute);
    QFETCH(int, expected);
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<Item itemType='Text' alignment='%1'/>").arg(attribute)));
    GraphicsLabel *label = place({});
    // Starts from right and not from the default, so that keeping the current value (2) can be
    // told from a reset to 132.
    label->setAlignment(GraphicsLabel::alignRight);
    label->readXml(doc.documentElement());
    QCOMPARE(label->alignment(), expected);
}

void TestGraphicsLabel::boldFromWeight_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("readBack");
    QTest::newRow("normal") << 50 << QStringLiteral("0") << 50;
    // The line runs between 57 and 58: 57 is still written as not bold, 58 as bold. The file holds
    // no weight but this flag, so reading gives 50 or 75, and 57 comes back as 50 and 87 as 75.
    QTest::newRow("57") << 57 << QStringLiteral("0") << 50;
    QTest::newRow("58") << 58 << QStringLiteral("1") << 75;
    QTest::newRow("black") << 87 << QStringLiteral("1") << 75;
}

void TestGraphicsLabel::boldFromWeight()
{
    QFETCH(int, weight);
    QFETCH(QString, written);
    QFETCH(int, readBack);
    GraphicsLabel *label = place({});
    QFont font = label->font();
    font.setWeight(weight);
    label->setFont(font);
    QDomDocument doc;
    const QDomElement element = label->writeXml(doc);
    QCOMPARE(element.attribute("fontBold"), written);
    GraphicsLabel *read = place({});
    read->readXml(element);
    QCOMPARE(read->font().weight(), readBack);
}

// A clone takes over the caption, position, width, background and font size. Alignment, font
// colour, border visibility and alarm state go back to those of a new label.
void TestGraphicsLabel::cloneKeepsOnlyTheBox()
{
    GraphicsLabel *label = place({40.9, 10.2});
    label->setCaption(QStringLiteral("West"));
    label->setAlignment(GraphicsLabel::alignLeft);
    label->setFontColor(Qt::red);
    label->setBorderVisible(false);
    label->setBackgroundColor(Qt::cyan);
    label->setWidth(120);
    QFont font = label->font();
    font.setPointSize(16);
    label->setFont(font);
    label->setVisualAlarm(9, QColor());
    auto *copy = dynamic_cast<GraphicsLabel *>(GraphicsScene::cloneItem(label));
    QVERIFY(copy);
    QCOMPARE(copy->caption(), QStringLiteral("West"));
    // The copied caption does not reach the node, which keeps the text of a new label.
    QCOMPARE(copy->node()->data(0).toString(), QStringLiteral("New label"));
    // The copy is shifted by 25 each way and has whole coordinates: 40.9 gives 65 and 10.2 gives
    // 35.
    QCOMPARE(copy->pos(), QPointF(65, 35));
    QCOMPARE(copy->width(), 120.0);
    QCOMPARE(copy->backgroundColor(), QColor(Qt::cyan));
    QCOMPARE(copy->font().pointSize(), 16);
    QCOMPARE(copy->alignment(), 132);
    QCOMPARE(copy->fontColor(), QColor(Qt::black));
    QVERIFY(copy->borderVisible());
    QCOMPARE(copy->visualAlarmState(), 8);
    // The clone was not adopted by the workspace, so the test deletes it, the node first while the
    // label can still return it.
    delete copy->node();
    delete copy;
}

void TestGraphicsLabel::render_data()
{
    QTest::addColumn<bool>("design");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("phase");
    QTest::addColumn<bool>("alarmLook");
    // Modes 0 and 2 both paint the alarm colour, so they share the same rows.
    for (int mode : {0, 2}) {
        for (bool phase : {true, false}) {
            const char *p = phase ? "on" : "off";
            QTest::addRow("mode %d, run, state 0, phase %s", mode, p) << false << mode << 0 << phase << false;
            QTest::addRow("mode %d, run, state 9, phase %s", mode, p) << false << mode << 9 << phase << true;
            // For the blinking states 2 and 8 the expected look is the phase itself, which is why
            // phase is passed twice.
            QTest::addRow("mode %d, run, state 2, phase %s", mode, p) << false << mode << 2 << phase << phase;
            QTest::addRow("mode %d, run, state 8, phase %s", mode, p) << false << mode << 8 << phase << phase;
        }
        // Design mode ignores the blink: state 2 shows its alarm look even with the phase off.
        QTest::addRow("mode %d, design, state 2", mode) << true << mode << 2 << false << true;
        QTest::addRow("mode %d, design, state 0", mode) << true << mode << 0 << false << false;
    }
    // Mode 1 changes the caption and not the colour, so the fill stays cyan even in a visible
    // alarm phase.
    QTest::addRow("mode 1, run, state 2, phase on") << false << 1 << 2 << true << false;
}

void TestGraphicsLabel::render()
{
    QFETCH(bool, design);
    QFETCH(int, mode);
    QFETCH(int, state);
    QFETCH(bool, phase);
    QFETCH(bool, alarmLook);
    m_scene->setTextAlarmMode(mode);
    GraphicsLabel *label = place({20, 20});
    label->setBackgroundColor(Qt::cyan);
    label->setVisualAlarm(state, QColor());
    m_scene->setDesignMode(design);
    MapTest::setBlinkPhase(*m_scene, phase);
    // The rendered area starts at the label's position, so image pixels are label coordinates: the
    // frame covers x 3 to 83 and y 3 to 23. Pixel (6, 6) is fill and (90, 25) lies outside.
    const QImage image = MapTest::render(*m_scene, QRectF(20, 20, 100, 40));
    QCOMPARE(image.pixelColor(6, 6), alarmLook ? QColor(Qt::yellow) : QColor(Qt::cyan));
    QCOMPARE(image.pixelColor(3, 12), QColor(Qt::black));   // the frame's left edge
    // The counted area, x 5 to 80 and y 5 to 21, stays inside the frame so that its black lines
    // are not taken for text.
    QVERIFY(darkPixels(image, QRect(5, 5, 76, 17)) > 10);   // some text
    QCOMPARE(image.pixelColor(90, 25), QColor(Qt::white));  // outside the box, off the grid
}

void TestGraphicsLabel::hiddenBorderLeavesFillOnly()
{
    GraphicsLabel *label = place({20, 20});
    // State 0 gives no alarm look, and the valid colour becomes the background because the label
    // is on the scene.
    label->setVisualAlarm(0, Qt::cyan);
    label->setBorderVisible(false);
    // Without text, a dark pixel found below could not come from the caption.
    label->setCaption(QString());
    const QImage image = MapTest::render(*m_scene, QRectF(20, 20, 100, 40));
    // The same pixel is black in render(), where the border is shown.
    QCOMPARE(image.pixelColor(3, 12), QColor(Qt::cyan));
    QCOMPARE(image.pixelColor(40, 12), QColor(Qt::cyan));
    QCOMPARE(darkPixels(image, QRect(0, 0, 100, 40)), 0);
}

void TestGraphicsLabel::pictureForPeople()
{
    m_scene->setTextAlarmMode(2);
    const int states[] = {0, 2, 9};
    for (int i = 0; i < 3; ++i) {
        // The labels are 100 wide and 105 apart, at x 5, 110 and 215, so the last ends at 315 and
        // fits into the 320 wide picture.
        GraphicsLabel *label = place({5.0 + i * 105, 0});
        label->setCaption(QStringLiteral("Zone %1").arg(i + 1));
        label->setVisualAlarm(states[i], QColor(200, 230, 255));
    }
    const QString path = MapTest::saveBlinkSheet(*m_scene, QRectF(0, 0, 320, 40), QStringLiteral("label"));
    // The test checks just that a picture was saved; its look is left to whoever opens the printed
    // path.
    QVERIFY(!path.isEmpty());
    qInfo("labels in states 0, 2, 9 with the alarm caption and colour; run mode phase on, "
          "phase off; design mode: %s", qPrintable(path));
}

QTEST_MAIN(TestGraphicsLabel)
#include "tst_graphicslabel.moc"
