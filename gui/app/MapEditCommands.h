#pragma once

#include "gui/properties/PropertyFiller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

class GraphicsScene;
class Node;
class QAction;
class QActionGroup;
class QAbstractProxyModel;
class QComboBox;
class QFontComboBox;
class QGraphicsItem;
class QItemSelection;
class QItemSelectionModel;
class QWidget;
class TreeModel;

namespace Ui {
class MainWindow;
}

// The map editing commands of the main window on the current workspace's scene:
// the drawing tool, cut, copy and paste of map items, alignment, font and colours of
// labels and buttons, the thickness of fence lines, and the element tree's selection
// followed on the map.
//
// The clipboard names its items by scene and uuid and finds them again at each
// paste, so an item destroyed since (its workspace emptied or deleted, its deletion
// dropped by the undo history) is simply not pasted. A copy's paste is one undo
// step of the scene it lands in; moving cut items records none.
//
// Every command that changes the map asks at its point of effect whether the map may
// be edited now (design mode, and `edit_workspace`, refused and audited without it),
// whatever reached it: a menu, a tool bar, a shortcut or a direct trigger.
class MapEditCommands : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        QAction *copy = nullptr;
        QAction *cut = nullptr;
        QAction *paste = nullptr;
        QAction *save = nullptr;
        QAction *bold = nullptr;
        QAction *italic = nullptr;
        QAction *underline = nullptr;
        QAction *fontColor = nullptr;
        QAction *backgroundColor = nullptr;
        QAction *borderColor = nullptr;
        QAction *alignLeft = nullptr;
        QAction *alignCenter = nullptr;
        QAction *alignRight = nullptr;
        QAction *designMode = nullptr;
        // The selection tool, checked again when a drawing tool is refused.
        QAction *selectTool = nullptr;
        QFontComboBox *fontCombo = nullptr;
        QComboBox *fontSizeCombo = nullptr;
        QComboBox *lineWidthCombo = nullptr;
        TreeModel *elements = nullptr;
        // The element tree's proxy the tree view shows; its indexes map to `elements`.
        QAbstractProxyModel *elementProxy = nullptr;
        // Parent of the colour dialog.
        QWidget *dialogParent = nullptr;
        std::function<GraphicsScene *()> currentScene;
        // Whether the map may be edited now for the effect named; unset, it may.
        std::function<bool(const QString &effect)> mayEdit;
    };

    explicit MapEditCommands(const Parts &parts, QObject *parent = nullptr);

    // The main window form's editing actions; the combos, models, dialog parent and
    // scene are the caller's to add.
    static Parts formParts(Ui::MainWindow &ui);
    // The combos of the map-editing and font tool bars, put into the form's tool
    // bars: the line thickness at `lineWidth` when listed, font name and font size,
    // the font ones disabled until a label or button is selected.
    struct ToolBarWidgets
    {
        QComboBox *lineWidth;
        QFontComboBox *font;
        QComboBox *fontSize;
    };
    static ToolBarWidgets buildToolBarWidgets(Ui::MainWindow &ui, int lineWidth);
    // Groups the form's alignment actions and drawing tools (one of each checked at
    // a time, the selection tool first) and connects them, the editing actions, the
    // tool bar's combos and the element tree's selection to these commands.
    void connectControls(Ui::MainWindow &ui, QItemSelectionModel *treeSelection);
    // The font and alignment controls, which follow a selected label or button.
    PropertyFiller::TextToolBar textToolBar() const;

    // The tool of the action's data becomes the scene's insert mode.
    void chooseTool(QAction *tool);
    // The selected labels take the alignment of the action.
    void align(QAction *alignment);
    void copy();
    void cut();
    void paste();
    // The selected labels and buttons take the font of the font tool bar.
    void changeFont();
    // Asks for a colour for the part that `target` names (font, background, border).
    void chooseColor(QAction *target);
    // Every fence line of the current workspace takes the width of the combo.
    void changeLineThickness();
    // A row of the element tree was selected: the property panel shows it, the map
    // selects its item (adding to the selection with exactly Ctrl held, in design
    // mode), and the formatting commands that fit the item are enabled.
    void followTreeSelection(const QItemSelection &current, Qt::KeyboardModifiers modifiers);
    // A label's text was edited on the map: its row and panels follow.
    void textChanged(QGraphicsItem *item);
    // The items of that workspace leave the clipboard (it is about to be emptied).
    void forgetWorkspace(Node *workspaceRoot);
    // Cut, copy and paste (with something to paste) are offered in design mode only;
    // the formatting commands wait for a label or button selected in design mode.
    void followDesignMode(bool design);

    int clipboardSize() const { return int(clipboardItems.size()); }
    bool clipboardCopyMode = true;

signals:
    // The first property panel is to show this element (item null for no map item).
    void propertiesWanted(QGraphicsItem *item, Node *node);
    // Every panel bound to the node shows the caption in its "Caption" rows.
    void captionChanged(Node *node, const QString &caption);

private:
    // The alignment actions and the drawing tools as two groups of which one action
    // is checked at a time, owned by `owner`; a tool's data is the scene's insert
    // mode it selects, and the selection tool is checked.
    struct ActionGroups
    {
        QActionGroup *alignment;
        QActionGroup *tools;
    };
    static ActionGroups groupActions(Ui::MainWindow &ui, QObject *owner);

    struct ClipboardEntry
    {
        QPointer<GraphicsScene> scene;
        QUuid uuid;
    };

    GraphicsScene *scene() const;
    bool mayEdit() const;
    void takeSelection(bool copyMode);
    QGraphicsItem *resolve(const ClipboardEntry &entry) const;
    QGraphicsItem *pasteOne(GraphicsScene &target, QGraphicsItem *item);
    void setFormattingEnabled(const QList<QObject *> &controls, bool on);
    QList<QObject *> formattingControls() const;

    Parts m_parts;
    QList<ClipboardEntry> clipboardItems;
};
