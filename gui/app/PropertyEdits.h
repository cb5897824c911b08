#pragma once

#include "gui/properties/PropertyFiller.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class CommonDlg;
class DataCenter;
class ElementTreeProxyModel;
class GraphicsBox;
class GraphicsLabel;
class GraphicsScene;
class Node;
class PropertySet;
class QAction;
class QtBrowserItem;
class QGraphicsItem;
class QTabWidget;
class QTreeView;
class QtProperty;
class RightsGate;
class SensorStatesPanel;
class StatesQX5_Widget;
struct CommandAction;

// What the operator does in a property panel: a changed value applied to the panel's
// element, to the selected map items of the current workspace, to the settings or to
// a control unit; a click on a device's check box or on a button row turned into a
// command for the router; and which rows may be edited in which mode by whom.
//
// Only an operator's edit counts: a value the program writes into a panel (a
// filling, a live refresh) is ignored here, so it never renames, sends a command or
// marks the workspace changed. Commands go to DataCenter::commandSending, the one
// place where the right to send them is checked and refusals are audited.
class PropertyEdits : public QObject
{
    Q_OBJECT

public:
    // What the edits work on; all owned elsewhere and alive as long as the edits.
    struct Parts
    {
        // The scene of the current workspace tab; null while there is none.
        std::function<GraphicsScene *()> currentScene;
        // Pushes the text-alarm settings into every scene and saves them.
        std::function<void()> applyTextAlarmSettings;
        // Gives the current workspace (tab, root node, filters) a new caption.
        std::function<void(const QString &)> renameCurrentWorkspace;
        QTabWidget *tabs = nullptr;
        QTreeView *treeView = nullptr;
        ElementTreeProxyModel *elementProxy = nullptr;
        DataCenter *dataCenter = nullptr;
        QAction *designMode = nullptr;
        QAction *save = nullptr;
        // Follows the font and alignment the operator gives a label or button.
        PropertyFiller::TextToolBar toolBar;
        StatesQX5_Widget *energizerPanel = nullptr;
        SensorStatesPanel *twsPanel = nullptr;
        SensorStatesPanel *twncPanel = nullptr;
        // The station's panels, the Properties dock's first: their rows take the
        // read-only look, and the panels of property pages join them while shown.
        QList<PropertySet *> *panels = nullptr;
        PropertyFiller *filler = nullptr;
        // Parent of the messages and dialogs.
        QWidget *dialogParent = nullptr;
        // Asked before an edit takes effect.
        const RightsGate *rights = nullptr;
    };

    explicit PropertyEdits(const Parts &parts, QObject *parent = nullptr);

    // The keys of the rows that only the program writes; an edit never flows back.
    static const QStringList &programWrittenKeys();
    // The command a device check box stands for; Empty for any other key.
    static int commandOfCheckBox(const QString &key);

public slots:
    void propertyChanged(PropertySet *propertySet, QtProperty *property, const QVariant &value);
    void chkClick(PropertySet *propertySet, QtProperty *property, bool checked);
    void customBtnClick(PropertySet *propertySet, QtProperty *property);
    // Editable rows in design mode (`mode` true), fixed ones in run mode; command
    // rows by the logged-in user's right to send commands, whatever the mode.
    void setPropTreeElemReadOnly(bool mode);

    // Clears the panel and fills it with the rows of the item when one is given, else
    // of the node; then the rows take the read-only look of the current mode.
    void fill(PropertySet *panel, QGraphicsItem *item, Node *node);
    // The Properties dock's panel shows the item, bound to its element so that its
    // edits reach that element.
    void showProperties(QGraphicsItem *item, Node *node);
    // A renamed element's caption, in every panel that shows it.
    void showCaption(Node *node, const QString &caption);
    // Empties every panel bound to a node below the workspace root.
    void releasePanelsInto(const Node *workspaceRoot);
    // Keeps the panel of a property page with the station's panels while the page
    // shows it: filled, refreshed and its edits applied. Before the page shows it.
    void bindPage(CommonDlg *page);
    // The energizer property page of a fence line, open on its own until closed;
    // other items show nothing.
    void openEnergizerPage(QGraphicsItem *item);
    // A fixed row was pressed: a user without the right that would let it change is
    // told so (and the refusal audited), not met with silence.
    void explainFixedRow(QtBrowserItem *item);
    // The station's alarm sound, switched elsewhere (the alarm pop-up), in every
    // panel that shows it.
    void showSoundSwitch(bool on);

signals:
    void writeUserActionLog(QString subject, QString message);

private:
    // Every edit of a panel but the silence switch and the command rows changes the
    // workspace: false, refused and audited, without `edit_workspace`; the panel then
    // shows the element as it is again.
    bool mayChange(PropertySet &set, const QString &key);
    // Returns false when the slot ends here (a command without further handling).
    bool applyToNode(PropertySet &set, const QString &key, Node *node, const QVariant &value);
    void setSoundAlarmActive(bool on);
    void setTextAlarmLook(const QString &key, const QVariant &value);
    // False when the key names no node's name.
    bool renameNode(Node *node, const QString &key, const QString &text);
    void setStateEnabled(Node *node, bool on);
    // False when the edit was refused: the row shows the site's address or port again.
    bool setSiteAddress(PropertySet &set, const QString &key, Node *node, const QVariant &value);
    // False when the edit was refused: the row shows the unit's address or port again.
    bool setUnitAddress(PropertySet &set, const QString &key, Node *node, const QVariant &value);
    // Returns false when a name clash ended the loop.
    bool applyToItem(PropertySet &set, QtProperty *property, const QString &key, QGraphicsItem *item,
                     const QVariant &value);
    bool applyToLabel(PropertySet &set, QtProperty *property, const QString &key, GraphicsLabel &label,
                      const QVariant &value);
    bool applyToBox(PropertySet &set, QtProperty *property, const QString &key, GraphicsBox &box,
                    const QVariant &value);
    bool rename(PropertySet &set, QtProperty *property, QGraphicsItem *item, const QString &name);
    void renameTautWire(Node *node, const QString &text, const QString &key);
    // False when the value is no port: refused with a message, the row set back.
    bool setSitePort(PropertySet &set, QtProperty *property, Node *node, const QVariant &value);
    bool setUnitPort(PropertySet &set, QtProperty *property, Node *node, const QVariant &value);
    // The port typed into a row, or 0 after telling the operator and showing the
    // current port again.
    int portOrRefusal(PropertySet &set, QtProperty *property, const QVariant &value, int currentPort);
    void setSiteIp(Node *node, const QString &ip);
    // "Site <name>: <change>" when a controller is re-pointed.
    void auditControllerChange(const Node *siteNode, const QString &change);
    // Writes the element's own value back into a row whose edit was refused.
    void showAgain(PropertySet &set, const QString &key, const QVariant &value);
    void setBackgroundPicture(const QString &path);
    // The "..." of a button's command row: the chosen target and command, set on the
    // panel's button after the gate lets them through.
    void chooseButtonCommand(PropertySet &set, QtProperty *property);
    // An applied edit: the workspace has changes to save (in design mode).
    void markChanged();
    void followFont(const QFont &font);
    void send(CommandAction &action);
    GraphicsScene *currentScene() const;

    Parts m_parts;
};
