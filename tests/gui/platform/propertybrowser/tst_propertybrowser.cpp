/*
 * Drives the variant property manager and the tree browser together: a test adds properties to the
 * manager, the browser shows them as rows, and an editor factory supplies the widget that edits a
 * value. Values are pushed from both ends, by setter calls on the manager or its properties and by
 * simulated keys and clicks in an open editor, and the tests then compare the stored value, the
 * row text, the editor and the signals heard. Further tests cover clearing, sub-rows, attributes,
 * row flags and which of manager, browser and factory may be deleted first. Editors are closed in
 * two steps, hidden first and deleted through a posted event, so checks on deletion have to
 * deliver that event themselves.
 */
#include "gui/platform/propertybrowser/QtPropertyBrowser.h"
#include "gui/stationwindows/Prompt.h"

#include "PropertyPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A panel with the property browser's own editor factory.
struct Panel : PropertyPanel<QtVariantPropertyManager>
{
    // The factory is created without a parent, and the browser adopts such a factory, so nothing
    // here has to delete it; replacedFactoryIsDeleted checks that adoption.
    Panel()
        : PropertyPanel(420)
    {
        browser.setFactoryForManager(&manager, new QtVariantEditorFactory);
    }
};

// A check box widget can be wider than the part that answers a click, so the point comes from the
// rectangle the current style gives as clickable, not from the widget's own centre.
QPoint checkBoxCentre(QCheckBox *checkBox)
{
    QStyleOptionButton option;
    option.initFrom(checkBox);
    return checkBox->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, checkBox).center();
}

// Editors still shown; a removed editor is hidden at once and deleted a moment later.
template <class Editor>
QList<Editor *> shownEditors(const QWidget *browser)
{
    // Visibility in Qt includes the ancestors, so with a browser that was never shown this list is
    // empty whatever editors exist. A test that expects an empty list must show its browser first,
    // or the check proves nothing.
    QList<Editor *> shown;
    for (Editor *editor : browser->findChildren<Editor *>()) {
        if (editor->isVisible())
            shown.append(editor);
    }
    return shown;
}

// Carries out the pending deleteLater calls. Naming the DeferredDelete type makes Qt deliver these
// events here, without a return to the event loop, and the null receiver means all objects of this
// thread. Without this call a closed editor would still be found by findChildren.
void deleteClosedEditors()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts the editors a view opens, by the widgets added to its viewport.
struct EditorCounter : QObject
{
    // The counter watches from construction on, so widgets already in the viewport are not
    // counted. Qt drops the filter when the counter is destroyed, so the counter may go before the
    // viewport.
    explicit EditorCounter(QWidget *viewport) { viewport->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The count never falls, so an editor that is opened and closed again within one step is
        // still noticed, which a look at the visible editors afterwards would miss.
        if (event->type() == QEvent::ChildAdded)
            ++count;
        // False lets the event go on to the viewport; the filter observes and holds nothing back.
        return false;
    }
    int count = 0;
};

// The sums are compared as whole numbers, so a row that also carried a drag, drop or checkable
// flag would fail. Selectable is 1, editable 2 and enabled 32, hence 35, and 33 without the
// editable bit.
const int Editable = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled; // 35
const int Fixed = Qt::ItemIsSelectable | Qt::ItemIsEnabled;                         // 33

} // namespace

// Each test creates its own manager and browser, so no rows or editors pass from one to the next.
// A slot whose name ends in _data fills the table for the slot of the same name without the
// ending, which Qt Test then runs once per row.
class TestPropertyBrowser : public QObject
{
    Q_OBJECT

private slots:
    void clearRemovesRowsAndEditors();
    void clearReachesEveryBrowser();
    void fillingOpensNoEditor();
    void checkBoxClickGivesValueThenClick_data();
    void checkBoxClickGivesValueThenClick();
    void programValueGivesNoClick();
    void readOnlyMakesTextReadOnly();
    void readOnlyIgnoredByOtherTypes();
    void maxLengthHoldsTextToIt();
    void rowFlagsDecideEditing();
    void blockedManagerStillUpdatesRowsAndEditors();
    void hatchSurvivesRefreshAndRowColour();
    void eachTypeShownAndEdited_data();
    void eachTypeShownAndEdited();
    void groupHasNoEditorAndIsMarked();
    void valuesChangeOnlyWhenAccepted_data();
    void valuesChangeOnlyWhenAccepted();
    void enumNamesKeepIndexValid();
    void colourAndFontChannelsFollowBothWays();
    void foldedRowsKeepSubRows();
    void subPropertiesFollowManager();
    void replacedFactoryIsDeleted();
    void managerOrBrowserMayGoFirst();
    void screenshot();
};

// Clears the panel while a text editor is open, the case where an editor could outlive its
// property. Three rows go in and none may remain, in the manager, in the browser's items or in the
// tree widget.
void TestPropertyBrowser::clearRemovesRowsAndEditors()
{
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *text = panel.add(QMetaType::QString, "Caption", "gate");
    panel.add(QMetaType::Bool, "ShowBorder", true);
    panel.add(QMetaType::QColor, "BackgroundColor", QColor(Qt::red));
    QVERIFY(panel.openEditor<QLineEdit>(text));
    // Only top-level rows are counted: the colour property brings four channel rows of its own,
    // but they hang below it and leave the count at 3.
    QCOMPARE(panel.tree()->topLevelItemCount(), 3);

    panel.manager.clear();

    QVERIFY(panel.manager.properties().isEmpty());
    QVERIFY(panel.browser.topLevelItems().isEmpty());
    QCOMPARE(panel.tree()->topLevelItemCount(), 0);
    // Checked before the deferred deletion runs, so this covers the hiding; the check after
    // deleteClosedEditors covers the deletion itself.
    QVERIFY(shownEditors<QLineEdit>(&panel.browser).isEmpty());
    deleteClosedEditors();
    QVERIFY(panel.browser.findChildren<QLineEdit *>().isEmpty());

    // The manager and the browser stay usable.
    QtVariantProperty *again = panel.add(QMetaType::Bool, "FenceOn1", true);
    QCOMPARE(panel.tree()->topLevelItemCount(), 1);
    QVERIFY(panel.openEditor<QtBoolEdit>(again));
    panel.manager.clear();
    QVERIFY(shownEditors<QtBoolEdit>(&panel.browser).isEmpty());
    deleteClosedEditors();
    QVERIFY(panel.browser.findChildren<QtBoolEdit *>().isEmpty());
}

// One property may stand in several browsers, and clearing its manager has to empty them all. Both
// the browser's own items and the tree widget's rows are checked, because the two are separate
// structures that must stay in step.
void TestPropertyBrowser::clearReachesEveryBrowser()
{
    QtVariantPropertyManager manager;
    QtTreePropertyBrowser first;
    QtTreePropertyBrowser second;
    QtVariantProperty *font = manager.addProperty(QMetaType::QFont, "Font");
    first.addProperty(font);
    second.addProperty(font);
    // Items are counted per browser: the row for the same property in the first browser does not
    // add to the second one's list.
    QCOMPARE(second.items(font).size(), 1);

    manager.clear();

    QVERIFY(first.topLevelItems().isEmpty());
    QVERIFY(second.topLevelItems().isEmpty());
    QCOMPARE(first.findChild<QTreeWidget *>()->topLevelItemCount(), 0);
    QCOMPARE(second.findChild<QTreeWidget *>()->topLevelItemCount(), 0);
}

void TestPropertyBrowser::fillingOpensNoEditor()
{
    // While the user is in the panel, a heartbeat or a new selection refills it; the
    // view moves its current row as rows go, which must not open editors.
    Panel panel;
    QVERIFY(panel.show());
    // Keyboard focus is given only in an active window, so without this wait the hasFocus check
    // below could fail for reasons outside the browser.
    QVERIFY(QTest::qWaitForWindowActive(&panel.browser));
    QtVariantProperty *group = panel.add(QtVariantPropertyManager::groupTypeId(), "Text alarm");
    panel.add(QMetaType::Bool, "FenceOn1", true);
    panel.tree()->setFocus();
    panel.tree()->setCurrentItem(panel.row(group)); // a row without an editor
    QVERIFY(panel.tree()->hasFocus());

    // Installed after the current row is set, so that only what the refill itself opens is
    // counted.
    EditorCounter opened(panel.tree()->viewport());
    panel.manager.clear();
    // Both new rows are booleans, which do have an editor, so a current row landing on either of
    // them during the refill would raise the count.
    for (const char *name : {"SectorName", "FenceOn1"})
        panel.add(QMetaType::Bool, name, true);
    QCOMPARE(opened.count, 0);

    // The user's own move to another row does open its editor.
    QTest::keyClick(panel.tree(), Qt::Key_Down);
    // The key press shows that the zero above comes from the refill being quiet and not from a
    // counter or a view that never reacts.
    QCOMPARE(opened.count, 1);
    QCOMPARE(shownEditors<QtBoolEdit>(&panel.browser).size(), 1);
}

// Two rows start unchecked and one starts checked, so the test sees the value go both ways, from
// false to true by mouse and from true to false by the space bar.
void TestPropertyBrowser::checkBoxClickGivesValueThenClick_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("initial");
    QTest::newRow("on the check box") << "box" << false;
    QTest::newRow("beside the check box") << "beside" << false;
    QTest::newRow("space bar") << "key" << true;
}

void TestPropertyBrowser::checkBoxClickGivesValueThenClick()
{
    QFETCH(QString, how);
    QFETCH(bool, initial);
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *fenceOn = panel.add(QMetaType::Bool, "FenceOn1", initial);
    auto *editor = panel.openEditor<QtBoolEdit>(fenceOn);
    QVERIFY(editor);
    QCOMPARE(editor->isChecked(), initial);

    // Both signals write to one list, because their order is part of the check: a handler of
    // clicked must already find the new value in the manager. Two separate spies would give counts
    // but no order between them.
    QStringList heard;
    connect(&panel.manager, &QtVariantPropertyManager::valueChanged, this,
            [&](QtProperty *property, const QVariant &value) {
                heard << QStringLiteral("valueChanged %1 %2").arg(property->propertyName(), value.toString());
            });
    connect(editor, &QtBoolEdit::clicked, this,
            [&] { heard << QStringLiteral("clicked %1").arg(editor->isChecked() ? "true" : "false"); });

    auto *checkBox = editor->findChild<QCheckBox *>();
    if (how == "box") {
        QTest::mouseClick(checkBox, Qt::LeftButton, {}, checkBoxCentre(checkBox));
    } else if (how == "beside") {
        // Makes sure that the click below really lands beside the check box. If the box ends at x
        // = 20, the editor must be at least 26 wide, and the click at width minus 3 falls on 23 or
        // further right.
        QVERIFY(editor->width() > checkBox->geometry().right() + 5);
        QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(editor->width() - 3, editor->height() / 2));
    } else {
        QTest::keyClick(checkBox, Qt::Key_Space);
    }

    // For an initial false the list must read "valueChanged FenceOn1 true", then "clicked true".
    // These lower-case words come from the variant's own text form, while the row shows its
    // capitalised "True" or "False".
    const QString after = initial ? "false" : "true";
    QCOMPARE(heard, QStringList({"valueChanged FenceOn1 " + after, "clicked " + after}));
    QCOMPARE(fenceOn->value().toBool(), !initial);
    QCOMPARE(panel.row(fenceOn)->text(1), initial ? QStringLiteral("False") : QStringLiteral("True"));
}

// Separates a value set by the program from one set by the user. The open editor must follow the
// value, yet stay silent, so that code acting on clicked is not set off by an update from
// elsewhere.
void TestPropertyBrowser::programValueGivesNoClick()
{
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *relay = panel.add(QMetaType::Bool, "Relay1", false);
    auto *editor = panel.openEditor<QtBoolEdit>(relay);
    QVERIFY(editor);
    QSignalSpy clicks(editor, &QtBoolEdit::clicked);
    QSignalSpy toggles(editor, &QtBoolEdit::toggled);
    QSignalSpy values(&panel.manager, &QtVariantPropertyManager::valueChanged);

    // The value is set once through the property and once through the manager, since both ways
    // have to reach the open editor.
    relay->setValue(true);
    QVERIFY(editor->isChecked());
    panel.manager.setValue(relay, false);
    QVERIFY(!editor->isChecked());
    panel.manager.setValue(relay, false); // unchanged: nothing at all

    // False to true and true to false make two changes; the third call offers false again and adds
    // none.
    QCOMPARE(values.count(), 2);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(toggles.count(), 0);
    QCOMPARE(panel.row(relay)->text(1), QStringLiteral("False"));
}

// Takes a text property through both directions of the attribute. While it is read-only no editor
// opens at all, and when it turns read-only under an open editor, that editor stays but refuses
// keys.
void TestPropertyBrowser::readOnlyMakesTextReadOnly()
{
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *status = panel.add(QMetaType::QString, "Status", "Alarm");
    status->setAttribute("readOnly", true);
    QCOMPARE(status->attributeValue("readOnly").toBool(), true);

    QVERIFY(!panel.openEditor<QLineEdit>(status));
    QCOMPARE(panel.row(status)->text(1), QStringLiteral("Alarm"));

    status->setAttribute("readOnly", false);
    auto *editor = panel.openEditor<QLineEdit>(status);
    QVERIFY(editor);
    QVERIFY(!editor->isReadOnly());
    QCOMPARE(editor->text(), QStringLiteral("Alarm"));

    // Turned read-only while open: the editor stops taking input at once.
    status->setAttribute("readOnly", true);
    QVERIFY(editor->isReadOnly());
    // The spy starts after the attribute changes, so its zero speaks for the typed key and Return
    // alone.
    QSignalSpy values(&panel.manager, &QtVariantPropertyManager::valueChanged);
    editor->setFocus();
    QTest::keyClicks(editor, "X");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(status->value().toString(), QStringLiteral("Alarm"));
    QCOMPARE(values.count(), 0);
}

// The attribute belongs to text properties. On these other types setting it leaves no trace:
// reading it back gives an invalid variant, which is distinct from a stored false, and no
// attributeChanged is sent.
void TestPropertyBrowser::readOnlyIgnoredByOtherTypes()
{
    QtVariantPropertyManager manager;
    QSignalSpy attributes(&manager, &QtVariantPropertyManager::attributeChanged);
    for (int type : {int(QMetaType::Bool), int(QMetaType::QColor), int(QMetaType::QFont), int(QMetaType::Int),
                     QtVariantPropertyManager::enumTypeId(), QtVariantPropertyManager::groupTypeId()}) {
        QtVariantProperty *property = manager.addProperty(type, "p");
        property->setAttribute("readOnly", true);
        QVERIFY(!property->attributeValue("readOnly").isValid());
    }
    QCOMPARE(attributes.count(), 0);
}

// A text with a longest length takes no more in its editor; without one the editor
// takes what a line editor takes.
void TestPropertyBrowser::maxLengthHoldsTextToIt()
{
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *name = panel.add(QMetaType::QString, "ObjectName", "Line1");
    name->setAttribute("maxLength", 6);
    QCOMPARE(name->attributeValue("maxLength").toInt(), 6);
    auto *editor = panel.openEditor<QLineEdit>(name);
    QVERIFY(editor);
    editor->setFocus();
    // Selecting first makes the typed text replace "Line1" instead of being added to it, where the
    // limit would leave room for a single character.
    editor->selectAll();
    QTest::keyClicks(editor, "Fence line");
    QTest::keyClick(editor, Qt::Key_Return);
    // Ten characters are typed and the limit is six, so the editor keeps "Fence" and the space
    // after it; the later keys have no effect.
    QCOMPARE(name->value().toString(), QStringLiteral("Fence "));

    // Lifted while open: the editor takes long texts again at once.
    name->setAttribute("maxLength", 0);
    // Zero stands for no limit. The expected length is read from a fresh line edit, so the check
    // follows Qt's default and needs no number of its own.
    QCOMPARE(editor->maxLength(), QLineEdit().maxLength());
}

// Whether a row can be edited is decided by the flags on its tree item, which callers may change
// directly. A text row starts editable and a group row does not.
void TestPropertyBrowser::rowFlagsDecideEditing()
{
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *name = panel.add(QMetaType::QString, "ObjectName", "Line1");
    QtVariantProperty *group = panel.add(QtVariantPropertyManager::groupTypeId(), "Text alarm");
    QCOMPARE(int(panel.row(name)->flags()), Editable);
    QCOMPARE(int(panel.row(group)->flags()), Fixed);

    panel.row(name)->setFlags(Qt::ItemFlags(Fixed));
    QVERIFY(!panel.openEditor<QLineEdit>(name));
    // Flags set by the caller stay through value changes.
    name->setValue("Line2");
    // A new value refreshes the row's text, and that refresh must not work the flags out afresh,
    // or a row locked by the caller would open again with the next update.
    QCOMPARE(int(panel.row(name)->flags()), Fixed);

    panel.row(name)->setFlags(Qt::ItemFlags(Editable));
    QVERIFY(panel.openEditor<QLineEdit>(name));
}

void TestPropertyBrowser::blockedManagerStillUpdatesRowsAndEditors()
{
    // A refused rename is set back with the manager's signals blocked, so that its
    // handlers do not run again; the row and the open editor must still show it.
    Panel panel;
    QVERIFY(panel.show());
    QtVariantProperty *name = panel.add(QMetaType::QString, "ObjectName", "Label1");
    QtVariantProperty *group = panel.add(QtVariantPropertyManager::groupTypeId(), "Text alarm");
    auto *editor = panel.openEditor<QLineEdit>(name);
    QVERIFY(editor);
    // Connected after the properties exist, so the list stays empty unless one of the blocked
    // changes below gets through.
    QStringList heard;
    connect(&panel.manager, &QtVariantPropertyManager::valueChanged, this, [&] { heard << "valueChanged"; });
    connect(&panel.manager, &QtVariantPropertyManager::propertyChanged, this, [&] { heard << "propertyChanged"; });

    // blockSignals silences what the manager emits, for all receivers alike. Since rows and
    // editors must still follow, the manager has to reach its browsers by some way other than its
    // own signals; moving that link to valueChanged or propertyChanged would break this test.
    panel.manager.blockSignals(true);
    name->setValue("Label2");
    name->setPropertyName("Name");
    QtVariantProperty *caption = panel.manager.addProperty(QMetaType::QString, "Blinking caption");
    group->addSubProperty(caption);
    panel.manager.blockSignals(false);

    // Nothing was heard, though the value, the name and the set of sub-rows all changed in the
    // meantime.
    QVERIFY(heard.isEmpty());
    QCOMPARE(editor->text(), QStringLiteral("Label2"));
    QCOMPARE(panel.row(name)->text(0), QStringLiteral("Name"));
    QCOMPARE(panel.row(name)->text(1), QStringLiteral("Label2"));
    QCOMPARE(panel.row(group)->childCount(), 1);

    // Removal has to get through as well: a row left behind by a blocked clear would stand for a
    // property the manager no longer lists.
    panel.manager.blockSignals(true);
    group->removeSubProperty(caption);
    panel.manager.clear();
    panel.manager.blockSignals(false);
    QCOMPARE(panel.tree()->topLevelItemCount(), 0);
    QVERIFY(shownEditors<QLineEdit>(&panel.browser).isEmpty());
}

// Two backgrounds live side by side on a row: the colour held by the browser and the brush a
// caller puts in the item's background role. Neither setting the one nor refreshing the value may
// wipe out the other.
void TestPropertyBrowser::hatchSurvivesRefreshAndRowColour()
{
    Panel panel;
    QtVariantProperty *font = panel.add(QMetaType::QFont, "Font", QFont("DejaVu Sans", 9));
    // Walk three levels, as the read-only look does: row, sub-rows.
    QtBrowserItem *item = panel.browser.topLevelItem(font);
    QCOMPARE(item->children().size(), 7);
    const QBrush hatch(Qt::red, Qt::Dense6Pattern);
    // The font row and its seven sub-rows make eight rows, and each gets the brush, because a new
    // font value may refresh the sub-rows too.
    QList<QtBrowserItem *> all{item};
    all += item->children();
    for (QtBrowserItem *each : all) {
        QTreeWidgetItem *row = panel.browser.treeItem(each);
        QVERIFY(row);
        // The two lookups must be inverse to each other, from browser item to tree row and back.
        QCOMPARE(panel.browser.browserItem(row), each);
        row->setData(0, Qt::BackgroundRole, hatch);
    }

    panel.browser.setBackgroundColor(item, Qt::yellow);
    font->setValue(QFont("DejaVu Sans", 12));
    QCOMPARE(panel.browser.backgroundColor(item), QColor(Qt::yellow));
    for (QtBrowserItem *each : all)
        QCOMPARE(panel.browser.treeItem(each)->data(0, Qt::BackgroundRole).value<QBrush>(), hatch);
    QCOMPARE(panel.row(font)->text(1), QStringLiteral("[DejaVu Sans, 12]"));
}

// Each row gives a starting value, the value one edit leads to and the text the row then shows.
// For the integer, double and enumeration the edited value is a single step away, 6178 to 6179 for
// instance, since the test presses an arrow key just once.
void TestPropertyBrowser::eachTypeShownAndEdited_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("edited");
    QTest::addColumn<QString>("shown");

    QTest::newRow("text") << int(QMetaType::QString) << QVariant("north gate") << QVariant("south gate")
                          << "south gate";
    QTest::newRow("integer") << int(QMetaType::Int) << QVariant(6178) << QVariant(6179) << "6179";
    // The expected text is built with the current locale, so it reads 2.50 or 2,50 depending on
    // where the test runs, always with two decimals.
    QTest::newRow("double") << int(QMetaType::Double) << QVariant(1.5) << QVariant(2.5)
                            << QLocale().toString(2.5, 'f', 2);
    QTest::newRow("boolean") << int(QMetaType::Bool) << QVariant(false) << QVariant(true) << "True";
    QTest::newRow("enumeration") << QtVariantPropertyManager::enumTypeId() << QVariant(0) << QVariant(1) << "Center";
    // The colour has an alpha of 128, so that losing the alpha on the way through the dialog or
    // the row text would show.
    QTest::newRow("colour") << int(QMetaType::QColor) << QVariant(QColor(Qt::red)) << QVariant(QColor(0, 0, 255, 128))
                            << "[0, 0, 255] (128)";
    QFont bigger("DejaVu Sans", 14);
    bigger.setBold(true);
    QTest::newRow("font") << int(QMetaType::QFont) << QVariant(QFont("DejaVu Sans", 10)) << QVariant(bigger)
                          << "[DejaVu Sans, 14]";
}

// Opens the editor for one type, makes one user edit and checks what is reported, stored and
// shown. The editor is recognised by its widget class; if none of the expected ones is found, no
// edit happens and the comparison of reported values fails.
void TestPropertyBrowser::eachTypeShownAndEdited()
{
    QFETCH(int, type);
    QFETCH(QVariant, initial);
    QFETCH(QVariant, edited);
    QFETCH(QString, shown);

    Panel panel;
    panel.browser.show();
    QVERIFY(QTest::qWaitForWindowActive(&panel.browser));
    QtVariantProperty *property = panel.manager.addProperty(type, "Row");
    // The names must come before the value, because an enumeration accepts only an index that has
    // a name.
    if (type == QtVariantPropertyManager::enumTypeId())
        property->setAttribute("enumNames", QStringList{"Left", "Center", "Right"});
    property->setValue(initial);
    panel.browser.addProperty(property);
    QCOMPARE(panel.row(property)->text(0), QStringLiteral("Row"));
    QCOMPARE(panel.row(property)->text(1), property->valueText());

    // Created after the initial value is set, so that this first change is not among those
    // counted.
    QSignalSpy values(&panel.manager, &QtVariantPropertyManager::valueChanged);
    // The answer is queued before the editor opens, as the dialog of a colour or font appears in
    // the middle of the click on the tool button and has to be answered from there. The other
    // types leave it unused.
    Prompt::Script script;
    script.answer(edited);
    panel.browser.editItem(panel.browser.topLevelItem(property));

    // The order of these branches matters: a Qt spin box holds a line edit of its own, so a search
    // for QLineEdit placed first would catch the number editors. The text case therefore comes
    // last and is chosen by type.
    if (auto *boolEdit = panel.browser.findChild<QtBoolEdit *>()) {
        QTest::keyClick(boolEdit->findChild<QCheckBox *>(), Qt::Key_Space);
    } else if (auto *spinBox = panel.browser.findChild<QSpinBox *>()) {
        QTest::keyClick(spinBox, Qt::Key_Up);
    } else if (auto *doubleSpinBox = panel.browser.findChild<QDoubleSpinBox *>()) {
        QTest::keyClick(doubleSpinBox, Qt::Key_Up);
    } else if (auto *comboBox = panel.browser.findChild<QComboBox *>()) {
        QTest::keyClick(comboBox, Qt::Key_Down);
    } else if (auto *picker = panel.browser.findChild<QtPickerEdit *>()) {
        QCOMPARE(picker->text(), property->valueText());
        QTest::mouseClick(picker->findChild<QToolButton *>(), Qt::LeftButton);
        QCOMPARE(script.shown().size(), 1);
    } else if (type == QMetaType::QString) {
        auto *lineEdit = panel.browser.findChild<QLineEdit *>();
        QVERIFY(lineEdit);
        QCOMPARE(lineEdit->text(), initial.toString());
        lineEdit->selectAll();
        QTest::keyClicks(lineEdit, edited.toString());
        QCOMPARE(values.count(), 0); // stored when editing ends, not at each key
        QTest::keyClick(lineEdit, Qt::Key_Return);
    }

    // Colours and fonts also report their changed sub-properties; the row itself once.
    QList<QVariant> reported;
    // One edit of a colour can give several signals, one for each channel that changed and one for
    // the colour, so those of the row itself are picked out by their property.
    for (const QList<QVariant> &signal : qAsConst(values)) {
        if (signal.at(0).value<QtProperty *>() == property)
            reported.append(signal.at(1).value<QVariant>());
    }
    QCOMPARE(reported, QList<QVariant>{edited});
    QCOMPARE(property->value(), edited);
    QCOMPARE(panel.row(property)->text(1), shown);
}

// A group is a heading with no value of its own: its variant is invalid and its type unknown.
// Marking such rows makes the name span the columns, while a sub-row that has a value keeps both,
// even when its text is empty.
void TestPropertyBrowser::groupHasNoEditorAndIsMarked()
{
    Panel panel;
    QtVariantProperty *group = panel.add(QtVariantPropertyManager::groupTypeId(), "Text alarm");
    QtVariantProperty *caption = panel.manager.addProperty(QMetaType::QString, "Blinking caption");
    group->addSubProperty(caption);
    QVERIFY(!group->value().isValid());
    QVERIFY(!group->hasValue());
    QCOMPARE(group->valueType(), int(QMetaType::UnknownType));
    // Neither the row nor the factory offers an editor, even when the row is made editable.
    QWidget *viewport = panel.tree()->viewport();
    panel.row(group)->setFlags(Qt::ItemFlags(Editable));
    panel.browser.editItem(panel.browser.topLevelItem(group));
    // An editor would be a direct child widget of the viewport, so an empty list means none was
    // created. The row was made editable first, which takes the flags out of the question.
    QVERIFY(viewport->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());

    QTreeWidgetItem *row = panel.row(group);
    QVERIFY(!row->isFirstColumnSpanned());
    panel.browser.setPropertiesWithoutValueMarked(true);
    QVERIFY(row->isFirstColumnSpanned());
    QVERIFY(!panel.row(caption)->isFirstColumnSpanned());
    QCOMPARE(row->child(0), panel.row(caption));
}

// Lists what the manager does with an offered value: take it, convert it, limit it or refuse it.
// The last column is the number of signals expected, 0 whenever the value ends up as it was.
void TestPropertyBrowser::valuesChangeOnlyWhenAccepted_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("offered");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("changes");

    QTest::newRow("same text") << int(QMetaType::QString) << QVariant("a") << QVariant("a") << QVariant("a") << 0;
    QTest::newRow("number as text") << int(QMetaType::QString) << QVariant("a") << QVariant(6178)
                                    << QVariant("6178") << 1;
    // Texts here are at most four characters long; a longer one is refused, not cut.
    QTest::newRow("text past its longest") << int(QMetaType::QString) << QVariant("a") << QVariant("abcde")
                                           << QVariant("a") << 0;
    // Out of range numbers are limited, not refused: 300 becomes the maximum of 255, which differs
    // from 1 and so counts as one change. An enumeration index out of range is refused instead.
    QTest::newRow("int above maximum") << int(QMetaType::Int) << QVariant(1) << QVariant(300) << QVariant(255) << 1;
    QTest::newRow("int from junk") << int(QMetaType::Int) << QVariant(1) << QVariant("junk") << QVariant(1) << 0;
    QTest::newRow("invalid colour") << int(QMetaType::QColor) << QVariant(QColor(Qt::red)) << QVariant(QColor())
                                    << QVariant(QColor(Qt::red)) << 0;
    QTest::newRow("enum out of range") << QtVariantPropertyManager::enumTypeId() << QVariant(1) << QVariant(7)
                                       << QVariant(1) << 0;
    QTest::newRow("enum negative") << QtVariantPropertyManager::enumTypeId() << QVariant(1) << QVariant(-1)
                                   << QVariant(1) << 0;
    QTest::newRow("bool same") << int(QMetaType::Bool) << QVariant(true) << QVariant(true) << QVariant(true) << 0;
    QTest::newRow("group") << QtVariantPropertyManager::groupTypeId() << QVariant() << QVariant(5) << QVariant() << 0;
}

void TestPropertyBrowser::valuesChangeOnlyWhenAccepted()
{
    QFETCH(int, type);
    QFETCH(QVariant, initial);
    QFETCH(QVariant, offered);
    QFETCH(QVariant, expected);
    QFETCH(int, changes);

    QtVariantPropertyManager manager;
    QtVariantProperty *property = manager.addProperty(type, "p");
    // The limits are set before the initial value and before the spies, so neither adds to the
    // counts. Two enumeration names make 0 and 1 the valid indexes, which is why 7 and -1 are
    // turned down.
    if (type == QMetaType::Int)
        property->setAttribute("maximum", 255);
    if (type == QMetaType::QString)
        property->setAttribute("maxLength", 4);
    if (type == QtVariantPropertyManager::enumTypeId())
        property->setAttribute("enumNames", QStringList{"Blink background", "Change caption"});
    property->setValue(initial);
    QSignalSpy values(&manager, &QtVariantPropertyManager::valueChanged);
    QSignalSpy rows(&manager, &QtVariantPropertyManager::propertyChanged);

    property->setValue(offered);

    QCOMPARE(property->value(), expected);
    QCOMPARE(values.count(), changes);
    // Both signals are held to the same count, so a refused value must not cause a refresh of the
    // row either.
    QCOMPARE(rows.count(), changes);
}

// The index must name an entry or be -1 when there are none. A new list of names that no longer
// covers the index moves it, and that move is reported as a change of value.
void TestPropertyBrowser::enumNamesKeepIndexValid()
{
    QtVariantPropertyManager manager;
    QtVariantProperty *logo = manager.addProperty(QtVariantPropertyManager::enumTypeId(), "Logo");
    QCOMPARE(logo->value().toInt(), -1);
    QCOMPARE(logo->valueText(), QString());
    QSignalSpy values(&manager, &QtVariantPropertyManager::valueChanged);
    QSignalSpy attributes(&manager, &QtVariantPropertyManager::attributeChanged);

    logo->setAttribute("enumNames", QStringList{"Velkor", "Plain", "None"});
    QCOMPARE(logo->value().toInt(), 0);
    logo->setValue(2);
    QCOMPARE(logo->valueText(), QStringLiteral("None"));
    logo->setAttribute("enumNames", QStringList{"Velkor"});
    QCOMPARE(logo->value().toInt(), 0);
    logo->setAttribute("enumNames", QStringList{"Velkor"}); // unchanged: nothing
    logo->setAttribute("enumNames", QStringList());
    QCOMPARE(logo->value().toInt(), -1);

    QCOMPARE(attributes.count(), 3);
    // The value goes from -1 to 0 with the first names, to 2 by hand, to 0 when a single name
    // remains and to -1 with the empty list: four changes. Three of the lists differed from the
    // one before, hence three attribute signals.
    QCOMPARE(values.count(), 4);
}

// A composite value and its parts are kept equal in both directions: setting the colour updates
// its channels, and setting a channel rebuilds the colour. The parts are found by position, so
// their order matters to callers.
void TestPropertyBrowser::colourAndFontChannelsFollowBothWays()
{
    QtVariantPropertyManager manager;
    QtVariantProperty *colour = manager.addProperty(QMetaType::QColor, "BorderColor");
    const QList<QtProperty *> channels = colour->subProperties();
    QCOMPARE(channels.size(), 4);
    QCOMPARE(channels.at(0)->propertyName(), QStringLiteral("Red"));

    colour->setValue(QColor(10, 20, 30, 40));
    QCOMPARE(manager.value(channels.at(2)).toInt(), 30);

    QList<QtProperty *> changed;
    connect(&manager, &QtVariantPropertyManager::valueChanged, this,
            [&](QtProperty *property) { changed << property; });
    // The channel limits 300 to 255 before the colour is rebuilt, so the colour receives a valid
    // red and keeps its 20, 30 and 40.
    manager.setValue(channels.at(0), 300); // above the channel's maximum
    QCOMPARE(colour->value().value<QColor>(), QColor(255, 20, 30, 40));
    // The channel reports first and the colour after it, each once. A second entry for the channel
    // would mean that the rebuilt colour was written back and reported again.
    QCOMPARE(changed, QList<QtProperty *>({channels.at(0), colour}));

    QtVariantProperty *font = manager.addProperty(QMetaType::QFont, "Font");
    font->setValue(QFont("DejaVu Sans", 10));
    const QList<QtProperty *> fontParts = font->subProperties();
    QCOMPARE(fontParts.at(1)->propertyName(), QStringLiteral("Point Size"));
    manager.setValue(fontParts.at(1), 18);
    manager.setValue(fontParts.at(2), true);
    QCOMPARE(font->value().value<QFont>().pointSize(), 18);
    QVERIFY(font->value().value<QFont>().bold());
    QCOMPARE(font->valueText(), QStringLiteral("[DejaVu Sans, 18]"));

    // A family the font database does not list is still shown and kept.
    QFont odd("No Such Family For Sure", 11);
    font->setValue(odd);
    QCOMPARE(font->value().value<QFont>().family(), odd.family());
    QCOMPARE(fontParts.at(0)->valueText(), odd.family());
}

// A row with parts starts unfolded. Folding changes what is visible and nothing else: the four
// channel rows and their items stay, and the browser and the tree widget agree on the state.
void TestPropertyBrowser::foldedRowsKeepSubRows()
{
    Panel panel;
    QtVariantProperty *colour = panel.add(QMetaType::QColor, "FontColor", QColor(Qt::blue));
    QtBrowserItem *item = panel.browser.topLevelItem(colour);
    QVERIFY(panel.browser.isExpanded(item));
    panel.browser.setExpanded(item, false);
    QVERIFY(!panel.browser.isExpanded(item));
    QVERIFY(!panel.row(colour)->isExpanded());
    QCOMPARE(panel.row(colour)->childCount(), 4);
    QCOMPARE(item->children().at(3)->property()->propertyName(), QStringLiteral("Alpha"));
    QCOMPARE(item->children().at(3)->parent(), item);
}

// Follows one group through adding, inserting, removing and renaming in two browsers at once. Both
// must show the order the manager holds.
void TestPropertyBrowser::subPropertiesFollowManager()
{
    Panel panel;
    QtTreePropertyBrowser other;
    QtVariantProperty *group = panel.add(QtVariantPropertyManager::groupTypeId(), "Text alarm");
    other.addProperty(group);
    QtVariantProperty *background = panel.manager.addProperty(QMetaType::QColor, "Blinking background");
    QtVariantProperty *caption = panel.manager.addProperty(QMetaType::QString, "Blinking caption");
    // This property has the same name as the one above it, so rows have to be matched by property;
    // a lookup by name would mix the two up.
    QtVariantProperty *mode = panel.manager.addProperty(QtVariantPropertyManager::enumTypeId(), "Blinking caption");

    group->addSubProperty(background);
    group->addSubProperty(mode);
    // The second argument is the property to insert after, so background and mode become
    // background, caption, mode.
    group->insertSubProperty(caption, background);
    QCOMPARE(group->subProperties(), QList<QtProperty *>({background, caption, mode}));
    for (QtTreePropertyBrowser *browser : {&panel.browser, &other}) {
        QTreeWidgetItem *row = browser->treeItem(browser->topLevelItem(group));
        QCOMPARE(row->childCount(), 3);
        QCOMPARE(row->child(1), browser->treeItem(browser->items(caption).value(0)));
    }

    group->addSubProperty(group); // a cycle is refused
    group->addSubProperty(caption); // already there
    QCOMPARE(group->subProperties().size(), 3);

    group->removeSubProperty(caption);
    QVERIFY(panel.browser.items(caption).isEmpty());
    QCOMPARE(panel.row(group)->childCount(), 2);

    // The rename happens while no browser shows the property, and the row made afterwards must
    // still carry the new name. Added again, it goes to the end, behind background and mode, at
    // index 2.
    caption->setPropertyName("Alarm caption");
    group->addSubProperty(caption);
    QCOMPARE(panel.row(group)->child(2)->text(0), QStringLiteral("Alarm caption"));

    // Adding the same property twice at the top level gives nothing.
    QVERIFY(!panel.browser.addProperty(group));
    // This takes the group out of one browser only. The property lives on in the manager, and the
    // other browser keeps its row.
    panel.browser.removeProperty(group);
    QCOMPARE(panel.tree()->topLevelItemCount(), 0);
    QCOMPARE(other.topLevelItems().size(), 1);
}

// Ownership of a factory depends on its parent: one without a parent is adopted by the browser and
// deleted when replaced, one with a parent is left to that parent.
void TestPropertyBrowser::replacedFactoryIsDeleted()
{
    QtVariantPropertyManager manager;
    QtTreePropertyBrowser browser;
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QtVariantProperty *flag = manager.addProperty(QMetaType::Bool, "StateEnable");
    browser.addProperty(flag);

    // The guarded pointer turns null when the factory is destroyed, which lets the test see the
    // deletion without touching a dead object.
    QPointer<QtVariantEditorFactory> first = new QtVariantEditorFactory;
    browser.setFactoryForManager(&manager, first.data());
    QCOMPARE(first->parent(), &browser);
    browser.editItem(browser.topLevelItem(flag));
    QVERIFY(browser.findChild<QtBoolEdit *>());

    QtVariantEditorFactory kept(nullptr);
    QtVariantEditorFactory *second = new QtVariantEditorFactory(&kept);
    browser.setFactoryForManager(&manager, second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QVERIFY(browser.findChildren<QtBoolEdit *>().isEmpty()); // its editors went with it

    browser.editItem(browser.topLevelItem(flag));
    QVERIFY(browser.findChild<QtBoolEdit *>());
    QCOMPARE(second->parent(), &kept); // a factory with a parent stays its parent's

    browser.unsetFactoryForManager(&manager);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The one remaining child is the second factory: releasing it from the browser did not delete
    // it, even after the pending deletions were carried out.
    QCOMPARE(kept.children().size(), 1);
}

// Neither side may rely on the other being alive. In the first block the manager dies under an
// open editor and the browser must drop its rows; in the second the browser dies and a later
// change of value must not reach for it.
void TestPropertyBrowser::managerOrBrowserMayGoFirst()
{
    {
        auto *manager = new QtVariantPropertyManager;
        QtTreePropertyBrowser browser;
        browser.setFactoryForManager(manager, new QtVariantEditorFactory);
        browser.show();
        QtVariantProperty *text = manager->addProperty(QMetaType::QString, "IP");
        browser.addProperty(text);
        browser.editItem(browser.topLevelItem(text));
        QVERIFY(browser.findChild<QLineEdit *>());
        delete manager;
        QVERIFY(browser.topLevelItems().isEmpty());
        QVERIFY(shownEditors<QLineEdit>(&browser).isEmpty());
        deleteClosedEditors();
        QVERIFY(browser.findChildren<QLineEdit *>().isEmpty());
    }
    {
        QtVariantPropertyManager manager;
        auto *browser = new QtTreePropertyBrowser;
        browser->setFactoryForManager(&manager, new QtVariantEditorFactory);
        QtVariantProperty *text = manager.addProperty(QMetaType::QString, "IP");
        browser->addProperty(text);
        delete browser;
        text->setValue("127.0.0.7");
        QCOMPARE(text->valueText(), QStringLiteral("127.0.0.7"));
    }
}

// Builds a panel with a row of many kinds, saves a picture of it beside the test program and
// checks the status row's colour in that picture. The test fails if the folder cannot be written
// to.
void TestPropertyBrowser::screenshot()
{
    Panel panel;
    panel.browser.setPropertiesWithoutValueMarked(true);
    panel.add(QMetaType::QString, "ObjectName", "North fence");
    QtVariantProperty *status = panel.add(QMetaType::QString, "Status", "Alarm");
    status->setAttribute("readOnly", true);
    panel.add(QMetaType::Int, "Port", 6178);
    panel.add(QMetaType::Double, "Scale", 1.25);
    QtVariantProperty *fenceOn = panel.add(QMetaType::Bool, "FenceOn1", true);
    panel.add(QMetaType::Bool, "LowVoltageZone1", false);
    QtVariantProperty *alignment = panel.manager.addProperty(QtVariantPropertyManager::enumTypeId(), "Alignment");
    alignment->setAttribute("enumNames", QStringList{"Left", "Center", "Right"});
    alignment->setValue(1);
    panel.browser.addProperty(alignment);
    QtVariantProperty *colour = panel.add(QMetaType::QColor, "BackgroundColor", QColor(232, 194, 251));
    QtVariantProperty *font = panel.add(QMetaType::QFont, "Font", QFont("DejaVu Sans", 10));
    panel.browser.setExpanded(panel.browser.topLevelItem(font), false);
    QtVariantProperty *group = panel.add(QtVariantPropertyManager::groupTypeId(), "Text alarm");
    QtVariantProperty *caption = panel.manager.addProperty(QMetaType::QString, "Blinking caption");
    caption->setValue("ALARM!");
    group->addSubProperty(caption);

    panel.browser.setBackgroundColor(panel.browser.topLevelItem(status), QColor(255, 120, 120));
    panel.row(status)->setData(0, Qt::BackgroundRole, QBrush(Qt::red, Qt::Dense6Pattern));
    panel.row(status)->setFlags(Qt::ItemFlags(Fixed));
    panel.browser.setExpanded(panel.browser.topLevelItem(colour), false);

    QVERIFY(panel.show());
    // Opened before the grab, so that the picture includes a live editor.
    panel.browser.editItem(panel.browser.topLevelItem(fenceOn));
    QVERIFY(panel.browser.findChild<QtBoolEdit *>());

    const QImage image = panel.browser.grab().toImage();
    QVERIFY(!image.isNull());
    const QString path = QCoreApplication::applicationDirPath() + "/propertybrowser.png";
    QVERIFY(image.save(path));
    qInfo("screenshot: %s", qPrintable(path));

    // The picture shows what was asked for: the status row in its alarm colour,
    // a plain row without it.
    auto pixelsOf = [&](QtProperty *property, const QColor &colour) {
        QRect rect = panel.tree()->visualItemRect(panel.row(property));
        // The row's rectangle is relative to the tree's viewport, while the picture covers the
        // whole browser, header included, so the corner has to be moved over before pixels are
        // read.
        rect.moveTopLeft(panel.tree()->viewport()->mapTo(&panel.browser, rect.topLeft()));
        // On a scaled display the picture has more pixels than the widget has units: at a ratio of
        // 2 a row starting at 40 begins at pixel 80.
        const qreal ratio = image.devicePixelRatio();
        int count = 0;
        // Counts pixels of exactly this colour. The validity test skips positions outside the
        // picture, which a row reaching past its edge would give.
        for (int y = int(rect.top() * ratio); y < int(rect.bottom() * ratio); ++y)
            for (int x = int(rect.left() * ratio); x < int(rect.right() * ratio); ++x)
                count += image.valid(x, y) && image.pixelColor(x, y) == colour;
        return count;
    };
    const QColor alarm(255, 120, 120);
    // A lower bound is enough, because text and the hatch cover part of the row and their pixels
    // differ from the plain colour.
    QVERIFY2(pixelsOf(status, alarm) > 100, "the status row is not shown in its alarm colour");
    QCOMPARE(pixelsOf(fenceOn, alarm), 0);
}

// The macro supplies a main function with the application object that widgets need. The moc output
// is included below because the test class is declared in this source and not in a header.
QTEST_MAIN(TestPropertyBrowser)
#include "tst_propertybrowser.moc"
