/*
 * Drives MapEditCommands without a main window, on two scenes, North and South, and on bare
 * actions and combos that init creates anew for each row. A test selects items, calls a command
 * and then looks at the items, their nodes in the element tree, the undo stacks and whether the
 * save action was enabled. The commands ask a callback for the scene to work on, and it returns
 * the fixture's current pointer, so a test changes workspace by assigning that pointer. Colour
 * choices are answered by a script set up before the command runs.
 */
#include "gui/app/MapEditCommands.h"

#include "base/model/Node.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/PasteCommand.h"
#include "gui/stationwindows/Prompt.h"

#include "WorkspaceScenes.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QItemSelection>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace {

// A set drops duplicates, so comparing its size with countOfType shows whether the names are
// distinct. The type is tested first, so the helper is looked up just for items of the wanted
// kind.
QSet<QString> namesOfType(const GraphicsScene &scene, int type)
{
    QSet<QString> names;
    const QList<QGraphicsItem *> all = scene.items();
    for (QGraphicsItem *item : all) {
        if (item->type() == type)
            names.insert(GraphicsHelperClass::of(item)->name());
    }
    return names;
}

// Counts items, not names, so two items that share a name still count as two.
int countOfType(const GraphicsScene &scene, int type)
{
    int count = 0;
    const QList<QGraphicsItem *> all = scene.items();
    for (QGraphicsItem *item : all)
        count += item->type() == type ? 1 : 0;
    return count;
}

} // namespace

// The map editing commands on real scenes and a real element tree (watched by a
// model tester), with the tool-bar actions and combos they read.
class TestMapEditCommands : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy stores signal arguments as QVariants, so both pointer types must be known to the
    // meta-type system before a spy records propertiesWanted.
    void initTestCase() { qRegisterMetaType<QGraphicsItem *>(); qRegisterMetaType<Node *>(); }
    void init();
    void cleanup();

    void copyThenPasteTwiceGivesTwoDistinctCopies();
    void cutThenPasteMovesTheItemsOnce_data();
    void cutThenPasteMovesTheItemsOnce();
    void movedItemLeavesTheHistoryOfItsWorkspace();
    void undoOfAPasteTakesTheCopyAndItsRow();
    void clipboardForgetsWhatIsGone();
    void fontReachesSelectedLabelsAndButtons();
    void colourGoesToThePartTheActionNames_data();
    void colourGoesToThePartTheActionNames();
    void cancelledColourChangesNothing();
    void lineWidthReachesEveryFenceLine();
    void alignmentOfSelectedLabels_data();
    void alignmentOfSelectedLabels();
    void treeSelectionEnablesFormattingByItem_data();
    void treeSelectionEnablesFormattingByItem();
    void treeSelectionWithCtrlAddsOnlyInDesignMode_data();
    void treeSelectionWithCtrlAddsOnlyInDesignMode();

private:
    // Wraps the tree row of a node as the selection that followTreeSelection takes.
    QItemSelection rowOf(Node *node) const;
    QList<QAction *> formatting() const;

    // Holds the scenes and the element model. The three scene pointers below are plain references
    // into it and are dangling once cleanup has reset it.
    std::unique_ptr<WorkspaceScenes> workspaces;
    GraphicsScene *north = nullptr;
    GraphicsScene *south = nullptr;
    // The scene the commands see as the active workspace; it starts as north.
    GraphicsScene *current = nullptr;
    // Parent of the actions and combos, so that they are freed together. It is never shown.
    std::unique_ptr<QWidget> toolBar;
    // These have no initial value; init assigns them before a test body can use them.
    QAction *copy, *cut, *paste, *save, *bold, *italic, *underline, *fontColor, *backgroundColor, *borderColor,
        *alignLeft, *alignCenter, *alignRight, *designMode;
    QFontComboBox *fontCombo = nullptr;
    QComboBox *fontSizeCombo = nullptr;
    QComboBox *lineWidthCombo = nullptr;
    // Uses the controls and the element model above, so it has to be destroyed before them.
    std::unique_ptr<MapEditCommands> commands;
};

void TestMapEditCommands::init()
{
    workspaces = std::make_unique<WorkspaceScenes>();
    north = workspaces->addScene(QStringLiteral("North"));
    south = workspaces->addScene(QStringLiteral("South"));
    // Both scenes start in design mode. The last test switches it off to see the difference.
    north->setDesignMode(true);
    south->setDesignMode(true);
    current = north;
    toolBar = std::make_unique<QWidget>();
    // Makes a nameless action owned by toolBar. The argument is true for those that act as on/off
    // buttons.
    const auto action = [this](bool checkable = false) {
        auto *a = new QAction(toolBar.get());
        a->setCheckable(checkable);
        return a;
    };
    copy = action();
    cut = action();
    paste = action();
    save = action();
    bold = action(true);
    italic = action(true);
    underline = action(true);
    fontColor = action();
    backgroundColor = action();
    borderColor = action();
    alignLeft = action(true);
    alignCenter = action(true);
    alignRight = action(true);
    designMode = action(true);
    // Paste and save start disabled, so finding one enabled later shows that a command did it.
    paste->setEnabled(false);
    save->setEnabled(false);
    fontCombo = new QFontComboBox(toolBar.get());
    fontSizeCombo = new QComboBox(toolBar.get());
    fontSizeCombo->setEditable(true);
    // The first item added becomes the current one, so the size is 10 until a test picks 14.
    fontSizeCombo->addItems({QStringLiteral("10"), QStringLiteral("14")});
    lineWidthCombo = new QComboBox(toolBar.get());
    // Index 0 is a width of 2 and index 1 a width of 8; the line width test relies on this order.
    lineWidthCombo->addItems({QStringLiteral("2"), QStringLiteral("8")});

    MapEditCommands::Parts parts;
    parts.copy = copy;
    parts.cut = cut;
    parts.paste = paste;
    parts.save = save;
    parts.bold = bold;
    parts.italic = italic;
    parts.underline = underline;
    parts.fontColor = fontColor;
    parts.backgroundColor = backgroundColor;
    parts.borderColor = borderColor;
    parts.alignLeft = alignLeft;
    parts.alignCenter = alignCenter;
    parts.alignRight = alignRight;
    parts.designMode = designMode;
    parts.fontCombo = fontCombo;
    parts.fontSizeCombo = fontSizeCombo;
    parts.lineWidthCombo = lineWidthCombo;
    parts.elements = &workspaces->elements;
    // The callback reads the member at the time of the call, so assigning current after this point
    // redirects the next command.
    parts.currentScene = [this] { return current; };
    commands = std::make_unique<MapEditCommands>(parts);
}

void TestMapEditCommands::cleanup()
{
    // The commands go first because they work on the controls and the model; the scenes go last.
    commands.reset();
    toolBar.reset();
    workspaces.reset();
}

QItemSelection TestMapEditCommands::rowOf(Node *node) const
{
    const QModelIndex index = workspaces->elements.indexFromNode(node);
    // The same index as both corners gives a selection of exactly one cell.
    return QItemSelection(index, index);
}

QList<QAction *> TestMapEditCommands::formatting() const
{
    // The nine formatting actions without the two font combos, which are widgets and cannot be in
    // a list of actions.
    return {bold, italic, underline, fontColor, backgroundColor, borderColor, alignLeft, alignCenter, alignRight};
}

void TestMapEditCommands::copyThenPasteTwiceGivesTwoDistinctCopies()
{
    GraphicsLabel *label = WorkspaceScenes::addLabel(*north, QStringLiteral("Gate A"));
    label->setItemSelected(true);
    commands->copy();
    // Copying makes paste available but changes nothing in the map, so save stays disabled.
    QVERIFY(paste->isEnabled());
    QVERIFY(!save->isEnabled());
    commands->paste();
    commands->paste();

    // The original and two pastes make three labels, and three different names among them mean
    // that no copy kept the name of another.
    QCOMPARE(countOfType(*north, label->type()), 3);
    QCOMPARE(namesOfType(*north, label->type()).size(), 3);
    // Each copy has a row of its own under the workspace.
    QCOMPARE(north->rootNode()->childCount(), 3);
    // Collects the texts the tree model displays. Comparing them with the names on the scene shows
    // that map and tree agree, not just that the counts match.
    QSet<QString> rows;
    for (Node *row : qAsConst(north->rootNode()->children))
        rows.insert(workspaces->elements.indexFromNode(row).data().toString());
    QCOMPARE(rows, namesOfType(*north, label->type()));
    QVERIFY(save->isEnabled());
    // After pasting, the original is no longer selected.
    QVERIFY(!label->isSelected());
    // Each paste is an undo step of its own, so two pastes can be undone one at a time.
    QCOMPARE(north->undoStack()->count(), 2);
}

void TestMapEditCommands::cutThenPasteMovesTheItemsOnce_data()
{
    // The second row moves the items from North to South; the first puts them back into the scene
    // they were cut from.
    QTest::addColumn<bool>("otherWorkspace");
    QTest::newRow("same workspace") << false;
    QTest::newRow("other workspace") << true;
}

void TestMapEditCommands::cutThenPasteMovesTheItemsOnce()
{
    QFETCH(bool, otherWorkspace);
    GraphicsLabel *label = WorkspaceScenes::addLabel(*north, QStringLiteral("Gate A"));
    GraphicsLine *line = WorkspaceScenes::addLine(*north);
    label->setItemSelected(true);
    line->setItemSelected(true);
    // Cutting hides the items but does not delete them: the same pointers are checked again after
    // the paste.
    commands->cut();
    QVERIFY(!label->isVisible());
    QVERIFY(!line->isVisible());

    GraphicsScene *target = otherWorkspace ? south : north;
    // Switches the active workspace between cut and paste, as the commands ask for the scene anew.
    current = target;
    // The first paste places the cut items. The second must add nothing, so the counts below stay
    // at one label and two rows.
    commands->paste();
    commands->paste();
    // Both are cast to the common base because an initializer list needs one element type.
    for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(label), static_cast<QGraphicsItem *>(line)}) {
        QCOMPARE(item->scene(), target);
        QVERIFY(item->isVisible());
        // The tree has to follow the map: the node of a moved item hangs under the target
        // workspace.
        QCOMPARE(GraphicsHelperClass::of(item)->node()->parent(), target->rootNode());
    }
    QCOMPARE(countOfType(*target, label->type()), 1);
    QCOMPARE(target->rootNode()->childCount(), 2);
    // North loses both rows when the target is South, and keeps its two when the items return to
    // it.
    QCOMPARE(north->rootNode()->childCount(), otherWorkspace ? 0 : 2);
    // Moving is no undo step.
    QCOMPARE(target->undoStack()->count(), 0);
}

void TestMapEditCommands::movedItemLeavesTheHistoryOfItsWorkspace()
{
    GraphicsLabel *label = WorkspaceScenes::addLabel(*north, QStringLiteral("Gate A"));
    // Puts a step that refers to the label into North's history, so that there is something the
    // move has to remove.
    north->undoStack()->push(new PasteCommand(label, north));
    label->setItemSelected(true);
    commands->cut();
    current = south;
    commands->paste();
    // No step of the old workspace can take the item out of its new one.
    QCOMPARE(north->undoStack()->count(), 0);
    QCOMPARE(label->scene(), south);
}

void TestMapEditCommands::undoOfAPasteTakesTheCopyAndItsRow()
{
    GraphicsLabel *label = WorkspaceScenes::addLabel(*north, QStringLiteral("Gate A"));
    label->setItemSelected(true);
    commands->copy();
    commands->paste();
    // The original's row plus the copy's. The undo below has to bring both the scene and the tree
    // back to one.
    QCOMPARE(north->rootNode()->childCount(), 2);

    north->undoStack()->undo();
    QCOMPARE(countOfType(*north, label->type()), 1);
    QCOMPARE(north->rootNode()->childCount(), 1);
    // Asks the model as well as the node, so a row left behind in the view's model would be
    // noticed.
    QCOMPARE(workspaces->elements.rowCount(workspaces->elements.indexFromNode(north->rootNode())), 1);
    // Redo brings back the item and its row together.
    north->undoStack()->redo();
    QCOMPARE(countOfType(*north, label->type()), 2);
    QCOMPARE(north->rootNode()->childCount(), 2);
    // Undone again and dropped by the history: the copy and its node go for good.
    north->undoStack()->undo();
    // Clearing the stack destroys its commands while the copy is undone and out of the scene. The
    // original and its row must be untouched.
    north->undoStack()->clear();
    QCOMPARE(north->rootNode()->childCount(), 1);

    // A workspace deleted while its history holds an undone paste.
    label->setItemSelected(true);
    // Builds the same undone state a second time, now to remove the whole scene with it.
    commands->copy();
    commands->paste();
    north->undoStack()->undo();
    // No comparison follows: the removal itself has to go through while the history still holds
    // the undone copy.
    workspaces->removeScene(north);
}

void TestMapEditCommands::clipboardForgetsWhatIsGone()
{
    GraphicsLabel *label = WorkspaceScenes::addLabel(*south, QStringLiteral("Gate A"));
    label->setItemSelected(true);
    current = south;
    commands->copy();
    // One selected label gives one clipboard entry, the starting point for the two cases below.
    QCOMPARE(commands->clipboardSize(), 1);
    // The copied label lives in South, so forgetting North must leave the entry alone.
    commands->forgetWorkspace(north->rootNode());
    QCOMPARE(commands->clipboardSize(), 1);

    // The workspace the copied item lived in is deleted: nothing to paste.
    workspaces->removeScene(south);
    current = north;
    // The test does not call forgetWorkspace for South, so the paste has to cope with an item
    // whose scene has already been removed.
    commands->paste();
    // Neither an item nor a tree row may appear.
    QCOMPARE(north->items().size(), 0);
    QCOMPARE(north->rootNode()->childCount(), 0);

    GraphicsLabel *other = WorkspaceScenes::addLabel(*north, QStringLiteral("B"));
    other->setItemSelected(true);
    // The same rule for cut items: forgetting the workspace they came from empties the clipboard.
    commands->cut();
    commands->forgetWorkspace(north->rootNode());
    QCOMPARE(commands->clipboardSize(), 0);
}

void TestMapEditCommands::fontReachesSelectedLabelsAndButtons()
{
    GraphicsLabel *selected = WorkspaceScenes::addLabel(*north, QStringLiteral("A"));
    GraphicsLabel *unselected = WorkspaceScenes::addLabel(*north, QStringLiteral("B"));
    // An action button is drawn by an embedded push button, so its font is checked there and not
    // on the box.
    auto *button = new GraphicsBox(GraphicsBox::ActionButton);
    WorkspaceScenes::place(*north, button);
    const QFont before = unselected->font();

    // Nothing selected: still an unsaved change.
    commands->changeFont();
    QVERIFY(save->isEnabled());

    selected->setItemSelected(true);
    button->setItemSelected(true);
    // Underline stays unchecked on purpose of the check below, which expects the label's font
    // without it.
    bold->setChecked(true);
    italic->setChecked(true);
    fontSizeCombo->setCurrentText(QStringLiteral("14"));
    commands->changeFont();
    // On the font weight scale of Qt 5, 75 is QFont::Bold.
    QCOMPARE(selected->font().weight(), 75);
    QCOMPARE(selected->font().pointSize(), 14);
    QVERIFY(selected->font().italic());
    QVERIFY(!selected->font().underline());
    // The family comes from the font combo, whatever the machine running the test offers there.
    QCOMPARE(selected->font().family(), fontCombo->currentFont().family());
    // Checked before use, since the next lines dereference it.
    QVERIFY(button->pushButton());
    QCOMPARE(button->pushButton()->font().weight(), 75);
    QCOMPARE(button->pushButton()->font().pointSize(), 14);
    // The label that was not selected keeps its whole font, not just its size.
    QCOMPARE(unselected->font(), before);
}

void TestMapEditCommands::colourGoesToThePartTheActionNames_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("font colour") << "font";
    QTest::newRow("background colour") << "background";
    QTest::newRow("border colour") << "border";
}

void TestMapEditCommands::colourGoesToThePartTheActionNames()
{
    QFETCH(QString, target);
    GraphicsLabel *label = WorkspaceScenes::addLabel(*north, QStringLiteral("A"));
    GraphicsLine *line = WorkspaceScenes::addLine(*north);
    GraphicsLine *otherLine = WorkspaceScenes::addLine(*north);
    // The second line is never selected, so its colour must come through unchanged.
    const QColor before = otherLine->lineColor();
    const QColor fontBefore = label->fontColor();
    const QColor backgroundBefore = label->backgroundColor();
    const QColor borderBefore = label->borderColor();
    label->setItemSelected(true);
    line->setItemSelected(true);
    // A value other than "font" or "background" falls through to the border action.
    QAction *sender = target == "font" ? fontColor : target == "background" ? backgroundColor : borderColor;

    Prompt::Script script;
    // The answer must be queued before the command runs, since chooseColor asks for it during the
    // call.
    script.answer(QColor(12, 34, 56));
    commands->chooseColor(sender);
    // One question is asked although two items are selected; both get the same answer.
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(save->isEnabled());
    // Of the label's three colours just the one named by the action changes. In the "border" row,
    // for example, font and background must equal the values read before the call.
    QCOMPARE(label->fontColor(), target == "font" ? QColor(12, 34, 56) : fontBefore);
    QCOMPARE(label->backgroundColor(), target == "background" ? QColor(12, 34, 56) : backgroundBefore);
    QCOMPARE(label->borderColor(), target == "border" ? QColor(12, 34, 56) : borderBefore);
    // A fence line takes it as its line colour whichever action asked.
    QCOMPARE(line->lineColor(), QColor(12, 34, 56));
    // The line reports its colour in two ways, and the command has to change both.
    QCOMPARE(line->configuredColor(), QColor(12, 34, 56));
    QCOMPARE(otherLine->lineColor(), before);
    QCOMPARE(otherLine->configuredColor(), before);
}

void TestMapEditCommands::cancelledColourChangesNothing()
{
    GraphicsLabel *label = WorkspaceScenes::addLabel(*north, QStringLiteral("A"));
    label->setItemSelected(true);
    const QColor before = label->fontColor();
    Prompt::Script script;
    // An invalid colour is what a Qt colour dialog returns when it is cancelled.
    script.answer(QColor());
    commands->chooseColor(fontColor);
    QCOMPARE(label->fontColor(), before);
    // A cancelled choice must not count as a change to be saved.
    QVERIFY(!save->isEnabled());
}

void TestMapEditCommands::lineWidthReachesEveryFenceLine()
{
    GraphicsLine *selected = WorkspaceScenes::addLine(*north);
    GraphicsLine *unselected = WorkspaceScenes::addLine(*north);
    GraphicsLine *elsewhere = WorkspaceScenes::addLine(*south);
    selected->setItemSelected(true);
    // Selects "8", the second entry from init.
    lineWidthCombo->setCurrentIndex(1);
    commands->changeLineThickness();
    QCOMPARE(selected->penWidth(), 8);
    // Unlike font and colour, the width ignores the selection: both lines of the current scene get
    // 8, while the one in South keeps 2.
    QCOMPARE(unselected->penWidth(), 8);
    QCOMPARE(elsewhere->penWidth(), 2);
    // Pins that a width change leaves the save action as it was.
    QVERIFY(!save->isEnabled());
}

void TestMapEditCommands::alignmentOfSelectedLabels_data()
{
    // Index into the list of the three alignment actions built in the test.
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("flags");
    QTest::newRow("left") << 0 << 1;
    // The numbers are Qt alignment flags: 1 is left, 2 is right, and 132 is 4 + 128, centred both
    // horizontally and vertically.
    QTest::newRow("centre") << 1 << 132;
    QTest::newRow("right") << 2 << 2;
}

void TestMapEditCommands::alignmentOfSelectedLabels()
{
    QFETCH(int, which);
    QFETCH(int, flags);
    GraphicsLabel *selected = WorkspaceScenes::addLabel(*north, QStringLiteral("A"));
    GraphicsLabel *unselected = WorkspaceScenes::addLabel(*north, QStringLiteral("B"));
    const int before = unselected->alignment();
    selected->setItemSelected(true);
    // The spy has to exist before the command runs, as it records only later signals.
    QSignalSpy panel(commands.get(), &MapEditCommands::propertiesWanted);
    // The action is passed directly and never triggered, so its checked state plays no part in the
    // call.
    commands->align(QList<QAction *>{alignLeft, alignCenter, alignRight}.at(which));
    QCOMPARE(selected->alignment(), flags);
    QCOMPARE(unselected->alignment(), before);
    // One selected label leads to exactly one request for the properties panel.
    QCOMPARE(panel.count(), 1);
}

void TestMapEditCommands::treeSelectionEnablesFormattingByItem_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QStringList>("enabled");
    // Eleven controls: the nine from formatting() and the two font combos. Each row lists what
    // must be enabled, and whatever it leaves out must be disabled.
    const QStringList all = {"bold",        "italic",    "underline", "fontColor",  "backgroundColor",
                             "borderColor", "alignLeft", "alignCenter", "alignRight", "fontCombo",
                             "fontSizeCombo"};
    // A line has no text, so the border colour is the one control left on.
    QTest::newRow("fence line") << "line" << QStringList{"borderColor"};
    QTest::newRow("label") << "label" << all;
    // A button takes font settings but no colours and no alignment.
    QTest::newRow("action button")
        << "button" << QStringList{"bold", "italic", "underline", "fontCombo", "fontSizeCombo"};
    QTest::newRow("workspace row") << "workspace" << QStringList{};
}

void TestMapEditCommands::treeSelectionEnablesFormattingByItem()
{
    QFETCH(QString, element);
    QFETCH(QStringList, enabled);
    GraphicsLine *line = WorkspaceScenes::addLine(*north);
    GraphicsLabel *label = WorkspaceScenes::addLabel(*north, QStringLiteral("A"));
    auto *button = new GraphicsBox(GraphicsBox::ActionButton);
    WorkspaceScenes::place(*north, button);
    // Maps the names used in the table to tree nodes. The workspace entry is the scene's root
    // node, which has no map item behind it.
    const QHash<QString, Node *> nodes = {{"line", line->node()},
                                          {"label", label->node()},
                                          {"button", button->node()},
                                          {"workspace", north->rootNode()}};
    // Everything starts enabled, so a control expected to be off must have been switched off by
    // the command.
    for (QAction *action : formatting())
        action->setEnabled(true);
    QSignalSpy panel(commands.get(), &MapEditCommands::propertiesWanted);

    commands->followTreeSelection(rowOf(nodes.value(element)), Qt::NoModifier);
    const QHash<QString, QObject *> controls = {
        {"bold", bold},           {"italic", italic},
        {"underline", underline}, {"fontColor", fontColor},
        {"backgroundColor", backgroundColor}, {"borderColor", borderColor},
        {"alignLeft", alignLeft}, {"alignCenter", alignCenter},
        {"alignRight", alignRight}, {"fontCombo", fontCombo},
        {"fontSizeCombo", fontSizeCombo}};
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        // The controls are a mix of actions and widgets, whose common base QObject has no
        // isEnabled, so each is cast to its own kind first.
        const bool on = qobject_cast<QAction *>(it.value()) ? qobject_cast<QAction *>(it.value())->isEnabled()
                                                             : qobject_cast<QWidget *>(it.value())->isEnabled();
        // On failure the name of the control is printed, as the loop follows no fixed order.
        QVERIFY2(on == enabled.contains(it.key()), qPrintable(it.key()));
    }
    QCOMPARE(panel.count(), 1);
    // The signal carries the map item first and the node second.
    QCOMPARE(panel.first().at(1).value<Node *>(), nodes.value(element));
    const bool mapItem = element != "workspace";
    // For the workspace row the item argument must be null while the node is still passed.
    QCOMPARE(panel.first().at(0).value<QGraphicsItem *>() != nullptr, mapItem);
    if (mapItem)
        QVERIFY(panel.first().at(0).value<QGraphicsItem *>()->isSelected());
}

void TestMapEditCommands::treeSelectionWithCtrlAddsOnlyInDesignMode_data()
{
    // The first label is selected beforehand and the second is picked in the tree. The last two
    // columns say which of them ends up selected.
    QTest::addColumn<bool>("design");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("firstStays");
    QTest::addColumn<bool>("secondSelected");
    QTest::newRow("design, Ctrl") << true << int(Qt::ControlModifier) << true << true;
    QTest::newRow("design, no key") << true << int(Qt::NoModifier) << false << true;
    // Ctrl together with another key does not add: the pick replaces the selection just as with no
    // key.
    QTest::newRow("design, Ctrl+Shift") << true << int(Qt::ControlModifier | Qt::ShiftModifier) << false << true;
    // Outside design mode neither label ends up selected, even with Ctrl held.
    QTest::newRow("run, Ctrl") << false << int(Qt::ControlModifier) << false << false;
}

void TestMapEditCommands::treeSelectionWithCtrlAddsOnlyInDesignMode()
{
    QFETCH(bool, design);
    QFETCH(int, modifiers);
    QFETCH(bool, firstStays);
    QFETCH(bool, secondSelected);
    GraphicsLabel *first = WorkspaceScenes::addLabel(*north, QStringLiteral("A"));
    GraphicsLabel *second = WorkspaceScenes::addLabel(*north, QStringLiteral("B"));
    first->setItemSelected(true);
    // Set after selecting the first label, so in the "run" row the selection is made in design
    // mode and the mode is left afterwards.
    north->setDesignMode(design);
    // The table stores the keys as an int, which is turned back into flags here.
    commands->followTreeSelection(rowOf(second->node()), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(first->isSelected(), firstStays);
    QCOMPARE(second->isSelected(), secondSelected);
}

// The commands work on widgets and scenes, so the generated main() has to create an application
// object before the tests run.
QTEST_MAIN(TestMapEditCommands)
#include "tst_mapeditcommands.moc"
