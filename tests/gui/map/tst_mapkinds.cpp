#include "MapTestItems.h"
#include "base/model/Node.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/map/GraphicsTriangle.h"

#include <QDomDocument>
#include <QGraphicsProxyWidget>
#include <QMap>
#include <QPushButton>
#include <QtTest>

#include <memory>

// Every map kind through the entry points the scene, the undo steps and the workspace
// file use, which know no kind: saving, reading, copying, naming, joining a scene.
class TestMapKinds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void savesAndReadsAsItsKind_data();
    void savesAndReadsAsItsKind();
    void copiesAsItsKind_data();
    void copiesAsItsKind();
    void namesAsItsKind_data();
    void namesAsItsKind();
    void joinsSceneAsItsKind_data();
    void joinsSceneAsItsKind();
};

namespace {
// The receivers of the scene's signals, which only a subclass may count.
class CountingScene : public GraphicsScene
{
public:
    using GraphicsScene::GraphicsScene;
    int buttonStateReceivers() const { return receivers(SIGNAL(setBtnState(void*))); }
};

// An item of the kind, with enough content that its element says something of it.
QGraphicsItem *makeKind(const QString &kind)
{
    if (kind == QLatin1String("button")) {
        auto *button = new GraphicsBox(GraphicsBox::ActionButton);
        button->setCaption(QStringLiteral("Gate 1 on"));
        return button;
    }
    if (kind == QLatin1String("picture")) {
        auto *picture = new GraphicsBox(GraphicsBox::BackgroundPicture);
        QPixmap pixels(4, 3);
        pixels.fill(Qt::darkGreen);
        picture->showPicture(pixels);
        return picture;
    }
    if (kind == QLatin1String("label")) {
        auto *label = new GraphicsLabel;
        label->setCaption(QStringLiteral("North gate"));
        return label;
    }
    if (kind == QLatin1String("triangle"))
        return new GraphicsTriangle;
    if (kind == QLatin1String("sector"))
        return new GraphicsCircle;
    if (kind == QLatin1String("line")) {
        auto *line = new GraphicsLine;
        line->setPoints({QPointF(10, 10), QPointF(90, 10), QPointF(90, 70)});
        return line;
    }
    if (kind == QLatin1String("energizer site"))
        return new GraphicsTalvik;
    return nullptr;
}

// What each kind is, as the workspace file, the clipboard and the scene know it.
void addKindTable()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("itemType");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<bool>("blinks");
    QTest::addColumn<bool>("takesButtonStates");
    QTest::addColumn<bool>("enabledInRunMode");
    QTest::addColumn<bool>("showsParams");
    QTest::newRow("button") << "button" << "Button" << true << "box1" << false << true << false << false;
    QTest::newRow("picture") << "picture" << "image" << true << "box1" << false << true << false << false;
    QTest::newRow("label") << "label" << "Text" << true << "label1" << true << false << false << true;
    QTest::newRow("triangle") << "triangle" << "Triangle" << true << "triangle1" << true << false << false
                              << true;
    QTest::newRow("sector") << "sector" << "TWSector" << true << "twsector1" << true << false << false << true;
    QTest::newRow("line") << "line" << "line" << true << "fence1" << true << false << false << true;
    QTest::newRow("energizer site") << "energizer site" << "TalvikOrn" << false << "Palisor Orvane1" << false
                                    << false << true << false;
}

// Items of one test: their nodes hang in one element tree, and each goes with the
// fixture (an energizer site with its state rows).
struct Kinds
{
    ~Kinds()
    {
        scene.reset();
        qDeleteAll(items);
        qDeleteAll(stateRows);
    }
    GraphicsHelperClass *make(const QString &kind)
    {
        QGraphicsItem *item = makeKind(kind);
        items.append(item);
        GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        helper->node()->setParent(&tree);
        if (helper->stateNode())
            stateRows.append(helper->stateNode());
        return helper;
    }
    // Takes the item in the scene, which deletes it.
    void enter(GraphicsHelperClass *helper)
    {
        items.removeOne(helper->graphicsItem());
        scene->addMapItem(helper->graphicsItem(), false);
    }

    Node tree{QStringLiteral("tree")};
    std::unique_ptr<CountingScene> scene = std::make_unique<CountingScene>(QStringLiteral("north"), 3);
    QList<QGraphicsItem *> items;
    // An energizer site's state rows, which no state tree holds here.
    QList<Node *> stateRows;
};

// An element as text with its attributes in name order, children included, so that
// two elements with the same content compare equal.
QString canonical(const QDomElement &element)
{
    QMap<QString, QString> attributes;
    const QDomNamedNodeMap all = element.attributes();
    for (int i = 0; i < all.count(); ++i)
        attributes.insert(all.item(i).nodeName(), all.item(i).nodeValue());
    QString text = QLatin1Char('<') + element.tagName();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        text += QStringLiteral(" %1=\"%2\"").arg(it.key(), it.value());
    text += QLatin1Char('>');
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        text += canonical(child);
    return text + QStringLiteral("</>");
}
} // namespace

void TestMapKinds::initTestCase()
{
    qRegisterMetaType<Node *>();
}

void TestMapKinds::savesAndReadsAsItsKind_data()
{
    addKindTable();
}

// What the scene saves is the kind's element, and reading it into a fresh item of the
// kind through the item base saves the same element again.
void TestMapKinds::savesAndReadsAsItsKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, itemType);
    Kinds kinds;
    GraphicsHelperClass *item = kinds.make(kind);
    item->setName(QStringLiteral("first"));
    QDomDocument doc;
    const QDomElement saved = GraphicsScene::saveItem(item->graphicsItem(), doc);
    QCOMPARE(saved.tagName(), QStringLiteral("Item"));
    QCOMPARE(saved.attribute(QStringLiteral("itemType")), itemType);
    QCOMPARE(saved.attribute(QStringLiteral("name")), QStringLiteral("first"));

    GraphicsHelperClass *read = kinds.make(kind);
    read->readXml(saved);
    QCOMPARE(read->uuid(), item->uuid());
    QCOMPARE(canonical(GraphicsScene::saveItem(read->graphicsItem(), doc)), canonical(saved));
}

void TestMapKinds::copiesAsItsKind_data()
{
    addKindTable();
}

// A copy is a new item of the same kind, outside any scene, with its own node.
void TestMapKinds::copiesAsItsKind()
{
    QFETCH(QString, kind);
    QFETCH(bool, copied);
    Kinds kinds;
    GraphicsHelperClass *item = kinds.make(kind);
    kinds.enter(item);
    std::unique_ptr<QGraphicsItem> copy(GraphicsScene::cloneItem(item->graphicsItem()));
    QCOMPARE(bool(copy), copied);
    if (!copy)
        return;
    const GraphicsHelperClass *helper = GraphicsHelperClass::of(copy.get());
    std::unique_ptr<Node> copyNode(helper->node());
    QCOMPARE(copy->type(), item->graphicsItem()->type());
    QCOMPARE(helper->itemKind(), item->itemKind());
    QVERIFY(!copy->scene());
    QVERIFY(helper->node() != item->node());
    QVERIFY(helper->uuid() != item->uuid());
}

void TestMapKinds::namesAsItsKind_data()
{
    addKindTable();
}

void TestMapKinds::namesAsItsKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, firstName);
    Kinds kinds;
    GraphicsHelperClass *item = kinds.make(kind);
    kinds.enter(item);
    kinds.scene->assignDefaultName(item->graphicsItem());
    QCOMPARE(item->name(), firstName);
}

void TestMapKinds::joinsSceneAsItsKind_data()
{
    addKindTable();
}

// Taken in, out and in again, a kind is connected once: the blink tick (while the
// item's state blinks) and button states reach the kinds that follow them, and a
// click selects it in the scene. In run mode only a site takes the mouse (a fence
// line's lightning mark does too), and a double click shows the parameters of the
// kinds that have them.
void TestMapKinds::joinsSceneAsItsKind()
{
    QFETCH(QString, kind);
    QFETCH(bool, blinks);
    QFETCH(bool, takesButtonStates);
    QFETCH(bool, enabledInRunMode);
    QFETCH(bool, showsParams);
    Kinds kinds;
    CountingScene &scene = *kinds.scene;
    GraphicsHelperClass *item = kinds.make(kind);
    kinds.enter(item);
    scene.removeItem(item->graphicsItem());
    scene.addMapItem(item->graphicsItem(), false);
    QCOMPARE(scene.buttonStateReceivers(), int(takesButtonStates));
    // The blink tick reaches a kind that blinks while its state blinks, and only then;
    // a state that stops blinking shows the item at once.
    item->setVisualAlarmState(0);
    scene.afterTimer();
    QCOMPARE(item->alarmVisible(), 1);
    item->setVisualAlarmState(8);
    QCOMPARE(item->alarmVisible(), 1);
    scene.afterTimer();
    QCOMPARE(item->alarmVisible(), int(!blinks || scene.blinkPhase()));
    scene.afterTimer();
    QCOMPARE(item->alarmVisible(), int(!blinks || scene.blinkPhase()));
    item->setVisualAlarmState(GraphicsHelperClass::steadyAlarmState);
    QCOMPARE(item->alarmVisible(), 1);

    QVERIFY(!item->designMode());
    QCOMPARE(item->graphicsItem()->isEnabled(), enabledInRunMode);
    scene.setDesignMode(true);
    QVERIFY(item->designMode());
    QVERIFY(item->graphicsItem()->isEnabled());
    if (auto *line = dynamic_cast<LineHelper *>(item)) {
        scene.setDesignMode(false);
        QVERIFY(line->icon()->isEnabled());
        QCOMPARE(line->icon()->zValue(), 1000.0);
    }
    if (auto *box = dynamic_cast<GraphicsBox *>(item); box && box->itemKind() == GraphicsBox::ActionButton)
        QCOMPARE(box->pushButton()->graphicsProxyWidget()->parentItem(), item->graphicsItem());
    QCOMPARE(item->showsParamsOnDoubleClick(), showsParams);

    scene.setDesignMode(true);
    QSignalSpy selectedNode(&scene, &GraphicsScene::nodeSelected);
    // A fence line is taken by its lightning mark.
    const auto *taken = dynamic_cast<LineHelper *>(item);
    MapTest::click(scene, (taken ? taken->icon() : item->graphicsItem())->sceneBoundingRect().center());
    QVERIFY(!selectedNode.isEmpty());
    QCOMPARE(selectedNode.last().at(0).value<Node *>(), item->node());
}

QTEST_MAIN(TestMapKinds)
#include "tst_mapkinds.moc"
