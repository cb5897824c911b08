/*
 * Drives the alarm-condition and visual-alarm pages on the real settings form, mostly by emitting
 * the widgets' own signals, and then reads back the table, the tree and the settings object.
 * Conditions and the text alarm reach the settings through store(), while sound alarms change at
 * once, together with the copies that elements hold. init() fills the settings and the element
 * tree before openPages() builds the pages from them, so a test that changes the settings as the
 * pages' starting point calls openPages() again. Prompt::Script supplies the answers to dialogs
 * and records which were shown.
 */
#include "gui/admin/AlarmConditionsPage.h"
#include "gui/admin/VisualAlarmsPage.h"

#include "base/model/Node.h"
#include "base/model/SoundAlarmCopies.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "base/settings/SoundPaths.h"
#include "base/vocabulary/Velkor.h"
#include "gui/delegates/BtnDelegate.h"
#include "gui/delegates/ComboboxDelegate.h"
#include "gui/delegates/ItemDelegate.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_SettingDlg.h"

#include "TestSupport.h"
#include "WorkspaceModels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QtTest>

#include <memory>

using VelkorPalisor::Configuration;

namespace {

// Builds a condition whose level number is 2 if levelColor() knows the level text and 0 if not:
// "Critical" gives 2, "Bogus" gives 0. The colour 10, 20, 30 is none of the level colours expected
// below, so a test can tell a kept colour from a recomputed one.
AlarmCondition condition(const QString &name, const QString &level, int kind = AlarmCondition::ParameterKind)
{
    AlarmCondition c;
    c.kind = kind;
    c.deviceParamName = name + QStringLiteral("Key");
    c.alarmHumanName = name;
    c.alarmStatusName = level;
    c.alarmStatus = AlarmConditionsPage::levelColor(level).isValid() ? 2 : 0;
    c.alarmColor = QColor(10, 20, 30);
    c.active = true;
    c.sendEmail = false;
    return c;
}

// Builds a sound alarm as the settings list holds it: name in column 0, sound paths in column 1, a
// fresh UUID as text in column 2. Only the critical path is set. The node has no parent, so
// whoever takes it from the list must delete it.
Node *soundAlarm(const QString &name, const QString &critical)
{
    auto *node = new Node(name);
    node->type = NodeType::SoundAlarm;
    SoundPaths paths;
    paths.name = name;
    paths.criticalSound = critical;
    node->columns = {name, QVariant::fromValue(paths), QUuid::createUuid().toString()};
    return node;
}

// Appends an element under the parent. The node gets its columns, caption and type before
// insertNode(), so the model announces a finished row to the attached model tester.
Node *element(const QString &caption, int type, Node *parent, TreeModel &model)
{
    auto *node = new Node(caption);
    node->columns = QVector<QVariant>(3, QString());
    node->setData(0, caption);
    node->type = type;
    model.insertNode(parent, parent->childCount(), node);
    return node;
}

// Finds the first direct child with this text in column 0, or nullptr. With two rows named "Sound
// action" it returns the upper one. Callers walk a path by passing each result on as the next
// parent, so every step before the last has to exist.
QTreeWidgetItem *childByText(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    }
    return nullptr;
}

} // namespace

// The settings dialog's alarm-condition and visual-alarm tabs over the real settings
// object and a real element tree whose elements hold sound-alarm copies: an energizer
// sector, a gate and a taut-wire sector.
class TestAlarmSettingsPages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void conditionsRoundTripThroughTheTable();
    void levelEditorRecolours_data();
    void levelEditorRecolours();
    void colourByHandIsResetByTheLevelEditor();
    void cancelledColourChangesNothing();
    void levelEditorLeftAloneKeepsALowerCaseLevel();

    void emptyListShowsOnlyTheTextAction();
    void addedSoundActionShowsFirstAndIsAppendedLast();
    void renameReachesEveryCopy();
    void soundAlarmNameHeldToTheBound_data();
    void soundAlarmNameHeldToTheBound();
    void soundFileReachesEveryCopy_data();
    void soundFileReachesEveryCopy();
    void cancelledFileDialogChangesNothing();
    void deletionRefusedWhileAnElementHoldsACopy_data();
    void deletionRefusedWhileAnElementHoldsACopy();
    void deleteButtonOnlyOnSoundActions_data();
    void deleteButtonOnlyOnSoundActions();
    void rowsWithoutValueOpenNoEditor_data();
    void rowsWithoutValueOpenNoEditor();
    void textActionReachesSettingsOnlyWhenStored();
    void rowOfAReplacedSoundAlarmActsOnNothing();

private:
    void openPages();
    // Sound actions stand above the text action, in the order of the settings list as the page was
    // filled. An added one breaks that match: it is row 0 here but last in the settings.
    QTreeWidgetItem *soundActionRow(int index) const { return visual->rootItem->child(index); }
    void holdCopyIn(Node *holder, Node *alarm) const;

    std::unique_ptr<Configuration> configuration;
    std::unique_ptr<WorkspaceModels> trees;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<QDialog> dialog;
    std::unique_ptr<Ui::SettingDlg> ui;
    // Both pages are created with the dialog as parent and go away with it; each openPages() sets
    // these pointers anew.
    AlarmConditionsPage *conditions = nullptr;
    VisualAlarmsPage *visual = nullptr;
    // These three elements belong to the tree in trees and are valid only as long as it is.
    Node *sector = nullptr;
    Node *gate = nullptr;
    Node *twSector = nullptr;
};

void TestAlarmSettingsPages::init()
{
    configuration = std::make_unique<Configuration>();
    configuration->alarmCaption = QStringLiteral("ALARM");
    configuration->textAlarmMode = 1;
    configuration->textAlarmBGColorMode = QColor(Qt::yellow);
    configuration->alarmConditions = {condition(QStringLiteral("Fence voltage"), QStringLiteral("Critical")),
                                      condition(QStringLiteral("Zone Off"), QStringLiteral("OK")),
                                      condition(QStringLiteral("Sensor cut"), QStringLiteral("Bogus"),
                                                AlarmCondition::SensorKind)};
    // Tests rely on this order: Siren is index 0, Bell is index 1.
    configuration->soundAlarms = {soundAlarm(QStringLiteral("Siren"), QStringLiteral("/s/siren.wav")),
                                  soundAlarm(QStringLiteral("Bell"), QStringLiteral("/s/bell.wav"))};

    trees = std::make_unique<WorkspaceModels>(QStringLiteral("North"), QStringList{QStringLiteral("Name")});
    // Attached before the first element goes in, so each later insertion or data change in the
    // tree is checked too, and a broken model rule fails the running test.
    tester = std::make_unique<QAbstractItemModelTester>(&trees->siteModel,
                                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    TreeModel &model = trees->siteModel;
    Node *site = element(QStringLiteral("Site"), NodeType::Stage, trees->workspace, model);
    Node *energizer = element(QStringLiteral("E1"), NodeType::Energizer, site, model);
    sector = element(QStringLiteral("Sector1"), NodeType::Sector, energizer, model);
    gate = element(QStringLiteral("Gate"), NodeType::Gate, energizer, model);
    Node *twUnit = element(QStringLiteral("TWS"), NodeType::TWSUnit, trees->workspace, model);
    twSector = element(QStringLiteral("TW1"), NodeType::TWSector, twUnit, model);
    openPages();
}

// Builds the form and both pages from the present settings. On a second call the old dialog is
// destroyed first, together with its pages, while the form object they were given by reference
// still exists.
void TestAlarmSettingsPages::openPages()
{
    dialog = std::make_unique<QDialog>();
    ui = std::make_unique<Ui::SettingDlg>();
    ui->setupUi(dialog.get());
    conditions = new AlarmConditionsPage(*ui, dialog.get());
    visual = new VisualAlarmsPage(*ui, dialog.get());
    // The page gets the element tree here; it is where renames, new sound files and deletions meet
    // the copies.
    visual->setElementTree(&trees->siteModel);
    conditions->fill(*configuration);
    visual->fill(*configuration);
}

void TestAlarmSettingsPages::cleanup()
{
    // The dialog goes first because its pages were given the form, the tree model and the
    // settings. The tester goes before the model it watches.
    dialog.reset();
    ui.reset();
    tester.reset();
    trees.reset();
    configuration.reset();
}

void TestAlarmSettingsPages::holdCopyIn(Node *holder, Node *alarm) const
{
    // The copy goes in at position 0, so child(0) of the holder is the copy inserted last. Going
    // through the model keeps its indexes and the tester in step.
    trees->siteModel.insertNode(holder, 0, SoundAlarmCopies::makeCopy(*alarm));
}

void TestAlarmSettingsPages::conditionsRoundTripThroughTheTable()
{
    QTableWidget *table = ui->tableAlarmCond;
    QCOMPARE(table->rowCount(), 3);
    // The level cell carries the condition's kind under Qt::UserRole, and store() has to bring the
    // same kind back.
    QCOMPARE(table->item(2, AlarmConditionsPage::LevelColumn)->data(Qt::UserRole).toInt(),
             AlarmCondition::SensorKind);
    // The check box sits inside the cell's widget. The fixture leaves sendEmail false, so the true
    // value read back below can only come from this box.
    table->cellWidget(0, AlarmConditionsPage::SendEmailColumn)->findChild<QCheckBox *>()->setChecked(true);

    conditions->store(*configuration);
    const QList<AlarmCondition> stored = configuration->alarmConditions;
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(0).alarmStatus, 2);
    QCOMPARE(stored.at(0).deviceParamName, QStringLiteral("Fence voltageKey"));
    QCOMPARE(stored.at(0).alarmColor, QColor(10, 20, 30));
    QVERIFY(stored.at(0).active);
    QVERIFY(stored.at(0).sendEmail);
    QCOMPARE(stored.at(1).alarmStatus, 0);
    // A level text that is no level stays as it is, at level 0.
    QCOMPARE(stored.at(2).alarmStatusName, QStringLiteral("Bogus"));
    QCOMPARE(stored.at(2).alarmStatus, 0);
    QCOMPARE(stored.at(2).kind, AlarmCondition::SensorKind);
}

void TestAlarmSettingsPages::levelEditorRecolours_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("critical") << 0 << "Fence voltage" << "Critical" << QColor(255, 0, 0);
    QTest::newRow("warning") << 0 << "Fence voltage" << "Warning" << QColor(232, 183, 98);
    QTest::newRow("tamper") << 0 << "Fence voltage" << "Tamper" << QColor(255, 0, 255);
    // A name with "Off" gets its own blue, even at level Critical, which would otherwise give red.
    QTest::newRow("Off whatever the level") << 1 << "Zone Off" << "Critical" << QColor(0, 38, 255);
    // The match on "Off" minds the case: "Zone off" falls through to the colour of Failure.
    QTest::newRow("lower-case off takes the level") << 1 << "Zone off" << "Failure" << QColor(255, 165, 0);
    // A text that is no level gives an invalid colour, which replaces the 10, 20, 30 set by the
    // fixture.
    QTest::newRow("no level") << 2 << "Sensor cut" << "Bogus" << QColor();
}

void TestAlarmSettingsPages::levelEditorRecolours()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, level);
    QFETCH(QColor, colour);
    QTableWidget *table = ui->tableAlarmCond;
    table->item(row, AlarmConditionsPage::ConditionColumn)->setText(name);
    table->item(row, AlarmConditionsPage::LevelColumn)->setText(level);
    // editorClose() is emitted without a row, so the current cell has to name the row before the
    // signal goes out.
    table->setCurrentCell(row, AlarmConditionsPage::LevelColumn);
    auto *levels = qobject_cast<ComboboxDelegate *>(table->itemDelegateForColumn(AlarmConditionsPage::LevelColumn));
    QVERIFY(levels);
    emit levels->editorClose();

    QCOMPARE(table->item(row, AlarmConditionsPage::ColorColumn)->background().color(), colour);
    QCOMPARE(table->currentColumn(), int(AlarmConditionsPage::LevelColumn));
    // The stored colour follows the recoloured cell, not the colour the condition was loaded with.
    conditions->store(*configuration);
    QCOMPARE(configuration->alarmConditions.at(row).alarmColor, colour);
}

void TestAlarmSettingsPages::colourByHandIsResetByTheLevelEditor()
{
    QTableWidget *table = ui->tableAlarmCond;
    Prompt::Script script;
    // The answer is queued before the double click, because the colour dialog opens while that
    // signal is being handled.
    script.answer(QColor(1, 2, 3));
    emit table->cellDoubleClicked(0, AlarmConditionsPage::ColorColumn);
    QCOMPARE(table->item(0, AlarmConditionsPage::ColorColumn)->background().color(), QColor(1, 2, 3));

    table->setCurrentCell(0, AlarmConditionsPage::LevelColumn);
    emit qobject_cast<ComboboxDelegate *>(table->itemDelegateForColumn(1))->editorClose();
    // A colour picked by hand does not outlast the level editor: row 0 is Critical, so it turns
    // red again.
    QCOMPARE(table->item(0, AlarmConditionsPage::ColorColumn)->background().color(), QColor(255, 0, 0));
}

void TestAlarmSettingsPages::cancelledColourChangesNothing()
{
    QTableWidget *table = ui->tableAlarmCond;
    Prompt::Script script;
    // An invalid QColor is what a cancelled colour dialog returns.
    script.answer(QColor());
    emit table->cellDoubleClicked(0, AlarmConditionsPage::ColorColumn);
    // Not the colour column: no dialog at all.
    emit table->cellDoubleClicked(0, AlarmConditionsPage::ConditionColumn);
    // Two double clicks, one dialog: the click on the condition column opened none.
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(table->item(0, AlarmConditionsPage::ColorColumn)->background().color(), QColor(10, 20, 30));
}

// A level stored in lower case is that level: the editor opened on it and left
// without a choice writes nothing, and the condition keeps its level.
void TestAlarmSettingsPages::levelEditorLeftAloneKeepsALowerCaseLevel()
{
    configuration->alarmConditions.first().alarmStatusName = QStringLiteral("critical");
    // init() has already filled the pages with "Critical", so they are rebuilt to read the
    // lower-case text.
    openPages();
    dialog->show();
    QTableWidget *table = ui->tableAlarmCond;
    QTableWidgetItem *level = table->item(0, AlarmConditionsPage::LevelColumn);
    table->setCurrentItem(level);
    table->editItem(level);
    auto *editor = qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(0, AlarmConditionsPage::LevelColumn)));
    QVERIFY(editor);
    QCOMPARE(editor->currentText(), QStringLiteral("Critical"));
    // Moving to another cell closes the editor. This is the moment when the box's "Critical" could
    // be written over the stored "critical".
    table->setCurrentCell(0, AlarmConditionsPage::ConditionColumn);
    QVERIFY(!table->indexWidget(table->model()->index(0, AlarmConditionsPage::LevelColumn)));

    conditions->store(*configuration);
    const AlarmCondition stored = configuration->alarmConditions.first();
    QCOMPARE(stored.alarmStatusName, QStringLiteral("critical"));
    QCOMPARE(stored.alarmStatus, 2);
    // The old colour shows that closing the untouched editor did not recolour the row either; a
    // recolouring would have given red.
    QCOMPARE(stored.alarmColor, QColor(10, 20, 30));
}

void TestAlarmSettingsPages::emptyListShowsOnlyTheTextAction()
{
    // The list holds plain pointers, so the nodes are deleted before clear() forgets them.
    qDeleteAll(configuration->soundAlarms);
    configuration->soundAlarms.clear();
    openPages();
    QCOMPARE(visual->rootItem->childCount(), 1);
    QCOMPARE(visual->rootItem->child(0)->text(0), QStringLiteral("Text action"));
    QCOMPARE(ui->treeWidget->headerItem()->text(0), QStringLiteral("Visual Action"));

    ui->btnAddSoundAlarm->click();
    QCOMPARE(visual->rootItem->childCount(), 2);
    QCOMPARE(visual->rootItem->child(0)->text(0), QStringLiteral("Sound action"));
}

void TestAlarmSettingsPages::addedSoundActionShowsFirstAndIsAppendedLast()
{
    ui->btnAddSoundAlarm->click();
    // The new row is the top one, while its node is the last in the settings list.
    QTreeWidgetItem *added = soundActionRow(0);
    QCOMPARE(added->text(1), QStringLiteral("new Sound alarm"));
    QCOMPARE(added->childCount(), 3);
    QCOMPARE(configuration->soundAlarms.size(), 3);
    Node *node = configuration->soundAlarms.last();
    QCOMPARE(node->type, int(NodeType::SoundAlarm));
    QVERIFY(!SoundAlarmCopies::uuidOf(node).isNull());
    QVERIFY(visual->editing);
    QVERIFY(added->flags() & Qt::ItemIsEditable);

    // What is typed into the editor that opened names it.
    added->setText(1, QStringLiteral("Horn"));
    QCOMPARE(node->data(0).toString(), QStringLiteral("Horn"));
    QCOMPARE(node->caption, QStringLiteral("Horn"));
    // The settings object keeps the order: the energizers' own sound stays first.
    QCOMPARE(configuration->soundAlarms.first()->data(0).toString(), QStringLiteral("Siren"));
}

void TestAlarmSettingsPages::renameReachesEveryCopy()
{
    Node *siren = configuration->soundAlarms.first();
    holdCopyIn(sector, siren);
    holdCopyIn(twSector, siren);
    // Bell's copy is the counter-check: it has to keep its name when Siren is renamed.
    holdCopyIn(gate, configuration->soundAlarms.at(1));
    QTreeWidgetItem *row = soundActionRow(0);
    // The double click puts the page into its editing state, as a user's would, before the text
    // changes.
    emit ui->treeWidget->itemDoubleClicked(row, 1);
    QVERIFY(visual->editing);
    row->setText(1, QStringLiteral("Klaxon"));

    QCOMPARE(siren->data(0).toString(), QStringLiteral("Klaxon"));
    QCOMPARE(sector->child(0)->data(0).toString(), QStringLiteral("Klaxon"));
    QCOMPARE(twSector->child(0)->data(0).toString(), QStringLiteral("Klaxon"));
    QCOMPARE(gate->child(0)->data(0).toString(), QStringLiteral("Bell"));
    // Reading through the model index as well shows that a view of the tree gets the new name, not
    // only the node.
    const QModelIndex shown = trees->siteModel.indexFromNode(twSector->child(0));
    QCOMPARE(shown.data().toString(), QStringLiteral("Klaxon"));
}

void TestAlarmSettingsPages::soundAlarmNameHeldToTheBound_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<int>("stored");
    // The test types one character more than the bound. The name loses that character, while the
    // caption below keeps it.
    QTest::newRow("sound alarm's name") << QStringList{"Sound action"} << Velkor::MaxNameLength;
    // The text alarm's caption is free text, no name.
    QTest::newRow("alarm caption") << QStringList{"Text action", "Alarm caption"} << Velkor::MaxNameLength + 1;
}

// A sound alarm's name, typed in its row's editor, stops at the bound on names.
void TestAlarmSettingsPages::soundAlarmNameHeldToTheBound()
{
    QFETCH(QStringList, path);
    QFETCH(int, stored);
    QTreeWidgetItem *item = visual->rootItem;
    for (const QString &step : path)
        item = childByText(item, step);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // The page makes the item editable on this signal; without that flag editItem() would open no
    // editor.
    emit ui->treeWidget->itemDoubleClicked(item, 1);
    ui->treeWidget->editItem(item, 1);
    auto *editor = ui->treeWidget->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // The typed text replaces the old one. Otherwise the characters already there would count
    // towards the bound and the expected text would differ.
    editor->selectAll();
    QTest::keyClicks(editor, QString(Velkor::MaxNameLength + 1, QLatin1Char('n')));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits after Return through the event loop, so the text may arrive a little
    // later than the key.
    QTRY_COMPARE(item->text(1), QString(stored, QLatin1Char('n')));
}

void TestAlarmSettingsPages::soundFileReachesEveryCopy_data()
{
    // The row numbers are positions under a sound action: 0 is the OK file, 1 the warning file, 2
    // the critical file.
    QTest::addColumn<int>("fileRow");
    QTest::newRow("OK sound") << 0;
    QTest::newRow("Warning sound") << 1;
    QTest::newRow("Critical sound") << 2;
}

void TestAlarmSettingsPages::soundFileReachesEveryCopy()
{
    QFETCH(int, fileRow);
    Node *bell = configuration->soundAlarms.at(1);
    holdCopyIn(sector, bell);
    holdCopyIn(gate, bell);
    holdCopyIn(twSector, bell);
    QTreeWidgetItem *row = soundActionRow(1)->child(fileRow);
    emit ui->treeWidget->itemDoubleClicked(row, 1);
    // The button's clicked() names no row, so the file row must be current before the signal goes
    // out.
    ui->treeWidget->setCurrentItem(row, 1);
    auto *files = qobject_cast<BtnDelegate *>(ui->treeWidget->itemDelegateForColumn(1));
    QVERIFY(files);

    Prompt::Script script;
    script.answer(QStringLiteral("/sounds/new.wav"));
    emit files->clicked();
    QCOMPARE(script.shown().value(0).title, QStringLiteral("Select File"));
    // Choosing a file ends the editing state; a cancelled file dialog leaves it on.
    QVERIFY(!visual->editing);
    QCOMPARE(row->toolTip(1), QStringLiteral("/sounds/new.wav"));

    // Picks the path that belongs to the tested row, so one check serves the three data rows.
    const auto fieldOf = [fileRow](const Node *node) {
        const SoundPaths paths = node->data(1).value<SoundPaths>();
        return fileRow == 0 ? paths.okSound : fileRow == 1 ? paths.warningSound : paths.criticalSound;
    };
    // The alarm in the settings and its three copies must all hold the new path.
    for (const Node *holder : {bell, sector->child(0), gate->child(0), twSector->child(0)})
        QCOMPARE(fieldOf(holder), QStringLiteral("/sounds/new.wav"));
    // The other files stay.
    if (fileRow != 2)
        QCOMPARE(twSector->child(0)->data(1).value<SoundPaths>().criticalSound, QStringLiteral("/s/bell.wav"));
    // Siren has no part in the change and keeps its own file.
    QCOMPARE(configuration->soundAlarms.first()->data(1).value<SoundPaths>().criticalSound,
             QStringLiteral("/s/siren.wav"));
}

void TestAlarmSettingsPages::cancelledFileDialogChangesNothing()
{
    QTreeWidgetItem *row = soundActionRow(0)->child(2);
    emit ui->treeWidget->itemDoubleClicked(row, 1);
    ui->treeWidget->setCurrentItem(row, 1);
    Prompt::Script script;
    // An empty path stands for a cancelled file dialog.
    script.answer(QString());
    emit qobject_cast<BtnDelegate *>(ui->treeWidget->itemDelegateForColumn(1))->clicked();
    QVERIFY(visual->editing);
    QCOMPARE(configuration->soundAlarms.first()->data(1).value<SoundPaths>().criticalSound,
             QStringLiteral("/s/siren.wav"));
}

void TestAlarmSettingsPages::deletionRefusedWhileAnElementHoldsACopy_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("refused");
    QTest::newRow("energizer sector") << "sector" << true;
    QTest::newRow("gate") << "gate" << true;
    QTest::newRow("taut-wire sector") << "twSector" << true;
    // The empty name is not in the table of holders, so no copy of Siren is inserted and the
    // deletion goes through.
    QTest::newRow("no element") << "" << false;
}

void TestAlarmSettingsPages::deletionRefusedWhileAnElementHoldsACopy()
{
    QFETCH(QString, holder);
    QFETCH(bool, refused);
    Node *siren = configuration->soundAlarms.first();
    const QHash<QString, Node *> holders = {{"sector", sector}, {"gate", gate}, {"twSector", twSector}};
    // Another alarm's copy never blocks it.
    holdCopyIn(sector, configuration->soundAlarms.at(1));
    if (Node *h = holders.value(holder))
        holdCopyIn(h, siren);

    ui->treeWidget->setCurrentItem(soundActionRow(0), 0);
    QVERIFY(ui->btnDelete->isEnabled());
    Prompt::Script script;
    // Yes answers the confirmation. A refusal then shows a second prompt, so two prompts mean
    // refused and one means deleted.
    script.answer(QMessageBox::Yes);
    ui->btnDelete->click();

    if (refused) {
        QCOMPARE(script.shown().size(), 2);
        QCOMPARE(script.shown().at(1).title, QStringLiteral("Error"));
        QCOMPARE(script.shown().at(1).text,
                 QStringLiteral("Could not delete alarm action\n as there is reference with energizers"));
        QCOMPARE(configuration->soundAlarms.size(), 2);
        QCOMPARE(soundActionRow(0)->text(1), QStringLiteral("Siren"));
        QCOMPARE(holders.value(holder)->child(0)->data(0).toString(), QStringLiteral("Siren"));
    } else {
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(configuration->soundAlarms.size(), 1);
        QCOMPARE(configuration->soundAlarms.first()->data(0).toString(), QStringLiteral("Bell"));
        // With Siren's row gone, Bell's moves up to index 0.
        QCOMPARE(soundActionRow(0)->text(1), QStringLiteral("Bell"));
    }
}

void TestAlarmSettingsPages::deleteButtonOnlyOnSoundActions_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("sound action") << QStringList{"Sound action"} << true;
    // An empty path leaves the walk at the root item.
    QTest::newRow("root") << QStringList{} << false;
    QTest::newRow("file row") << QStringList{"Sound action", "Warning sound"} << false;
    QTest::newRow("text action") << QStringList{"Text action"} << false;
    QTest::newRow("caption") << QStringList{"Text action", "Alarm caption"} << false;
}

void TestAlarmSettingsPages::deleteButtonOnlyOnSoundActions()
{
    QFETCH(QStringList, path);
    QFETCH(bool, enabled);
    QTreeWidgetItem *item = visual->rootItem;
    for (const QString &step : path)
        item = childByText(item, step);
    QVERIFY(item);
    // Bell's row is made current first, which enables the button. A disabled button afterwards is
    // then the result of the second selection and not just its starting state.
    ui->treeWidget->setCurrentItem(soundActionRow(1));
    ui->treeWidget->setCurrentItem(item);
    QCOMPARE(ui->btnDelete->isEnabled(), enabled);
}

void TestAlarmSettingsPages::rowsWithoutValueOpenNoEditor_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("editable");
    QTest::newRow("root") << QStringList{} << 1 << false;
    QTest::newRow("text action") << QStringList{"Text action"} << 1 << false;
    // The same row as in the next case, but clicked in the name column: only the value column
    // opens an editor.
    QTest::newRow("sound action by its name") << QStringList{"Sound action"} << 0 << false;
    QTest::newRow("sound action by its value") << QStringList{"Sound action"} << 1 << true;
    QTest::newRow("caption") << QStringList{"Text action", "Alarm caption"} << 1 << true;
}

void TestAlarmSettingsPages::rowsWithoutValueOpenNoEditor()
{
    QFETCH(QStringList, path);
    QFETCH(int, column);
    QFETCH(bool, editable);
    QTreeWidgetItem *item = visual->rootItem;
    for (const QString &step : path)
        item = childByText(item, step);
    emit ui->treeWidget->itemDoubleClicked(item, column);
    // The item's editable flag and the page's editing state have to agree, for refused rows as
    // well as for accepted ones.
    QCOMPARE(bool(item->flags() & Qt::ItemIsEditable), editable);
    QCOMPARE(visual->editing, editable);
}

void TestAlarmSettingsPages::textActionReachesSettingsOnlyWhenStored()
{
    QTreeWidgetItem *textAction = childByText(visual->rootItem, QStringLiteral("Text action"));
    QTreeWidgetItem *caption = childByText(textAction, QStringLiteral("Alarm caption"));
    QTreeWidgetItem *colour = childByText(textAction, QStringLiteral("Background color"));
    QCOMPARE(visual->textModeBox->currentIndex(), 1);
    QCOMPARE(caption->text(1), QStringLiteral("ALARM"));

    emit ui->treeWidget->itemDoubleClicked(caption, 1);
    caption->setText(1, QStringLiteral("INTRUDER"));
    // Ends the editing of the caption by the delegate's signal alone; no real editor was opened,
    // hence the nullptr.
    emit visual->findChild<ItemDelegate *>()->editorClose(nullptr);
    QVERIFY(!visual->editing);
    Prompt::Script script;
    script.answer(QColor(Qt::red));
    // The colour row opens its dialog straight from the double click and takes the queued red.
    emit ui->treeWidget->itemDoubleClicked(colour, 1);
    visual->textModeBox->setCurrentIndex(0);

    // A cancelled dialog stores nothing of them.
    QCOMPARE(configuration->alarmCaption, QStringLiteral("ALARM"));
    QCOMPARE(configuration->textAlarmBGColorMode, QColor(Qt::yellow));
    // Until this call the three new values live only in the page; store() carries caption, mode
    // and colour over together.
    visual->store(*configuration);
    QCOMPARE(configuration->alarmCaption, QStringLiteral("INTRUDER"));
    QCOMPARE(configuration->textAlarmMode, 0);
    QCOMPARE(configuration->textAlarmBGColorMode, QColor(Qt::red));
}

void TestAlarmSettingsPages::rowOfAReplacedSoundAlarmActsOnNothing()
{
    // A workspace opened while the dialog is open replaces the sound alarms.
    Node *siren = configuration->soundAlarms.takeFirst();
    holdCopyIn(twSector, siren);
    delete siren;
    QTreeWidgetItem *row = soundActionRow(0);
    emit ui->treeWidget->itemDoubleClicked(row, 1);
    row->setText(1, QStringLiteral("Ghost"));
    // The rename finds no such alarm in the settings, so the copy in the element keeps its name.
    QCOMPARE(twSector->child(0)->data(0).toString(), QStringLiteral("Siren"));

    ui->treeWidget->setCurrentItem(row, 0);
    Prompt::Script script;
    script.answer(QMessageBox::Yes);
    ui->btnDelete->click();
    // Of the two alarms one was taken out above, so a count of 1 means that the deletion removed
    // nothing more.
    QCOMPARE(configuration->soundAlarms.size(), 1);
    // The stale row itself is gone, and Bell's row has moved up in its place.
    QCOMPARE(soundActionRow(0)->text(1), QStringLiteral("Bell"));
}

// The pages need widgets, so this main creates a full QApplication.
QTEST_MAIN(TestAlarmSettingsPages)
#include "tst_alarmsettingspages.moc"
