#include "base/comms/DataCenter.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/app/MainWindow.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/map/MapItemType.h"
#include "gui/platform/propertybrowser/QtPropertyBrowser.h"
#include "gui/properties/PropertySet.h"
#include "gui/properties/VariantManager.h"
#include "gui/siteviews/SiteTrees.h"
#include "ui_MainWindow.h"

#include "MapTestItems.h"
#include "SignedInUser.h"
#include "SiteFixture.h"
#include "TestSupport.h"

#include <QGraphicsRectItem>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {

// A workspace with one energizer-controller site of two energizers (their sectors and
// gates below them, their state rows in the energizer state model), the main window
// with its docked panel first in its bound list, and fence lines to open pages for.
struct Workspace
{
    Workspace()
    {
        auto *elementRoot = new Node(QStringLiteral("Name"));
        workspace = new Node(QStringLiteral("Workspace 1"), elementRoot);
        auto *stateRoot = new Node(QStringLiteral("Name"));
        site = std::make_unique<TestSite>(center, *workspace, *stateRoot, QStringLiteral("North"), 2);
        elements.setRootNode(elementRoot);
        energizers.setRootNode(stateRoot);
        workspaceTreeModel = &elements;
        energizerStatesModel = &energizers;
    }
    ~Workspace()
    {
        // The lines' nodes belong to the tree once attached; the others are ours.
        for (TestMapItem *line : lines) {
            if (!line->node()->parent())
                delete line->node();
        }
        qDeleteAll(lines);
        workspaceTreeModel = energizerStatesModel = nullptr;
    }

    // A fence line whose node hangs under `parent` (none: a line not attached).
    QGraphicsItem *lineUnder(Node *parent)
    {
        auto *line = new TestMapItem(MapItemType::Line, NodeType::Line);
        if (parent)
            elements.insertNode(parent, parent->childCount(), line->node());
        lines.append(line);
        return line;
    }

    CommonDlg *open(QGraphicsItem *item)
    {
        auto *page = new CommonDlg(&window);
        window.bindPropertyPage(page);
        page->showEnergizerProperty(item);
        return page;
    }

    QList<PropertySet *> pagePanels() const { return window.propertySets.mid(1); }

    // The window keeps its settings and logs in a folder of its own, apart from the
    // next row's and other test programs'.
    TempAppDir folder;
    DataCenter center;
    MainWindow window;
    // The Properties dock's panel, which the window binds first.
    PropertySet &dockPanel = *window.propertySets.first();
    TreeModel elements;
    TreeModel energizers;
    Node *workspace;
    std::unique_ptr<TestSite> site;
    QList<TestMapItem *> lines;
};

void deleteClosedPages()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Refreshes every bound panel as live device data does; a panel left behind by a
// deleted page is a use after free here.
void refreshBoundPanels(const MainWindow &window)
{
    for (PropertySet *panel : window.propertySets) {
        panel->setValue(QStringLiteral("Status"), QStringLiteral("OK"));
        panel->setBackgroundColor(QStringLiteral("Status"), Qt::green);
    }
}

} // namespace

class TestCommonDlgEnergizer : public QObject
{
    Q_OBJECT

private slots:
    void lineUnderAnEnergizerOpensItsPage_data();
    void lineUnderAnEnergizerOpensItsPage();
    void otherItemsOpenNothing_data();
    void otherItemsOpenNothing();
    void editsReachTheMainWindow();
    void programWrittenAndUnknownRowsAreNotApplied();
    void closingLeavesTheBoundList();
    void elementLeavingTheTreeClosesThePage_data();
    void elementLeavingTheTreeClosesThePage();
    void mainWindowMayGoWithPagesOpen();
    void mainWindowOpensAFenceLinesPage_data();
    void mainWindowOpensAFenceLinesPage();
};

void TestCommonDlgEnergizer::lineUnderAnEnergizerOpensItsPage_data()
{
    QTest::addColumn<int>("energizer");
    QTest::addColumn<int>("child");
    QTest::newRow("first sector of Energ1") << 1 << 0;
    QTest::newRow("second sector of Energ2") << 2 << 1;
    QTest::newRow("gate of Energ2") << 2 << 2;
}

void TestCommonDlgEnergizer::lineUnderAnEnergizerOpensItsPage()
{
    QFETCH(int, energizer);
    QFETCH(int, child);
    Workspace ws;
    Node *element = ws.site->element(energizer);
    CommonDlg *page = ws.open(ws.lineUnder(element->child(child)));

    QVERIFY(page->isVisible());
    QVERIFY(!page->isModal());
    QCOMPARE(page->windowTitle(), QStringLiteral("Energizer property Energ%1").arg(energizer));
    QCOMPARE(page->minimumSize(), QSize(250, 450));
    QCOMPARE(page->maximumSize(), QSize(250, 450));
    QCOMPARE(page->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("page_9"));
    QVERIFY(!page->findChild<QPushButton *>("btnOK")->isVisible());
    QVERIFY(!page->findChild<QPushButton *>("btnCancel")->isVisible());
    QVERIFY(!page->findChild<QLayout *>("horizontalLayout"));
    QCOMPARE(page->layout()->contentsMargins(), QMargins());
    QCOMPARE(page->layout()->spacing(), 0);

    // One panel of its own, bound in the main window after the docked one.
    QCOMPARE(ws.pagePanels().size(), 1);
    PropertySet *panel = ws.pagePanels().first();
    QCOMPARE(panel->parent(), page);
    QCOMPARE(panel->node(), element);
    QVERIFY(panel->manager);
    QCOMPARE(panel->manager->parent(), nullptr);
    auto *browser = page->findChild<QWidget *>("page_9")->findChild<QtTreePropertyBrowser *>();
    QCOMPARE(panel->browser, browser);
    QVERIFY(browser->isVisible());
    QCOMPARE(page->findChild<QWidget *>("page_9")->layout()->contentsMargins(), QMargins());
}

void TestCommonDlgEnergizer::otherItemsOpenNothing_data()
{
    QTest::addColumn<int>("where");
    QTest::newRow("line not attached") << 0;
    QTest::newRow("line directly under an energizer") << 1;
    QTest::newRow("line under a workspace's site") << 2;
    QTest::newRow("not a map item") << 3;
    QTest::newRow("no item") << 4;
}

void TestCommonDlgEnergizer::otherItemsOpenNothing()
{
    QFETCH(int, where);
    Workspace ws;
    QGraphicsRectItem plain;
    QGraphicsItem *items[] = {ws.lineUnder(nullptr), ws.lineUnder(ws.site->element(1)), ws.lineUnder(ws.site->site),
                              &plain, nullptr};
    CommonDlg page(&ws.window);
    page.showEnergizerProperty(items[where]);

    QVERIFY(!page.isVisible());
    QVERIFY(!page.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!page.findChild<PropertySet *>());
    QVERIFY(!page.findChild<QtTreePropertyBrowser *>());
    QCOMPARE(ws.window.propertySets, QList<PropertySet *>{&ws.dockPanel});
}

void TestCommonDlgEnergizer::editsReachTheMainWindow()
{
    // Who may change the workspace: a name is applied for that user only.
    SignedInUser installer;
    QVERIFY(installer.isReady());
    Workspace ws;
    // Names are edited in design mode; in run mode their rows are fixed.
    ws.window.ui->actDesignMode->setChecked(true);
    Node *element = ws.site->element(1);
    CommonDlg *page = ws.open(ws.lineUnder(element->child(0)));
    PropertySet *panel = ws.pagePanels().value(0);
    QVERIFY(panel);
    // The main window filled the page for the energizer, its editors attached.
    QtVariantProperty *name = panel->propertyOf("EnergizerName");
    QVERIFY(name);
    QCOMPARE(name->value().toString(), QStringLiteral("Energ1"));
    QCOMPARE(element->data(0).toString(), QStringLiteral("Energ1"));
    QVERIFY(QTest::qWaitForWindowActive(page));

    panel->browser->editItem(panel->browser->items(name).value(0));
    auto *editor = panel->browser->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "Gatehouse");
    QTest::keyClick(editor, Qt::Key_Return);

    QCOMPARE(element->data(0).toString(), QStringLiteral("Gatehouse"));
    QCOMPARE(element->twin->data(0).toString(), QStringLiteral("Gatehouse"));
    QCOMPARE(ws.elements.data(ws.elements.indexFromNode(element), Qt::DisplayRole).toString(),
             QStringLiteral("Gatehouse"));
    // The other page and the docked panel are not this edit's panel.
    QCOMPARE(ws.site->element(2)->data(0).toString(), QStringLiteral("Energ2"));

    const QString path = QCoreApplication::applicationDirPath() + "/energizerpage.png";
    QVERIFY(page->grab().save(path));
    qInfo("screenshot: %s", qPrintable(path));
    page->close();
}

void TestCommonDlgEnergizer::programWrittenAndUnknownRowsAreNotApplied()
{
    Workspace ws;
    Node *element = ws.site->element(1);
    ws.open(ws.lineUnder(element->child(0)));
    PropertySet *panel = ws.pagePanels().value(0);
    QVERIFY(panel);

    // A row the devices write carries the element's key name but never renames it.
    QtVariantProperty *status = panel->manager->addProperty(QMetaType::QString, "Status");
    panel->propertyKeys.insert(status, QStringLiteral("EnergizerName"));
    status->setValue(QStringLiteral("Alarm"));
    // A property the panel holds no key for is not the panel's edit.
    panel->manager->addProperty(QMetaType::QString, "EnergizerName")->setValue(QStringLiteral("Stray"));

    QCOMPARE(element->data(0).toString(), QStringLiteral("Energ1"));
    QCOMPARE(element->twin->data(0).toString(), QStringLiteral("Energ1"));
}

void TestCommonDlgEnergizer::closingLeavesTheBoundList()
{
    Workspace ws;
    QGraphicsItem *line = ws.lineUnder(ws.site->element(1)->child(0));
    QPointer<CommonDlg> first = ws.open(line);
    QPointer<CommonDlg> second = ws.open(line);
    QVERIFY(first != second);
    QVERIFY(first->isVisible() && second->isVisible());
    const QList<PropertySet *> panels = ws.pagePanels();
    QCOMPARE(panels.size(), 2);
    QVERIFY(panels.at(0) != panels.at(1));
    QCOMPARE(panels.at(0)->node(), panels.at(1)->node());
    // Both pages were filled for the energizer.
    const int rows = panels.at(1)->propertyKeys.size();
    QVERIFY(panels.at(0)->propertyKeys.contains(panels.at(0)->propertyOf("Status")));
    QVERIFY(panels.at(1)->propertyKeys.contains(panels.at(1)->propertyOf("Status")));
    refreshBoundPanels(ws.window);

    QVERIFY(first->close());
    deleteClosedPages();
    QVERIFY(first.isNull());
    QCOMPARE(ws.window.propertySets, (QList<PropertySet *>{&ws.dockPanel, panels.at(1)}));
    refreshBoundPanels(ws.window);
    QCOMPARE(panels.at(1)->propertyKeys.size(), rows);
    QCOMPARE(panels.at(1)->propertyOf("Status")->value().toString(), QStringLiteral("OK"));

    QVERIFY(second->close());
    deleteClosedPages();
    QVERIFY(second.isNull());
    QCOMPARE(ws.window.propertySets, QList<PropertySet *>{&ws.dockPanel});
    refreshBoundPanels(ws.window);
}

void TestCommonDlgEnergizer::elementLeavingTheTreeClosesThePage_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("energizer detached") << 0;
    QTest::newRow("site detached") << 1;
    QTest::newRow("workspace tree emptied") << 2;
    QTest::newRow("another energizer detached") << 3;
}

void TestCommonDlgEnergizer::elementLeavingTheTreeClosesThePage()
{
    QFETCH(int, change);
    Workspace ws;
    Node *element = ws.site->element(1);
    Node *other = ws.site->element(2);
    QPointer<CommonDlg> page = ws.open(ws.lineUnder(element->child(1)));
    QVERIFY(page);

    switch (change) {
    case 0:
        ws.elements.detachNode(element);
        break;
    case 1:
        ws.elements.detachNode(ws.site->site);
        break;
    case 2:
        ws.elements.detachAll();
        break;
    case 3:
        ws.elements.detachNode(other);
        break;
    }
    deleteClosedPages();
    const bool stays = change == 3;
    QCOMPARE(!page.isNull(), stays);
    QCOMPARE(ws.pagePanels().size(), stays ? 1 : 0);
    refreshBoundPanels(ws.window);

    // Detached nodes are no longer the tree's; hand them back for the clean-up.
    if (change == 0)
        ws.site->site->children.insert(0, element);
    if (change == 1)
        ws.workspace->children.append(ws.site->site);
    if (change == 3)
        ws.site->site->children.append(other);
    if (change == 2)
        ws.workspace->setParent(ws.elements.rootNode());
}

void TestCommonDlgEnergizer::mainWindowMayGoWithPagesOpen()
{
    Workspace ws;
    auto *window = new MainWindow;
    auto *page = new CommonDlg(window);
    window->bindPropertyPage(page);
    page->showEnergizerProperty(ws.lineUnder(ws.site->element(2)->child(2)));
    QVERIFY(page->isVisible());
    // The window's own dock panel and the page's.
    QCOMPARE(window->propertySets.size(), 2);
    delete window;
    deleteClosedPages();
    QVERIFY(!theMainWindow);
}

void TestCommonDlgEnergizer::mainWindowOpensAFenceLinesPage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("firstRows");
    QTest::newRow("fence line under Sector2") << int(MapItemType::Line) << "ID EnergizerName Status";
    QTest::newRow("label under Sector2") << int(MapItemType::Label) << "";
}

// A double click on a map item asks the main window for its parameters: a fence
// line gets its energizer's page, filled like the docked panel; other items nothing.
void TestCommonDlgEnergizer::mainWindowOpensAFenceLinesPage()
{
    QFETCH(int, kind);
    QFETCH(QString, firstRows);
    Workspace ws;
    auto *item = new TestMapItem(kind, kind == MapItemType::Line ? NodeType::Line : NodeType::Label);
    ws.elements.insertNode(ws.site->element(2)->child(1), 0, item->node());
    ws.lines.append(item);

    emit ws.window.workspaceTabs->showParams(item);

    const QList<PropertySet *> panels = ws.pagePanels();
    QCOMPARE(panels.size(), firstRows.isEmpty() ? 0 : 1);
    QCOMPARE(ws.window.findChildren<CommonDlg *>().size(), panels.size() + 1); // the alarm pop-up
    if (panels.isEmpty())
        return;
    QCOMPARE(panels.first()->node(), ws.site->element(2));
    QStringList shown;
    for (QtBrowserItem *row : panels.first()->browser->topLevelItems().mid(0, 3))
        shown << panels.first()->propertyKeys.value(row->property());
    QCOMPARE(shown.join(' '), firstRows);
    QCOMPARE(panels.first()->propertyOf("EnergizerName")->value().toString(), QStringLiteral("Energ2"));
}

QTEST_MAIN(TestCommonDlgEnergizer)
#include "tst_commondlg_energizer.moc"
