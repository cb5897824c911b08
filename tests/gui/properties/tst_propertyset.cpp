/*
 * Wires a PropertySet to a real tree browser, variant manager and editor factory and checks what
 * callers and listeners see of it. Tests fill the set through addProperty, then change values
 * either by key, as live data does, or through an opened editor, as a user does. Both ways end in
 * the manager's valueChanged signal, which the fixture turns into lines of text that the tests
 * compare. The map from property to key links the parts: it names a change when it leaves and
 * finds the property when a value or colour comes in. The last test runs the whole panel in a
 * shown window and saves a picture of it.
 */
#include "base/model/Node.h"
#include "gui/platform/propertybrowser/QtPropertyBrowser.h"
#include "gui/properties/FileEdit.h"
#include "gui/properties/PropertySet.h"
#include "gui/properties/VariantFactory.h"
#include "gui/properties/VariantManager.h"
#include "gui/stationwindows/Prompt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A panel put together as its creators do, with its editor factory attached as a
// filling attaches it. Every edit that leaves is recorded the way its receivers see
// it: by the key the panel holds for the property, "?" while it holds none.
struct Panel
{
    // The signals are connected before a test can add a property, so the values set while the
    // panel is being filled are recorded too. Tests that look at edits alone clear `heard` first.
    Panel()
        : factory(new VariantFactory)
    {
        browser.resize(360, 380);
        set.browser = &browser;
        set.manager = &manager;
        set.currentNode = &element;
        browser.setFactoryForManager(&manager, factory);
        // The set is the context object of the three connections. It is declared after the manager
        // and the browser, so it is destroyed before them and the connections end with it.
        QObject::connect(&manager, &QtVariantPropertyManager::valueChanged, &set,
                         [this](QtProperty *property, const QVariant &value) {
                             heard << QStringLiteral("valueChanged %1 %2").arg(keyOf(property), text(value));
                         });
        QObject::connect(factory, &VariantFactory::chckClicked, &set, [this](QtProperty *property, bool checked) {
            heard << QStringLiteral("chckClicked %1 %2").arg(keyOf(property), checked ? "true" : "false");
        });
        // This line records the property's name instead of its key, so it would read the same for
        // a property without a key.
        QObject::connect(factory, &VariantFactory::btnClicked, &set, [this](QtProperty *property) {
            heard << QStringLiteral("btnClicked %1").arg(property->propertyName());
        });
    }

    // The map is read at the moment of the signal. A property that is not registered yet, or a
    // channel sub-property of a colour or font, therefore gives "?".
    QString keyOf(QtProperty *property) const { return set.propertyKeys.value(property, QStringLiteral("?")); }

    // Gives a value a short form that can be compared: Qt::green becomes "#00ff00", a 12 point
    // font becomes "12", true becomes "true". Two fonts of equal point size look the same here, so
    // test values must differ in size.
    static QString text(const QVariant &value)
    {
        if (value.userType() == QMetaType::QColor)
            return value.value<QColor>().name();
        if (value.userType() == QMetaType::QFont)
            return QString::number(value.value<QFont>().pointSize());
        return value.toString();
    }

    // Takes the first browser item of the property. It is meant for properties that have a row,
    // because callers use the result without a null check.
    QTreeWidgetItem *row(QtProperty *property) const { return browser.treeItem(browser.items(property).value(0)); }

    // Asks the view to edit the property's first row, then searches the browser for a widget of
    // the wanted type. The result is null when the row opens no such editor, which the read-only
    // test relies on. With several matching widgets it would return the first one found, hence the
    // clean-up in between.
    template <class Editor>
    Editor *openEditor(QtProperty *property)
    {
        browser.editItem(browser.items(property).value(0));
        // Editors the view closed are deleted later; they must not be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return browser.findChild<Editor *>();
    }

    // The node, the manager and the browser stand before the set because the set holds pointers to
    // them, and members are destroyed in reverse order.
    Node element{QStringLiteral("Energizer 1")};
    VariantManager manager;
    QtTreePropertyBrowser browser;
    VariantFactory *factory;
    PropertySet set;
    QStringList heard;
};

// Ten points. The fonts it is changed to have 14 and 12 points, so that Panel::text can tell them
// apart.
const QFont panelFont(QStringLiteral("DejaVu Sans"), 10);

} // namespace

// Each test builds its own panel, so the tests share no state and can run alone or in another
// order.
class TestPropertySet : public QObject
{
    Q_OBJECT

private slots:
    void newSetIsEmpty();
    void addRegistersShowsAndFolds();
    void unsupportedTypeAddsNothing();
    void initialValueLeavesBeforeTheKeyIsKnown();
    void laterKeyReplacesEarlier();
    void setValueByKey_data();
    void setValueByKey();
    void unknownKeysChangeNothing();
    void backgroundColourByKey();
    void clearKeepsBindings();
    void readOnlyTakesOnTextOnly();
    void panelOfEveryTypeShownEditedAndScreenshot();
};

void TestPropertySet::newSetIsEmpty()
{
    // The owner lives on the stack and deletes the set as its child when the test ends.
    QObject owner;
    auto *set = new PropertySet(&owner);
    QCOMPARE(set->parent(), &owner);
    QVERIFY(set->propertyKeys.isEmpty());
    QVERIFY(!set->browser);
    QVERIFY(!set->manager);
    // Without a current node the set reports null instead of failing.
    QVERIFY(!set->node());
}

// Adds one property of each supported kind used here and checks the three places where it must
// turn up: the returned object, the key map and the tree.
void TestPropertySet::addRegistersShowsAndFolds()
{
    Panel panel;
    struct Row
    {
        // The type is a plain int because the file path type is a number asked from
        // VariantManager, not a QMetaType constant.
        const char *key;
        int type;
        QVariant value;
    };
    const QVector<Row> rows = {{"ShowBorder", QMetaType::Bool, true},
                               {"Caption", QMetaType::QString, QStringLiteral("North gate")},
                               {"Font", QMetaType::QFont, panelFont},
                               {"BackgroundColor", QMetaType::QColor, QColor(Qt::yellow)},
                               {"Bground image", VariantManager::filePathTypeId(), QStringLiteral("/maps/site.png")}};
    // Kept in the order of adding, which is the order the browser must show.
    QList<QtProperty *> added;
    for (const Row &row : rows) {
        QtVariantProperty *property = panel.set.addProperty(row.key, row.type, row.value, false);
        QVERIFY(property);
        QCOMPARE(property->propertyType(), row.type);
        QCOMPARE(property->propertyName(), QString::fromLatin1(row.key));
        QCOMPARE(Panel::text(property->value()), Panel::text(row.value));
        QCOMPARE(panel.set.propertyKeys.value(property), QString::fromLatin1(row.key));
        added.append(property);
    }
    QCOMPARE(panel.set.propertyKeys.size(), rows.size());
    // Rows come in the order added, each at the top level and folded.
    QCOMPARE(panel.browser.properties(), added);
    // The tree widget inside the browser is examined as well, so the order and folding are checked
    // on what is displayed and not just on the browser's own items.
    QTreeWidget *tree = panel.browser.findChild<QTreeWidget *>();
    QCOMPARE(tree->topLevelItemCount(), rows.size());
    for (QtProperty *property : added) {
        QCOMPARE(tree->indexOfTopLevelItem(panel.row(property)), added.indexOf(property));
        QVERIFY(!panel.browser.isExpanded(panel.browser.topLevelItem(property)));
    }
    // Fonts and colours have sub-rows, hidden until the user unfolds them.
    for (QtProperty *folded : {added.at(2), added.at(3)}) {
        // The children are checked first, since a row without any would count as folded too.
        QVERIFY(panel.row(folded)->childCount() > 0);
        QVERIFY(!panel.row(folded)->isExpanded());
    }
}

// A type the manager does not know must give a null result and leave no trace: no key, no row and
// no signal. Callers can therefore test the returned pointer alone.
void TestPropertySet::unsupportedTypeAddsNothing()
{
    Panel panel;
    // Makes sure the example type really is unsupported; otherwise the checks below would test
    // something else.
    QVERIFY(!panel.manager.isPropertyTypeSupported(QMetaType::QPolygon));
    QVERIFY(!panel.set.addProperty("Outline", QMetaType::QPolygon, QVariant(), false));
    QVERIFY(panel.set.propertyKeys.isEmpty());
    QVERIFY(panel.browser.topLevelItems().isEmpty());
    QVERIFY(panel.heard.isEmpty());
}

// addProperty sets the value before it enters the key. Listeners that look the key up during the
// signal find none, and can tell the filling of a panel from a later edit. Four properties are
// added, but two lines are heard, both with "?".
void TestPropertySet::initialValueLeavesBeforeTheKeyIsKnown()
{
    Panel panel;
    panel.set.addProperty("ObjectName", QMetaType::QString, QStringLiteral("North fence"), false);
    panel.set.addProperty("StateEnable", QMetaType::Bool, true, false);
    // A value equal to the type's default changes nothing, so nothing leaves.
    panel.set.addProperty("CmdTarget", QMetaType::QString, QString(), true);
    panel.set.addProperty("FenceOn1", QMetaType::Bool, false, false);
    QCOMPARE(panel.heard, QStringList({"valueChanged ? North fence", "valueChanged ? true"}));
}

// A filler may give a property another key than the name it was added with. The map is keyed by
// the property, so the second insert overwrites "Caption" and the size stays 1. From then on the
// property is reached as "TextAlarmCaption".
void TestPropertySet::laterKeyReplacesEarlier()
{
    Panel panel;
    QtVariantProperty *property = panel.set.addProperty("Caption", QMetaType::QString, QString(), false);
    panel.set.propertyKeys.insert(property, QStringLiteral("TextAlarmCaption"));
    QCOMPARE(panel.set.propertyKeys.size(), 1);
    panel.set.setValue("Caption", QStringLiteral("old key"));
    panel.set.setValue("TextAlarmCaption", QStringLiteral("ALARM!"));
    QCOMPARE(property->value().toString(), QStringLiteral("ALARM!"));
}

// The initial and changed values of a row must differ in Panel::text, or the test could not see
// the change.
void TestPropertySet::setValueByKey_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("changed");

    QTest::newRow("check box") << int(QMetaType::Bool) << QVariant(true) << QVariant(false);
    QTest::newRow("text") << int(QMetaType::QString) << QVariant("Energ1") << QVariant("Energ2");
    QTest::newRow("colour") << int(QMetaType::QColor) << QVariant(QColor(Qt::red)) << QVariant(QColor(Qt::green));
    QTest::newRow("font") << int(QMetaType::QFont) << QVariant(panelFont) << QVariant(QFont("DejaVu Sans", 14));
    QTest::newRow("file path") << VariantManager::filePathTypeId() << QVariant("/maps/a.png")
                               << QVariant("/maps/b.png");
}

// Sets a value through its key for each supported type. The property stands between two others, so
// it has to be found by its key and not by its place.
void TestPropertySet::setValueByKey()
{
    QFETCH(int, type);
    QFETCH(QVariant, initial);
    QFETCH(QVariant, changed);
    Panel panel;
    panel.set.addProperty("Before", QMetaType::QString, QStringLiteral("kept"), false);
    QtVariantProperty *property = panel.set.addProperty("Live", type, initial, false);
    panel.set.addProperty("After", QMetaType::QString, QStringLiteral("kept"), false);
    // Drops the lines from filling the panel, which carry "?" because the keys were not known yet.
    panel.heard.clear();

    // An equal value leaves nothing; a different one leaves once, keyed, like an edit.
    panel.set.setValue("Live", initial);
    // The whole list must be empty, so for colours and fonts the channels may not report anything
    // either.
    QVERIFY(panel.heard.isEmpty());
    panel.set.setValue("Live", changed);
    QCOMPARE(Panel::text(property->value()), Panel::text(changed));
    // Colours and fonts also report their channels, which are sub-properties of no key.
    QCOMPARE(panel.heard.filter(" Live "), QStringList{QStringLiteral("valueChanged Live %1").arg(Panel::text(changed))});
    // Column 1 of the tree holds the value, so this shows that the row was refreshed along with
    // the property.
    QCOMPARE(panel.row(property)->text(1), property->valueText());

    // Keys are compared exactly.
    panel.set.setValue("live", initial);
    panel.set.setValue("Live ", initial);
    QCOMPARE(Panel::text(property->value()), Panel::text(changed));
    // Still the one line from the real change: neither the lower-case key nor the one with a
    // trailing space reached the property.
    QCOMPARE(panel.heard.filter(" Live ").size(), 1);
}

// Checks three ways in which a key can lead nowhere: it was never registered, it was registered
// before clear(), or the set has no browser and manager at all.
void TestPropertySet::unknownKeysChangeNothing()
{
    Panel panel;
    QtVariantProperty *status = panel.set.addProperty("Status", QMetaType::QString, QStringLiteral("OK"), true);
    panel.heard.clear();
    // "Stat" is the beginning of "Status", so a lookup by prefix would show up here.
    panel.set.setValue("Stat", QStringLiteral("Alarm"));
    panel.set.setBackgroundColor("Stat", Qt::red);
    QCOMPARE(status->value().toString(), QStringLiteral("OK"));
    // An invalid colour means that the row was never painted.
    QVERIFY(!panel.browser.backgroundColor(panel.browser.topLevelItem(status)).isValid());

    panel.set.clear();
    panel.set.setValue("Status", QStringLiteral("Alarm"));
    panel.set.setBackgroundColor("Status", Qt::red);
    // The list was emptied before the first unknown key, so this covers both rounds and also shows
    // that clear() itself reports no value change.
    QVERIFY(panel.heard.isEmpty());
    QVERIFY(panel.browser.topLevelItems().isEmpty());

    // A panel not yet given its parts ignores keys as well.
    PropertySet bare;
    bare.setValue("Status", QStringLiteral("Alarm"));
    bare.setBackgroundColor("Status", Qt::red);
    bare.clear();
}

// Colours are given by key but painted on browser items, so the test covers a top-level row, a
// property without a row and a row below a group.
void TestPropertySet::backgroundColourByKey()
{
    Panel panel;
    QtVariantProperty *status = panel.set.addProperty("Status", QMetaType::QString, QStringLiteral("Alarm"), true);
    QtVariantProperty *gate = panel.set.addProperty("GateStatus", QMetaType::QString, QStringLiteral("Open"), true);
    panel.set.setBackgroundColor("Status", QColor(255, 120, 120));
    QCOMPARE(panel.browser.backgroundColor(panel.browser.topLevelItem(status)), QColor(255, 120, 120));
    // "GateStatus" ends in "Status" and must stay unpainted.
    QVERIFY(!panel.browser.backgroundColor(panel.browser.topLevelItem(gate)).isValid());

    // A property registered by its filler but given no row: nothing to paint.
    QtVariantProperty *hidden = panel.manager.addProperty(QMetaType::QString, "Hidden");
    panel.set.propertyKeys.insert(hidden, QStringLiteral("Hidden"));
    panel.set.setBackgroundColor("Hidden", Qt::red);
    QCOMPARE(panel.browser.topLevelItems().size(), 2);

    // A sub-row is painted as its own row.
    QtVariantProperty *group = panel.manager.addProperty(QtVariantPropertyManager::groupTypeId(), "Text alarm");
    QtVariantProperty *caption = panel.manager.addProperty(QMetaType::QString, "Blinking caption");
    group->addSubProperty(caption);
    // Adding the group gives its sub-properties rows as well, so the caption has an item although
    // it was not added itself.
    panel.browser.addProperty(group);
    panel.set.propertyKeys.insert(caption, QStringLiteral("TextAlarmCaption"));
    panel.set.setBackgroundColor("TextAlarmCaption", Qt::cyan);
    QCOMPARE(panel.browser.backgroundColor(panel.browser.items(caption).value(0)), QColor(Qt::cyan));
}

// clear() empties the contents but keeps the node, browser and manager, so the same set can be
// filled again without being wired anew. It is tried on an empty panel first, then with an editor
// open.
void TestPropertySet::clearKeepsBindings()
{
    Panel panel;
    panel.set.clear();
    QVERIFY(panel.set.propertyKeys.isEmpty());
    QCOMPARE(panel.set.node(), &panel.element);

    panel.browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.browser));
    QtVariantProperty *caption =
        panel.set.addProperty("Caption", QMetaType::QString, QStringLiteral("North"), false);
    panel.set.addProperty("Font", QMetaType::QFont, panelFont, false);
    // The editor is left open on purpose, as clear() removes the very property it is editing.
    QVERIFY(panel.openEditor<QLineEdit>(caption));
    panel.set.clear();

    QVERIFY(panel.set.propertyKeys.isEmpty());
    // The manager has given up its properties too, so `caption` must not be used after this point.
    QVERIFY(panel.manager.properties().isEmpty());
    QVERIFY(panel.browser.topLevelItems().isEmpty());
    // The closed editor is deleted through the event loop. Without this call it could still be
    // found as a child.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(panel.browser.findChildren<QLineEdit *>().isEmpty());
    QCOMPARE(panel.set.node(), &panel.element);
    QCOMPARE(panel.set.browser, &panel.browser);
    QCOMPARE(panel.set.manager, &panel.manager);

    // The panel fills again as before.
    QVERIFY(panel.set.addProperty("Caption", QMetaType::QString, QStringLiteral("South"), false));
    QCOMPARE(panel.browser.topLevelItems().size(), 1);
}

// The read-only flag works through the "readOnly" attribute, so it acts on types that have this
// attribute. Text has it; the file path type does not, and passing true there changes nothing.
void TestPropertySet::readOnlyTakesOnTextOnly()
{
    Panel panel;
    panel.browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.browser));
    QtVariantProperty *target = panel.set.addProperty("CmdTarget", QMetaType::QString, QStringLiteral("Energ3"), true);
    QtVariantProperty *caption = panel.set.addProperty("Caption", QMetaType::QString, QStringLiteral("Gate"), false);
    QtVariantProperty *image =
        panel.set.addProperty("Bground image", VariantManager::filePathTypeId(), QStringLiteral("/a.png"), true);

    QVERIFY(target->attributeValue("readOnly").toBool());
    // A read-only text row opens no line edit at all, instead of one that refuses typing.
    QVERIFY(!panel.openEditor<QLineEdit>(target));
    QCOMPARE(target->valueText(), QStringLiteral("Energ3"));
    auto *captionEditor = panel.openEditor<QLineEdit>(caption);
    QVERIFY(captionEditor);
    QVERIFY(!captionEditor->isReadOnly());

    // File paths know no such attribute: the row stays editable.
    QVERIFY(!image->attributeValue("readOnly").isValid());
    auto *imageEditor = panel.openEditor<FileEdit>(image);
    QVERIFY(imageEditor);
    // Moves the cursor to the end and drops any selection, so the typed "x" is appended to
    // "/a.png" and does not replace it.
    imageEditor->findChild<QLineEdit *>()->end(false);
    panel.heard.clear();
    QTest::keyClicks(imageEditor, "x");
    QCOMPARE(image->value().toString(), QStringLiteral("/a.pngx"));
    // One key press gives exactly one change, and it leaves while the editor is still open.
    QCOMPARE(panel.heard, QStringList{"valueChanged Bground image /a.pngx"});
}

// Goes through a panel of typical content as a user would, editor by editor, then refreshes it by
// key as live data would.
void TestPropertySet::panelOfEveryTypeShownEditedAndScreenshot()
{
    Panel panel;
    panel.browser.setPropertiesWithoutValueMarked(true);
    panel.set.addProperty("ID", QMetaType::QString, QStringLiteral("1"), true);
    QtVariantProperty *name = panel.set.addProperty("EnergizerName", QMetaType::QString, QStringLiteral("Energ1"), false);
    QtVariantProperty *status = panel.set.addProperty("Status", QMetaType::QString, QStringLiteral("Alarm"), true);
    QtVariantProperty *fenceOn = panel.set.addProperty("FenceOn1", QMetaType::Bool, true, false);
    QtVariantProperty *colour =
        panel.set.addProperty("BackgroundColor", QMetaType::QColor, QColor(232, 194, 251), false);
    QtVariantProperty *font = panel.set.addProperty("Font", QMetaType::QFont, panelFont, false);
    QtVariantProperty *image =
        panel.set.addProperty("Bground image", VariantManager::filePathTypeId(), QStringLiteral("/maps/site.png"), false);
    panel.set.addProperty("ClearAlarm", VariantManager::filePathTypeId(), QString(), false);
    panel.set.setBackgroundColor("Status", QColor(255, 120, 120));
    panel.browser.show();
    // Key presses need an active window, not merely an exposed one.
    QVERIFY(QTest::qWaitForWindowActive(&panel.browser));
    // Filling the panel was recorded as well; from here the list holds edits.
    panel.heard.clear();

    // Each row takes an edit through its editor, and the edit leaves under its key.
    Prompt::Script script;
    script.answer(QColor(Qt::green));
    script.answer(QFont("DejaVu Sans", 12));
    auto *nameEditor = panel.openEditor<QLineEdit>(name);
    // With the old name selected, typing replaces "Energ1" instead of adding to it.
    nameEditor->selectAll();
    QTest::keyClicks(nameEditor, "Gatehouse");
    QTest::keyClick(nameEditor, Qt::Key_Return);
    // Space toggles the box from true to false.
    QTest::keyClick(panel.openEditor<QtBoolEdit>(fenceOn)->findChild<QCheckBox *>(), Qt::Key_Space);
    QTest::mouseClick(panel.openEditor<QtPickerEdit>(colour)->findChild<QToolButton *>(), Qt::LeftButton);
    QTest::mouseClick(panel.openEditor<QtPickerEdit>(font)->findChild<QToolButton *>(), Qt::LeftButton);
    FileEdit *imageEditor = panel.openEditor<FileEdit>(image);
    imageEditor->findChild<QLineEdit *>()->end(false);
    QTest::keyClicks(imageEditor, "2");
    // The property returned by addProperty was not kept for this row, so it is looked up backwards
    // from its key.
    QTest::mouseClick(panel.openEditor<FileEdit>(panel.set.propertyKeys.key("ClearAlarm"))->findChild<QToolButton *>(),
                      Qt::LeftButton);
    // Nothing is left over, so both pickers were really opened.
    QCOMPARE(script.remainingAnswers(), 0);

    QCOMPARE(name->value().toString(), QStringLiteral("Gatehouse"));
    QVERIFY(panel.heard.contains("valueChanged EnergizerName Gatehouse"));
    const int valueAt = panel.heard.indexOf("valueChanged FenceOn1 false");
    QVERIFY(valueAt >= 0);
    // The value must change before the click is reported, so that a receiver of the click already
    // reads the new state. value() gives an empty string past the end, which fails the comparison
    // instead of reading out of range.
    QCOMPARE(panel.heard.value(valueAt + 1), QStringLiteral("chckClicked FenceOn1 false"));
    QVERIFY(panel.heard.contains("valueChanged BackgroundColor #00ff00"));
    QVERIFY(panel.heard.contains("valueChanged Font 12"));
    QVERIFY(panel.heard.contains("valueChanged Bground image /maps/site.png2"));
    // The button press was the last action, and no value change may follow it.
    QCOMPARE(panel.heard.last(), QStringLiteral("btnClicked ClearAlarm"));

    // Live data refreshes by key; a check box set so gives no click.
    panel.heard.clear();
    panel.set.setValue("FenceOn1", true);
    panel.set.setValue("Status", QStringLiteral("Fence alarm"));
    // The full list is compared, so an extra chckClicked line would fail the test.
    QCOMPARE(panel.heard, QStringList({"valueChanged FenceOn1 true", "valueChanged Status Fence alarm"}));
    QCOMPARE(panel.row(status)->text(1), QStringLiteral("Fence alarm"));

    // Opens the file path editor again so that the picture shows one in place.
    panel.browser.editItem(panel.browser.topLevelItem(image));
    // The picture goes next to the test program and replaces the one from an earlier run.
    const QString path = QCoreApplication::applicationDirPath() + "/propertyset.png";
    QVERIFY(panel.browser.grab().save(path));
    qInfo("screenshot: %s", qPrintable(path));
}

// The test class is declared in a source file, not a header, so its moc output has to be included
// at the end.
QTEST_MAIN(TestPropertySet)
#include "tst_propertyset.moc"
