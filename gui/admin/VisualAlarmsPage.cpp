/*
 * Shows the sound alarms and the text alarm as a two-column tree and takes the edits made in it. A
 * new name or sound file goes at once into the alarm's node in the settings object and into its
 * copies in the element tree, while the text alarm's caption, mode and colour wait on the page
 * until store(). A double-click prepares the row, picks its delegate and raises `editing`;
 * itemChanged() ignores whatever happens while that flag is down, which separates the user's edits
 * from changes made by code.
 */
#include "gui/admin/VisualAlarmsPage.h"

#include "base/files/AppPaths.h"
#include "base/model/Node.h"
#include "base/model/SoundAlarmCopies.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "base/settings/SoundPaths.h"
#include "gui/delegates/BtnDelegate.h"
#include "gui/delegates/ItemDelegate.h"
#include "gui/delegates/NameDelegate.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_SettingDlg.h"

#include <QComboBox>
#include <QCoreApplication>

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("SettingDlg", text);
}

// These texts also serve as keys: rows are recognised by comparing their shown text with the
// translation. The three sound texts therefore need distinct translations, and a row filled in one
// language is not recognised in another.
const char *const SoundActionText = QT_TRANSLATE_NOOP("SettingDlg", "Sound action");
const char *const BackgroundColorText = QT_TRANSLATE_NOOP("SettingDlg", "Background color");
const char *const OkSoundText = QT_TRANSLATE_NOOP("SettingDlg", "OK sound");
const char *const WarningSoundText = QT_TRANSLATE_NOOP("SettingDlg", "Warning sound");
const char *const CriticalSoundText = QT_TRANSLATE_NOOP("SettingDlg", "Critical sound");

// Sound, colour and caption rows carry a marker in column 1; other rows give an empty string, and
// sound action rows are told by their text instead.
QString markerOf(const QTreeWidgetItem *item)
{
    return item->data(1, Qt::UserRole).toString();
}

} // namespace

VisualAlarmsPage::VisualAlarmsPage(Ui::SettingDlg &ui, QWidget *dialog)
    : QObject(dialog)
    , ui(ui)
    , m_dialog(dialog)
    , btnDelegate(new BtnDelegate(this))
    , itemDelegate(new ItemDelegate(this))
    , nameDelegate(new NameDelegate(this))
{
    QTreeWidget *tree = ui.treeWidget;
    tree->setColumnCount(2);
    tree->setHeaderLabels({translated(QT_TRANSLATE_NOOP("SettingDlg", "Visual Action")),
                           translated(QT_TRANSLATE_NOOP("SettingDlg", "Value"))});
    tree->setColumnWidth(0, 200);
    tree->setEditTriggers(QAbstractItemView::DoubleClicked);
    // Only the initial delegate: a double-click exchanges it for the one that suits the row.
    tree->setItemDelegateForColumn(1, btnDelegate);
    ui.btnDelete->setEnabled(false);

    connect(ui.btnAddSoundAlarm, &QToolButton::clicked, this, &VisualAlarmsPage::addAlarmAction);
    connect(ui.btnDelete, &QToolButton::clicked, this, &VisualAlarmsPage::deleteAction);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &VisualAlarmsPage::treeDoubleClicked);
    connect(tree, &QTreeWidget::itemChanged, this, &VisualAlarmsPage::itemChanged);
    connect(tree, &QTreeWidget::currentItemChanged, this, &VisualAlarmsPage::currentItemChanged);
    connect(btnDelegate, &BtnDelegate::clicked, this, &VisualAlarmsPage::selectFile);
    connect(itemDelegate, &ItemDelegate::editorClose, this, &VisualAlarmsPage::editorClosed);
    // closeEditor() passes other arguments than editorClosed() takes, hence the lambda; the null
    // is harmless because the slot ignores its parameter.
    connect(nameDelegate, &QAbstractItemDelegate::closeEditor, this, [this] { editorClosed(nullptr); });
}

void VisualAlarmsPage::fill(const VelkorPalisor::Configuration &configuration)
{
    QTreeWidget *tree = ui.treeWidget;
    // Building the rows would otherwise emit itemChanged() and currentItemChanged() for each step.
    // The view still repaints, since it listens to its model, whose signals are not blocked.
    const QSignalBlocker quiet(tree);
    tree->clear();
    rootItem = new QTreeWidgetItem(tree);
    rootItem->setText(0, translated(QT_TRANSLATE_NOOP("SettingDlg", "Frontend failure action")));
    rootItem->setIcon(0, QIcon(QStringLiteral(":/icons/actionFrontEnd.png")));
    for (const Node *soundAlarm : configuration.soundAlarms)
        addSoundActionRow(*soundAlarm, rootItem->childCount());
    fillTextAction(configuration);
    rootItem->setExpanded(true);
}

// fill() passes the current child count and so keeps the stored order, while addAlarmAction()
// passes 0 to put the new row on top. The root item must exist already.
QTreeWidgetItem *VisualAlarmsPage::addSoundActionRow(const Node &soundAlarm, int position)
{
    auto *action = new QTreeWidgetItem;
    rootItem->insertChild(position, action);
    action->setText(0, translated(SoundActionText));
    action->setIcon(0, QIcon(QStringLiteral(":/icons/alarmStates.png")));
    action->setText(1, soundAlarm.data(0).toString());
    // The row remembers the alarm's uuid instead of a pointer, and soundAlarmOf() looks the node
    // up whenever it is needed.
    action->setData(0, Qt::UserRole, SoundAlarmCopies::uuidOf(&soundAlarm).toString());
    const SoundPaths paths = soundAlarm.data(1).value<SoundPaths>();
    const QList<QPair<const char *, QString>> files = {
        {OkSoundText, paths.okSound}, {WarningSoundText, paths.warningSound}, {CriticalSoundText, paths.criticalSound}};
    for (const auto &file : files) {
        auto *row = new QTreeWidgetItem(action);
        row->setText(0, translated(file.first));
        row->setText(1, file.second);
        row->setToolTip(1, file.second);
        row->setData(1, Qt::UserRole, QString::fromLatin1(SoundMarker));
    }
    return action;
}

void VisualAlarmsPage::fillTextAction(const VelkorPalisor::Configuration &configuration)
{
    alarmCaption = configuration.alarmCaption;
    textAlarmColor = configuration.textAlarmBGColorMode;
    textModeBox = new QComboBox;
    // The index in the box is the stored mode, 0 for blinking and 1 for the caption, so reordering
    // these items would change the meaning of saved settings.
    textModeBox->addItem(translated(QT_TRANSLATE_NOOP("SettingDlg", "Blink background")));
    textModeBox->addItem(translated(QT_TRANSLATE_NOOP("SettingDlg", "Change caption")));
    textModeBox->setCurrentIndex(configuration.textAlarmMode);

    auto *textAction = new QTreeWidgetItem(rootItem);
    textAction->setText(0, translated(QT_TRANSLATE_NOOP("SettingDlg", "Text action")));
    textAction->setIcon(0, QIcon(QStringLiteral(":/icons/label.png")));
    // The tree takes ownership of the box, so a refill creates a new one and must replace the
    // pointer.
    ui.treeWidget->setItemWidget(textAction, 1, textModeBox);

    auto *color = new QTreeWidgetItem(textAction);
    color->setText(0, translated(BackgroundColorText));
    color->setIcon(0, QIcon(QStringLiteral(":/icons/borderColor.png")));
    color->setBackground(1, textAlarmColor);
    color->setData(1, Qt::UserRole, QString::fromLatin1(ColorMarker));
    // The row cannot be selected, so no highlight covers the background that shows the colour;
    // being enabled, it can still become the current item.
    color->setFlags(textAction->flags() & ~Qt::ItemIsSelectable);

    auto *caption = new QTreeWidgetItem(textAction);
    caption->setText(0, translated(QT_TRANSLATE_NOOP("SettingDlg", "Alarm caption")));
    caption->setText(1, alarmCaption);
    caption->setData(1, Qt::UserRole, QString::fromLatin1(CaptionMarker));
}

// Sound alarms do not appear here because their edits are in the settings object already.
void VisualAlarmsPage::store(VelkorPalisor::Configuration &configuration) const
{
    configuration.alarmCaption = alarmCaption;
    configuration.textAlarmMode = textModeBox ? textModeBox->currentIndex() : configuration.textAlarmMode;
    configuration.textAlarmBGColorMode = textAlarmColor;
}

Node *VisualAlarmsPage::soundAlarmOf(const QTreeWidgetItem *soundActionRow) const
{
    if (!soundActionRow || !theConfiguration)
        return nullptr;
    const QUuid uuid(soundActionRow->data(0, Qt::UserRole).toString());
    // Missing or malformed text parses to a null uuid; stopping here keeps it from matching a node
    // whose own uuid is null.
    if (uuid.isNull())
        return nullptr;
    for (Node *soundAlarm : qAsConst(theConfiguration->soundAlarms)) {
        if (SoundAlarmCopies::uuidOf(soundAlarm) == uuid)
            return soundAlarm;
    }
    return nullptr;
}

bool VisualAlarmsPage::isSoundActionRow(const QTreeWidgetItem *item) const
{
    return item && item->text(0) == translated(SoundActionText);
}

// A tree set on the page takes precedence over the global one. Both may be null, so callers check
// the result.
TreeModel *VisualAlarmsPage::elementTree() const
{
    return m_elements ? m_elements : workspaceTreeModel;
}

// Column 0 is the alarm's name and column 1 its sound paths. The node in the settings changes
// first, then every copy with the same uuid below the element tree's root; without an element tree
// only the settings node changes.
void VisualAlarmsPage::setOnAllCopies(Node *soundAlarm, int column, const QVariant &value) const
{
    soundAlarm->setData(column, value);
    TreeModel *elements = elementTree();
    if (!elements)
        return;
    const QList<Node *> copies =
        SoundAlarmCopies::copiesBelow(elements->rootNode(), SoundAlarmCopies::uuidOf(soundAlarm));
    for (Node *copy : copies) {
        copy->setData(column, value);
        elements->refreshNode(copy);
    }
}

// Switching off removes the selectable flag along with the editable one, and switching on gives
// both back. Either way the tree emits itemChanged().
void VisualAlarmsPage::makeEditable(QTreeWidgetItem *item, bool on)
{
    const Qt::ItemFlags editable = Qt::ItemIsSelectable | Qt::ItemIsEditable;
    item->setFlags(on ? item->flags() | editable : item->flags() & ~editable);
}

void VisualAlarmsPage::treeDoubleClicked(QTreeWidgetItem *item, int column)
{
    if (!item)
        return;
    // Qt emits the double-click before it tries to open an editor, so flags and delegate set here
    // apply to that attempt. Flags belong to the whole row, and clearing them first keeps a
    // double-click in column 0 from opening an editor.
    makeEditable(item, false);
    if (column != 1)
        return;
    const QString marker = markerOf(item);
    QTreeWidget *tree = ui.treeWidget;
    if (marker == QLatin1String(CaptionMarker)) {
        tree->setItemDelegateForColumn(1, itemDelegate);
        makeEditable(item, true);
        // Raised after makeEditable(), whose change of flags would otherwise reach itemChanged()
        // as if the user had edited the row.
        editing = true;
    } else if (marker == QLatin1String(ColorMarker)) {
        editing = true;
        // selectFile() works on the current item, so the colour row has to become current before
        // the call; no cell editor is involved.
        tree->setCurrentItem(item, 1);
        selectFile();
    } else if (marker == QLatin1String(SoundMarker)) {
        tree->setItemDelegateForColumn(1, btnDelegate);
        makeEditable(item, true);
        // The flag stays up while the editor is open, so a path typed or chosen there is taken
        // over.
        editing = true;
    } else if (isSoundActionRow(item) && soundAlarmOf(item)) {
        tree->setItemDelegateForColumn(1, nameDelegate);
        makeEditable(item, true);
        editing = true;
    }
}

void VisualAlarmsPage::itemChanged(QTreeWidgetItem *item, int)
{
    if (!editing || !item)
        return;
    const QString marker = markerOf(item);
    if (marker == QLatin1String(CaptionMarker)) {
        alarmCaption = item->text(1);
    } else if (marker == QLatin1String(ColorMarker)) {
        if (item->text(0) == translated(BackgroundColorText))
            textAlarmColor = item->background(1).color();
    } else if (marker == QLatin1String(SoundMarker)) {
        Node *soundAlarm = soundAlarmOf(item->parent());
        if (!soundAlarm || !mayApply())
            return;
        // The three paths form one value, so it is read, changed in one field and written back
        // whole: a new warning sound leaves the OK and critical sounds as they were.
        SoundPaths paths = soundAlarm->data(1).value<SoundPaths>();
        const QString which = item->text(0);
        if (which == translated(OkSoundText))
            paths.okSound = item->text(1);
        else if (which == translated(WarningSoundText))
            paths.warningSound = item->text(1);
        else if (which == translated(CriticalSoundText))
            paths.criticalSound = item->text(1);
        else
            return;
        setOnAllCopies(soundAlarm, 1, QVariant::fromValue(paths));
    } else if (isSoundActionRow(item)) {
        Node *soundAlarm = soundAlarmOf(item);
        if (soundAlarm && mayApply())
            setOnAllCopies(soundAlarm, 0, item->text(1));
    }
}

void VisualAlarmsPage::currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    ui.btnDelete->setEnabled(isSoundActionRow(current));
}

void VisualAlarmsPage::selectFile()
{
    QTreeWidget *tree = ui.treeWidget;
    QTreeWidgetItem *item = tree->currentItem();
    if (!item)
        return;
    if (markerOf(item) != QLatin1String(ColorMarker)) {
        const QString path = Prompt::openFileName(m_dialog, translated(QT_TRANSLATE_NOOP("SettingDlg", "Select File")),
                                                  AppPaths::appDir(), QStringLiteral("Sound (*.wav)"));
        // A cancelled file choice leaves the editor open and `editing` raised, so the path can
        // still be typed.
        if (path.isEmpty())
            return;
        item->setText(1, path);
        item->setToolTip(1, path);
    } else {
        const QColor chosen = Prompt::color(QColor(), m_dialog);
        // A cancelled colour dialog returns an invalid colour; the row keeps its background, and
        // the edit ends all the same.
        if (chosen.isValid())
            item->setBackground(1, chosen);
    }
    // The chosen value is in the row already: the open editor goes without writing
    // its own text over it.
    QAbstractItemDelegate *delegate = tree->itemDelegateForColumn(1);
    if (QWidget *editor = tree->itemWidget(item, 1); editor && delegate)
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    // Lowered only after the value is in the row, because itemChanged() takes it over only while
    // the flag is up.
    editing = false;
}

void VisualAlarmsPage::editorClosed(QItemDelegate *)
{
    editing = false;
}

void VisualAlarmsPage::addAlarmAction()
{
    if (!theConfiguration || !rootItem || !mayApply())
        return;
    auto *soundAlarm = new Node(QString());
    soundAlarm->type = NodeType::SoundAlarm;
    const QString name = translated(QT_TRANSLATE_NOOP("SettingDlg", "new Sound alarm"));
    // The order is fixed by the readers: name in column 0, paths in column 1, then the uuid. The
    // fresh uuid is what later ties copies in the element tree to this alarm.
    soundAlarm->columns = {name, QVariant::fromValue(SoundPaths{}), QUuid::createUuid().toString()};
    soundAlarm->caption = name;
    theConfiguration->soundAlarms.append(soundAlarm);

    QTreeWidget *tree = ui.treeWidget;
    QTreeWidgetItem *row;
    {
        const QSignalBlocker quiet(tree);
        row = addSoundActionRow(*soundAlarm, 0);
        // Tree items are not editable by default, and editItem() below would open nothing without
        // this.
        makeEditable(row, true);
    }
    tree->setItemDelegateForColumn(1, nameDelegate);
    row->setExpanded(true);
    editing = true;
    // The signals flow again by now, so making the row current also enables the Delete button, and
    // the name typed next reaches itemChanged().
    tree->setCurrentItem(row, 1);
    tree->editItem(row, 1);
}

void VisualAlarmsPage::deleteAction()
{
    QTreeWidgetItem *row = ui.treeWidget->currentItem();
    if (!isSoundActionRow(row))
        return;
    if (Prompt::question(m_dialog, translated(QT_TRANSLATE_NOOP("SettingDlg", "Delete")),
                         translated(QT_TRANSLATE_NOOP("SettingDlg", "Realy delete this alarm action?")),
                         QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Checked after the question, since the right may have gone while it was open.
    if (!mayApply())
        return;
    Node *soundAlarm = soundAlarmOf(row);
    if (soundAlarm) {
        // Every element that sounds it holds a copy in the element tree, taut-wire
        // sectors as much as energizer sectors and gates.
        TreeModel *elements = elementTree();
        // Without an element tree no copy can be found, and the alarm counts as unused.
        const bool held = elements
                          && !SoundAlarmCopies::copiesBelow(elements->rootNode(), SoundAlarmCopies::uuidOf(soundAlarm))
                                  .isEmpty();
        if (held) {
            Prompt::warning(m_dialog, translated(QT_TRANSLATE_NOOP("SettingDlg", "Error")),
                            translated(QT_TRANSLATE_NOOP("SettingDlg",
                                                         "Could not delete alarm action\n as there is reference with energizers")));
            return;
        }
        // The list holds plain pointers, so the node leaves it before being deleted; otherwise the
        // list would keep a dangling entry.
        theConfiguration->soundAlarms.removeAll(soundAlarm);
        delete soundAlarm;
    }
    // Deleting the item also removes it and its three sound rows from the tree. A row whose node
    // was not found is removed just the same.
    delete row;
}
