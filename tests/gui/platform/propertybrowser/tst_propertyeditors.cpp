/*
 * Drives the property editors with simulated keys and clicks, then checks the stored value, the
 * text in the tree row and the signals that come out. Tests that need widgets build a Panel, add
 * properties to it, open an editor and compare the log in `heard` with an exact sequence. An edit
 * goes from the editor widget to the manager's valueChanged and only then to the factory's
 * btnClicked or chckClicked, and the tests pin that order. Dialogs are answered by a
 * Prompt::Script, which must exist, with its answers queued, before the click. Tests about deleted
 * editors send the DeferredDelete events themselves, because control does not return to an event
 * loop at that point.
 */
#include "gui/platform/propertybrowser/QtPropertyBrowser.h"
#include "gui/properties/FileEdit.h"
#include "gui/properties/VariantFactory.h"
#include "gui/properties/VariantManager.h"
#include "gui/stationwindows/Prompt.h"

#include "PropertyPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A panel's parts as the main window puts them together: a browser, a VariantManager
// and a VariantFactory attached for it, with every signal that leaves recorded in order.
struct Panel : PropertyPanel<VariantManager>
{
    // With buttonOnly true a click on the tool button is only reported. With false it first opens
    // the file dialog, which dialogChoiceIsStoredBeforeTheClick needs.
    explicit Panel(bool buttonOnly = true)
        : PropertyPanel(460)
        , factory(new VariantFactory)
    {
        // Set before any editor is opened, so that every editor of the panel is used under the
        // same setting.
        factory->buttonOnly = buttonOnly;
        browser.setFactoryForManager(&manager, factory);
        // Connected in the constructor, ahead of anything a test connects to the same signal. Qt
        // calls slots in connection order, so a change is logged before a test's own receiver
        // reacts to it.
        QObject::connect(&manager, &QtVariantPropertyManager::valueChanged, &browser,
                         [this](QtProperty *property, const QVariant &value) {
                             // The two-argument form of arg() fills both places in one pass, so a
                             // value that itself contains "%1" is logged unchanged.
                             heard << QStringLiteral("valueChanged %1 %2").arg(property->propertyName(), value.toString());
                         });
        QObject::connect(factory, &VariantFactory::btnClicked, &browser, [this](QtProperty *property) {
            heard << QStringLiteral("btnClicked %1").arg(property->propertyName());
        });
        QObject::connect(factory, &VariantFactory::chckClicked, &browser, [this](QtProperty *property, bool checked) {
            heard << QStringLiteral("chckClicked %1 %2").arg(property->propertyName(), checked ? "true" : "false");
        });
    }

    // Attached to the browser in the constructor and not deleted by Panel. Once another factory is
    // attached for the manager, this pointer must not be used.
    VariantFactory *factory;
    // One log for all three signals, so their order relative to each other can be compared. Tests
    // that start from a property with a value clear it before the edit, so that only the effects
    // of the edit remain.
    QStringList heard;
};

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data is not a test
// but fills the table for the slot of the same name, which then runs once per row. The class has
// no fields, so no test depends on what another left behind.
class TestPropertyEditors : public QObject
{
    Q_OBJECT

private slots:
    void filePathTypeIsStable();
    void newFilePathIsEmpty();
    void settingFilePath_data();
    void settingFilePath();
    void onlyFilterIsAnAttributeOfFilePaths();
    void standardTypesStayTheKits();
    void commandRowsShowTheButtonAlone_data();
    void commandRowsShowTheButtonAlone();
    void buttonOnlyReportsTheClick();
    void typingChangesTheValueAtEachKey();
    void dialogChoiceIsStoredBeforeTheClick_data();
    void dialogChoiceIsStoredBeforeTheClick();
    void editorFollowsProgramValues();
    void checkBoxClickGivesValueThenChckClicked();
    void programValueGivesNoChckClicked();
    void clearingRemovesFilePathRowsAndEditors();
    void refillingInsideAnEditorsSignalIsSafe();
    void factoryTakesItsEditorsWithIt();
    void panelOfEveryTypeShownAndScreenshot();
};

void TestPropertyEditors::filePathTypeIsStable()
{
    // The id is asked for twice to show that a second call does not register a second type.
    const int id = VariantManager::filePathTypeId();
    QCOMPARE(VariantManager::filePathTypeId(), id);
    QCOMPARE(QMetaType::typeName(id), "FilePathPropertyType");
    VariantManager manager;
    QVERIFY(manager.isPropertyTypeSupported(id));
    // The property type and the value type differ: the custom id selects the editor and the
    // attributes, while the value itself is a plain QString.
    QCOMPARE(manager.valueType(id), int(QMetaType::QString));
    QCOMPARE(manager.attributes(id), QStringList{"filter"});
    QCOMPARE(manager.attributeType(id, "filter"), int(QMetaType::QString));
    // 0 stands for no type, which is the answer for an attribute that file paths do not have.
    QCOMPARE(manager.attributeType(id, "readOnly"), 0);
}

void TestPropertyEditors::newFilePathIsEmpty()
{
    Panel panel;
    QtVariantProperty *image = panel.add(VariantManager::filePathTypeId(), "Bground image");
    QCOMPARE(image->propertyType(), VariantManager::filePathTypeId());
    QCOMPARE(image->valueType(), int(QMetaType::QString));
    // A new entry holds an empty string, not an invalid variant. An unknown attribute such as
    // readOnly gives an invalid one, and this is how callers tell the two cases apart.
    QCOMPARE(image->value(), QVariant(QString()));
    QCOMPARE(image->attributeValue("filter"), QVariant(QString()));
    QVERIFY(!image->attributeValue("readOnly").isValid());
    QCOMPARE(panel.row(image)->text(1), QString());
    QVERIFY(panel.heard.isEmpty());
}

void TestPropertyEditors::settingFilePath_data()
{
    QTest::addColumn<QVariant>("offered");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("changes");

    // Each row is offered to a property that already holds "/maps/site.png", so an unchanged
    // result shows that path again.
    QTest::newRow("new text") << QVariant("/maps/north.png") << "/maps/north.png" << true;
    QTest::newRow("equal text") << QVariant("/maps/site.png") << "/maps/site.png" << false;
    // Whatever QVariant can turn into a string is accepted and stored as text, so the number 42
    // becomes "42".
    QTest::newRow("number") << QVariant(42) << "42" << true;
    // An empty string is a real value and clears the path, unlike the invalid variant in the last
    // row, which is refused.
    QTest::newRow("empty text") << QVariant(QString()) << "" << true;
    // QSize has no conversion to a string, so the old path must stay and no signal may go out.
    QTest::newRow("no text") << QVariant::fromValue(QSize(3, 4)) << "/maps/site.png" << false;
    QTest::newRow("invalid") << QVariant() << "/maps/site.png" << false;
}

void TestPropertyEditors::settingFilePath()
{
    QFETCH(QVariant, offered);
    QFETCH(QString, stored);
    QFETCH(bool, changes);

    Panel panel;
    QtVariantProperty *image = panel.add(VariantManager::filePathTypeId(), "Bground image", "/maps/site.png");
    QStringList order;
    connect(&panel.manager, &QtVariantPropertyManager::propertyChanged, this, [&] { order << "propertyChanged"; });
    connect(&panel.manager, &QtVariantPropertyManager::valueChanged, this,
            [&](QtProperty *property, const QVariant &value) {
                // A failed QCOMPARE in here leaves only the lambda, not the test. The entry is
                // then missing from `order`, so the comparison at the end fails too.
                QCOMPARE(property, image);
                QCOMPARE(value.userType(), int(QMetaType::QString));
                order << "valueChanged " + value.toString();
            });

    image->setValue(offered);

    QCOMPARE(image->value().toString(), stored);
    QCOMPARE(panel.row(image)->text(1), stored);
    // A real change gives both signals, propertyChanged first: for 42 the list is
    // "propertyChanged", "valueChanged 42". An equal or refused value must give an empty list.
    QCOMPARE(order, changes ? QStringList({"propertyChanged", "valueChanged " + stored}) : QStringList());
}

void TestPropertyEditors::onlyFilterIsAnAttributeOfFilePaths()
{
    VariantManager manager;
    QtVariantProperty *image = manager.addProperty(VariantManager::filePathTypeId(), "Bground image");
    QSignalSpy attributes(&manager, &QtVariantPropertyManager::attributeChanged);
    QSignalSpy rows(&manager, &QtVariantPropertyManager::propertyChanged);

    // Three refusals: two names that file paths do not have, and the right name with a value that
    // cannot become a string. None may emit attributeChanged.
    image->setAttribute("readOnly", true);
    image->setAttribute("enumNames", QStringList{"a"});
    image->setAttribute("filter", QVariant::fromValue(QSize(1, 1)));
    QCOMPARE(attributes.count(), 0);
    QVERIFY(!image->attributeValue("readOnly").isValid());

    // Set twice with the same text, so that a count of 1 shows the repeat was silent.
    image->setAttribute("filter", "Images (*.png *.jpg)");
    image->setAttribute("filter", "Images (*.png *.jpg)");
    QCOMPARE(attributes.count(), 1);
    QCOMPARE(attributes.at(0).at(1).toString(), QStringLiteral("filter"));
    QCOMPARE(image->attributeValue("filter").toString(), QStringLiteral("Images (*.png *.jpg)"));
    // The filter does not appear in the row, so changing it must not report the row as changed.
    QCOMPARE(rows.count(), 0);
}

void TestPropertyEditors::standardTypesStayTheKits()
{
    VariantManager manager;
    QtVariantProperty *status = manager.addProperty(QMetaType::QString, "Status");
    // The same attribute that file path properties refuse has to work on a string property.
    status->setAttribute("readOnly", true);
    QVERIFY(status->attributeValue("readOnly").toBool());
    status->setValue("OK");
    QCOMPARE(status->valueText(), QStringLiteral("OK"));
    QtVariantProperty *mode = manager.addProperty(QtVariantPropertyManager::enumTypeId(), "TextAlarmMode");
    mode->setAttribute("enumNames", QStringList{"Blink background", "Change caption"});
    // An enum value is an index into enumNames, counted from 0, so 1 reads "Change caption".
    mode->setValue(1);
    QCOMPARE(mode->valueText(), QStringLiteral("Change caption"));
    QCOMPARE(manager.valueType(mode), int(QMetaType::Int));
    // addProperty returns null for a type the manager does not support, so callers have to check
    // the result for such types.
    QVERIFY(!manager.addProperty(QMetaType::QDate, "unsupported"));
}

void TestPropertyEditors::commandRowsShowTheButtonAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("lineEditShown");
    // The property name decides whether the line edit is shown. "GlobalCommand" hides it while
    // "Command" does not, so the name must match as a whole and not by a part of it.
    QTest::newRow("GlobalCommand") << "GlobalCommand" << false;
    QTest::newRow("ClearAlarm") << "ClearAlarm" << false;
    QTest::newRow("ClrAlarmHsty") << "ClrAlarmHsty" << false;
    QTest::newRow("Command") << "Command" << true;
    QTest::newRow("Bground image") << "Bground image" << true;
}

void TestPropertyEditors::commandRowsShowTheButtonAlone()
{
    QFETCH(QString, name);
    QFETCH(bool, lineEditShown);
    Panel panel;
    // The panel has to be on screen first, since isVisible() is false for any child of a hidden
    // window.
    QVERIFY(panel.show());
    QtVariantProperty *row = panel.add(VariantManager::filePathTypeId(), name, "ActivateAllEnerg");
    auto *editor = panel.openEditor<FileEdit>(row);
    QVERIFY(editor);
    QCOMPARE(editor->findChild<QLineEdit *>()->isVisible(), lineEditShown);
    QVERIFY(editor->findChild<QToolButton *>()->isVisible());
    QCOMPARE(editor->findChild<QToolButton *>()->text(), QStringLiteral("..."));
    // The line edit carries the value even where it is hidden.
    QCOMPARE(editor->findChild<QLineEdit *>()->text(), QStringLiteral("ActivateAllEnerg"));
}

void TestPropertyEditors::buttonOnlyReportsTheClick()
{
    Panel panel;
    QVERIFY(panel.factory->buttonOnly);
    QVERIFY(panel.show());
    QtVariantProperty *global = panel.add(VariantManager::filePathTypeId(), "GlobalCommand");
    auto *editor = panel.openEditor<FileEdit>(global);
    QVERIFY(editor);

    // No answer is queued, because no dialog is expected. The script is here to record one if it
    // did open, and an empty shown() proves that none did.
    Prompt::Script script;
    QTest::mouseClick(editor->findChild<QToolButton *>(), Qt::LeftButton);

    QCOMPARE(panel.heard, QStringList{"btnClicked GlobalCommand"});
    QVERIFY(script.shown().isEmpty());
}

void TestPropertyEditors::typingChangesTheValueAtEachKey()
{
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *image = panel.add(VariantManager::filePathTypeId(), "Bground image", "a");
    auto *editor = panel.openEditor<FileEdit>(image);
    QVERIFY(editor);
    auto *lineEdit = editor->findChild<QLineEdit *>();
    lineEdit->setFocus();
    // Puts the cursor at the end with nothing selected, so the keys are appended: "a" becomes "ab"
    // and then "abc". With the text selected, the first key would replace it.
    lineEdit->end(false);
    panel.heard.clear();

    QTest::keyClicks(editor, "bc"); // keys given to the editor reach its line edit

    // One signal per key, without waiting for Enter or for the editor to lose focus.
    QCOMPARE(panel.heard, QStringList({"valueChanged Bground image ab", "valueChanged Bground image abc"}));
    QCOMPARE(image->value().toString(), QStringLiteral("abc"));
    QCOMPARE(panel.row(image)->text(1), QStringLiteral("abc"));
}

void TestPropertyEditors::dialogChoiceIsStoredBeforeTheClick_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected");
    // A null string plays the user cancelling. Nothing may be reported then, not even the click,
    // and the old path stays.
    QTest::newRow("cancelled") << QString() << QStringList();
    // The value comes first, so a receiver of btnClicked that reads the property already finds the
    // chosen path.
    QTest::newRow("chosen") << "/maps/east.png"
                            << QStringList({"valueChanged Bground image /maps/east.png", "btnClicked Bground image"});
}

void TestPropertyEditors::dialogChoiceIsStoredBeforeTheClick()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    Panel panel(false);
    QVERIFY(panel.show());
    QtVariantProperty *image = panel.add(VariantManager::filePathTypeId(), "Bground image", "/maps/site.png");
    image->setAttribute("filter", "Images (*.png)");
    panel.heard.clear();
    auto *editor = panel.openEditor<FileEdit>(image);
    QVERIFY(editor);

    Prompt::Script script;
    script.answer(answer);
    QTest::mouseClick(editor->findChild<QToolButton *>(), Qt::LeftButton);

    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().at(0).title, QStringLiteral("Choose a file"));
    QCOMPARE(script.shown().at(0).text, QStringLiteral("/maps/site.png")); // starts at the current path
    QCOMPARE(panel.heard, expected);
    QCOMPARE(image->value().toString(), answer.isEmpty() ? QStringLiteral("/maps/site.png") : answer);
}

void TestPropertyEditors::editorFollowsProgramValues()
{
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *command = panel.add(VariantManager::filePathTypeId(), "Command", "Empty");
    auto *editor = panel.openEditor<FileEdit>(command);
    QVERIFY(editor);
    // A value set by the program must show in the open editor without filePathChanged, which is
    // reserved for edits made in the editor.
    QSignalSpy typed(editor, &FileEdit::filePathChanged);
    command->setValue("ActivateRelay3");
    QCOMPARE(editor->findChild<QLineEdit *>()->text(), QStringLiteral("ActivateRelay3"));
    QCOMPARE(typed.count(), 0);
}

void TestPropertyEditors::checkBoxClickGivesValueThenChckClicked()
{
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *fenceOn = panel.add(QMetaType::Bool, "FenceOn2", true);
    auto *editor = panel.openEditor<QtBoolEdit>(fenceOn);
    QVERIFY(editor);
    panel.heard.clear();

    // The mouse click goes to the editor itself, 3 pixels inside its right edge, and the key goes
    // to the check box within it. Both must toggle: true to false, then back to true.
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(editor->width() - 3, editor->height() / 2));
    QTest::keyClick(editor->findChild<QCheckBox *>(), Qt::Key_Space);

    QCOMPARE(panel.heard, QStringList({"valueChanged FenceOn2 false", "chckClicked FenceOn2 false",
                                       "valueChanged FenceOn2 true", "chckClicked FenceOn2 true"}));
}

void TestPropertyEditors::programValueGivesNoChckClicked()
{
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *relay = panel.add(QMetaType::Bool, "Relay4", false);
    auto *editor = panel.openEditor<QtBoolEdit>(relay);
    QVERIFY(editor);
    panel.heard.clear();

    // chckClicked means that the user toggled the box. A program value updates the open editor and
    // gives valueChanged alone.
    relay->setValue(true);

    QVERIFY(editor->isChecked());
    QCOMPARE(panel.heard, QStringList{"valueChanged Relay4 true"});
}

void TestPropertyEditors::clearingRemovesFilePathRowsAndEditors()
{
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *image = panel.add(VariantManager::filePathTypeId(), "Bground image", "/a.png");
    panel.add(QMetaType::Bool, "SoundAlarmActive", true);
    QVERIFY(panel.openEditor<FileEdit>(image));

    panel.manager.clear();

    // The editor is hidden at once but still exists, as it is deleted later. This check must
    // therefore come before the deferred deletes are sent, after which findChild would return
    // null.
    QVERIFY(!panel.browser.findChild<FileEdit *>()->isVisible());
    // Deletes what deleteLater() has queued, for all receivers, without running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(panel.browser.findChildren<FileEdit *>().isEmpty());
    QCOMPARE(panel.browser.findChild<QTreeWidget *>()->topLevelItemCount(), 0);
    // A new filling starts from empty entries.
    QtVariantProperty *again = panel.add(VariantManager::filePathTypeId(), "Bground image");
    QCOMPARE(again->value().toString(), QString());
    QVERIFY(panel.openEditor<FileEdit>(again));
}

void TestPropertyEditors::refillingInsideAnEditorsSignalIsSafe()
{
    // A receiver of valueChanged may refill the panel while the editor that changed
    // the value is still inside its own signal.
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *fenceOn = panel.add(QMetaType::Bool, "FenceOn1", false);
    QtVariantProperty *image = panel.add(VariantManager::filePathTypeId(), "Bground image");
    // Adding a property with a value inside the receiver can emit valueChanged again. The flag
    // makes that nested call return, so the refill does not start over without end.
    bool refilling = false;
    connect(&panel.manager, &QtVariantPropertyManager::valueChanged, this, [&] {
        if (refilling)
            return;
        refilling = true;
        panel.manager.clear();
        panel.add(QMetaType::Bool, "FenceOn1", true);
        refilling = false;
    });

    // The key turns FenceOn1 from false to true, and the receiver clears the panel before the
    // check box has finished with the key.
    QTest::keyClick(panel.openEditor<QtBoolEdit>(fenceOn)->findChild<QCheckBox *>(), Qt::Key_Space);
    QCOMPARE(panel.heard.last(), QStringLiteral("valueChanged FenceOn1 true")); // no click for a gone row
    QCOMPARE(panel.browser.topLevelItems().size(), 1);

    // Gets rid of the first editor before the second round, which repeats the refill from inside a
    // FileEdit. The pointer `image` is set anew because clear() removed the property it pointed
    // to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    image = panel.add(VariantManager::filePathTypeId(), "Bground image");
    QTest::keyClicks(panel.openEditor<FileEdit>(image), "x");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // There were two rows before the key. The refill cleared both and added FenceOn1 alone, so one
    // is left.
    QCOMPARE(panel.browser.topLevelItems().size(), 1);
    QVERIFY(panel.browser.findChildren<FileEdit *>().isEmpty());
}

void TestPropertyEditors::factoryTakesItsEditorsWithIt()
{
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *image = panel.add(VariantManager::filePathTypeId(), "Bground image");
    // QPointer becomes null when the widget is deleted, so the deletion can be tested without
    // touching freed memory.
    QPointer<FileEdit> editor = panel.openEditor<FileEdit>(image);
    QVERIFY(editor);

    // A new filling attaches a new factory; the one it replaces goes with its editors.
    auto *next = new VariantFactory;
    panel.browser.setFactoryForManager(&panel.manager, next);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor.isNull());

    // The panel's log is connected to the replaced factory, so clicks from the new one need a spy
    // of their own.
    QSignalSpy clicks(next, &VariantFactory::btnClicked);
    auto *fresh = panel.openEditor<FileEdit>(image);
    QVERIFY(fresh);
    QTest::mouseClick(fresh->findChild<QToolButton *>(), Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).value<QtProperty *>(), image);
}

void TestPropertyEditors::panelOfEveryTypeShownAndScreenshot()
{
    Panel panel;
    panel.browser.setPropertiesWithoutValueMarked(true);
    panel.add(QMetaType::QString, "ObjectName", "North fence");
    panel.add(QMetaType::QString, "CmdTarget", "Energ3")->setAttribute("readOnly", true);
    panel.add(QMetaType::Int, "Port", 6178);
    panel.add(QMetaType::Double, "Scale", 1.5);
    QtVariantProperty *fenceOn = panel.add(QMetaType::Bool, "FenceOn1", true);
    QtVariantProperty *logo = panel.manager.addProperty(QtVariantPropertyManager::enumTypeId(), "Logo");
    // An enum has no choices until its names are set, so this is done before the property gets its
    // row. The value starts at index 0, and the Down key later moves it to 1.
    logo->setAttribute("enumNames", QStringList{"Velkor", "Plain"});
    panel.browser.addProperty(logo);
    QtVariantProperty *colour = panel.add(QMetaType::QColor, "BackgroundColor", QColor(232, 194, 251));
    QtVariantProperty *font = panel.add(QMetaType::QFont, "Font", QFont("DejaVu Sans", 10));
    QtVariantProperty *image = panel.add(VariantManager::filePathTypeId(), "Bground image", "/maps/site.png");
    QtVariantProperty *global = panel.add(VariantManager::filePathTypeId(), "GlobalCommand");
    QtVariantProperty *group = panel.add(QtVariantPropertyManager::groupTypeId(), "Text alarm");
    // Created through the manager directly, because this property belongs under the group and not
    // at the top level of the browser.
    group->addSubProperty(panel.manager.addProperty(QMetaType::QString, "Blinking caption"));
    for (QtProperty *folded : {static_cast<QtProperty *>(colour), static_cast<QtProperty *>(font)})
        panel.browser.setExpanded(panel.browser.topLevelItem(folded), false);
    panel.browser.show();
    QVERIFY(QTest::qWaitForWindowActive(&panel.browser));

    // Every row with a value offers its editor and takes an edit through it.
    Prompt::Script script;
    // Answers are used in the order they are queued, so the colour editor must be clicked before
    // the font editor. The click on GlobalCommand needs none, since the factory only reports it.
    script.answer(QColor(Qt::green));
    script.answer(QFont("DejaVu Sans", 12));
    QTest::keyClick(panel.openEditor<QtBoolEdit>(fenceOn)->findChild<QCheckBox *>(), Qt::Key_Space);
    QTest::keyClick(panel.openEditor<QComboBox>(logo), Qt::Key_Down);
    QTest::mouseClick(panel.openEditor<QtPickerEdit>(colour)->findChild<QToolButton *>(), Qt::LeftButton);
    QTest::mouseClick(panel.openEditor<QtPickerEdit>(font)->findChild<QToolButton *>(), Qt::LeftButton);
    FileEdit *imageEdit = panel.openEditor<FileEdit>(image);
    imageEdit->findChild<QLineEdit *>()->end(false); // the view selects the whole path on opening
    QTest::keyClicks(imageEdit, "2");
    QTest::mouseClick(panel.openEditor<FileEdit>(global)->findChild<QToolButton *>(), Qt::LeftButton);

    QVERIFY(!fenceOn->value().toBool());
    QCOMPARE(logo->value().toInt(), 1);
    QCOMPARE(colour->value().value<QColor>(), QColor(Qt::green));
    QCOMPARE(font->value().value<QFont>().pointSize(), 12);
    QCOMPARE(image->value().toString(), QStringLiteral("/maps/site.png2"));
    QVERIFY(panel.heard.contains("btnClicked GlobalCommand"));
    QVERIFY(panel.heard.contains("chckClicked FenceOn1 false"));

    // Opens the path editor again, so that the picture shows a row being edited.
    panel.browser.editItem(panel.browser.topLevelItem(image));
    const QString path = QCoreApplication::applicationDirPath() + "/propertyeditors.png";
    QVERIFY(panel.browser.grab().save(path));
    qInfo("screenshot: %s", qPrintable(path));
}

// Supplies main() with an application object that widgets can run under. The class with Q_OBJECT
// is defined in this source file, so the moc output has to be included after it.
QTEST_MAIN(TestPropertyEditors)
#include "tst_propertyeditors.moc"
