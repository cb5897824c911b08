#pragma once

#include "base/model/AlarmCondition.h"
#include "gui/delegates/ComboboxItem.h"

#include <QList>
#include <QObject>

class ComboboxDelegate;
class QWidget;

namespace Ui {
class SettingDlg;
}
namespace VelkorPalisor {
class Configuration;
}

// The settings dialog's "Alarm condition" tab: one table row per configured alarm or
// sensor condition with its level, colour, active and e-mail flags. The table is the
// working copy: the settings object's list is replaced by it only when the dialog is
// accepted (store), so a cancelled dialog keeps nothing of it.
//
// Picking a level recolours the row with that level's colour, except that a
// condition whose name holds " Off" always shows the "switched off" blue.
class AlarmConditionsPage : public QObject
{
    Q_OBJECT

public:
    enum Column { ConditionColumn, LevelColumn, ColorColumn, ActiveColumn, SendEmailColumn };

    // `dialog` parents the colour dialogs and owns the tab's widgets.
    AlarmConditionsPage(Ui::SettingDlg &ui, QWidget *dialog);

    // The five levels in level order: text, level number, colour.
    static QList<ComboboxItem> levels();
    // The colour of a level text (exact match); invalid for no level.
    static QColor levelColor(const QString &levelText);
    // The blue of a condition whose name holds " Off".
    static QColor offColor() { return QColor(0, 38, 255); }

    void fill(const VelkorPalisor::Configuration &configuration);
    // The conditions as the table holds them, in row order; a level text that is no
    // level counts as level 0.
    QList<AlarmCondition> conditions() const;
    // Replaces the settings object's conditions; saving is the dialog's.
    void store(VelkorPalisor::Configuration &configuration) const;

private slots:
    // A double click on a colour cell: a colour chosen by hand.
    void selectColor(int row, int column);
    // The level editor of the current row reported closing: commit it, recolour.
    void comboClosed();

private:
    void addRow(const AlarmCondition &condition);
    bool isChecked(int row, int column) const;

    Ui::SettingDlg &ui;
    QWidget *m_dialog;
    ComboboxDelegate *m_levelDelegate;
};
