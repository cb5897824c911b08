/*
 * Checks a two-column parameter tree whose rows hold a name, a kind and a value. One call makes or
 * updates a row, and the tests read back its text, flags and stored roles. The editing tests run
 * in a shown window that logs value and button signals into one list, so that their order can be
 * compared. There a test opens the editor in column 1, works it with keys, clicks or scripted
 * dialog answers, and then compares the log with the row.
 */
#include "gui/stationwindows/Prompt.h"
#include "gui/widgets/BtnWdg.h"
#include "gui/widgets/XYZ_ColorSelector.h"
#include "gui/widgets/XYZ_ParamTree.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QtTest>

namespace {

using Kind = XYZ_ParamTree::PARAM_TYPE;

// A shown tree that records what it reports, in order.
struct TreeWindow
{
    // The connections are made before the tree is shown, so nothing it emits from then on is
    // missed. Both lambdas hold `this`, so the object has to stay where it was built.
    TreeWindow()
    {
        QObject::connect(&tree, &XYZ_ParamTree::valueChanged, &tree,
                         [this](Kind kind, const QString &name, const QVariant &value) {
                             // The kind is logged as its number, so a choice row gives "value 5
                             // Power". The value goes to a list of its own, which gets no entry
                             // for a button report, so the two lists need not be equally long.
                             reports << QStringLiteral("value %1 %2").arg(int(kind)).arg(name);
                             values << value;
                         });
        QObject::connect(&tree, &XYZ_ParamTree::btnClicked, &tree,
                         [this](QString &name) { reports << QStringLiteral("button ") + name; });
        tree.resize(400, 300);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
    }

    // Opens the value editor of a row as a double click would; null when none opens.
    QWidget *openEditor(QTreeWidgetItem *item)
    {
        tree.setCurrentItem(item, 1);
        tree.editItem(item, 1);
        return openEditorWidget();
    }

    QWidget *openEditorWidget() const
    {
        // Editors are direct children of the viewport; closed ones are hidden first.
        for (QWidget *child : tree.viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                return child;
        }
        return nullptr;
    }

    QRect cellRect(QTreeWidgetItem *item, int column) const
    {
        // This rectangle spans the whole row, so just its top and height are used; the header
        // supplies the left edge and width of the column. The result is in viewport coordinates,
        // as clicks on the viewport and its grabbed image need.
        const QRect row = tree.visualItemRect(item);
        return QRect(tree.header()->sectionViewportPosition(column), row.y(), tree.header()->sectionSize(column),
                     row.height());
    }

    XYZ_ParamTree tree;
    QStringList reports;
    QVariantList values;
};

} // namespace

class TestParamTree : public QObject
{
    Q_OBJECT

private slots:
    void treeIsSetUpAndKindsAreRegistered();
    void setParamFillsARowPerKind_data();
    void setParamFillsARowPerKind();
    void emptyNameAddsNothing();
    void rowsAreFoundByNameUnderTheirParent();
    void choicesMoveToTheEndWhenRegisteredAgain();
    void choiceParameterShowsTheChoiceAtAnIndex_data();
    void choiceParameterShowsTheChoiceAtAnIndex();
    void readOnlyRowsOpenNoEditorAndAreHatched();
    void editorsSuitTheKind_data();
    void editorsSuitTheKind();
    void choiceEditorEndsTheEditOnAPick();
    void spinBoxReportsEachValueAndTheFinalText();
    void textEditIsReportedWhenItEnds();
    void textEditEndedByClickingAnotherRowIsReported();
    void checkBoxClickReportsTheNewState();
    void colourAndFontDialogsReportBeforeTheButton_data();
    void colourAndFontDialogsReportBeforeTheButton();
    void colourSelectorWritesBackTheChosenColour();
    void colourCellIsPaintedAsAPatch();
};

void TestParamTree::treeIsSetUpAndKindsAreRegistered()
{
    XYZ_ParamTree tree;
    QCOMPARE(tree.columnCount(), 2);
    QCOMPARE(tree.headerItem()->text(0), QStringLiteral("Property"));
    QCOMPARE(tree.headerItem()->text(1), QStringLiteral("Values"));
    QCOMPARE(tree.columnWidth(0), 150);
    QVERIFY(tree.alternatingRowColors());
    QCOMPARE(tree.focusPolicy(), Qt::NoFocus);

    // A lookup by name finds registered types alone, and both names have to lead to one id.
    // qMetaTypeId() comes last because it can register the type itself and so could make the
    // lookups above succeed.
    const int id = QMetaType::type("XYZ_ParamTree::PARAM_TYPE");
    QVERIFY(id != QMetaType::UnknownType);
    QCOMPARE(QMetaType::type("TreeParams::ParamType"), id);
    QCOMPARE(qMetaTypeId<XYZ_ParamTree::PARAM_TYPE>(), id);
}

void TestParamTree::setParamFillsARowPerKind_data()
{
    // Kinds stand in the tables as numbers: 0 text, 1 number, 2 colour, 3 font, 4 bool, 5 list, 6
    // button. The tests cast them back to the enum, so renumbering the enum breaks these rows and
    // the expected reports.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("editable");
    QTest::newRow("text") << 0 << QVariant("north fence") << "north fence" << true;
    QTest::newRow("number") << 1 << QVariant(42) << "42" << true;
    QTest::newRow("colour by hex") << 2 << QVariant("#ffffff") << "rgba(255,255,255,255)" << true;
    QTest::newRow("colour by name") << 2 << QVariant("red") << "rgba(255,0,0,255)" << true;
    QTest::newRow("colour value keeps alpha") << 2 << QVariant(QColor(1, 2, 3, 4)) << "rgba(1,2,3,4)" << true;
    // QColor cannot parse this notation and stays invalid, and an invalid colour reads as black
    // with alpha 255.
    QTest::newRow("colour not in Qt notation") << 2 << QVariant("rgba(1,2,3,4)") << "rgba(0,0,0,255)" << true;
    QTest::newRow("font") << 3 << QVariant(QFont(QStringLiteral("DejaVu Sans"), 11)) << "DejaVu Sans" << true;
    // A font may come as a QFont or in the text form of QFont::toString(); in both cases the cell
    // shows the family without the size.
    QTest::newRow("font as text") << 3 << QVariant(QStringLiteral("DejaVu Serif,12,-1,5,50,0,0,0,0,0"))
                                  << "DejaVu Serif" << true;
    QTest::newRow("button") << 6 << QVariant("Run") << "Run" << true;
    // A bool row shows its value as a check mark, so its text is empty. A click toggles it without
    // an editor, and the row is not marked editable.
    QTest::newRow("bool") << 4 << QVariant(true) << QString() << false;
}

void TestParamTree::setParamFillsARowPerKind()
{
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QFETCH(bool, editable);
    XYZ_ParamTree tree;
    // The tester has to be attached before the row is added: it watches the model's signals and
    // turns an inconsistency into a test failure.
    QAbstractItemModelTester tester(tree.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTreeWidgetItem *row = tree.setParam(Kind(kind), QStringLiteral("Param"), value);
    QVERIFY(row);
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(row->text(0), QStringLiteral("Param"));
    QCOMPARE(row->text(1), shown);
    QCOMPARE(row->data(1, XYZ_ParamTree::KindRole).toInt(), kind);
    QCOMPARE(row->data(1, XYZ_ParamTree::NameRole).toString(), QStringLiteral("Param"));
    // The stored value is the one passed in, not the shown text: "#ffffff" stays that string while
    // the cell reads rgba(255,255,255,255).
    QCOMPARE(row->data(1, XYZ_ParamTree::ValueRole), value);
    QCOMPARE(row->flags().testFlag(Qt::ItemIsEditable), editable);
    if (kind == XYZ_ParamTree::PARAM_BOOL) {
        QCOMPARE(row->checkState(1), Qt::Checked);
        QVERIFY(row->flags().testFlag(Qt::ItemIsUserCheckable));
        tree.setParam(Kind(kind), QStringLiteral("Param"), false);
        QCOMPARE(row->checkState(1), Qt::Unchecked);
    }
    QCOMPARE(tree.itemDelegate()->sizeHint(QStyleOptionViewItem(), tree.model()->index(0, 1)), QSize(50, 20));
}

void TestParamTree::emptyNameAddsNothing()
{
    XYZ_ParamTree tree;
    // Rows are found again by name, so one without a name is refused: the call returns null and
    // the tree stays empty.
    QVERIFY(!tree.setParam(XYZ_ParamTree::PARAM_TEXT, QString(), QStringLiteral("x")));
    QCOMPARE(tree.topLevelItemCount(), 0);
}

void TestParamTree::rowsAreFoundByNameUnderTheirParent()
{
    // No model tester here: QTreeWidget's own model answers for children of column 1
    // as for column 0, which the tester reports.
    XYZ_ParamTree tree;
    QTreeWidgetItem *zone1 = tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Zone 1"), QString());
    QTreeWidgetItem *zone2 = tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Zone 2"), QString());
    QTreeWidgetItem *first = tree.setParam(XYZ_ParamTree::PARAM_INT, QStringLiteral("Voltage"), 7000, zone1);
    // Name and parent together identify a row. The same pair returns the row already there, so
    // 7000 becomes 8000 and the zone keeps one child.
    QCOMPARE(tree.setParam(XYZ_ParamTree::PARAM_INT, QStringLiteral("Voltage"), 8000, zone1), first);
    QCOMPARE(zone1->childCount(), 1);
    QCOMPARE(first->text(1), QStringLiteral("8000"));

    QTreeWidgetItem *second = tree.setParam(XYZ_ParamTree::PARAM_INT, QStringLiteral("Voltage"), 9000, zone2);
    QVERIFY(second != first);
    QCOMPARE(second->parent(), zone2);
    // Without a parent, or with null, the search reaches nested rows and yields the earlier of the
    // two. With a parent it is limited to what lies below it, so Zone 1 is not found from Zone 2.
    QCOMPARE(tree.findParam(QStringLiteral("Voltage")), first);
    QCOMPARE(tree.findParam(QStringLiteral("Voltage"), zone2), second);
    QCOMPARE(tree.findParam(QStringLiteral("Voltage"), nullptr), first);
    QVERIFY(!tree.findParam(QStringLiteral("Zone 1"), zone2));
    QVERIFY(!tree.findParam(QStringLiteral("Missing")));

    // An update keeps the row's place.
    tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Zone 1"), QStringLiteral("renamed"));
    QCOMPARE(tree.topLevelItem(0), zone1);
    QCOMPARE(tree.topLevelItemCount(), 2);
}

void TestParamTree::choicesMoveToTheEndWhenRegisteredAgain()
{
    TreeWindow w;
    w.tree.addChoices(QStringLiteral("Mode"), {"A", "B", "C"});
    w.tree.addChoices(QStringLiteral("Other"), {"A"});
    // Registering A a second time moves it behind the others: A, B, C becomes B, C, A, so B is at
    // 0 and A at 2. The list kept for Other is separate, and its A stays at 0.
    w.tree.addChoices(QStringLiteral("Mode"), {"A"});
    QCOMPARE(w.tree.choiceIndex(QStringLiteral("Mode"), QStringLiteral("B")), 0);
    QCOMPARE(w.tree.choiceIndex(QStringLiteral("Mode"), QStringLiteral("A")), 2);
    // Matching is case-sensitive. An unknown choice and a parameter without choices both give -1.
    QCOMPARE(w.tree.choiceIndex(QStringLiteral("Mode"), QStringLiteral("a")), -1);
    QCOMPARE(w.tree.choiceIndex(QStringLiteral("Other"), QStringLiteral("A")), 0);
    QCOMPARE(w.tree.choiceIndex(QStringLiteral("None"), QStringLiteral("A")), -1);

    QTreeWidgetItem *row = w.tree.setParam(XYZ_ParamTree::PARAM_LIST, QStringLiteral("Mode"), QStringLiteral("C"));
    auto *combo = qobject_cast<QComboBox *>(w.openEditor(row));
    QVERIFY(combo);
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    QCOMPARE(offered, QStringList({"B", "C", "A"}));
    QCOMPARE(combo->currentText(), QStringLiteral("C"));
}

void TestParamTree::choiceParameterShowsTheChoiceAtAnIndex_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    // An integer is taken as a position counting from 0, so 1 shows Low. Outside 0 to 2 there is
    // no choice to show and the number itself appears.
    QTest::newRow("index 1") << QVariant(1) << "Low";
    QTest::newRow("index beyond the choices") << QVariant(3) << "3";
    QTest::newRow("negative index") << QVariant(-1) << "-1";
    QTest::newRow("text") << QVariant("Off") << "Off";
    // The type of the variant decides, not what it holds: the string "1" is not taken as an index.
    QTest::newRow("number as text stays text") << QVariant("1") << "1";
}

void TestParamTree::choiceParameterShowsTheChoiceAtAnIndex()
{
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    XYZ_ParamTree tree;
    tree.addChoices(QStringLiteral("Power"), {"High", "Low", "Off"});
    QTreeWidgetItem *row = tree.setParam(XYZ_ParamTree::PARAM_LIST, QStringLiteral("Power"), value);
    QCOMPARE(row->text(1), shown);
    QCOMPARE(row->data(1, XYZ_ParamTree::ValueRole), value);
}

void TestParamTree::readOnlyRowsOpenNoEditorAndAreHatched()
{
    TreeWindow w;
    // The fourth argument is the parent, the fifth makes the row read-only. A later call that
    // leaves the fifth out unlocks the row, so a caller has to repeat it on each update to keep
    // the lock.
    QTreeWidgetItem *row =
        w.tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Serial"), QStringLiteral("QX-1"), nullptr, true);
    QVERIFY(!row->flags().testFlag(Qt::ItemIsEditable));
    QCOMPARE(row->background(0), QBrush(Qt::red, Qt::Dense6Pattern));
    QVERIFY(!w.openEditor(row));

    // Made editable again, the row loses its hatching with its lock.
    w.tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Serial"), QStringLiteral("QX-1"));
    QVERIFY(row->flags().testFlag(Qt::ItemIsEditable));
    QCOMPARE(row->background(0).style(), Qt::NoBrush);

    // A check box row stays checkable.
    QTreeWidgetItem *flag = w.tree.setParam(XYZ_ParamTree::PARAM_BOOL, QStringLiteral("On"), true, nullptr, true);
    QVERIFY(flag->flags().testFlag(Qt::ItemIsUserCheckable));
    QCOMPARE(flag->background(0), QBrush(Qt::red, Qt::Dense6Pattern));
}

void TestParamTree::editorsSuitTheKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("editorClass");
    // QExpandingLineEdit is Qt's own editor for text in item views. It derives from QLineEdit,
    // which is why later tests can cast to that.
    QTest::newRow("text") << 0 << QVariant("abc") << "QExpandingLineEdit";
    QTest::newRow("number") << 1 << QVariant(5) << "QSpinBox";
    QTest::newRow("colour") << 2 << QVariant("#102030") << "XYZ_ColorSelector";
    QTest::newRow("font") << 3 << QVariant(QFont(QStringLiteral("DejaVu Sans"))) << "BtnWdg";
    QTest::newRow("list") << 5 << QVariant("x") << "QComboBox";
    QTest::newRow("button") << 6 << QVariant("Run") << "BtnWdg";
}

void TestParamTree::editorsSuitTheKind()
{
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, editorClass);
    TreeWindow w;
    QTreeWidgetItem *row = w.tree.setParam(Kind(kind), QStringLiteral("P"), value);
    QWidget *editor = w.openEditor(row);
    QVERIFY(editor);
    // Comparing the class name demands the exact class; a cast would also accept a subclass. Text
    // and list editors are checked no further below.
    QCOMPARE(QString::fromLatin1(editor->metaObject()->className()), editorClass);
    if (auto *spinBox = qobject_cast<QSpinBox *>(editor)) {
        QCOMPARE(spinBox->minimum(), 0);
        QCOMPARE(spinBox->maximum(), 999999);
        QCOMPARE(spinBox->value(), 5);
    } else if (auto *selector = qobject_cast<XYZ_ColorSelector *>(editor)) {
        QCOMPARE(selector->color(), QStringLiteral("rgba(16,32,48,255)"));
        QCOMPARE(selector->layout()->contentsMargins(), QMargins(1, 1, 1, 1));
    } else if (auto *buttonEditor = qobject_cast<BtnWdg *>(editor)) {
        QCOMPARE(buttonEditor->findChild<QLabel *>()->text(), row->text(1));
        QCOMPARE(buttonEditor->findChild<QToolButton *>()->text(), QStringLiteral("..."));
        QCOMPARE(buttonEditor->layout()->contentsMargins(), QMargins(3, 0, 0, 0));
    }

    // Column 0 has no editor.
    w.tree.closePersistentEditor(row, 1);
    w.tree.setCurrentItem(row, 0);
    // The delegate is asked directly, so the null comes from it and not from a refusal by the
    // view. The cast gives QCOMPARE two operands of the same type.
    QCOMPARE(w.tree.itemDelegate()->createEditor(w.tree.viewport(), QStyleOptionViewItem(),
                                                 w.tree.model()->index(0, 0)),
             static_cast<QWidget *>(nullptr));
}

void TestParamTree::choiceEditorEndsTheEditOnAPick()
{
    TreeWindow w;
    w.tree.addChoices(QStringLiteral("Power"), {"High", "Low", "Off"});
    QTreeWidgetItem *row = w.tree.setParam(XYZ_ParamTree::PARAM_LIST, QStringLiteral("Power"), 0);
    auto *combo = qobject_cast<QComboBox *>(w.openEditor(row));
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), QStringLiteral("High"));

    // Setting the index from code does not emit activated(), which Qt keeps for a pick by the
    // user, so the test emits it. The index is set first so that the combo box already shows Off
    // when the edit ends.
    combo->setCurrentIndex(2);
    emit combo->activated(2);

    // Nothing waits here: the edit has to end within the signal. One report follows, with the text
    // Off and not the index 2.
    QVERIFY(!w.openEditorWidget());
    QCOMPARE(row->text(1), QStringLiteral("Off"));
    QCOMPARE(w.reports, QStringList({"value 5 Power"}));
    QCOMPARE(w.values, QVariantList({QStringLiteral("Off")}));
}

void TestParamTree::spinBoxReportsEachValueAndTheFinalText()
{
    TreeWindow w;
    QTreeWidgetItem *row = w.tree.setParam(XYZ_ParamTree::PARAM_INT, QStringLiteral("Delay"), 3);
    auto *spinBox = qobject_cast<QSpinBox *>(w.openEditor(row));
    QVERIFY(spinBox);
    spinBox->setValue(4);
    spinBox->setValue(12);
    // Opening the editor reported nothing; each step is reported as a number.
    QCOMPARE(w.values, QVariantList({4, 12}));
    QTest::keyClick(spinBox, Qt::Key_Return);
    QTRY_VERIFY(!w.openEditorWidget());
    QCOMPARE(row->text(1), QStringLiteral("12"));
    // The closed editor reports the final text last.
    QCOMPARE(w.values.last(), QVariant(QStringLiteral("12")));
    // The set drops repeats, so how often the final text is reported stays open; what counts is
    // that nothing but this row's value was reported.
    QCOMPARE(QSet<QString>(w.reports.cbegin(), w.reports.cend()), QSet<QString>({"value 1 Delay"}));
}

void TestParamTree::textEditIsReportedWhenItEnds()
{
    TreeWindow w;
    QTreeWidgetItem *row = w.tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Caption"), QStringLiteral("old"));
    w.tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Other"), QStringLiteral("x"));
    auto *edit = qobject_cast<QLineEdit *>(w.openEditor(row));
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("North"));
    // Unlike the spin box, a text edit reports nothing while keys arrive; its single report comes
    // when the edit ends.
    QCOMPARE(w.reports, QStringList());
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(row->text(1), QStringLiteral("North"));
    QCOMPARE(w.reports, QStringList({"value 0 Caption"}));
    QCOMPARE(w.values, QVariantList({QStringLiteral("North")}));
}

void TestParamTree::textEditEndedByClickingAnotherRowIsReported()
{
    TreeWindow w;
    QTreeWidgetItem *row = w.tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Caption"), QStringLiteral("old"));
    QTreeWidgetItem *other = w.tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Other"), QStringLiteral("x"));
    auto *edit = qobject_cast<QLineEdit *>(w.openEditor(row));
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("South"));
    // The tree has the focus policy NoFocus, so the click cannot be relied on to take the focus
    // from the field; the change of current row has to end the edit. Aiming at a name cell keeps a
    // second editor from opening.
    QTest::mouseClick(w.tree.viewport(), Qt::LeftButton, Qt::NoModifier, w.cellRect(other, 0).center());
    QTRY_VERIFY(!w.openEditorWidget());
    QCOMPARE(row->text(1), QStringLiteral("South"));
    QCOMPARE(w.reports, QStringList({"value 0 Caption"}));
    QCOMPARE(w.values, QVariantList({QStringLiteral("South")}));
}

void TestParamTree::checkBoxClickReportsTheNewState()
{
    TreeWindow w;
    QTreeWidgetItem *row = w.tree.setParam(XYZ_ParamTree::PARAM_BOOL, QStringLiteral("Armed"), false);

    QStyleOptionViewItem option;
    // initFrom() also sets the rectangle, so the cell's own has to be assigned after it. Where the
    // check mark sits in the cell is up to the style, which needs the check indicator feature to
    // place it.
    option.initFrom(w.tree.viewport());
    option.rect = w.cellRect(row, 1);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect indicator =
        w.tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &w.tree);
    QTest::mouseClick(w.tree.viewport(), Qt::LeftButton, Qt::NoModifier, indicator.center());
    QCOMPARE(row->checkState(1), Qt::Checked);
    QCOMPARE(w.reports, QStringList({"value 4 Armed"}));
    QCOMPARE(w.values, QVariantList({true}));

    QTest::mouseClick(w.tree.viewport(), Qt::LeftButton, Qt::NoModifier, indicator.center());
    QCOMPARE(row->checkState(1), Qt::Unchecked);
    QCOMPARE(w.values, QVariantList({true, false}));

    // The name cell reports nothing.
    QTest::mouseClick(w.tree.viewport(), Qt::LeftButton, Qt::NoModifier, w.cellRect(row, 0).center());
    QCOMPARE(w.reports.size(), 2);
}

void TestParamTree::colourAndFontDialogsReportBeforeTheButton_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QStringList>("reports");
    const QFont serif(QStringLiteral("DejaVu Serif"), 14);
    QTest::newRow("colour chosen") << 2 << QVariant(QColor(10, 20, 30, 40)) << "rgba(10,20,30,40)"
                                   << QStringList({"value 2 P", "button P"});
    // A cancelled colour dialog answers with an invalid colour, and a cancelled font dialog, two
    // rows down, with an empty variant. The row keeps its value, and the button is reported all
    // the same.
    QTest::newRow("colour cancelled") << 2 << QVariant(QColor()) << "rgba(255,0,0,255)" << QStringList({"button P"});
    QTest::newRow("font chosen") << 3 << QVariant(serif) << "DejaVu Serif" << QStringList({"value 3 P", "button P"});
    QTest::newRow("font cancelled") << 3 << QVariant() << "DejaVu Sans" << QStringList({"button P"});
    QTest::newRow("button") << 6 << QVariant() << "Run" << QStringList({"button P"});
}

void TestParamTree::colourAndFontDialogsReportBeforeTheButton()
{
    QFETCH(int, kind);
    QFETCH(QVariant, answer);
    QFETCH(QString, shownAfter);
    QFETCH(QStringList, reports);
    TreeWindow w;
    const QVariant initial = kind == XYZ_ParamTree::PARAM_COLOR ? QVariant("#ff0000")
        : kind == XYZ_ParamTree::PARAM_FONT                     ? QVariant(QFont(QStringLiteral("DejaVu Sans"), 9))
                                                                : QVariant("Run");
    // P is put below a group to show that the result goes back into that row and not into a new
    // one; hence the child count later. The group has to be expanded for the row, and so its
    // editor, to be visible.
    QTreeWidgetItem *group = w.tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Group"), QString());
    QTreeWidgetItem *row = w.tree.setParam(Kind(kind), QStringLiteral("P"), initial, group);
    group->setExpanded(true);
    QWidget *editor = w.openEditor(row);
    QVERIFY(editor);

    Prompt::Script script;
    // The answer is queued before the click because the outcome is read straight after it. A plain
    // button gets none, and no prompt may be logged for it.
    if (kind != XYZ_ParamTree::PARAM_BUTTON)
        script.answer(answer);
    QTest::mouseClick(editor->findChild<QToolButton *>(), Qt::LeftButton);

    QCOMPARE(w.reports, reports);
    QCOMPARE(row->text(1), shownAfter);
    QCOMPARE(group->childCount(), 1);
    if (kind == XYZ_ParamTree::PARAM_BUTTON) {
        QCOMPARE(script.shown().size(), 0);
        return;
    }
    QCOMPARE(script.shown().size(), 1);
    if (kind == XYZ_ParamTree::PARAM_COLOR) {
        QCOMPARE(script.shown().first().kind, Prompt::Kind::Color);
        // The dialog has to start from the row's present colour. Its text has alpha first, so
        // opaque #ff0000 becomes #ffff0000.
        QCOMPARE(script.shown().first().text, QStringLiteral("#ffff0000"));
        // A cancel reports no value, and first() may not be called on an empty list.
        if (answer.value<QColor>().isValid())
            QCOMPARE(w.values.first().value<QColor>(), answer.value<QColor>());
    } else {
        QCOMPARE(script.shown().first().kind, Prompt::Kind::Font);
        QCOMPARE(QFont(script.shown().first().text.section(QLatin1Char(','), 0, 0)).family(),
                 QStringLiteral("DejaVu Sans"));
        if (answer.isValid()) {
            // The report and the stored value hold the whole font, size 14 included, although the
            // cell shows just the family.
            QCOMPARE(w.values.first().value<QFont>(), answer.value<QFont>());
            QCOMPARE(row->data(1, XYZ_ParamTree::ValueRole).value<QFont>(), answer.value<QFont>());
        }
    }
}

void TestParamTree::colourSelectorWritesBackTheChosenColour()
{
    TreeWindow w;
    QTreeWidgetItem *row = w.tree.setParam(XYZ_ParamTree::PARAM_COLOR, QStringLiteral("Fill"), QStringLiteral("#000080"));
    auto *selector = qobject_cast<XYZ_ColorSelector *>(w.openEditor(row));
    QVERIFY(selector);
    Prompt::Script script;
    script.answer(QColor(0, 200, 0));
    QTest::mouseClick(selector->colorButton, Qt::LeftButton);
    // The open editor follows the row, so closing it keeps the chosen colour.
    QCOMPARE(selector->color(), QStringLiteral("rgba(0,200,0,255)"));
    // Clearing the current item ends the edit, and the editor's colour is then written to the row.
    // Had it stayed at #000080, the row would fall back to rgba(0,0,128,255).
    w.tree.setCurrentItem(nullptr);
    QTRY_VERIFY(!w.openEditorWidget());
    QCOMPARE(row->text(1), QStringLiteral("rgba(0,200,0,255)"));
}

void TestParamTree::colourCellIsPaintedAsAPatch()
{
    TreeWindow w;
    QTreeWidgetItem *white = w.tree.setParam(XYZ_ParamTree::PARAM_COLOR, QStringLiteral("White"), QStringLiteral("#ffffff"));
    QTreeWidgetItem *green = w.tree.setParam(XYZ_ParamTree::PARAM_COLOR, QStringLiteral("Green"), QStringLiteral("#00ff00"));
    // Alternating shades, the selection and the current cell could tint the background. With them
    // gone and a black base, a sampled pixel is either patch or background, and a white patch
    // stands out too.
    w.tree.setAlternatingRowColors(false);
    QPalette palette = w.tree.palette();
    palette.setColor(QPalette::Base, Qt::black);
    w.tree.setPalette(palette);
    w.tree.clearSelection();
    w.tree.setCurrentItem(nullptr);

    const QImage image = w.tree.viewport()->grab().toImage();
    const QRect whiteCell = w.cellRect(white, 1);
    const QRect greenCell = w.cellRect(green, 1);
    QCOMPARE(image.pixelColor(whiteCell.center()), QColor(Qt::white));
    QCOMPARE(image.pixelColor(greenCell.center()), QColor(Qt::green));
    // The patch leaves a margin: 2 left, 1 top, 4 right, 2 bottom.
    QCOMPARE(image.pixelColor(greenCell.left() + 1, greenCell.center().y()), QColor(Qt::black));
    QCOMPARE(image.pixelColor(greenCell.left() + 2, greenCell.center().y()), QColor(Qt::green));
    // QRect::right() is the last pixel column inside the cell, so the four margin columns run from
    // right() - 3 to right(), and this is the innermost. At the top, one line of margin makes
    // top() black and top() + 1 green.
    QCOMPARE(image.pixelColor(greenCell.right() - 3, greenCell.center().y()), QColor(Qt::black));
    QCOMPARE(image.pixelColor(greenCell.center().x(), greenCell.top()), QColor(Qt::black));
    QCOMPARE(image.pixelColor(greenCell.center().x(), greenCell.top() + 1), QColor(Qt::green));
}

QTEST_MAIN(TestParamTree)
#include "tst_paramtree.moc"
