#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>

class BtnDelegate;
class ItemDelegate;
class NameDelegate;
class Node;
class QComboBox;
class QItemDelegate;
class QTreeWidgetItem;
class QWidget;
class TreeModel;

namespace Ui {
class SettingDlg;
}
namespace VelkorPalisor {
class Configuration;
}

// The settings dialog's "Visual Alarms" tab: the sound actions (the configured sound
// alarms with their three sound files) and the text action (how a label shows an
// alarm).
//
// Sound actions are edited in place: adding, renaming, choosing a file and deleting
// act at once on the configured sound alarms and on every copy that an element of
// any workspace holds (found by uuid in the element tree), and a cancelled dialog
// keeps them. A row refers to its sound alarm by uuid and looks it up each time, so
// a row whose sound alarm went with a workspace change acts on nothing. A sound
// action that an element still holds is not deleted.
//
// The text action is a working copy that reaches the settings object only through
// store(), when the dialog is accepted.
class VisualAlarmsPage : public QObject
{
    Q_OBJECT

public:
    // The role marker of an editable value row (user-role data of column 1).
    static constexpr const char *SoundMarker = "sound";
    static constexpr const char *ColorMarker = "color";
    static constexpr const char *CaptionMarker = "AlarmCaption";

    // `dialog` parents the questions and file dialogs and owns the tab's widgets.
    VisualAlarmsPage(Ui::SettingDlg &ui, QWidget *dialog);

    // The element tree whose elements hold the copies; the station's by default.
    void setElementTree(TreeModel *elements) { m_elements = elements; }
    // Asked before a sound action changes (they change at once, not at OK): the
    // dialog's right, which may have gone while it was open. Unset, all may change.
    void setApplyCheck(std::function<bool()> mayApply) { m_mayApply = std::move(mayApply); }

    void fill(const VelkorPalisor::Configuration &configuration);
    // The text action's caption, mode and colour.
    void store(VelkorPalisor::Configuration &configuration) const;

    QTreeWidgetItem *rootItem = nullptr;
    QString alarmCaption;
    QColor textAlarmColor;
    QComboBox *textModeBox = nullptr;
    // An edit of a value in column 1 is under way: changed rows are written back.
    bool editing = false;

private slots:
    void addAlarmAction();
    void deleteAction();
    void treeDoubleClicked(QTreeWidgetItem *item, int column);
    void itemChanged(QTreeWidgetItem *item, int column);
    void currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void selectFile();
    void editorClosed(QItemDelegate *delegate);

private:
    QTreeWidgetItem *addSoundActionRow(const Node &soundAlarm, int position);
    void fillTextAction(const VelkorPalisor::Configuration &configuration);
    // The configured sound alarm a sound-action row stands for; null when it is gone.
    Node *soundAlarmOf(const QTreeWidgetItem *soundActionRow) const;
    bool isSoundActionRow(const QTreeWidgetItem *item) const;
    // The sound alarm and, with the same value, every copy an element holds.
    void setOnAllCopies(Node *soundAlarm, int column, const QVariant &value) const;
    TreeModel *elementTree() const;
    void makeEditable(QTreeWidgetItem *item, bool on);
    bool mayApply() const { return !m_mayApply || m_mayApply(); }

    Ui::SettingDlg &ui;
    QWidget *m_dialog;
    BtnDelegate *btnDelegate;
    ItemDelegate *itemDelegate;
    NameDelegate *nameDelegate;
    TreeModel *m_elements = nullptr;
    std::function<bool()> m_mayApply;
};
