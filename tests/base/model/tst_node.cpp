/*
 * Exercises the site-tree node on small trees. A parent owns its children: a node created with a
 * parent is appended to its list and freed with it, so the tests allocate children with new and
 * seldom delete one. Two nodes can point at each other as twins, and some setters then write to
 * both. Clone and copy differ: a clone brings its own children but no live state, while a copy
 * takes the fields and no children. Colours come from the alarm presentation, which some tests set
 * up locally; without it they are gray.
 */
#include "SiteFixture.h"
#include "TestPresentation.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/vocabulary/Velkor.h"

#include <QtTest>
#include <memory>

// The tree operations of the site-tree node: construction, columns, moves, clones,
// sorting, reset and the setters that act on both twins.
class TestNode : public QObject
{
    Q_OBJECT

private slots:
    void newNodeDefaults();
    void newNodeUnderParentIsAppended();
    void resetPaintsLinkFailureColour();
    void recordlessNode_data();
    void recordlessNode();
    void rowsPutOffKeepTheirMakerOnlyWhilePending_data();
    void rowsPutOffKeepTheirMakerOnlyWhilePending();
    void nodeBeforeAlarmPresentationExists();
    void setDataOnColumnZeroSetsCaption();
    void setDataOutsideColumnsChangesNothing();
    void accessorsOutsideRange();
    void statusColumns();
    void addressOfStateRows();
    void moveWithinParent_data();
    void moveWithinParent();
    void moveToOtherParent_data();
    void moveToOtherParent();
    void moveToNullParentFails();
    void moveUnderOwnSubtreeFails();
    void moveBackAfterDetach();
    void setParentMovesAndDetaches();
    void cloneEnergizerElement();
    void cloneCopiesRecordButNotState();
    void sortChildrenByType();
    void resetTouchesOnlyPresentStatusColumns();
    void twinSettersActOnBoth();
    void alarmLatchBitsWrap();
    void removeAndClearChildren();
    void copyOwnsNoChildren();
    void assignmentReleasesOwnChildren();
};

namespace {

// An energizer element with the three children every energizer has.
Node *energizerElement(const QString &caption, Node *parent)
{
    // The parent owns the new node, so the returned pointer is only borrowed. The clone and copy
    // tests rely on the order Sector1, Sector2, Gate.
    auto *energizer = new Node(caption, parent);
    energizer->type = NodeType::Energizer;
    auto *zone1 = new Node(QStringLiteral("Sector1"), energizer);
    zone1->type = NodeType::Sector;
    auto *zone2 = new Node(QStringLiteral("Sector2"), energizer);
    zone2->type = NodeType::Sector;
    auto *gate = new Node(QStringLiteral("Gate"), energizer);
    gate->type = NodeType::Gate;
    return energizer;
}

QStringList captions(const Node &parent)
{
    QStringList result;
    for (const Node *child : parent.children)
        result << child->caption;
    return result;
}

void fillChildren(Node &parent, int count)
{
    // The new nodes look unused but belong to the parent. Captions count from n0, so after a move
    // a caption still tells the original row.
    for (int i = 0; i < count; ++i)
        new Node(QStringLiteral("n%1").arg(i), &parent);
}

} // namespace

void TestNode::newNodeDefaults()
{
    TestPresentation presentation;
    presentation.alarmConditions = {activeCondition(QStringLiteral("MainsFail"), 3, QColor(1, 2, 3))};

    const Node node;
    QCOMPARE(node.caption, QStringLiteral("No Data"));
    QCOMPARE(node.type, 0);
    QCOMPARE(node.columnCount(), 1);
    QCOMPARE(node.data(0), QVariant(QStringLiteral("No Data")));
    // Later tests write to deviceData[5] and outputState[4] without resizing, which relies on
    // these default sizes of 32 and 8 bytes.
    QCOMPARE(node.deviceData, DeviceData(32, 0));
    QCOMPARE(node.outputState, std::vector<unsigned char>(8, 0));
    QVERIFY(node.enabled);
    QVERIFY(!node.hasData);
    QVERIFY(!node.sendEmail);
    QVERIFY(!node.updateTimer.isValid());
    QCOMPARE(node.parent(), nullptr);
    QCOMPARE(node.twin, nullptr);
    QCOMPARE(node.graphicsItem, nullptr);
    QCOMPARE(node.detectType(), 0);
    QCOMPARE(node.alarmLatches, 0u);
    QVERIFY(node.statusText.isEmpty());
    QVERIFY(node.inputMap.isEmpty() && node.relayMap.isEmpty() && node.stateNodes.isEmpty());
    // Without a parent, row() answers 0. The answer -1 is for a node whose parent no longer lists
    // it, as in moveBackAfterDetach.
    QCOMPARE(node.row(), 0);
    QCOMPARE(node.address(), 0);
}

void TestNode::newNodeUnderParentIsAppended()
{
    Node root(QStringLiteral("root"));
    fillChildren(root, 2);
    auto *third = new Node(QStringLiteral("third"), &root);
    QCOMPARE(root.childCount(), 3);
    QCOMPARE(root.child(2), third);
    QCOMPARE(third->parent(), &root);
    QCOMPARE(third->row(), 2);
}

void TestNode::resetPaintsLinkFailureColour()
{
    TestPresentation presentation;
    const QColor failure(200, 10, 20);
    // ECommsFail stands second, behind a condition of another colour, so taking the first active
    // condition instead of the link failure would fail the test.
    presentation.alarmConditions = {activeCondition(QStringLiteral("MainsFail"), 1, QColor(255, 170, 0)),
                                    activeCondition(QStringLiteral("ECommsFail"), 3, failure)};

    Node node(QStringLiteral("Energ1"));
    for (const QColor &c : {node.statusColor, node.zone1Color, node.zone2Color, node.gateColor, node.cardColor})
        QCOMPARE(c, failure);
}

void TestNode::recordlessNode_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<QVariant>>("columns");
    QTest::addColumn<int>("outputBytes");
    // Columns 1, 2 and 4 are the ones a reset paints as failed: they must stay as given.
    QTest::newRow("state row") << int(NodeType::TWSensor)
                               << QVector<QVariant>{QStringLiteral("Sensor 3"), 5, 5, QString(), 7} << 8;
    // An element asks for no output bytes, so its outputState must be empty and not the default 8
    // bytes long.
    QTest::newRow("element") << int(NodeType::TWNode)
                             << QVector<QVariant>{QStringLiteral("TWNode 2"), QStringLiteral("TWNode 2"), QString()}
                             << 0;
}

void TestNode::recordlessNode()
{
    QFETCH(int, type);
    QFETCH(QVector<QVariant>, columns);
    QFETCH(int, outputBytes);
    TestPresentation presentation;
    const QColor failure(200, 10, 20);
    presentation.alarmConditions = {activeCondition(QStringLiteral("ECommsFail"), 3, failure)};

    Node parent;
    Node *first = new Node(type, columns, &parent, outputBytes);
    Node *second = new Node(type, columns, &parent, outputBytes);
    QCOMPARE(parent.children, (QVector<Node *>{first, second}));
    QCOMPARE(second->parent(), &parent);
    QCOMPARE(second->type, type);
    QCOMPARE(second->caption, columns.at(0).toString());
    QCOMPARE(second->columns, columns);
    // This constructor leaves the device record empty, unlike the caption constructor with its 32
    // zero bytes. The colours are still painted as failed.
    QVERIFY(second->deviceData.empty());
    QCOMPARE(second->outputState, std::vector<unsigned char>(std::size_t(outputBytes), 0));
    QVERIFY(second->enabled);
    QVERIFY(!second->hasData);
    for (const QColor &c :
         {second->statusColor, second->zone1Color, second->zone2Color, second->gateColor, second->cardColor})
        QCOMPARE(c, failure);

    // Rows built from one column vector share it until one of them is written.
    QCOMPARE(first->columns.constData(), second->columns.constData());
    QVERIFY(first->setData(0, QStringLiteral("Gate sensor")));
    QCOMPARE(first->caption, QStringLiteral("Gate sensor"));
    QCOMPARE(second->columns, columns);
    QCOMPARE(second->caption, columns.at(0).toString());
}

void TestNode::nodeBeforeAlarmPresentationExists()
{
    // Sound alarms are built while the settings load, before the main window has
    // made the alarm presentation: no crash, and the colour of a parameter without
    // condition.
    QCOMPARE(theAlarmVisualizer, nullptr);
    // The null check above is the premise: a presentation left over from an earlier test would
    // hide the fallback to gray.
    const Node node(QStringLiteral("early"));
    QCOMPARE(node.statusColor, QColor(Qt::gray));
}

void TestNode::setDataOnColumnZeroSetsCaption()
{
    Node node;
    // Column 0 and the caption are kept in step: the column holds the number 42, the caption its
    // text form.
    QVERIFY(node.setData(0, 42));
    QCOMPARE(node.data(0), QVariant(42));
    QCOMPARE(node.caption, QStringLiteral("42"));
}

void TestNode::setDataOutsideColumnsChangesNothing()
{
    Node node(QStringLiteral("n"));
    node.columns = {QStringLiteral("n"), 1, 2};
    QVERIFY(!node.setData(5, 7));
    QVERIFY(!node.setData(-1, 7));
    QCOMPARE(node.columns, (QVector<QVariant>{QStringLiteral("n"), 1, 2}));
    node.setDataAt(3, 9); // past the row: ignored, not written out of bounds
    QCOMPARE(node.columnCount(), 3);
    node.setDataAt(2, 9);
    QCOMPARE(node.data(2), QVariant(9));
}

void TestNode::accessorsOutsideRange()
{
    Node root(QStringLiteral("root"));
    fillChildren(root, 2);
    // Child row 2 is one past the end, and so is column 1 below; both give an empty answer instead
    // of reading out of range.
    QCOMPARE(root.child(-1), nullptr);
    QCOMPARE(root.child(2), nullptr);
    QVERIFY(!root.data(1).isValid());
    QVERIFY(!root.data(-1).isValid());
}

void TestNode::statusColumns()
{
    Node node(QStringLiteral("row"));
    QCOMPARE(node.status(), 0);
    // Status is read from column 1, zone 1 from column 2 and zone 2 from column 4. A column that
    // is missing or holds no number counts as 0.
    node.columns = {QStringLiteral("row"), QStringLiteral("x"), 2, QVariant(), 4};
    QCOMPARE(node.status(), 0); // not a number
    QCOMPARE(node.zone1Status(), 2);
    QCOMPARE(node.zone2Status(), 4);
    node.columns = {QStringLiteral("row"), 1, 2};
    QCOMPARE(node.status(), 1);
    QCOMPARE(node.zone2Status(), 0);
}

void TestNode::addressOfStateRows()
{
    Node stage(QStringLiteral("site"));
    stage.type = NodeType::Stage;
    // Rows 0 to 31 become energizers and rows 32 to 62 cards. The expected address is the row plus
    // one, so the first card, in row 32, has address 33.
    for (int i = 1; i <= 32; ++i)
        new Node(QStringLiteral("Energ%1").arg(i), &stage);
    for (int i = 33; i <= 63; ++i)
        new Node(QStringLiteral("IOCard%1").arg(i), &stage);
    QCOMPARE(stage.child(0)->address(), 1);
    QCOMPARE(stage.child(32)->address(), 33);
    QCOMPARE(stage.child(62)->address(), 63);
    QCOMPARE(stage.address(), 0);

    Node workspace(QStringLiteral("ws"));
    auto *site = new Node(QStringLiteral("site"), &workspace);
    site->type = NodeType::Stage;
    QCOMPARE(site->address(), 0); // a site has no device address, whatever its row
}

void TestNode::moveWithinParent_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QStringList>("order");
    // Within the same parent -1 means row 0, so the first child is already in place and the move
    // reports false. Between different parents -1 appends instead.
    QTest::newRow("first to -1") << 0 << -1 << false << QStringList{"n0", "n1", "n2", "n3"};
    QTest::newRow("third to -1") << 2 << -1 << true << QStringList{"n2", "n0", "n1", "n3"};
    QTest::newRow("same row") << 1 << 1 << false << QStringList{"n0", "n1", "n2", "n3"};
    // The target row counts after the node is taken out: n0 leaves n1, n2, n3 and goes in at row
    // 2, giving n1, n2, n0, n3.
    QTest::newRow("down") << 0 << 2 << true << QStringList{"n1", "n2", "n0", "n3"};
    QTest::newRow("up") << 3 << 1 << true << QStringList{"n0", "n3", "n1", "n2"};
    QTest::newRow("past the end goes last") << 0 << 99 << true << QStringList{"n1", "n2", "n3", "n0"};
}

void TestNode::moveWithinParent()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, moved);
    QFETCH(QStringList, order);
    Node root(QStringLiteral("root"));
    fillChildren(root, 4);
    Node *node = root.child(from);
    QCOMPARE(node->moveTo(&root, to), moved);
    QCOMPARE(captions(root), order);
    QCOMPARE(node->parent(), &root);
}

void TestNode::moveToOtherParent_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("row 99 appends") << 99 << QStringList{"n0", "n1", "moved"};
    QTest::newRow("-1 appends") << -1 << QStringList{"n0", "n1", "moved"};
    QTest::newRow("row 0") << 0 << QStringList{"moved", "n0", "n1"};
    QTest::newRow("row 1") << 1 << QStringList{"n0", "moved", "n1"};
}

void TestNode::moveToOtherParent()
{
    QFETCH(int, row);
    QFETCH(QStringList, order);
    Node from(QStringLiteral("from"));
    Node to(QStringLiteral("to"));
    fillChildren(to, 2);
    // The sibling shows that only the moved node leaves the old parent's list.
    new Node(QStringLiteral("stays"), &from);
    Node *node = new Node(QStringLiteral("moved"), &from);
    QVERIFY(node->moveTo(&to, row));
    QCOMPARE(captions(to), order);
    QCOMPARE(captions(from), QStringList{"stays"});
    QCOMPARE(node->parent(), &to);
}

void TestNode::moveToNullParentFails()
{
    Node root(QStringLiteral("root"));
    fillChildren(root, 2);
    // A refused move must leave the child in its list, or nothing would own it. Detaching on
    // purpose goes through setParent(nullptr).
    QVERIFY(!root.child(1)->moveTo(nullptr, 0));
    QCOMPARE(captions(root), (QStringList{"n0", "n1"}));

    Node orphan(QStringLiteral("orphan"));
    QVERIFY(!orphan.moveTo(nullptr, -1)); // same (null) parent
}

void TestNode::moveUnderOwnSubtreeFails()
{
    Node root(QStringLiteral("root"));
    auto *a = new Node(QStringLiteral("a"), &root);
    auto *b = new Node(QStringLiteral("b"), a);
    // Hanging a below its own child b would cut both off from root and close a loop, so a walk up
    // the parents would not end. A node under itself is the same case, and setParent has to keep
    // the old parent too.
    QVERIFY(!a->moveTo(b, 0));
    QVERIFY(!a->moveTo(a, 0));
    a->setParent(b);
    QCOMPARE(a->parent(), &root);
    QCOMPARE(b->parent(), a);
}

void TestNode::moveBackAfterDetach()
{
    // A view model takes a row out of its parent's list but keeps the node's
    // parent link; moving it back puts it in again.
    Node root(QStringLiteral("root"));
    fillChildren(root, 3);
    Node *node = root.children.takeAt(1);
    QCOMPARE(node->row(), -1);
    // The parent is unchanged, yet this must not count as a move to the same place: the node is in
    // no list, so nothing owns it until moveTo inserts it. The list holds n0 and n2 at this point,
    // so row 2 is the end.
    QVERIFY(node->moveTo(&root, 2));
    QCOMPARE(captions(root), (QStringList{"n0", "n2", "n1"}));
}

void TestNode::setParentMovesAndDetaches()
{
    Node a(QStringLiteral("a"));
    Node b(QStringLiteral("b"));
    fillChildren(b, 1);
    auto *node = new Node(QStringLiteral("x"), &a);
    node->setParent(&b);
    QCOMPARE(a.childCount(), 0);
    QCOMPARE(captions(b), (QStringList{"n0", "x"}));
    node->setParent(&b); // unchanged parent: nothing happens
    QCOMPARE(b.childCount(), 2);
    node->setParent(nullptr);
    QCOMPARE(b.childCount(), 1);
    QCOMPARE(node->parent(), nullptr);
    // Once detached, the node belongs to this test alone and has to be deleted by hand.
    delete node;
}

void TestNode::cloneEnergizerElement()
{
    Node site(QStringLiteral("site"));
    Node *energizer = energizerElement(QStringLiteral("Energ1"), &site);
    energizer->columns.append(QStringLiteral("extra"));
    Node state(QStringLiteral("Energ1"));
    energizer->twin = &state;
    state.twin = energizer;
    // Latch, data flag, detect type and relay map get values other than their defaults, or the
    // checks that the clone starts without them would prove nothing. Caption, columns, type and
    // the enabled flag do carry over.
    energizer->setAlarmLatch(0, true);
    energizer->hasData = true;
    energizer->setDetectType(DetectType::R40);
    energizer->setEnabled(false);
    energizer->relayMap.append(MapElement{40, 1, {}});

    Node target(QStringLiteral("target"));
    fillChildren(target, 1);
    Node *copy = energizer->clone(&target);
    QCOMPARE(target.childCount(), 2);
    QCOMPARE(target.child(1), copy);
    QCOMPARE(copy->parent(), &target);
    QCOMPARE(copy->caption, QStringLiteral("Energ1"));
    QCOMPARE(copy->columns, energizer->columns);
    QCOMPARE(copy->type, int(NodeType::Energizer));
    QVERIFY(!copy->enabled);
    // Twins point at each other. A clone that kept the link would point at a state node whose own
    // link leads back to the source.
    QCOMPARE(copy->twin, nullptr);
    QCOMPARE(copy->alarmLatches, 0u);
    QVERIFY(!copy->hasData);
    QCOMPARE(copy->detectType(), 0);
    QVERIFY(copy->relayMap.isEmpty());
    QCOMPARE(captions(*copy), (QStringList{"Sector1", "Sector2", "Gate"}));
    // The children are cloned as well, with the copy as their parent, so either tree can be freed
    // without touching the other.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(copy->child(i) != energizer->child(i));
        QCOMPARE(copy->child(i)->type, energizer->child(i)->type);
        QCOMPARE(copy->child(i)->parent(), copy);
    }
    QCOMPARE(energizer->childCount(), 3); // the source keeps its own
}

void TestNode::cloneCopiesRecordButNotState()
{
    Node node(QStringLiteral("row"));
    node.deviceData.assign(40, 0x5A); // a longer record: the first 32 bytes are copied
    node.outputState[4] = 3;
    node.statusText = QStringLiteral("Panic");
    node.sendEmail = true;
    node.statusColor = Qt::red;
    // With a null parent no tree owns the clone, so the caller has to.
    std::unique_ptr<Node> copy(node.clone(nullptr));
    QCOMPARE(copy->parent(), nullptr);
    QCOMPARE(copy->deviceData, DeviceData(32, 0x5A));
    QCOMPARE(copy->outputState[4], 3);
    QVERIFY(copy->statusText.isEmpty());
    QVERIFY(!copy->sendEmail);
    QCOMPARE(copy->statusColor, QColor(Qt::gray));

    node.deviceData.assign(10, 7); // a short node-controller record
    std::unique_ptr<Node> shortCopy(node.clone(nullptr));
    // The clone's record has 32 bytes whatever the source's length: 40 bytes are cut, and 10 are
    // padded with zeros, so byte 9 holds 7 and byte 10 holds 0.
    QCOMPARE(shortCopy->deviceData.size(), size_t(32));
    QCOMPARE(shortCopy->deviceData[9], 7);
    QCOMPARE(shortCopy->deviceData[10], 0);
}

void TestNode::sortChildrenByType()
{
    Node root(QStringLiteral("root"));
    for (int type : {15, 3, 10, 0, 19, 2}) {
        auto *child = new Node(QString::number(type), &root);
        child->type = type;
    }
    root.sortChildren();
    QList<int> types;
    for (const Node *child : root.children)
        types << child->type;
    // Types 10, 3 and 2 come first, in that order. The order of 0, 15 and 19 among themselves is
    // left open, so the tail is sorted before it is compared.
    QCOMPARE(types.mid(0, 3), (QList<int>{10, 3, 2}));
    QList<int> rest = types.mid(3);
    std::sort(rest.begin(), rest.end());
    QCOMPARE(rest, (QList<int>{0, 15, 19}));
}

void TestNode::resetTouchesOnlyPresentStatusColumns()
{
    Node two(QStringLiteral("two"));
    // Of the status columns only column 1 exists, so it alone becomes 3; the row must not grow to
    // make room for the others.
    two.columns = {QStringLiteral("two"), 0};
    two.reset();
    QCOMPARE(two.columns, (QVector<QVariant>{QStringLiteral("two"), 3}));

    Node row(QStringLiteral("row"));
    // Columns 1, 2, 4 and 6 hold a status and go to 3 on reset. The texts in columns 3 and 5 and
    // the 9 in column 7 stay.
    row.columns = {QStringLiteral("row"), 0, 0, QStringLiteral("5000"), 0, QStringLiteral("4000"), 0, 9};
    row.hasData = true;
    row.deviceData[5] = 1;
    row.outputState[3] = 1;
    row.statusColor = Qt::red;
    row.reset();
    QCOMPARE(row.columns,
             (QVector<QVariant>{QStringLiteral("row"), 3, 3, QStringLiteral("5000"), 3, QStringLiteral("4000"), 3, 9}));
    QVERIFY(!row.hasData);
    QCOMPARE(row.deviceData, DeviceData(32, 0));
    QCOMPARE(row.outputState, std::vector<unsigned char>(8, 0));
    QCOMPARE(row.statusColor, QColor(Qt::gray));
}

void TestNode::twinSettersActOnBoth()
{
    Node element(QStringLiteral("Energ1"));
    Node state(QStringLiteral("Energ1"));
    // The link is set on both sides because the setters below are called on either node and have
    // to reach the other from there.
    element.twin = &state;
    state.twin = &element;

    state.setEnabled(false);
    QVERIFY(!state.enabled && !element.enabled);
    element.setEnabled(true);
    QVERIFY(state.enabled && element.enabled);

    element.setDetectType(DetectType::R40);
    QCOMPARE(state.detectType(), 2);

    // Each node gets a latch first, so that clearing through state alone has something to remove
    // on both.
    state.setAlarmLatch(0, true);
    element.setAlarmLatch(1, true);
    state.clearAlarmLatches();
    QCOMPARE(state.alarmLatches, 0u);
    QCOMPARE(element.alarmLatches, 0u);

    // Without a twin the setters act on the node alone.
    Node single(QStringLiteral("single"));
    single.setEnabled(false);
    single.setDetectType(1);
    single.clearAlarmLatches();
    QVERIFY(!single.enabled);
}

void TestNode::alarmLatchBitsWrap()
{
    Node node;
    // Latch indexes wrap at 32: 33 and 1 name the same bit, so setting 33 gives the mask 2 and
    // clearing 1 empties it. Shifting a 32-bit value by 33 without the wrap would be undefined.
    node.setAlarmLatch(33, true); // bit 1
    QVERIFY(node.alarmLatched(1));
    QVERIFY(node.alarmLatched(33));
    QCOMPARE(node.alarmLatches, 2u);
    node.setAlarmLatch(1, false);
    QCOMPARE(node.alarmLatches, 0u);
    node.setAlarmLatch(31, true);
    QCOMPARE(node.alarmLatches, 0x80000000u);
}

void TestNode::removeAndClearChildren()
{
    Node root(QStringLiteral("root"));
    fillChildren(root, 3);
    // Grandchildren and a further level below them are added, so clearing root has to free a whole
    // subtree and not just its direct children.
    fillChildren(*root.child(0), 2);
    fillChildren(*root.child(0)->child(1), 2);
    QVERIFY(!root.removeChild(3));
    QVERIFY(!root.removeChild(-1));
    QVERIFY(root.removeChild(1));
    QCOMPARE(captions(root), (QStringList{"n0", "n2"}));
    root.clearChildren();
    QCOMPARE(root.childCount(), 0);
}

void TestNode::copyOwnsNoChildren()
{
    // Under AddressSanitizer a copy that took over the source's children would
    // free them twice.
    Node root(QStringLiteral("root"));
    Node *source = energizerElement(QStringLiteral("Energ1"), &root);
    source->columns.append(7);
    Node twin(QStringLiteral("twin"));
    source->twin = &twin;
    {
        // The copy keeps the twin and parent pointers as plain links but has no children. Its
        // destruction at the end of the block must leave the source's three children alive, which
        // the checks after both blocks confirm.
        const Node copy(*source);
        QCOMPARE(copy.caption, QStringLiteral("Energ1"));
        QCOMPARE(copy.columns, source->columns);
        QCOMPARE(copy.twin, &twin);
        QCOMPARE(copy.parent(), &root);
        QCOMPARE(copy.childCount(), 0);
    }
    {
        // Putting a node into a variant and reading it back makes further copies, and the same
        // rule has to hold when those are destroyed.
        const QVariant value = QVariant::fromValue(*source);
        QCOMPARE(value.value<Node>().caption, QStringLiteral("Energ1"));
    }
    QCOMPARE(source->childCount(), 3);
    QCOMPARE(source->child(2)->caption, QStringLiteral("Gate"));
    QCOMPARE(source->child(2)->parent(), source);
}

void TestNode::assignmentReleasesOwnChildren()
{
    Node target(QStringLiteral("target"));
    fillChildren(target, 2);
    Node source(QStringLiteral("source"));
    fillChildren(source, 1);
    // Assignment frees the target's own two children and takes over none, so the source keeps its
    // one child.
    target = source;
    QCOMPARE(target.caption, QStringLiteral("source"));
    QCOMPARE(target.childCount(), 0);
    QCOMPARE(source.childCount(), 1);
    // Assigning a node to itself must not lose the content that is being copied, so the caption
    // has to survive.
    Node &same = target;
    target = same;
    QCOMPARE(target.caption, QStringLiteral("source"));
}

QTEST_GUILESS_MAIN(TestNode)
// The maker of rows put off runs once at most and is let go when the rows are
// made, cancelled (its owner goes, cancelling every row below its root), or the
// node is gone: a unit that outlives its node, or a node that outlives its unit,
// must not be reached through it. A clone has the rows put off: no maker could
// make them for it.
void TestNode::rowsPutOffKeepTheirMakerOnlyWhilePending_data()
{
    QTest::addColumn<QString>("end");
    // Counts the runs of the maker. Each run adds one row, so it is also the number of children
    // the node ends with.
    QTest::addColumn<int>("made");
    QTest::newRow("fetched") << "fetch" << 1;
    QTest::newRow("cancelled") << "cancel" << 0;
    QTest::newRow("cancelled from above") << "cancel below" << 0;
    QTest::newRow("cloned") << "clone" << 1;
    QTest::newRow("node deleted") << "delete" << 0;
}

void TestNode::rowsPutOffKeepTheirMakerOnlyWhilePending()
{
    QFETCH(QString, end);
    QFETCH(int, made);
    auto token = std::make_shared<int>(0);
    Node root(QStringLiteral("Site"));
    auto *node = new Node(QStringLiteral("Yard"), &root);
    // The maker holds the second reference to token, so use_count shows whether it is still kept:
    // 2 while the rows are pending, 1 once it has been let go.
    node->deferRows([token, node] {
        ++*token;
        new Node(QStringLiteral("Row"), node);
    });
    QVERIFY(node->rowsPending());
    QCOMPARE(node->childCount(), 0);
    QCOMPARE(token.use_count(), 2);
    // This copy lives until the test ends, so the final count of 1 also shows that it holds no
    // maker.
    const Node copy(*node);
    QVERIFY(!copy.rowsPending());

    if (end == "fetch") {
        node->fetchRows();
        // The second fetch finds nothing pending; a maker still in place would add a second row
        // and raise the count to 2.
        node->fetchRows();
    } else if (end == "cancel") {
        node->cancelDeferredRows();
        // A fetch after the cancel must make nothing, which leaves the count at 0.
        node->fetchRows();
    } else if (end == "cancel below") {
        root.cancelDeferredRowsBelow();
        node->fetchRows();
    } else if (end == "clone") {
        // Cloning first makes the pending rows in the source, because the maker adds to the node
        // it captured, and then clones them along. That is why node itself also ends with one
        // child.
        const std::unique_ptr<Node> clone(root.clone(nullptr));
        QCOMPARE(clone->child(0)->childCount(), 1);
        QCOMPARE(clone->child(0)->child(0)->caption, QStringLiteral("Row"));
        QVERIFY(!clone->child(0)->rowsPending());
    } else {
        root.removeChild(0);
        // Removing the node destroyed it together with its maker, so the pointer is cleared and
        // the last checks are skipped.
        node = nullptr;
    }
    QCOMPARE(token.use_count(), 1);
    QCOMPARE(*token, made);
    if (node) {
        QVERIFY(!node->rowsPending());
        QCOMPARE(node->childCount(), made);
    }
}

#include "tst_node.moc"
