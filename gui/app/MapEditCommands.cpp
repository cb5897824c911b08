/*
 * Carries out the map editing commands on whichever scene the `currentScene` callback returns at
 * that moment: tools, clipboard, text format, colours, line width and the element tree's
 * selection. `connectControls` ties the form's actions and the tool bar's combos to the commands,
 * which ask `mayEdit` before they change the map and then work on the selected items. The
 * clipboard holds scene and uuid pairs that are looked up again at each use, and one flag tells
 * whether they were copied or cut. Commands and tree selection report through `propertiesWanted`
 * what the property panel should show. The tool bar widgets must be built and put into the parts
 * before the controls are connected.
 */
#include "gui/app/MapEditCommands.h"

#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/MapItemType.h"
#include "gui/map/PasteCommand.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_MainWindow.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QIntValidator>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QUndoStack>

namespace {

// The selected items of a scene, topmost first.
QList<QGraphicsItem *> selectedMapItems(const GraphicsScene &scene)
{
    // Items without a `GraphicsHelperClass` are left out, so callers may use
    // `GraphicsHelperClass::of(item)` on the result without a null check.
    QList<QGraphicsItem *> selected;
    const QList<QGraphicsItem *> all = scene.items(Qt::DescendingOrder);
    for (QGraphicsItem *item : all) {
        if (item->isSelected() && GraphicsHelperClass::of(item))
            selected.append(item);
    }
    return selected;
}

// Element types that have no map item: the panel shows the node alone.
bool isMapElement(int nodeType)
{
    // A type that isn't listed counts as a map element: `followTreeSelection` then looks for its
    // item and shows nothing when the scene has none. A new node type without a map item therefore
    // has to be added here to get its properties shown.
    switch (nodeType) {
    case NodeType::Workspace:
    case NodeType::SoundAlarm:
    case NodeType::Energizer:
    case NodeType::IOCard:
    case NodeType::Sector:
    case NodeType::Gate:
    case NodeType::TWSUnit:
    case NodeType::TWSensor:
    case NodeType::TWNCUnit:
    case NodeType::TWNode:
        return false;
    default:
        return true;
    }
}

} // namespace

MapEditCommands::MapEditCommands(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
{
}

// Null when no callback is set or when the callback has no scene to give, so each command tests
// the result before using it.
GraphicsScene *MapEditCommands::scene() const
{
    return m_parts.currentScene ? m_parts.currentScene() : nullptr;
}

// Without a callback editing is allowed. The text passed names the effect that is being asked for.
bool MapEditCommands::mayEdit() const
{
    return !m_parts.mayEdit || m_parts.mayEdit(tr("edit the map"));
}

// Leaving design mode switches the formatting controls off, but entering it doesn't switch them
// on: that waits for the next tree selection, which knows the kind of item.
void MapEditCommands::followDesignMode(bool design)
{
    for (QAction *action : {m_parts.cut, m_parts.copy}) {
        if (action)
            action->setEnabled(design);
    }
    // Paste needs a filled clipboard as well as design mode, so entries taken earlier make it
    // available again when design mode returns.
    if (m_parts.paste)
        m_parts.paste->setEnabled(design && !clipboardItems.isEmpty());
    if (!design)
        setFormattingEnabled(formattingControls(), false);
}

// The tool's mode is the number that `groupActions` stored as the action's data.
void MapEditCommands::chooseTool(QAction *tool)
{
    GraphicsScene *current = scene();
    if (!current || !tool)
        return;
    const int mode = tool->data().toInt();
    // Back to selecting is no edit; a drawing tool is.
    if (mode != GraphicsScene::SelectMode && !mayEdit()) {
        // The refused tool is already checked in its exclusive group, so both the scene and the
        // tool bar are put back to selecting. `setChecked` doesn't emit `triggered`, so this
        // doesn't call `chooseTool` again.
        current->setMode(GraphicsScene::SelectMode);
        if (m_parts.selectTool)
            m_parts.selectTool->setChecked(true);
        return;
    }
    current->setMode(GraphicsScene::Mode(mode));
    if (mode != GraphicsScene::SelectMode)
        return;
    // Back in select mode the panel shows the topmost selected item; with nothing selected it is
    // left as it is.
    const QList<QGraphicsItem *> selected = selectedMapItems(*current);
    if (!selected.isEmpty())
        emit propertiesWanted(selected.first(), nullptr);
}

void MapEditCommands::align(QAction *alignment)
{
    GraphicsScene *current = scene();
    if (!current || !alignment)
        return;
    // The action is matched before `mayEdit` is asked, so an action that isn't one of the three
    // ends here without a permission request.
    int flags = 0;
    if (alignment == m_parts.alignLeft)
        flags = Qt::AlignLeft;
    else if (alignment == m_parts.alignCenter)
        flags = Qt::AlignCenter;
    else if (alignment == m_parts.alignRight)
        flags = Qt::AlignRight;
    else
        return;
    if (!mayEdit())
        return;
    for (QGraphicsItem *item : selectedMapItems(*current)) {
        // Only labels have an alignment; other selected items are passed over.
        if (auto *label = dynamic_cast<GraphicsLabel *>(item)) {
            label->setAlignment(flags);
            label->update();
            emit propertiesWanted(item, label->node());
        }
    }
}

// Copying leaves the map's content alone, so it doesn't ask `mayEdit`; the later paste does.
void MapEditCommands::copy()
{
    takeSelection(true);
}

void MapEditCommands::cut()
{
    if (!mayEdit())
        return;
    // The clipboard is filled first because the loop below hides exactly the entries it holds. The
    // items are hidden, not removed: they stay in their scene, where `resolve` can find them for
    // the paste.
    takeSelection(false);
    for (const ClipboardEntry &entry : qAsConst(clipboardItems)) {
        if (QGraphicsItem *item = resolve(entry))
            item->hide();
    }
}

// Replaces the whole clipboard. The flag holds for all its entries, so copied and cut items are
// never mixed.
void MapEditCommands::takeSelection(bool copyMode)
{
    GraphicsScene *current = scene();
    if (!current)
        return;
    clipboardCopyMode = copyMode;
    clipboardItems.clear();
    // The uuid is kept instead of the item's pointer, so an item deleted before the paste is
    // simply not found, rather than reached through a dangling pointer.
    for (QGraphicsItem *item : selectedMapItems(*current))
        clipboardItems.append({current, GraphicsHelperClass::of(item)->uuid()});
    if (m_parts.paste)
        m_parts.paste->setEnabled(true);
}

// Searches the entry's scene from the start for each call. Null when the scene is gone or no
// longer holds an item with that uuid; callers skip such entries.
QGraphicsItem *MapEditCommands::resolve(const ClipboardEntry &entry) const
{
    if (!entry.scene)
        return nullptr;
    const QList<QGraphicsItem *> all = entry.scene->items();
    for (QGraphicsItem *item : all) {
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        if (helper && helper->uuid() == entry.uuid)
            return item;
    }
    return nullptr;
}

// The clipboard is not emptied, so after a copy each further paste adds another set of clones.
// `mayEdit` comes last in the test and is asked only when there is a scene and something to paste.
void MapEditCommands::paste()
{
    GraphicsScene *target = scene();
    if (!target || clipboardItems.isEmpty() || !mayEdit())
        return;
    QList<QGraphicsItem *> pasted;
    for (const ClipboardEntry &entry : qAsConst(clipboardItems)) {
        if (QGraphicsItem *item = resolve(entry)) {
            if (QGraphicsItem *result = pasteOne(*target, item))
                pasted.append(result);
        }
    }
    // Adding an item clears the scene's selection: the pasted ones are selected last.
    for (QGraphicsItem *item : qAsConst(pasted))
        GraphicsHelperClass::of(item)->setItemSelected(true);
    if (!pasted.isEmpty() && m_parts.save)
        m_parts.save->setEnabled(true);
    // Makes the proxy filter and sort again, now that nodes may have joined the element tree.
    if (auto *filter = qobject_cast<QSortFilterProxyModel *>(m_parts.elementProxy))
        filter->invalidate();
}

// After a copy a clone is added and the original stays; after a cut the item itself is put into
// the target. Null means that nothing was pasted for this entry, and `paste` then doesn't select
// it.
QGraphicsItem *MapEditCommands::pasteOne(GraphicsScene &target, QGraphicsItem *item)
{
    GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
    helper->setItemSelected(false);
    if (clipboardCopyMode) {
        QGraphicsItem *copy = GraphicsScene::cloneItem(item);
        if (!copy)
            return nullptr; // sites and pictures are not copied
        target.assignDefaultName(copy);
        target.addMapItem(copy, false);
        target.joinElementTree(GraphicsHelperClass::of(copy)->node());
        // `push` runs the command's `redo` at once, at a point where the copy is already in the
        // scene and its node in the tree. Only copies get an undo step here.
        target.undoStack()->push(new PasteCommand(copy, &target));
        return copy;
    }
    // Shown before the site check below, so a site whose paste into another workspace is refused
    // still reappears in its own.
    item->show();
    // A site belongs to its workspace with its control unit and state rows: it is
    // shown again where it was cut, never moved to another workspace.
    if (item->type() == MapItemType::Talvik && item->scene() != &target)
        return nullptr;
    auto *source = qobject_cast<GraphicsScene *>(item->scene());
    // The history of the workspace the item leaves holds it by pointer in its steps,
    // which would act on it in the other scene: that history ends here.
    if (source && source != &target)
        source->undoStack()->clear();
    // The flag is true only when the item returns to the scene it was cut from.
    target.addMapItem(item, source == &target);
    target.joinElementTree(helper->node());
    return item;
}

// Builds one font from the tool bar and gives it whole to every selected box and label, so items
// that differed before end up with the same family, size and style. The font controls are used
// without a null check and must be set in the parts.
void MapEditCommands::changeFont()
{
    if (!mayEdit())
        return;
    if (GraphicsScene *current = scene()) {
        QFont font = m_parts.fontCombo->currentFont();
        // Text that is no number gives 0, and the font then keeps the size it came with from the
        // font combo; "12" gives 12 points.
        const int size = m_parts.fontSizeCombo->currentText().toInt();
        if (size > 0)
            font.setPointSize(size);
        font.setWeight(m_parts.bold->isChecked() ? QFont::Bold : QFont::Normal);
        font.setItalic(m_parts.italic->isChecked());
        font.setUnderline(m_parts.underline->isChecked());
        for (QGraphicsItem *item : selectedMapItems(*current)) {
            if (auto *box = dynamic_cast<GraphicsBox *>(item)) {
                box->setButtonFont(font);
                // The caption is a label of its own beside the button's font, so it has to be
                // given the font separately.
                if (box->captionLabel)
                    box->captionLabel->setFont(font);
                emit propertiesWanted(item, box->node());
            } else if (auto *label = dynamic_cast<GraphicsLabel *>(item)) {
                label->setFont(font);
                label->update();
                emit propertiesWanted(item, label->node());
            }
        }
    }
    if (m_parts.save)
        m_parts.save->setEnabled(true);
}

// Permission is asked before the colour dialog opens, so a refused user doesn't choose in vain. An
// invalid colour from the prompt ends the command with nothing changed.
void MapEditCommands::chooseColor(QAction *target)
{
    if (!mayEdit())
        return;
    const QColor color = Prompt::color(QColor(), m_parts.dialogParent);
    if (!color.isValid())
        return;
    if (m_parts.save)
        m_parts.save->setEnabled(true);
    // Fetched after the dialog has closed, so the colour goes to the scene that is current then.
    GraphicsScene *current = scene();
    if (!current)
        return;
    for (QGraphicsItem *item : selectedMapItems(*current)) {
        if (auto *label = dynamic_cast<GraphicsLabel *>(item)) {
            if (target == m_parts.fontColor)
                label->setFontColor(color);
            else if (target == m_parts.backgroundColor)
                label->setBackgroundColor(color);
            else if (target == m_parts.borderColor)
                label->setBorderColor(color);
            label->update();
            emit propertiesWanted(item, label->node());
        } else if (auto *line = dynamic_cast<GraphicsLine *>(item)) {
            // A line has one colour, so it takes the chosen one whichever of the colour actions
            // was used.
            line->setConfiguredColor(color);
        }
    }
}

// Sets the width of all lines in the scene, selected or not. Text that isn't a positive number is
// dropped before `mayEdit` is asked.
void MapEditCommands::changeLineThickness()
{
    GraphicsScene *current = scene();
    if (!current)
        return;
    const int width = m_parts.lineWidthCombo->currentText().toInt();
    if (width <= 0 || !mayEdit())
        return;
    const QList<QGraphicsItem *> all = current->items();
    for (QGraphicsItem *item : all) {
        if (auto *line = dynamic_cast<GraphicsLine *>(item))
            line->setPenWidth(width);
    }
}

// Listed as `QObject` because actions and combo boxes are mixed; `setFormattingEnabled` sorts them
// out by cast.
QList<QObject *> MapEditCommands::formattingControls() const
{
    return {m_parts.bold,        m_parts.italic,        m_parts.underline,     m_parts.fontColor,
            m_parts.backgroundColor, m_parts.borderColor, m_parts.fontCombo, m_parts.fontSizeCombo,
            m_parts.alignLeft,   m_parts.alignCenter,   m_parts.alignRight};
}

void MapEditCommands::setFormattingEnabled(const QList<QObject *> &controls, bool on)
{
    for (QObject *control : controls) {
        // `qobject_cast` gives null for a null pointer, so a control that isn't set is skipped.
        if (auto *action = qobject_cast<QAction *>(control))
            action->setEnabled(on);
        else if (auto *widget = qobject_cast<QWidget *>(control))
            widget->setEnabled(on);
    }
}

// Switches all formatting off first, then on again only for what the selected item can take, so
// each early return leaves the controls disabled. `current` holds the newly selected rows, so a
// mere deselection ends at the first test and the panel keeps what it shows.
void MapEditCommands::followTreeSelection(const QItemSelection &current, Qt::KeyboardModifiers modifiers)
{
    setFormattingEnabled(formattingControls(), false);
    if (current.isEmpty() || current.indexes().isEmpty())
        return;
    // Only the first index counts, even when several rows were selected at once. An index of the
    // proxy is mapped back, because nodes are looked up by indexes of the source model.
    QModelIndex index = current.indexes().first();
    if (m_parts.elementProxy && index.model() == m_parts.elementProxy)
        index = m_parts.elementProxy->mapToSource(index);
    Node *node = TreeModel::nodeOf(index);
    if (!node)
        return;
    if (!isMapElement(node->type)) {
        emit propertiesWanted(nullptr, node);
        return;
    }
    GraphicsScene *currentScene = scene();
    if (!currentScene)
        return;
    // Only Ctrl alone, in design mode, adds to the scene's selection. Ctrl+Shift isn't equal to
    // `ControlModifier`, so it starts a new selection like a plain click.
    const bool design = currentScene->isDesignMode();
    if (modifiers != Qt::ControlModifier || !design)
        currentScene->deselectAll();
    QGraphicsItem *item = currentScene->itemOfNode(node);
    if (!item)
        return;
    // In run mode the item isn't selected on the map, yet its properties are still shown below.
    if (design)
        GraphicsHelperClass::of(item)->setItemSelected(true);
    // Formatting is an edit: offered in design mode only.
    switch (design ? item->type() : 0) {
    // The border colour action alone is enough for a line, since `chooseColor` gives lines the
    // colour regardless of the action.
    case MapItemType::Line:
        setFormattingEnabled({m_parts.borderColor}, true);
        break;
    case MapItemType::Label:
        setFormattingEnabled(formattingControls(), true);
        break;
    // Buttons get the font controls only: alignment and the colour actions act on labels and would
    // do nothing to a box.
    case MapItemType::Box:
        if (node->type == NodeType::Button)
            setFormattingEnabled({m_parts.bold, m_parts.italic, m_parts.underline, m_parts.fontCombo,
                                  m_parts.fontSizeCombo},
                                 true);
        break;
    default:
        break;
    }
    emit propertiesWanted(item, node);
}

// Carries a label's edited caption over to its tree node. The node is written first, so the tree's
// refresh and the receivers of `captionChanged` find the new text in it. Items that aren't labels,
// and labels without a node, are ignored.
void MapEditCommands::textChanged(QGraphicsItem *item)
{
    auto *label = dynamic_cast<GraphicsLabel *>(item);
    Node *node = label ? label->node() : nullptr;
    if (!node)
        return;
    node->setData(0, label->caption());
    if (m_parts.elements)
        m_parts.elements->refreshNode(node);
    emit captionChanged(node, label->caption());
}

// Drops the clipboard entries of the workspace with this root, and those whose scene is already
// gone. It reads the root from the scene, so entries of a scene that still exists are matched only
// while it has that root.
void MapEditCommands::forgetWorkspace(Node *workspaceRoot)
{
    for (auto it = clipboardItems.begin(); it != clipboardItems.end();) {
        // `erase` returns the entry after the removed one, so the iterator advances only in the
        // other branch.
        if (!it->scene || it->scene->rootNode() == workspaceRoot)
            it = clipboardItems.erase(it);
        else
            ++it;
    }
}

// Fills in the form's actions only. The combos, the callbacks, the tree model and its proxy and
// the dialog parent are for the caller to add.
MapEditCommands::Parts MapEditCommands::formParts(Ui::MainWindow &ui)
{
    Parts parts;
    parts.copy = ui.actCopy;
    parts.cut = ui.actCut;
    parts.paste = ui.actPaste;
    parts.save = ui.actSave;
    parts.bold = ui.actBold;
    parts.italic = ui.actItalic;
    parts.underline = ui.actUnderline;
    parts.fontColor = ui.actFontColor;
    parts.backgroundColor = ui.actBackgroundColor;
    parts.borderColor = ui.actBorderColor;
    parts.alignLeft = ui.actAlignLeft;
    parts.alignCenter = ui.actAlignCenter;
    parts.alignRight = ui.actAlignRight;
    parts.designMode = ui.actDesignMode;
    parts.selectTool = ui.actSelectObject;
    return parts;
}

// Each widget is a child of its tool bar, which deletes it. The returned pointers are what the
// parts need before `connectControls` runs.
MapEditCommands::ToolBarWidgets MapEditCommands::buildToolBarWidgets(Ui::MainWindow &ui, int lineWidth)
{
    auto *lineWidthCombo = new QComboBox(ui.mapEditToolBar);
    lineWidthCombo->setToolTip(tr("Line thickness"));
    lineWidthCombo->addItems({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                              QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("12"),
                              QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20")});
    // A width that isn't in the list gives -1 and leaves the first entry, "2", current: 10 selects
    // "10", while 7 shows "2".
    const int storedWidth = lineWidthCombo->findText(QString::number(lineWidth));
    if (storedWidth >= 0)
        lineWidthCombo->setCurrentIndex(storedWidth);
    ui.mapEditToolBar->insertWidget(ui.actDrawText, lineWidthCombo)->setText(QStringLiteral("Line thickness"));

    auto *fontCombo = new QFontComboBox(ui.fontToolBar);
    fontCombo->setEditable(true);
    // The font and size combos start disabled, until a label or a button is selected in design
    // mode.
    fontCombo->setEnabled(false);
    fontCombo->setToolTip(tr("Font name"));
    auto *fontSizeCombo = new QComboBox(ui.fontToolBar);
    fontSizeCombo->setEditable(true);
    fontSizeCombo->setEnabled(false);
    fontSizeCombo->setToolTip(tr("Font size"));
    // The first entry added to an empty combo becomes current and emits `currentIndexChanged`, so
    // filling it has to come before `connectControls`, which ties that signal to `changeFont`.
    for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48})
        fontSizeCombo->addItem(QString::number(size));
    // Limits typed sizes to the range of the list, 6 to 48.
    fontSizeCombo->setValidator(new QIntValidator(6, 48, fontSizeCombo));
    // Both go in before the bold action, one after the other, so the font name stands to the left
    // of the size.
    ui.fontToolBar->insertWidget(ui.actBold, fontCombo);
    ui.fontToolBar->insertWidget(ui.actBold, fontSizeCombo);
    return {lineWidthCombo, fontCombo, fontSizeCombo};
}

// Makes the alignments and the drawing tools two exclusive groups, both owned by `owner`.
MapEditCommands::ActionGroups MapEditCommands::groupActions(Ui::MainWindow &ui, QObject *owner)
{
    auto *alignment = new QActionGroup(owner);
    alignment->setExclusive(true);
    for (QAction *action : {ui.actAlignLeft, ui.actAlignCenter, ui.actAlignRight})
        alignment->addAction(action);

    // The mode stored with each action is what `chooseTool` reads back, so a new tool needs its
    // entry here.
    const QList<QPair<QAction *, int>> tools = {{ui.actSelectObject, GraphicsScene::SelectMode},
                                                {ui.actDrawLine, GraphicsScene::LineMode},
                                                {ui.actDrawText, GraphicsScene::TextMode},
                                                {ui.actAddTalvikOrnWizard, GraphicsScene::EnergizerMode},
                                                {ui.actDrawButton, GraphicsScene::ButtonMode},
                                                {ui.actAddTWsector, GraphicsScene::SectorMode}};
    ui.actSelectObject->setChecked(true);
    auto *drawing = new QActionGroup(owner);
    drawing->setExclusive(true);
    for (const auto &tool : tools) {
        tool.first->setData(tool.second);
        drawing->addAction(tool.first);
    }
    return {alignment, drawing};
}

// Call it once, with the actions and combos already in the parts: a second call would make new
// groups and connect the signals again, so one click would run a command twice.
void MapEditCommands::connectControls(Ui::MainWindow &ui, QItemSelectionModel *treeSelection)
{
    const ActionGroups groups = groupActions(ui, this);
    connect(groups.alignment, &QActionGroup::triggered, this, &MapEditCommands::align);
    connect(groups.tools, &QActionGroup::triggered, this, &MapEditCommands::chooseTool);
    connect(m_parts.copy, &QAction::triggered, this, &MapEditCommands::copy);
    connect(m_parts.cut, &QAction::triggered, this, &MapEditCommands::cut);
    connect(m_parts.paste, &QAction::triggered, this, &MapEditCommands::paste);
    for (QAction *action : {m_parts.bold, m_parts.italic, m_parts.underline})
        connect(action, &QAction::triggered, this, &MapEditCommands::changeFont);
    connect(m_parts.fontCombo, qOverload<int>(&QComboBox::activated), this, &MapEditCommands::changeFont);
    // Unlike `activated`, which the user's choice alone emits, `currentIndexChanged` also comes
    // when code changes the index, so setting another size from code runs `changeFont` too.
    connect(m_parts.fontSizeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &MapEditCommands::changeFont);
    // The lambda passes on which action was triggered, as `chooseColor` tells text, background and
    // border apart by it.
    for (QAction *action : {m_parts.fontColor, m_parts.backgroundColor, m_parts.borderColor})
        connect(action, &QAction::triggered, this, [this, action] { chooseColor(action); });
    connect(m_parts.lineWidthCombo, qOverload<int>(&QComboBox::activated), this, &MapEditCommands::changeLineThickness);
    // The modifier keys are read when the signal arrives, because the selection signal doesn't
    // carry them.
    connect(treeSelection, &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection &current) {
        followTreeSelection(current, QGuiApplication::keyboardModifiers());
    });
}

// These are the same controls that `changeFont` reads, so whatever is set in them is applied to
// the selection by the next font change.
PropertyFiller::TextToolBar MapEditCommands::textToolBar() const
{
    PropertyFiller::TextToolBar toolBar;
    toolBar.fontCombo = m_parts.fontCombo;
    toolBar.fontSizeCombo = m_parts.fontSizeCombo;
    toolBar.bold = m_parts.bold;
    toolBar.italic = m_parts.italic;
    toolBar.underline = m_parts.underline;
    toolBar.alignLeft = m_parts.alignLeft;
    toolBar.alignCenter = m_parts.alignCenter;
    toolBar.alignRight = m_parts.alignRight;
    return toolBar;
}
