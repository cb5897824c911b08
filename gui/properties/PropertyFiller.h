#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class GraphicsBox;
class GraphicsLabel;
class Node;
class PropertySet;
class QAction;
class QComboBox;
class QFont;
class QFontComboBox;
class QGraphicsItem;
class QTabWidget;
class QtProperty;

// The key text of a device command (the CommandSend meta-enum of the Velkor
// namespace), e.g. "Empty" for 0; empty for a number without a key.
QString commandSendKeyName(int command);

// Fills a property panel with the rows of what the operator selected: a map item of
// the current workspace, or else an element of the site tree. Which rows, in which
// order, of which type, with which value and read-only flag depends on the item's
// map-item type or the node's type; what the operator does with the rows is the
// edit handling's (PropertyEdits). Every value is written as a program write of the
// panel, so a filling never reaches the edit handling as an edit.
//
// Device rows read the device's state row (the element's twin): decoded parameters
// of its record, its output-state bytes, its columns and colours. The check boxes of
// an energizer and of its sectors read the output-state bytes, as the live refresh
// does, so a sector's row shows the same as its energizer's from the start.
class PropertyFiller : public QObject
{
    Q_OBJECT

public:
    // The text tool bar, which follows the font and alignment of a selected label or
    // action button. Any of them may be null.
    struct TextToolBar
    {
        QFontComboBox *fontCombo = nullptr;
        QComboBox *fontSizeCombo = nullptr;
        QAction *bold = nullptr;
        QAction *italic = nullptr;
        QAction *underline = nullptr;
        QAction *alignLeft = nullptr;
        QAction *alignCenter = nullptr;
        QAction *alignRight = nullptr;
    };

    // `tabs`: the workspace tabs, whose current tab's text a workspace shows; may be null.
    PropertyFiller(const TextToolBar &toolBar, QTabWidget *tabs, QObject *parent = nullptr);

    // Clears the panel and fills it for the item when one is given, else for the
    // node; neither leaves it empty. The panel's bound node is the caller's to set.
    // A new editor factory is attached, whose button and check-box clicks leave as
    // buttonClicked and checkBoxClicked with this panel.
    void fill(PropertySet *set, QGraphicsItem *item, Node *node);

    // The check boxes of a fence zone (1 or 2) of an energizer, from its state row's
    // output-state bytes: the fence's on bit, and low voltage as the negated high/low
    // bit. The same source serves the filling and the live refresh.
    static bool fenceOn(const Node &stateRow, int zone);
    static bool lowVoltage(const Node &stateRow, int zone);

signals:
    void buttonClicked(PropertySet *set, QtProperty *property);
    void checkBoxClicked(PropertySet *set, QtProperty *property, bool checked);

private:
    void fillItem(PropertySet &set, QGraphicsItem *item);
    void fillNode(PropertySet &set, Node *node);
    static QString unitPort(Node *siteNode);
    void fillLabel(PropertySet &set, GraphicsLabel &label);
    void fillBox(PropertySet &set, GraphicsBox &box);
    void fillEnergizer(PropertySet &set, Node &element);
    void fillSector(PropertySet &set, Node &sector);
    void fillIOCard(PropertySet &set, Node &element);
    void fillWorkspace(PropertySet &set);
    void attachFactory(PropertySet &set);
    void followFont(const QFont &font);
    void followAlignment(int alignment);

    TextToolBar m_toolBar;
    QTabWidget *m_tabs;
};
