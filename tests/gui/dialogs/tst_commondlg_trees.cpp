/*
 * Drives CommonDlg through its action page, its node page and the card choice on its timer page,
 * against a real element tree. Apart from the empty-tree case, each test builds an ElementTree,
 * which publishes its models through the globals workspaceTreeModel and energizerStatesModel, and
 * then a dialog. A step queued with whileOpen must come before selectAction, selectNode or
 * editTimer, because these calls return only when the dialog closes. The step clicks, checks and
 * closes the dialog from inside; the returned value and result code are checked afterwards.
 */
#include "base/comms/DataCenter.h"
#include "base/comms/TimerEntry.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/app/MainWindow.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"

#include "SiteFixture.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Runs `step` inside the dialog's own event loop once its page operation has started.
void whileOpen(QDialog &dialog, std::function<void()> step)
{
    // A zero timer fires only once an event loop runs, so the step waits for the blocking call
    // that follows. With the dialog as context object, the step is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &dialog, std::move(step));
}

// click() emits the signal synchronously, so whatever directly connected handlers do has happened
// when this returns, and a step can check the outcome on its next line.
void clickOK(CommonDlg &dialog)
{
    dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
}

// Clicks the row of `node` in a tree view over the element tree.
void clickRow(QTreeView *view, Node *node)
{
    // The view works on a proxy, so the node's index in workspaceTreeModel has to be mapped before
    // the view can use it. A node that the proxy filters out maps to an invalid index.
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    const QModelIndex index = proxy->mapFromSource(workspaceTreeModel->indexFromNode(node));
    // A failing check returns from this helper only; the calling step continues with the test
    // already marked as failed.
    QVERIFY(index.isValid());
    // Expands collapsed ancestors and brings the row into the viewport. Without it visualRect()
    // could be empty or lie outside the visible area, and the click would miss, for example for
    // card 35 at the end of a long site.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    // Proves that the click landed on the wanted row before the caller relies on it.
    QCOMPARE(view->currentIndex(), index);
}

// Keeps the order of the rows, so comparing the result checks the sequence as well as the texts.
QStringList listed(const CommonDlg &dialog)
{
    QStringList texts;
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listAction"));
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

// Reads the command number stored under Qt::UserRole in each row. The order is that of listed(),
// so entry n here belongs to text n there.
QList<int> listedCommands(const CommonDlg &dialog)
{
    QList<int> commands;
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listAction"));
    for (int row = 0; row < list->count(); ++row)
        commands.append(list->item(row)->data(Qt::UserRole).toInt());
    return commands;
}

// One workspace with an energizer-controller site (32 energizers, three I/O cards at
// 33 to 35, a fence line under the first energizer's first sector), a taut-wire
// sensor unit with two sensors and a taut-wire node controller, as the element
// tree holds them.
struct ElementTree
{
    // Builds both trees completely before the models receive their roots, and sets the globals
    // last, so a dialog created afterwards finds finished models.
    ElementTree()
    {
        // The root is not a row itself; the workspace below it becomes the top-level row at
        // index(0, 0).
        auto *root = new Node(QStringLiteral("Name"));
        workspace = new Node(QStringLiteral("Workspace 1"), root);
        workspace->type = NodeType::Workspace;
        // The UUID is stored as text in the third column. acceptedActionNamesTarget expects to get
        // it back as the action's siteUuid when the workspace row is chosen.
        workspace->columns = {QStringLiteral("Workspace 1"), QVariant(), workspaceUuid.toString()};
        stateRoot = new Node(QStringLiteral("Name"));
        site = std::make_unique<TestSite>(center, *workspace, *stateRoot, QStringLiteral("North"), 32);
        // The card addresses continue after the 32 energizers, so the site ends up with 32 + 3 =
        // 35 devices, the count that actionPageFrame expects.
        for (int address = 33; address <= 35; ++address)
            (new Node(QStringLiteral("IOCard%1").arg(address), site->site))->type = NodeType::IOCard;
        // Same layout as the workspace's columns. The UUID is taken from the unit, so the tree row
        // and the unit name the same site.
        site->site->columns = {QStringLiteral("North"), QVariant(), site->unit->siteUuid().toString()};
        // The line hangs below a sector, two levels under the site, which gives the node page both
        // a valid fence row and a wrong parent row to refuse.
        line = new Node(QStringLiteral("Line 1"), site->element(1)->child(0));
        line->type = NodeType::Line;
        tautWire = new Node(QStringLiteral("Taut"), workspace);
        tautWire->type = NodeType::TWSUnit;
        for (const char *caption : {"Sensor1", "Sensor2"})
            (new Node(QString::fromLatin1(caption), tautWire))->type = NodeType::TWSensor;
        // The taut-wire unit needs a node in each tree: one among the elements and one among the
        // states.
        auto *tautWireState = new Node(QStringLiteral("Taut"), stateRoot);
        tautWireUnit = new TestSiteUnit(tautWire, tautWireState);
        center.addUnit(tautWireUnit);
        // Gets no state node and no unit. It serves as a workspace child that the action page has
        // to leave out.
        nodeController = new Node(QStringLiteral("TWNC"), workspace);
        nodeController->type = NodeType::TWNCUnit;

        elements.setRootNode(root);
        states.setRootNode(stateRoot);
        workspaceTreeModel = &elements;
        energizerStatesModel = &states;
    }
    // The body runs before the members are destroyed, so the globals stop pointing at the models
    // while these still exist.
    ~ElementTree()
    {
        workspaceTreeModel = nullptr;
        energizerStatesModel = nullptr;
    }

    Node *ioCard(int address) const { return site->element(address); }

    QUuid workspaceUuid = QUuid::createUuid();
    // Members are destroyed in reverse order of declaration. Keeping the center and the models
    // above site means that the TestSite goes before the objects it was built with.
    DataCenter center;
    TreeModel elements;
    TreeModel states;
    // This and the other raw pointers refer to objects made in the constructor; the fixture's own
    // destructor deletes none of them.
    Node *workspace;
    Node *stateRoot;
    std::unique_ptr<TestSite> site;
    Node *line;
    Node *tautWire;
    TestSiteUnit *tautWireUnit;
    Node *nodeController;
};

// The data functions run before a test has built its tree, so their rows cannot hold node
// pointers. They hold one of these values as an int, and targetNode() resolves it later.
enum Target { WorkspaceRow, SiteRow, EnergizerRow, IOCardRow, TautWireRow, TautWireSensorRow, LineRow, SectorRow, NoRow };

// Resolves a Target within the given tree. EnergizerRow gives element 5 and IOCardRow card 35,
// which are the devNo values expected in acceptedActionNamesTarget_data; changing a case here
// means changing that table too.
Node *targetNode(const ElementTree &tree, int target)
{
    switch (Target(target)) {
    case WorkspaceRow: return tree.workspace;
    case SiteRow: return tree.site->site;
    case EnergizerRow: return tree.site->element(5);
    case IOCardRow: return tree.ioCard(35);
    case TautWireRow: return tree.tautWire;
    case TautWireSensorRow: return tree.tautWire->child(1);
    case LineRow: return tree.line;
    case SectorRow: return tree.site->element(1)->child(0);
    // Null tells nodePageChecksType to press OK without clicking a row.
    case NoRow: return nullptr;
    }
    // Reached only for an int that matches no enumerator.
    return nullptr;
}

} // namespace

// QtTest calls each private slot as a test, once per row where a slot with the same name and the
// suffix _data exists. Each test makes its own models and dialog, so none depends on the order of
// the others.
class TestCommonDlgTrees : public QObject
{
    Q_OBJECT

private slots:
    void actionPageFrame();
    void actionListFollowsRow_data();
    void actionListFollowsRow();
    void acceptedActionNamesTarget_data();
    void acceptedActionNamesTarget();
    void keyboardMoveKeepsListAndTargetTogether();
    void actionWithoutCommandIsRefused();
    void cancelledActionIsEmpty();
    void emptyTreeListsNothing();
    void nodePageChecksType_data();
    void nodePageChecksType();
    void nodePageCancelReturnsNull();
    void timerCardChosenThroughNodePage();
    void timerCardChoiceCancelledChangesNothing();
};

void TestCommonDlgTrees::actionPageFrame()
{
    // Declared before the dialog and therefore destroyed after it, so the dialog's views do not
    // outlive the models behind them. The other tests keep the same order.
    ElementTree tree;
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Button action selecting"));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(dialog.minimumSize(), QSize(500, 400));
        QCOMPARE(dialog.maximumSize(), QSize(500, 400));
        QCOMPARE(dialog.findChild<QStackedWidget *>()->currentIndex(), 2);
        auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeTarget"));
        // The tester checks the proxy at once and again on the model's signals while it is in
        // scope, and reports an inconsistent index or parent as a test failure.
        QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Devices only: the sector and fence line are not offered, the taut-wire node
        // controller neither.
        const QModelIndex siteIndex = view->model()->index(0, 0, view->model()->index(0, 0));
        QCOMPARE(view->model()->rowCount(siteIndex), 35);
        // The source workspace has three children; the site and the taut-wire unit are the two
        // that remain.
        QCOMPARE(view->model()->rowCount(view->model()->index(0, 0)), 2);
        QVERIFY(view->isExpanded(siteIndex));
        // Before any click the list holds the first top-level row's commands.
        QCOMPARE(listed(dialog), QStringList({"All EnergizersActive", "EnergizersHi/Lo", "ClrAlms"}));
        QCOMPARE(listedCommands(dialog), QList<int>({1, 5, 10}));
        // Ends the dialog's event loop. Without it selectAction() would not return.
        dialog.reject();
    });
    dialog.selectAction();
}

void TestCommonDlgTrees::actionListFollowsRow_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("commands");
    // The order is that of the display, not of the numbers: 9 comes first. Command 1 reads
    // "EnergizersActive" here but "All EnergizersActive" on the workspace row.
    QTest::newRow("site") << int(SiteRow)
                          << QStringList{"SoundAlarmActive", "EnergizersActive", "EnergizersHi/Lo", "ClrAlms"}
                          << QList<int>{9, 1, 5, 10};
    QTest::newRow("energizer") << int(EnergizerRow)
                               << QStringList{"ActivateEnerg", "ActivateEnergZone1", "ActivateEnergZone2",
                                              "LowVoltageEnerg", "LowVoltageZone1", "LowVoltageZone2", "ClrAlms"}
                               << QList<int>{4, 2, 3, 6, 7, 8, 10};
    // Relay n has command 15 + n, so relay 1 gives 16, relay 5 gives 20 and relay 8 gives 23.
    QTest::newRow("I/O card") << int(IOCardRow)
                              << QStringList{"ActivateRelay1", "ActivateRelay2", "ActivateRelay3", "ActivateRelay4",
                                             "ActivateRelay5", "ActivateRelay6", "ActivateRelay7", "ActivateRelay8"}
                              << QList<int>{16, 17, 18, 19, 20, 21, 22, 23};
    QTest::newRow("taut-wire unit") << int(TautWireRow) << QStringList{"SoundAlarmActive", "ClrAlms"}
                                    << QList<int>{9, 10};
    QTest::newRow("workspace") << int(WorkspaceRow)
                               << QStringList{"All EnergizersActive", "EnergizersHi/Lo", "ClrAlms"}
                               << QList<int>{1, 5, 10};
}

void TestCommonDlgTrees::actionListFollowsRow()
{
    QFETCH(int, target);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, commands);
    ElementTree tree;
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeTarget"));
        // Fills the list with an energizer's seven commands first. The workspace row's list is
        // already shown on opening, so without this click that case would pass even if clicking
        // changed nothing; the energizer case also shows that a second energizer does not add its
        // commands to the first one's.
        clickRow(view, tree.site->element(2));
        clickRow(view, targetNode(tree, target));
        QCOMPARE(listed(dialog), texts);
        QCOMPARE(listedCommands(dialog), commands);
        dialog.reject();
    });
    dialog.selectAction();
}

void TestCommonDlgTrees::acceptedActionNamesTarget_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("devNo");
    QTest::addColumn<int>("commandValue");
    // Element 5 supplies devNo 5, and the text LowVoltageZone1 belongs to command 7 in the
    // energizer's list.
    QTest::newRow("energizer 5, LowVoltageZone1") << int(EnergizerRow) << "LowVoltageZone1" << 5 << 7;
    QTest::newRow("I/O card 35, relay 5") << int(IOCardRow) << "ActivateRelay5" << 35 << 20;
    // A site, a unit and a workspace are not numbered devices, so devNo stays 0 from here down.
    QTest::newRow("site, ClrAlms") << int(SiteRow) << "ClrAlms" << 0 << 10;
    QTest::newRow("taut-wire unit") << int(TautWireRow) << "SoundAlarmActive" << 0 << 9;
    QTest::newRow("workspace") << int(WorkspaceRow) << "EnergizersHi/Lo" << 0 << 5;
}

void TestCommonDlgTrees::acceptedActionNamesTarget()
{
    QFETCH(int, target);
    QFETCH(QString, command);
    QFETCH(int, devNo);
    QFETCH(int, commandValue);
    ElementTree tree;
    Node *node = targetNode(tree, target);
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        clickRow(dialog.findChild<QTreeView *>(QStringLiteral("treeTarget")), node);
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listAction"));
        // value(0) gives null instead of reading past the end when no row has the text. The exact
        // match keeps "EnergizersActive" from also finding "All EnergizersActive".
        list->setCurrentItem(list->findItems(command, Qt::MatchExactly).value(0));
        clickOK(dialog);
    });
    const CommandAction action = dialog.selectAction();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(action.node, node);
    QCOMPARE(action.devNo, devNo);
    QCOMPARE(int(action.command), commandValue);
    // Stays 0 even for an I/O card, whereas choosing a card for a timer leaves 3 in the entry's
    // eqType.
    QCOMPARE(int(action.eqType), 0);
    QVERIFY(!action.value.isValid());
    // The workspace and the taut-wire unit answer with their own UUID; an energizer or a card
    // answers with that of the site above it.
    const QUuid site = target == WorkspaceRow  ? tree.workspaceUuid
                       : target == TautWireRow ? tree.tautWireUnit->siteUuid()
                                               : tree.site->unit->siteUuid();
    QCOMPARE(action.siteUuid, site);
}

void TestCommonDlgTrees::keyboardMoveKeepsListAndTargetTogether()
{
    ElementTree tree;
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeTarget"));
        view->setFocus();
        // From the workspace down to its first child, the site.
        QTest::keyClick(view, Qt::Key_Down);
        // Four commands are the site's list, while the workspace has three, so the size alone
        // shows that the list followed the key without a mouse click.
        QCOMPARE(listed(dialog).size(), 4);
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listAction"));
        // Row 3 is ClrAlms in the site's list and does not exist in the workspace's, which ends at
        // row 2.
        list->setCurrentRow(3);
        clickOK(dialog);
    });
    const CommandAction action = dialog.selectAction();
    QCOMPARE(action.node, tree.site->site);
    QCOMPARE(int(action.command), int(Velkor::ClrAlms));
    QCOMPARE(action.siteUuid, tree.site->unit->siteUuid());
}

void TestCommonDlgTrees::actionWithoutCommandIsRefused()
{
    ElementTree tree;
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        clickRow(dialog.findChild<QTreeView *>(QStringLiteral("treeTarget")), tree.site->element(3));
        // No command has been picked. The step does not call reject(), so OK itself has to end the
        // dialog, and it does so as Rejected.
        clickOK(dialog);
    });
    const CommandAction action = dialog.selectAction();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The clicked energizer must not leak into the result: without a command the whole action is
    // empty.
    QVERIFY(!action.node);
    QCOMPARE(int(action.command), int(Velkor::Empty));
}

void TestCommonDlgTrees::cancelledActionIsEmpty()
{
    ElementTree tree;
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listAction"));
        // Makes a command current before Cancel, so the checks below would notice a choice that
        // was returned anyway.
        list->setCurrentRow(0);
        dialog.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    const CommandAction action = dialog.selectAction();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(action.siteUuid.isNull());
    QCOMPARE(action.devNo, 0);
    QVERIFY(!action.node);
    QCOMPARE(int(action.command), int(Velkor::Empty));
    QVERIFY(!action.value.isValid());
}

void TestCommonDlgTrees::emptyTreeListsNothing()
{
    TreeModel empty;
    // A root without children gives a model with no rows, so there is no first row whose commands
    // could be listed.
    empty.setRootNode(new Node(QStringLiteral("Name")));
    workspaceTreeModel = &empty;
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        QVERIFY(listed(dialog).isEmpty());
        clickOK(dialog);
    });
    const CommandAction action = dialog.selectAction();
    // Reset before the checks, because a failing QCOMPARE returns at once and would leave the
    // global pointing at a destroyed model.
    workspaceTreeModel = nullptr;
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!action.node);
}

// The kind is the argument of selectNode(). An empty refusal means that OK accepts the row;
// otherwise it is the exact text of the warning.
void TestCommonDlgTrees::nodePageChecksType_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("1: I/O card") << 1 << int(IOCardRow) << "Select IOCard" << "";
    QTest::newRow("1: its site") << 1 << int(SiteRow) << "Select IOCard" << "You must select IOCard";
    // Pressing OK with nothing clicked is refused with the same words as a row of the wrong type.
    QTest::newRow("1: no row") << 1 << int(NoRow) << "Select IOCard" << "You must select IOCard";
    QTest::newRow("2: energizer") << 2 << int(EnergizerRow) << "Select Energizer" << "";
    QTest::newRow("2: workspace") << 2 << int(WorkspaceRow) << "Select Energizer" << "You must select Energizer";
    QTest::newRow("3: fence line") << 3 << int(LineRow) << "Select Fence" << "";
    QTest::newRow("3: sector") << 3 << int(SectorRow) << "Select Fence" << "You must select Fence";
    QTest::newRow("4: sensor") << 4 << int(TautWireSensorRow) << "Select Sensor" << "";
    QTest::newRow("4: sensor unit") << 4 << int(TautWireRow) << "Select Sensor" << "You must select Sensor";
    QTest::newRow("4: no row") << 4 << int(NoRow) << "Select Sensor" << "You must select Sensor";
    // A kind outside 1 to 4 keeps the title "Dialog" and still accepts an I/O card. The refusal
    // then names no type, so its text ends in the space after "select".
    QTest::newRow("other kind: I/O card") << 9 << int(IOCardRow) << "Dialog" << "";
    QTest::newRow("other kind: energizer") << 9 << int(EnergizerRow) << "Dialog" << "You must select ";
}

void TestCommonDlgTrees::nodePageChecksType()
{
    QFETCH(int, kind);
    QFETCH(int, target);
    QFETCH(QString, title);
    QFETCH(QString, refusal);
    ElementTree tree;
    // Records the prompts raised during the test, so that the step can inspect the warning through
    // shown().
    Prompt::Script script;
    Node *node = targetNode(tree, target);
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.findChild<QStackedWidget *>()->currentIndex(), 3);
        auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        // Clicking or typing in the view must not open an editor on the element tree.
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        if (node)
            clickRow(view, node);
        clickOK(dialog);
        // An accepted row has already closed the dialog, so the rest of the step concerns refusals
        // only.
        if (refusal.isEmpty())
            return;
        // A refusal leaves the dialog open for another choice, which is why the step has to end it
        // with reject().
        QVERIFY(dialog.isVisible());
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().at(0).kind, Prompt::Kind::Warning);
        QCOMPARE(script.shown().at(0).title, QStringLiteral("Error"));
        QCOMPARE(script.shown().at(0).text, refusal);
        dialog.reject();
    });
    Node *chosen = dialog.selectNode(kind);
    QCOMPARE(chosen, refusal.isEmpty() ? node : nullptr);
    if (refusal.isEmpty())
        QVERIFY(script.shown().isEmpty());
}

void TestCommonDlgTrees::nodePageCancelReturnsNull()
{
    ElementTree tree;
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        // Card 34 is a valid choice for kind 1, so the null result can only come from Cancel.
        clickRow(dialog.findChild<QTreeView *>(QStringLiteral("treeView")), tree.ioCard(34));
        dialog.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    QVERIFY(!dialog.selectNode(1));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestCommonDlgTrees::timerCardChosenThroughNodePage()
{
    ElementTree tree;
    TimerEntry entry;
    entry.name = QStringLiteral("New Timer");
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        // Queued just before the click that opens the card dialog. That dialog runs its own event
        // loop inside click(), which is where this inner step fires; the lines after the click run
        // once the card dialog has closed.
        whileOpen(dialog, [&] {
            auto *cardDialog = dialog.findChild<CommonDlg *>();
            QVERIFY(cardDialog);
            QCOMPARE(cardDialog->windowTitle(), QStringLiteral("Select IOCard"));
            clickRow(cardDialog->findChild<QTreeView *>(QStringLiteral("treeView")), tree.ioCard(35));
            clickOK(*cardDialog);
        });
        dialog.findChild<QPushButton *>(QStringLiteral("btnSelectCard"))->click();
        // The nested dialog is gone once the choice is made.
        QVERIFY(!dialog.findChild<CommonDlg *>());
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("edtQX5"))->text(), QStringLiteral("North"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("edtCardName"))->text(), QStringLiteral("IOCard35"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("edtCardNo"))->text(), QStringLiteral("35"));
        // Relay 3 turns into the command ActivateRelay3, number 15 + 3 = 18.
        dialog.findChild<QSpinBox *>(QStringLiteral("spnRelayNo"))->setValue(3);
        clickOK(dialog);
    });
    // Works on the caller's entry, which therefore holds the chosen card once the call returns.
    dialog.editTimer(entry);
    QCOMPARE(entry.siteUuid, tree.site->unit->siteUuid());
    QCOMPARE(entry.devNo, 35);
    QCOMPARE(entry.devName, QStringLiteral("IOCard35"));
    QCOMPARE(int(entry.command), int(Velkor::ActivateRelay3));
    QCOMPARE(int(entry.eqType), 3);
}

void TestCommonDlgTrees::timerCardChoiceCancelledChangesNothing()
{
    ElementTree tree;
    TimerEntry entry;
    // The entry starts with a site and card that exist in the tree, so the page has a real target
    // to keep.
    entry.siteUuid = tree.site->unit->siteUuid();
    entry.devNo = 34;
    entry.devName = QStringLiteral("IOCard34");
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        // Queued ahead of the click for the same reason as in timerCardChosenThroughNodePage, but
        // the card dialog is dismissed.
        whileOpen(dialog, [&] { dialog.findChild<CommonDlg *>()->reject(); });
        dialog.findChild<QPushButton *>(QStringLiteral("btnSelectCard"))->click();
        QVERIFY(!dialog.findChild<CommonDlg *>());
        // OK rather than Cancel, so the page writes its fields back and the checks show that the
        // old card survived this.
        clickOK(dialog);
    });
    dialog.editTimer(entry);
    QCOMPARE(entry.siteUuid, tree.site->unit->siteUuid());
    QCOMPARE(entry.devNo, 34);
    QCOMPARE(entry.devName, QStringLiteral("IOCard34"));
}

// The class with Q_OBJECT is defined in this .cpp file, so the .moc include below has to stay.
QTEST_MAIN(TestCommonDlgTrees)
#include "tst_commondlg_trees.moc"
