/*
 * Checks GraphicsBox in its two kinds, the action button and the background picture, mostly inside
 * a GraphicsScene. A click on the push button makes the scene emit btnCmdClick with a
 * CommandAction that names its target by site uuid and device number; the test's slot resolves the
 * node, as a receiver has to. State comes the other way through setBtnState. Both kinds are also
 * written with writeXml and read with readXml, where values the box cannot show still have to
 * survive. Widgets are made late, on design mode or embedWidgets(), so several tests fix the order
 * of these calls.
 */
#include "MessageCapture.h"
#include "SiteFixture.h"
#include "WaitLimits.h"
#include "base/comms/DataCenter.h"
#include "base/model/Node.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/MapItemType.h"

#include <QDomDocument>
#include <QGraphicsEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUndoStack>
#include <QtTest>
#include <memory>

// Lets the enum travel in a QVariant, which the command column of checkedStateFollowsDevice needs;
// it has to stand at global scope before that use.
Q_DECLARE_METATYPE(Velkor::CommandSend)

// The action button and the background picture: their looks in both modes, the
// command a click sends, the device state a button follows, and their elements in
// the workspace file.
class TestGraphicsBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newButtonLooksAsPlaced();
    void resizeMovesWidgets();
    void buttonCastsItsShadow_data();
    void buttonCastsItsShadow();
    void shadowStaysInItsAreaAtEveryZoom_data();
    void shadowStaysInItsAreaAtEveryZoom();
    void designModeShowsCaption();
    void clickSendsCommand();
    void clickWithoutTargetSendsNothing();
    void actionGivenANodeFires_data();
    void actionGivenANodeFires();
    void checkedStateFollowsDevice_data();
    void checkedStateFollowsDevice();
    void buttonMadeLaterShowsItsLook();
    void buttonBackFromUndoIsEmbedded();
    void buttonsInSightAreEmbeddedFirst();
    void deletedSiteLeavesButtonHarmless();
    void buttonRoundTrip();
    void actionWithoutSiteWritesCommandOnly();
    void commandReads_data();
    void commandReads();
    void boldReadsBack_data();
    void boldReadsBack();
    void absentAttributesTakeDefaults();
    void pictureKeepsOriginalResolution();
    void imageWithoutPositionSitsAtOrigin();
    void undecodablePictureShowsNothing();
    void unshownPictureIsReportedAndKept_data();
    void unshownPictureIsReportedAndKept();
    void oversizedPictureFileIsRefused();
    void cloneCopiesLookNotAction();
    void sceneReplacesItsBackgroundPicture();
    void sceneCopiesAndSavesBoxes();
};

namespace {
// A scene whose root node takes the node of every item added, so the nodes go with
// the scene as they go with the element tree.
struct BoxScene
{
    GraphicsScene scene{QStringLiteral("Workspace1"), 3};

    // Hands the box back so that making and adding fit in one expression. The scene's root node
    // takes over the box's node; tests that use a box without this helper delete node()
    // themselves.
    GraphicsBox *add(GraphicsBox *box)
    {
        scene.addMapItem(box, false);
        box->node()->setParent(scene.rootNode());
        return box;
    }
};

// An action button aimed at device `devNo` of a registered three-energizer site.
struct ButtonOnSite
{
    // The order of the members matters: the site is built on the center and both nodes, and the
    // box is added through s, so each has to stand above its user. Destruction runs the other way.
    DataCenter center;
    Node workspace{QStringLiteral("Workspace1")};
    Node stateRoot;
    TestSite site{center, workspace, stateRoot, QStringLiteral("North"), 3};
    BoxScene s;
    GraphicsBox *box = s.add(new GraphicsBox(GraphicsBox::ActionButton));

    ButtonOnSite(int devNo, Velkor::CommandSend command)
    {
        // The action holds a uuid and a number but no node; the node stays empty until a receiver
        // of btnCmdClick looks it up.
        box->commandAction.siteUuid = site.unit->siteUuid();
        box->commandAction.devNo = devNo;
        box->commandAction.command = command;
    }
};

// The returned element stays usable after the local document is gone, because Qt's DOM nodes are
// reference counted.
QDomElement firstItem(const QString &xml)
{
    QDomDocument document;
    document.setContent(xml);
    return document.documentElement();
}

// Cells 3 pixels wide and 5 high alternate between two colours, so scaling changes the pixels. At
// (4, 0) the sum 1 + 0 is odd and gives red, at (4, 6) it is 1 + 1 and gives blue.
QPixmap checkerPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, ((x / 3 + y / 5) % 2) ? qRgb(200, 30, 30) : qRgb(10, 90, 240));
    return QPixmap::fromImage(image);
}

// The CRC-32 that PNG puts at the end of each chunk, computed bit by bit with the lowest bit
// first, which is why the polynomial is written in reversed bit order.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended and flipping the upper 24
        // bits of the sum.
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the bit shifted out is 1 and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG file of a few dozen bytes whose header claims width x height pixels; its
// image data is no deflate stream, so it can never be decoded.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // Takes the four type letters and the data as one array, since the checksum covers both while
    // the length counts the data alone: "IDATnone" has length 4, "IEND" length 0.
    const auto chunk = [](const QByteArray &typeAndData) {
        QByteArray bytes;
        // QDataStream writes big-endian by default, the byte order PNG asks for. The data goes out
        // raw because operator<< would put a length of its own before it.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << quint32(typeAndData.size() - 4);
        out.writeRawData(typeAndData.constData(), typeAndData.size());
        out << crc32(typeAndData);
        return bytes;
    };
    QByteArray header("IHDR");
    // Append keeps the four letters already in the array and writes the fields behind them.
    QDataStream out(&header, QIODevice::Append);
    // Behind width and height come bit depth 8, colour type 6 (RGB with alpha) and zero for
    // compression, filter and interlace, 13 bytes in all as the header chunk requires.
    out << width << height << quint8(8) << quint8(6) << quint8(0) << quint8(0) << quint8(0);
    // 8 signature bytes and chunks of 25, 16 and 12 bytes make 61, whatever size the header
    // claims.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk(header) + chunk("IDATnone") + chunk("IEND");
}

// Gives the whole saved state as text, so that two boxes, or one box at two moments, can be
// compared in one step.
QString serialized(const GraphicsBox &box)
{
    QDomDocument document;
    document.appendChild(box.writeXml(document));
    return document.toString();
}
} // namespace

void TestGraphicsBox::initTestCase()
{
    // Qt does not register a resource collection by itself when it is linked from a static
    // library. This runs once before the first test, as later ones load pixmaps from :/icons/
    // paths.
    Q_INIT_RESOURCE(icons);
}

// Pins down what a button is before anything is set on it; other tests rely on these defaults,
// such as the 200 x 80 size and the checkable push button.
void TestGraphicsBox::newButtonLooksAsPlaced()
{
    BoxScene s;
    GraphicsBox *box = s.add(new GraphicsBox(GraphicsBox::ActionButton));
    QCOMPARE(box->type(), int(MapItemType::Box));
    QCOMPARE(box->node()->type, int(NodeType::Button));
    QCOMPARE(box->node()->graphicsItem, static_cast<QGraphicsItem *>(box));
    // Above the background picture, which sits at 0.
    QCOMPARE(box->zValue(), 10.0);
    QCOMPARE(QSizeF(box->width(), box->height()), QSizeF(200, 80));
    QVERIFY(box->pushButton());
    QCOMPARE(box->pushButton()->text(), QStringLiteral("ActionButton"));
    QVERIFY(box->pushButton()->isCheckable());
    // The widget starts 25 pixels inside the box and is 45 smaller in each direction: 200 - 45 =
    // 155 and 80 - 45 = 35.
    QCOMPARE(box->pushButton()->geometry(), QRect(25, 25, 155, 35));
    QVERIFY(!box->pushButton()->icon().isNull());
    QVERIFY(!box->pushButton()->isChecked());
    QCOMPARE(box->node()->data(s.scene.nameColumn()).toString(), QStringLiteral("ActionButton"));
    // The list has fixed places, 0 for the caption and 1 for the push button. A place is null as
    // long as its widget is not embedded, so callers have to check it.
    const QList<QGraphicsProxyWidget *> proxies = box->proxyWidgets();
    QCOMPARE(proxies.size(), 2);
    QCOMPARE(proxies.at(1)->widget(), static_cast<QWidget *>(box->pushButton()));
    QCOMPARE(proxies.at(1)->parentItem(), static_cast<QGraphicsItem *>(box));
    // The design-mode caption comes with design mode.
    QVERIFY(!box->captionLabel);
    QVERIFY(!proxies.at(0));
    // The list fetched above does not change with the box, hence the new calls to proxyWidgets()
    // after the switch.
    s.scene.setDesignMode(true);
    QCOMPARE(box->proxyWidgets().at(0)->widget(), static_cast<QWidget *>(box->captionLabel));
    QCOMPARE(box->proxyWidgets().at(0)->parentItem(), static_cast<QGraphicsItem *>(box));
    s.scene.setDesignMode(false);
    // A new button is aimed at nothing: an empty command and a null site uuid, with device number
    // 1.
    QCOMPARE(int(box->commandAction.command), int(Velkor::Empty));
    QCOMPARE(box->commandAction.devNo, 1);
    QVERIFY(box->commandAction.siteUuid.isNull());
}

void TestGraphicsBox::resizeMovesWidgets()
{
    BoxScene s;
    GraphicsBox *box = s.add(new GraphicsBox(GraphicsBox::ActionButton));
    // The box is now 300 x 100, so the widget gets 300 - 45 = 255 by 100 - 45 = 55.
    box->resizeBy(100, 20);
    QCOMPARE(box->pushButton()->geometry(), QRect(25, 25, 255, 55));
    // A caption made later takes the size the box has then.
    s.scene.setDesignMode(true);
    QCOMPARE(box->captionLabel->geometry(), QRect(25, 25, 255, 55));
    // With both widgets made, one resize has to move both; the hidden push button must not lag
    // behind.
    box->resizeBy(-50, 0);
    QCOMPARE(box->pushButton()->geometry(), QRect(25, 25, 205, 55));
    QCOMPARE(box->captionLabel->geometry(), QRect(25, 25, 205, 55));
}

void TestGraphicsBox::buttonCastsItsShadow_data()
{
    QTest::addColumn<QSize>("resize");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("shaded");
    // The button of a new box spans (25, 25) to (180, 60); its shadow lies 8 pixels
    // below and right of it and fades out over 6 more.
    QTest::newRow("right of the button") << QSize() << QPoint(184, 50) << true;
    QTest::newRow("below the button") << QSize() << QPoint(100, 65) << true;
    QTest::newRow("far right") << QSize() << QPoint(230, 50) << false;
    QTest::newRow("far below") << QSize() << QPoint(100, 110) << false;
    QTest::newRow("above left of the button") << QSize() << QPoint(20, 20) << false;
    // The right edge of the button moves from 180 to 280, and the shadow has to move with it to
    // reach x = 284.
    QTest::newRow("right of a widened button") << QSize(100, 0) << QPoint(284, 50) << true;
    // The bottom edge moves from 60 to 100, so y = 105 lies in the shadow below it.
    QTest::newRow("below a heightened button") << QSize(0, 40) << QPoint(100, 105) << true;
    // The right edge moves back to 120 and the shadow ends by 120 + 8 + 6 = 134; a shadow left at
    // the old place would still darken x = 184.
    QTest::newRow("past a narrowed button") << QSize(-60, 0) << QPoint(184, 50) << false;
}

// The shadow is drawn where the button is, also once it is resized, and only there.
void TestGraphicsBox::buttonCastsItsShadow()
{
    QFETCH(QSize, resize);
    QFETCH(QPoint, at);
    QFETCH(bool, shaded);
    BoxScene s;
    GraphicsBox *box = s.add(new GraphicsBox(GraphicsBox::ActionButton));
    // With the box at the origin and equal source and target rectangles in render(), a pixel of
    // the picture is a point in box coordinates.
    box->setPos(0, 0);
    if (!resize.isNull())
        box->resizeBy(resize.width(), resize.height());
    QImage picture(400, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    {
        // The block ends the painter before the picture's pixels are read.
        QPainter painter(&picture);
        s.scene.render(&painter, QRectF(0, 0, 400, 200), QRectF(0, 0, 400, 200));
    }
    const QColor pixel = picture.pixelColor(at);
    // Shade is clearly darker than white and nearly neutral: red below 245 and the three channels
    // less than 8 apart, which leaves out coloured pixels.
    const bool grey = pixel.red() < 245 && qAbs(pixel.red() - pixel.blue()) < 8 && qAbs(pixel.red() - pixel.green()) < 8;
    QCOMPARE(grey, shaded);
    // A faint tint between 245 and 254 would not count as grey, so an unshaded point has to be
    // pure white as well.
    if (!shaded)
        QCOMPARE(pixel, QColor(Qt::white));
}

void TestGraphicsBox::shadowStaysInItsAreaAtEveryZoom_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::newRow("25 %") << 0.25;
    QTest::newRow("50 %") << 0.5;
    QTest::newRow("100 %") << 1.0;
}

// A view repaints only the area an item declares: whatever the button and its
// shadow paint lies inside it, at every zoom, or a partial repaint leaves trails.
// The shadow shrinks and grows with the map, still below and right of the button.
void TestGraphicsBox::shadowStaysInItsAreaAtEveryZoom()
{
    QFETCH(qreal, zoom);
    BoxScene s;
    GraphicsBox *box = s.add(new GraphicsBox(GraphicsBox::ActionButton));
    box->setPos(300, 140);
    // A fixed scene rectangle keeps the mapping from scene to view independent of the items in it.
    s.scene.setSceneRect(0, 0, 1000, 500);
    QGraphicsView view(&s.scene);
    view.setBackgroundBrush(Qt::white);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setTransform(QTransform::fromScale(zoom, zoom));
    // The view shrinks with the zoom and has no frame or scroll bars, so the viewport shows
    // exactly the scene rectangle, for example 250 x 125 pixels at 25 %.
    view.resize(QSize(1000, 500) * zoom);
    view.centerOn(500, 250);
    QImage picture(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    view.viewport()->render(&picture);

    // The area comes from the graphics effect, whose bounding rectangle includes the shadow.
    // Mapping to the view rounds to whole pixels, so it is widened by one to the right and below.
    const QRect declared = view.mapFromScene(box->mapRectToScene(box->graphicsEffect()->boundingRect()))
                               .boundingRect()
                               .adjusted(0, 0, 1, 1);
    const QRect button = view.mapFromScene(box->mapRectToScene(QRectF(box->pushButton()->geometry())))
                             .boundingRect();
    // The area has to lie wholly within the picture, otherwise paint beyond it could be cut off
    // unseen.
    QVERIFY(picture.rect().contains(declared));
    int outside = 0;
    int shadeRightOfButton = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // The background is pure white, so any other pixel was painted by the box or its
            // shadow.
            if (picture.pixel(x, y) == qRgb(255, 255, 255))
                continue;
            // Paint outside the area is counted first. Shade is then looked for beyond the
            // button's right edge, with one pixel of slack for rounding, and between its top and
            // bottom.
            if (!declared.contains(x, y))
                ++outside;
            else if (x > button.right() + 1 && y > button.top() && y < button.bottom())
                ++shadeRightOfButton;
        }
    }
    QCOMPARE(outside, 0);
    // Guards against passing because no shadow was drawn. At 25 % the 14 pixels it reaches past
    // the button shrink to about 3.5.
    QVERIFY(shadeRightOfButton > 0);
}

// The two modes swap the widgets: in design mode the box is enabled and shows the caption, in run
// mode the box is disabled and the push button is shown and enabled.
void TestGraphicsBox::designModeShowsCaption()
{
    BoxScene s;
    GraphicsBox *box = s.add(new GraphicsBox(GraphicsBox::ActionButton));
    box->setCaption(QStringLiteral("Gate lights"));
    s.scene.setDesignMode(true);
    QVERIFY(box->isEnabled());
    // isHidden() tells whether the widget itself was hidden, so no view has to be on screen.
    QVERIFY(box->captionLabel->isVisibleTo(nullptr) || !box->captionLabel->isHidden());
    QCOMPARE(box->captionLabel->text(), QStringLiteral("Gate lights"));
    QVERIFY(box->pushButton()->isHidden());
    QVERIFY(!box->pushButton()->isEnabled());

    s.scene.setDesignMode(false);
    // Qt disables child items along with their parent, so the push button's proxy has to end up
    // enabled although the box is not.
    QVERIFY(!box->isEnabled());
    QVERIFY(box->captionLabel->isHidden());
    QVERIFY(!box->pushButton()->isHidden());
    QVERIFY(box->pushButton()->isEnabled());
    // In run mode the button takes the clicks while the item itself does not.
    QVERIFY(box->proxyWidgets().at(1)->isEnabled());
}

void TestGraphicsBox::clickSendsCommand()
{
    ButtonOnSite fixture(2, Velkor::ActivateEnerg);
    DataCenter &center = fixture.center;
    TestSite &site = fixture.site;
    BoxScene &s = fixture.s;
    GraphicsBox *box = fixture.box;
    box->commandAction.eqType = 3;

    QList<CommandAction> sent;
    // The action arrives by non-const reference without a node. The slot plays the router: it
    // resolves uuid and device number and writes the node into the action before keeping a copy.
    connect(&s.scene, &GraphicsScene::btnCmdClick, this, [&](CommandAction &action) {
        QVERIFY(!action.node);
        action.node = center.findNode(action.siteUuid, action.devNo);
        sent.append(action);
    });
    box->pushButton()->click();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).siteUuid, site.unit->siteUuid());
    QCOMPARE(sent.at(0).devNo, 2);
    QCOMPARE(int(sent.at(0).eqType), 3);
    QCOMPARE(int(sent.at(0).command), int(Velkor::ActivateEnerg));
    QCOMPARE(sent.at(0).node, site.element(2));
    // Checkable: the value is the state after the click.
    QCOMPARE(sent.at(0).value, QVariant(true));
    // What the router resolved is not kept.
    QVERIFY(!box->commandAction.node);

    // Makes the button uncheckable, which also clears its checked state; its clicks then toggle
    // nothing and report false.
    box->pushButton()->setCheckable(false);
    box->pushButton()->click();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1).value, QVariant(false));
}

// The site uuid decides whether a click is sent: without one the signal is not emitted at all, so
// receivers do not get an action without a target.
void TestGraphicsBox::clickWithoutTargetSendsNothing()
{
    BoxScene s;
    GraphicsBox *box = s.add(new GraphicsBox(GraphicsBox::ActionButton));
    int sent = 0;
    connect(&s.scene, &GraphicsScene::btnCmdClick, this, [&](CommandAction &) { ++sent; });
    box->pushButton()->click();
    // A node alone cannot be checked for life: without a site uuid nothing is sent.
    Node stray;
    box->commandAction.node = &stray;
    box->pushButton()->click();
    QCOMPARE(sent, 0);
}

void TestGraphicsBox::actionGivenANodeFires_data()
{
    QTest::addColumn<int>("address"); // 0 the site, n its device n, -1 a node of no site
    QTest::newRow("site") << 0;
    QTest::newRow("device") << 2;
    QTest::newRow("node of no site") << -1;
}

// The action chooser names its target by node; the button keeps the site uuid and
// device number of that node and fires like a button read from a file.
void TestGraphicsBox::actionGivenANodeFires()
{
    QFETCH(int, address);
    // The fixture already aims at device 1 of the site. The chosen target has to replace that, and
    // for a node of no site it has to clear the uuid.
    ButtonOnSite fixture(1, Velkor::Empty);
    Node stray;
    Node *target = address == 0 ? fixture.site.site : address > 0 ? fixture.site.element(address) : &stray;
    CommandAction chosen;
    chosen.node = target;
    chosen.command = Velkor::ActivateEnerg;
    // The node is turned into uuid and device number here and not kept, so deleting it later
    // leaves no pointer behind in the button.
    fixture.box->setCommandAction(chosen);
    QVERIFY(!fixture.box->commandAction.node);
    QCOMPARE(int(fixture.box->commandAction.command), int(Velkor::ActivateEnerg));

    QList<CommandAction> sent;
    connect(&fixture.s.scene, &GraphicsScene::btnCmdClick, this, [&](CommandAction &action) {
        action.node = fixture.center.findNode(action.siteUuid, action.devNo);
        sent.append(action);
    });
    fixture.box->pushButton()->click();
    // Without a site uuid the button stays silent, though the command itself was taken over.
    if (address < 0) {
        QVERIFY(fixture.box->commandAction.siteUuid.isNull());
        QCOMPARE(sent.size(), 0);
        return;
    }
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).siteUuid, fixture.site.unit->siteUuid());
    // The site's own node is addressed as device 0, and findNode() leads from that number back to
    // the same node.
    QCOMPARE(sent.at(0).devNo, address);
    QCOMPARE(sent.at(0).node, target);
}

void TestGraphicsBox::checkedStateFollowsDevice_data()
{
    QTest::addColumn<Velkor::CommandSend>("command");
    QTest::addColumn<bool>("outputsSet");
    QTest::addColumn<bool>("checked");
    // Pairs each command with the checked state that set outputs mean. Low voltage is inverted:
    // LowVoltageZone1 is unchecked while the outputs are set and checked once they are clear.
    const struct { Velkor::CommandSend command; bool whenSet; } table[] = {
        {Velkor::ActivateEnergZone1, true}, {Velkor::ActivateEnerg, true},
        {Velkor::ActivateEnergZone2, true}, {Velkor::LowVoltageZone1, false},
        {Velkor::LowVoltageZone2, false},   {Velkor::ActivateRelay1, true},
        {Velkor::ActivateRelay8, true},
    };
    for (const auto &row : table) {
        const QString key = Velkor::valueToKey("CommandSend", row.command);
        QTest::addRow("%s set", qPrintable(key)) << row.command << true << row.whenSet;
        QTest::addRow("%s clear", qPrintable(key)) << row.command << false << !row.whenSet;
    }
    // Commands without an output to follow leave the button unchecked either way. -1 is what an
    // unreadable command becomes, and these rows are named by number.
    for (const Velkor::CommandSend never : {Velkor::ActivateRelay0, Velkor::ClrAlms, Velkor::CommandSend(-1)}) {
        QTest::addRow("%d set", int(never)) << never << true << false;
        QTest::addRow("%d clear", int(never)) << never << false << false;
    }
}

void TestGraphicsBox::checkedStateFollowsDevice()
{
    QFETCH(Velkor::CommandSend, command);
    QFETCH(bool, outputsSet);
    QFETCH(bool, checked);
    ButtonOnSite fixture(2, command);
    TestSite &site = fixture.site;
    BoxScene &s = fixture.s;
    GraphicsBox *box = fixture.box;
    // Starts from the opposite state, so each row needs a real change. For the commands that are
    // never checked this shows the button is cleared, not just left alone.
    box->pushButton()->setChecked(!checked);
    // Filling all the output bytes makes the result independent of which bit a command looks at.
    std::fill(site.row(2)->outputState.begin(), site.row(2)->outputState.end(), outputsSet ? 0xff : 0);

    // Another device's refresh leaves the button alone.
    emit s.scene.setBtnState(site.element(1));
    QCOMPARE(box->pushButton()->isChecked(), !checked);
    emit s.scene.setBtnState(site.element(2));
    QCOMPARE(box->pushButton()->isChecked(), checked);
    const QString expectedIcon = checked ? QStringLiteral(":/icons/lightbulb.png")
                                         : QStringLiteral(":/icons/lightbulb_off.png");
    // Icons have no comparison of their own, so their pixels are compared at one size.
    QCOMPARE(box->pushButton()->icon().pixmap(32).toImage(), QIcon(expectedIcon).pixmap(32).toImage());
}

// A button of a scene not shown yet has no push button: what it is given meanwhile
// (read from the file, a device's state) is saved as it was given, and shown by the
// push button made when the scene is shown.
void TestGraphicsBox::buttonMadeLaterShowsItsLook()
{
    DataCenter center;
    Node workspace{QStringLiteral("Workspace1")};
    Node stateRoot;
    TestSite site{center, workspace, stateRoot, QStringLiteral("North"), 3};
    BoxScene s;
    // Has to come before the box is added, so that the scene leaves its push button unmade.
    s.scene.deferWidgets();
    auto *box = new GraphicsBox(GraphicsBox::ActionButton);
    // The caption, font, checkable flag and action all arrive while there is no push button to
    // hold them, and the box has to remember them.
    box->readXml(firstItem(QStringLiteral("<Item itemType=\"Button\" name=\"b\" x=\"0\" y=\"0\" width=\"240\" "
                                          "height=\"90\" ButtonCaption=\"Gate lights\" ButtonCheckable=\"1\" "
                                          "fontBold=\"1\" fontSize=\"14\"><Action command=\"ActivateEnergZone1\" "
                                          "siteUuid=\"%1\" objectID=\"2\" eqType=\"0x00\"/></Item>")
                               .arg(site.unit->siteUuid().toString())));
    s.add(box);
    std::fill(site.row(2)->outputState.begin(), site.row(2)->outputState.end(), 0xff);
    // ActivateEnergZone1 with set outputs means checked; the box has to keep this until a button
    // exists to show it.
    emit s.scene.setBtnState(site.element(2));
    // Saved before the push button is made; the null proxy checked below shows that saving does
    // not make one.
    const QString saved = serialized(*box);
    QVERIFY(saved.contains(QStringLiteral("ButtonCaption=\"Gate lights\"")));
    QVERIFY(!box->proxyWidgets().at(1));

    s.scene.embedWidgets();
    QPushButton *button = box->pushButton();
    QCOMPARE(button->graphicsProxyWidget()->parentItem(), static_cast<QGraphicsItem *>(box));
    QCOMPARE(button->text(), QStringLiteral("Gate lights"));
    QVERIFY(button->isCheckable());
    QVERIFY(button->isChecked());
    QCOMPARE(button->icon().pixmap(32).toImage(), QIcon(QStringLiteral(":/icons/lightbulb.png")).pixmap(32).toImage());
    QVERIFY(button->font().bold());
    QCOMPARE(button->font().pointSize(), 14);
    // 240 - 45 = 195 and 90 - 45 = 45: the size read from the file, not the default one.
    QCOMPARE(button->geometry(), QRect(25, 25, 195, 45));
    QVERIFY(!button->isHidden());
    // Making the widget must not change what is saved.
    QCOMPARE(serialized(*box), saved);
}

// A button deleted before its scene was shown comes back embedded when the deletion is
// undone after.
// A map read while a view shows it takes its buttons afterwards, in slices: those
// in sight come first, top to bottom, and a button deleted before its slice is
// passed over.
void TestGraphicsBox::buttonsInSightAreEmbeddedFirst()
{
    BoxScene s;
    s.scene.deferWidgets();
    QVector<GraphicsBox *> inSight;
    QVector<GraphicsBox *> outOfSight;
    // Made bottom row first, so that an order of making would show.
    for (int row = 9; row >= 0; --row) {
        for (int column = 0; column < 10; ++column) {
            auto *shown = s.add(new GraphicsBox(GraphicsBox::ActionButton));
            shown->setPos(column * 150, row * 30);
            inSight << shown;
            auto *hidden = s.add(new GraphicsBox(GraphicsBox::ActionButton));
            hidden->setPos(column * 150, 5000 + row * 30);
            outOfSight << hidden;
        }
    }
    QGraphicsView view(&s.scene);
    // The view shows scene rows 0 to 600 without scrolling, so the boxes at y = 5000 and below are
    // out of sight.
    view.setSceneRect(0, 0, 1800, 600);
    view.resize(1900, 700);
    view.show();
    // Which boxes are in sight depends on a view that is really shown, so the test waits for it
    // before embedding starts.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto embedded = [](const GraphicsBox *box) { return box->proxyWidgets().at(1) != nullptr; };
    // Whenever a box is embedded, every box in sight above it, or left of it on its
    // row, is too; a box out of sight only after every one in sight.
    const auto inOrder = [&] {
        // Compares each embedded box with the others in sight, by y first and then by x. This
        // holds after any slice, not just at the end.
        for (const GraphicsBox *box : qAsConst(inSight)) {
            if (!embedded(box))
                continue;
            for (const GraphicsBox *before : qAsConst(inSight)) {
                const bool earlier = before->y() < box->y() || (before->y() == box->y() && before->x() < box->x());
                if (earlier && !embedded(before))
                    return false;
            }
        }
        const bool anyOutOfSight = std::any_of(outOfSight.cbegin(), outOfSight.cend(),
                                               [&](const GraphicsBox *box) { return box && embedded(box); });
        return !anyOutOfSight || std::all_of(inSight.cbegin(), inSight.cend(), embedded);
    };
    // Ten boxes are added per row from row 9 down, so rows 9 to 1 fill indexes 0 to 89 and index
    // 90 is row 0, column 0.
    s.scene.embedWidgets();
    // The top left one, of the row made last, at once.
    QVERIFY(embedded(inSight.at(90)));
    QVERIFY(inOrder());
    // The last box out of sight goes before its slice, if it has not come yet.
    s.scene.releaseItem(outOfSight.takeLast());
    bool ordered = true;
    // The comma expression records the order on each poll and then asks whether the work is done.
    // Once false, ordered stays false, so a wrong order seen midway is not hidden by a complete
    // end. The polling also runs the event loop, in which the slices are made.
    QTRY_VERIFY_WITH_TIMEOUT((ordered = ordered && inOrder(),
                              std::all_of(outOfSight.cbegin(), outOfSight.cend(), embedded)),
                             WaitLimit::printMs);
    QVERIFY(ordered);
    QVERIFY(std::all_of(inSight.cbegin(), inSight.cend(), embedded));
    // The scene leaves its deferred state once the last slice is done, the released box
    // notwithstanding.
    QVERIFY(!s.scene.widgetsDeferred());
}

// The box is out of the scene when embedWidgets() runs and so is passed over there. Undo has to
// embed it when it brings it back, otherwise it would return without a push button.
void TestGraphicsBox::buttonBackFromUndoIsEmbedded()
{
    BoxScene s;
    s.scene.deferWidgets();
    GraphicsBox *box = s.add(new GraphicsBox(GraphicsBox::ActionButton));
    s.scene.setDesignMode(true);
    box->setItemSelected(true);
    s.scene.deleteSelected();
    // The deletion takes the box out of the scene but does not destroy it; the undo below returns
    // the same object.
    QVERIFY(!box->scene());
    s.scene.embedWidgets();

    // Undone in design mode, where the history lives; run mode then shows the button.
    s.scene.undoStack()->undo();
    QCOMPARE(box->scene(), static_cast<QGraphicsScene *>(&s.scene));
    QVERIFY(box->pushButton()->graphicsProxyWidget());
    QCOMPARE(box->pushButton()->graphicsProxyWidget()->parentItem(), static_cast<QGraphicsItem *>(box));
    s.scene.setDesignMode(false);
    QVERIFY(!box->pushButton()->isHidden());
}

// The button keeps uuid and device number instead of a node, so it outlives its site: the click is
// still sent, and the lookup in the slot then gives null.
void TestGraphicsBox::deletedSiteLeavesButtonHarmless()
{
    ButtonOnSite fixture(1, Velkor::ActivateEnerg);
    DataCenter &center = fixture.center;
    Node &workspace = fixture.workspace;
    Node &stateRoot = fixture.stateRoot;
    TestSite &site = fixture.site;
    BoxScene &s = fixture.s;
    GraphicsBox *box = fixture.box;
    QList<Node *> resolved;
    connect(&s.scene, &GraphicsScene::btnCmdClick, this, [&](CommandAction &action) {
        action.node = center.findNode(action.siteUuid, action.devNo);
        resolved.append(action.node);
    });
    box->pushButton()->click();
    // value(0) gives null for an empty list, so a missing signal fails the comparison instead of
    // asserting.
    QCOMPARE(resolved.value(0), site.element(1));

    // The unit leaves the center first, then its site and state nodes are removed from their
    // parents. The site's nodes are not used after this.
    center.removeUnit(site.unit);
    workspace.removeChild(site.site->row());
    stateRoot.removeChild(site.state->row());
    box->pushButton()->click();
    QCOMPARE(resolved.size(), 2);
    QVERIFY(!resolved.at(1));
    Node other;
    // A refresh for an unrelated node has to pass the button by, though its own target can no
    // longer be found. The two clicks have toggled it on and off again, so it is unchecked.
    emit s.scene.setBtnState(&other);
    QVERIFY(!box->pushButton()->isChecked());
}

// Sets values that differ from those of a new button, such as device 35 instead of 1, so that an
// attribute missed in writing or reading shows up.
void TestGraphicsBox::buttonRoundTrip()
{
    BoxScene s;
    GraphicsBox *box = s.add(new GraphicsBox(GraphicsBox::ActionButton));
    box->setCaption(QStringLiteral("Zone 1 high"));
    box->pushButton()->setCheckable(false);
    QFont font = box->pushButton()->font();
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    font.setPointSize(13);
    box->pushButton()->setFont(font);
    box->setBackgroundColor(QColor(10, 20, 30, 40));
    box->setPositionXY(125, 250);
    box->setWidth(260);
    box->setHeight(90);
    box->setName(QStringLiteral("Button7"));
    box->commandAction.siteUuid = QUuid::createUuid();
    box->commandAction.devNo = 35;
    box->commandAction.eqType = 0x2a;
    box->commandAction.command = Velkor::ActivateRelay5;

    QDomDocument document;
    const QDomElement element = box->writeXml(document);
    QCOMPARE(element.tagName(), QStringLiteral("Item"));
    QCOMPARE(element.attribute("itemType"), QStringLiteral("Button"));
    QCOMPARE(element.attribute("width"), QStringLiteral("260"));
    const QDomElement action = element.firstChildElement();
    QCOMPARE(action.tagName(), QStringLiteral("Action"));
    QCOMPARE(action.attribute("command"), QStringLiteral("ActivateRelay5"));
    // The type is written in hexadecimal with a prefix, the device number in decimal.
    QCOMPARE(action.attribute("eqType"), QStringLiteral("0x2a"));
    QCOMPARE(action.attribute("objectID"), QStringLiteral("35"));
    QCOMPARE(action.attribute("siteUuid"), box->commandAction.siteUuid.toString());

    BoxScene t;
    auto *copy = new GraphicsBox(GraphicsBox::ActionButton);
    // The element is read before the box joins a scene, the order in which a box from a file
    // arrives.
    copy->readXml(element);
    t.add(copy);
    QCOMPARE(copy->pushButton()->text(), QStringLiteral("Zone 1 high"));
    QVERIFY(!copy->pushButton()->isCheckable());
    QCOMPARE(copy->pushButton()->font().weight(), int(QFont::Bold));
    QVERIFY(copy->pushButton()->font().italic());
    QVERIFY(copy->pushButton()->font().underline());
    QCOMPARE(copy->pushButton()->font().pointSize(), 13);
    QCOMPARE(copy->backgroundColor(), QColor(10, 20, 30, 40));
    QCOMPARE(copy->pos(), QPointF(125, 250));
    QCOMPARE(QSizeF(copy->width(), copy->height()), QSizeF(260, 90));
    QCOMPARE(copy->name(), QStringLiteral("Button7"));
    // Reading takes over the uuid from the file instead of keeping the new box's own.
    QCOMPARE(copy->uuid(), box->uuid());
    QCOMPARE(copy->commandAction.siteUuid, box->commandAction.siteUuid);
    QCOMPARE(copy->commandAction.devNo, 35);
    QCOMPARE(int(copy->commandAction.eqType), 0x2a);
    QCOMPARE(int(copy->commandAction.command), int(Velkor::ActivateRelay5));
    QVERIFY(!copy->commandAction.node);
    // Comparing the full text also covers attributes that have no check of their own above.
    QCOMPARE(serialized(*copy), serialized(*box));
}

void TestGraphicsBox::actionWithoutSiteWritesCommandOnly()
{
    GraphicsBox box(GraphicsBox::ActionButton);
    // The box does not delete its node. Declared after the box, the pointer frees the node first,
    // while the box still exists.
    const std::unique_ptr<Node> boxNode(box.node());
    box.commandAction.command = Velkor::ClrAlms;
    // A device number means nothing without a site, so it is not written; the action element has
    // the command as its single attribute.
    box.commandAction.devNo = 9;
    QDomDocument document;
    const QDomElement element = box.writeXml(document);
    const QDomElement action = element.firstChildElement();
    QCOMPARE(action.attributes().count(), 1);
    QCOMPARE(action.attribute("command"), QStringLiteral("ClrAlms"));

    GraphicsBox copy(GraphicsBox::ActionButton);
    const std::unique_ptr<Node> copyNode(copy.node());
    copy.readXml(element);
    // An absent device number reads as 0, not as the 1 of a new button.
    QCOMPARE(copy.commandAction.devNo, 0);
    QCOMPARE(int(copy.commandAction.eqType), 0);
    QVERIFY(copy.commandAction.siteUuid.isNull());
}

void TestGraphicsBox::commandReads_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("command");
    // A command may stand in the file as a number or as the key of the enum; both give the same
    // value.
    QTest::newRow("number") << "command=\"4\"" << int(Velkor::ActivateEnerg);
    QTest::newRow("key") << "command=\"ActivateEnerg\"" << int(Velkor::ActivateEnerg);
    // A key that is not known, an empty one and a missing attribute all read as -1, which is a
    // different value from Empty.
    QTest::newRow("unknown key") << "command=\"Launch\"" << -1;
    QTest::newRow("empty") << "command=\"\"" << -1;
    QTest::newRow("absent") << "" << -1;
}

void TestGraphicsBox::commandReads()
{
    QFETCH(QString, attribute);
    QFETCH(int, command);
    GraphicsBox box(GraphicsBox::ActionButton);
    box.readXml(firstItem(QStringLiteral("<Item itemType=\"Button\"><Action %1/></Item>").arg(attribute)));
    QCOMPARE(int(box.commandAction.command), command);
    delete box.node();
}

void TestGraphicsBox::boldReadsBack_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("readWeight");
    // The file keeps bold as a yes or no. Weights up to 57 (medium) read back as normal, 50, and
    // those from 58 as bold, 75, so light and black lose their exact weight.
    QTest::newRow("57") << 57 << 50;
    QTest::newRow("58") << 58 << 75;
    QTest::newRow("light") << 25 << 50;
    QTest::newRow("black") << 87 << 75;
}

void TestGraphicsBox::boldReadsBack()
{
    QFETCH(int, weight);
    QFETCH(int, readWeight);
    GraphicsBox box(GraphicsBox::ActionButton);
    QFont font = box.pushButton()->font();
    font.setWeight(weight);
    box.pushButton()->setFont(font);
    QDomDocument document;
    GraphicsBox copy(GraphicsBox::ActionButton);
    copy.readXml(box.writeXml(document));
    QCOMPARE(copy.pushButton()->font().weight(), readWeight);
    delete box.node();
    delete copy.node();
}

// Reading does not fall back on the look of a new button: the caption becomes empty, the button is
// not checkable and the size is 0 x 0 where the attributes are missing.
void TestGraphicsBox::absentAttributesTakeDefaults()
{
    GraphicsBox box(GraphicsBox::ActionButton);
    box.readXml(firstItem(QStringLiteral("<Item itemType=\"Button\"/>")));
    QCOMPARE(box.pushButton()->text(), QString());
    QVERIFY(!box.pushButton()->isCheckable());
    QCOMPARE(QSizeF(box.width(), box.height()), QSizeF(0, 0));
    QVERIFY(!box.backgroundColor().isValid());
    QCOMPARE(int(box.commandAction.command), -1);
    delete box.node();
}

void TestGraphicsBox::pictureKeepsOriginalResolution()
{
    // Placed as the scene places a picture: shown unscaled, the frame its size.
    const QPixmap original = checkerPicture(97, 61);
    BoxScene s;
    auto *placed = new GraphicsBox(GraphicsBox::BackgroundPicture);
    placed->showPicture(original);
    s.add(placed);
    // The picture child sits at (23, 23) in the box, so with the box at (-23, -23) its top left
    // corner lands on the scene's origin.
    placed->setPositionXY(-23, -23);
    placed->setWidth(original.width());
    placed->setHeight(original.height());
    QCOMPARE(placed->node()->type, int(NodeType::Picture));
    QCOMPARE(placed->pictureChild().pos(), QPointF(23, 23));
    // The picture takes no mouse buttons, so it does not catch clicks.
    QCOMPARE(placed->pictureChild().acceptedMouseButtons(), Qt::NoButton);
    QCOMPARE(placed->pictureChild().parentItem(), static_cast<QGraphicsItem *>(placed));
    // A picture has neither caption nor push button, yet the list keeps its two places.
    QVERIFY(placed->proxyWidgets() == (QList<QGraphicsProxyWidget *>{nullptr, nullptr}));

    QDomDocument document;
    const QDomElement element = placed->writeXml(document);
    QCOMPARE(element.attribute("itemType"), QStringLiteral("image"));
    QCOMPARE(element.attribute("imgFormat"), QStringLiteral("PNG"));
    QImage stored;
    QVERIFY(stored.loadFromData(QByteArray::fromBase64(element.attribute("picture").toLatin1()), "PNG"));
    QCOMPARE(stored.size(), original.size());

    // Read back, it is shown scaled into the frame, yet stored as it came.
    BoxScene t;
    auto *loaded = new GraphicsBox(GraphicsBox::BackgroundPicture);
    loaded->readXml(element);
    t.add(loaded);
    // The picture is scaled to the box less 40 pixels each way, here 57 x 21. Scaling works on a
    // copy, so the original stays available for saving.
    QCOMPARE(loaded->pictureChild().pixmap().size(), QSize(97 - 40, 61 - 40));
    loaded->resizeBy(100, 50);
    QCOMPARE(loaded->pictureChild().pixmap().size(), QSize(197 - 40, 111 - 40));
    QDomDocument again;
    const QDomElement rewritten = loaded->writeXml(again);
    // Identical text after loading and resizing shows that the scaled copy never reached the file.
    QCOMPARE(rewritten.attribute("picture"), element.attribute("picture"));
    // Both images are brought to one format first, since images with the same pixels in different
    // formats need not compare equal.
    QCOMPARE(loaded->storedPicture().toImage().convertToFormat(QImage::Format_ARGB32),
             original.toImage().convertToFormat(QImage::Format_ARGB32));
}

void TestGraphicsBox::imageWithoutPositionSitsAtOrigin()
{
    QDomDocument document;
    GraphicsBox source(GraphicsBox::BackgroundPicture);
    source.showPicture(checkerPicture(30, 20));
    QDomElement element = source.writeXml(document);
    // With these gone, the position falls back to (-23, -23) and the size to that of the picture,
    // 30 x 20. A button without a size gets 0 x 0 instead.
    for (const char *name : {"x", "y", "width", "height"})
        element.removeAttribute(QLatin1String(name));
    GraphicsBox box(GraphicsBox::BackgroundPicture);
    box.readXml(element);
    QCOMPARE(box.pos(), QPointF(-23, -23));
    QCOMPARE(QSizeF(box.width(), box.height()), QSizeF(30, 20));
    delete source.node();
    delete box.node();
}

void TestGraphicsBox::undecodablePictureShowsNothing()
{
    GraphicsBox box(GraphicsBox::BackgroundPicture);
    box.readXml(firstItem(QStringLiteral("<Item itemType=\"image\" picture=\"bm90IGFuIGltYWdl\" "
                                         "width=\"300\" height=\"200\"/>")));
    QVERIFY(box.pictureChild().pixmap().isNull());
    QVERIFY(box.storedPicture().isNull());
    // The frame keeps the size from the file even though there is nothing to show in it.
    QCOMPARE(QSizeF(box.width(), box.height()), QSizeF(300, 200));
    delete box.node();
}

void TestGraphicsBox::unshownPictureIsReportedAndKept_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("problem");

    // 20000 x 20000 is 400 megapixels. The size message and not the decoding one is expected, so
    // the header is judged before any decoding is tried.
    QTest::newRow("20000 x 20000 pixels") << pngClaiming(20000, 20000) << QStringLiteral("PNG")
                                          << QStringLiteral("is 20000 x 20000 pixels, more than the 64 megapixels");
    // 40 x 30 passes the size limit, so this row gets as far as decoding and fails there.
    QTest::newRow("header without data") << pngClaiming(40, 30) << QStringLiteral("PNG")
                                         << QStringLiteral("cannot be decoded");
    // The format name has to be kept along with the data, even one the box would not write by
    // itself.
    QTest::newRow("no picture at all") << QByteArray("not an image") << QStringLiteral("JPG")
                                       << QStringLiteral("cannot be decoded");
}

// A picture that is not shown is reported, and its data is saved again unchanged:
// a workspace saved after opening it never loses the picture.
void TestGraphicsBox::unshownPictureIsReportedAndKept()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, format);
    QFETCH(QString, problem);
    const QString base64 = QString::fromLatin1(data.toBase64());

    // Has to exist before readXml(), which is where the report is made.
    MessageCapture capture;
    GraphicsBox box(GraphicsBox::BackgroundPicture);
    const std::unique_ptr<Node> node(box.node());
    box.readXml(firstItem(QStringLiteral("<Item itemType=\"image\" imgFormat=\"%1\" picture=\"%2\" "
                                         "width=\"300\" height=\"200\"/>")
                              .arg(format, base64)));
    QVERIFY(box.pictureChild().pixmap().isNull());
    QCOMPARE(QSizeF(box.width(), box.height()), QSizeF(300, 200));
    // Filtering by the opening words leaves other messages out, so exactly one report per picture
    // can be asked for.
    const QStringList reports = capture.messages().filter(QStringLiteral("The background picture"));
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().contains(problem) && reports.first().contains(QStringLiteral("saved again as it was read")),
             qPrintable(reports.first()));

    QDomDocument document;
    const QDomElement saved = box.writeXml(document);
    QCOMPARE(saved.attribute(QStringLiteral("picture")), base64);
    QCOMPARE(saved.attribute(QStringLiteral("imgFormat")), format);
    // A picture placed afterwards replaces the kept data.
    box.showPicture(checkerPicture(8, 6));
    // The kept data and its format go together; a placed picture is written as PNG even where the
    // file said JPG.
    QCOMPARE(box.writeXml(document).attribute(QStringLiteral("imgFormat")), QStringLiteral("PNG"));
}

void TestGraphicsBox::oversizedPictureFileIsRefused()
{
    QTemporaryDir dir;
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pngClaiming(20000, 20000)) > 0);
    // Closing flushes the bytes, so the scene can read the complete file.
    file.close();
    const QString current = dir.filePath(QStringLiteral("site.png"));
    QVERIFY(checkerPicture(30, 20).save(current));

    GraphicsScene scene(QStringLiteral("Workspace1"), 3);
    QVERIFY(scene.setBackgroundImage(current));
    AbstractGraphics *background = scene.backgroundItem();
    QString problem;
    QVERIFY(!scene.setBackgroundImage(huge, &problem));
    QCOMPARE(problem, QStringLiteral("is 20000 x 20000 pixels, more than the 64 megapixels a picture may have"));
    // The new file is judged before the old picture is given up: the same item is still in place
    // with its width of 30.
    QCOMPARE(scene.backgroundItem(), background);
    QCOMPARE(background->width(), 30.0);
}

void TestGraphicsBox::cloneCopiesLookNotAction()
{
    BoxScene s;
    GraphicsBox *box = s.add(new GraphicsBox(GraphicsBox::ActionButton));
    box->setCaption(QStringLiteral("Siren"));
    box->pushButton()->setCheckable(false);
    box->setBackgroundColor(Qt::yellow);
    box->setBorderColor(Qt::red);
    // The fractions tell truncation from rounding: the copy is placed at 100 + 25 = 125 and 40 +
    // 25 = 65, where rounding 100.7 up would give 126.
    box->setPositionXY(100.7, 40.2);
    box->setWidth(240);
    QFont font = box->pushButton()->font();
    font.setPointSize(15);
    box->pushButton()->setFont(font);
    box->commandAction.siteUuid = QUuid::createUuid();
    box->commandAction.command = Velkor::ActivatePanic;

    GraphicsBox *copy = s.add(box->clone());
    QCOMPARE(copy->pushButton()->text(), QStringLiteral("Siren"));
    QVERIFY(!copy->pushButton()->isCheckable());
    QCOMPARE(copy->backgroundColor(), QColor(Qt::yellow));
    QCOMPARE(copy->borderColor(), QColor(Qt::red));
    QCOMPARE(copy->pos(), QPointF(125, 65));
    QCOMPARE(copy->width(), 240.0);
    QCOMPARE(copy->pushButton()->font().pointSize(), 15);
    // The caption label exists from design mode on, and it has to take the font that was set on
    // the push button.
    s.scene.setDesignMode(true);
    QCOMPARE(copy->captionLabel->font().pointSize(), 15);
    // The look is copied but the target is not, so a copy sends nothing until an action is chosen
    // for it.
    QVERIFY(copy->commandAction.siteUuid.isNull());
    QCOMPARE(int(copy->commandAction.command), int(Velkor::Empty));
}

void TestGraphicsBox::sceneReplacesItsBackgroundPicture()
{
    QTemporaryDir dir;
    const QString firstFile = dir.filePath(QStringLiteral("site.png"));
    const QString secondFile = dir.filePath(QStringLiteral("site2.png"));
    QVERIFY(checkerPicture(97, 61).save(firstFile));
    QVERIFY(checkerPicture(50, 40).save(secondFile));
    GraphicsScene scene(QStringLiteral("Workspace1"), 3);
    // Counts the boxes among the scene's items; each comparison adds 0 or 1. The scene holds no
    // buttons here, so the result is the number of background pictures.
    const auto pictures = [&scene] {
        int count = 0;
        for (QGraphicsItem *item : scene.items())
            count += item->type() == MapItemType::Box;
        return count;
    };

    QVERIFY(scene.setBackgroundImage(firstFile));
    auto *background = dynamic_cast<GraphicsBox *>(scene.backgroundItem());
    QVERIFY(background);
    QCOMPARE(background->itemKind(), int(GraphicsBox::BackgroundPicture));
    QCOMPARE(background->name(), QStringLiteral("backgroundImage"));
    QCOMPARE(background->pos(), QPointF(-23, -23));
    QCOMPARE(QSizeF(background->width(), background->height()), QSizeF(97, 61));
    // Below the buttons, which are at 10.
    QCOMPARE(background->zValue(), 0.0);
    QCOMPARE(background->acceptedMouseButtons(), Qt::NoButton);
    QCOMPARE(background->storedPicture().size(), QSize(97, 61));

    // A file that gives no picture leaves the current one; another picture replaces it.
    QVERIFY(!scene.setBackgroundImage(dir.filePath(QStringLiteral("missing.png"))));
    QCOMPARE(scene.backgroundItem(), background);
    QVERIFY(scene.setBackgroundImage(secondFile));
    // One box means the old picture was removed and not merely covered. From here on the item is
    // fetched again, as the earlier pointer belongs to the replaced one.
    QCOMPARE(pictures(), 1);
    QCOMPARE(scene.backgroundItem()->width(), 50.0);
    // What the workspace file gets of it is the picture as it came.
    QDomDocument document;
    const QDomElement element = GraphicsScene::saveItem(scene.backgroundItem(), document);
    QCOMPARE(element.attribute("itemType"), QStringLiteral("image"));
    QImage stored;
    QVERIFY(stored.loadFromData(QByteArray::fromBase64(element.attribute("picture").toLatin1()), "PNG"));
    QCOMPARE(stored.size(), QSize(50, 40));
}

void TestGraphicsBox::sceneCopiesAndSavesBoxes()
{
    BoxScene s;
    GraphicsBox *button = s.add(new GraphicsBox(GraphicsBox::ActionButton));
    button->setCaption(QStringLiteral("Gate light"));
    QDomDocument document;
    QCOMPARE(GraphicsScene::saveItem(button, document).attribute("itemType"), QStringLiteral("Button"));
    // saveItem() and cloneItem() are static and accept different kinds of items, so the cast
    // checks that a button gives a GraphicsBox again.
    auto *copy = dynamic_cast<GraphicsBox *>(GraphicsScene::cloneItem(button));
    QVERIFY(copy);
    // Gives the copy an owner for both the item and its node.
    s.add(copy);
    QCOMPARE(copy->pushButton()->text(), QStringLiteral("Gate light"));
}

QTEST_MAIN(TestGraphicsBox)
#include "tst_graphicsbox.moc"
