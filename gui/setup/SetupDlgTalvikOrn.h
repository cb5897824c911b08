#pragma once

#include "gui/session/WindowRight.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>

class ComboboxDelegate;
class ControlUnitAbstract;
class Node;
class QMenu;
class QTableWidget;
class QTableWidgetItem;
class TreeModel;

namespace Ui {
class SetupDlgTalvikOrn;
}

// Sets up one energizer-controller site: the address and name of a new site, its
// sensor mode and input reverse logic, and per device the enabled flag, the
// energizer detect type and the mapping (through MappingDlg), with the export of
// the mapping files. Every edit applies at once to the live nodes, unit and site
// item; only a new site's address and name wait for Close.
//
// Each tab has a "with text file" mode that keeps the mapping within what the
// export files can hold; switching it resets that tab's mappings.
//
// A site that leaves the energizer-state tree while the dialog is open (a workspace
// change) leaves the dialog too: nothing is done to its nodes afterwards.
//
// Every change asks for `orn_setup` again where it applies (a refusal closes the
// dialog) and is audited once applied: which site, which device, which field.
class SetupDlgTalvikOrn : public QDialog
{
    Q_OBJECT

public:
    explicit SetupDlgTalvikOrn(const RightsGate &rights, QWidget *parent = nullptr);
    ~SetupDlgTalvikOrn() override;

    // Without a unit: choose any site of the energizer-state tree and edit it. With
    // the unit of a newly placed site: ask for its address and name, written to the
    // unit, its site item and its nodes when the dialog is accepted. Needs
    // `orn_setup`, also when a drawn site asks; false when refused (nothing shown
    // but the refusal, nothing changed).
    bool runSetup(ControlUnitAbstract *unit);

signals:
    // Devices were enabled or disabled: views that show enabled devices only (the
    // element tree, the energizer-state panel) must filter again.
    void devicesEnabledChanged();
    // An audit line of an applied change, the mapping pages' included.
    void writeUserActionLog(QString subject, QString message);

private slots:
    void ornChanged(QString value);
    void itemClicked(QTableWidgetItem *item);
    void comboClosed();
    void onTreeViewContextMenu(QPoint point);
    void checkAll();
    void setDetectType();
    void showMapping(QTableWidget *table, QTableWidgetItem *item);
    void exportMapping();
    void currentTabChanged(int tab);
    void withTextClicked();
    void chkClick();

private:
    void fillEnergizerTable();
    void fillIoCardTable();
    void addEnabledAndMappingCells(QTableWidget *table, int row, int enabledColumn, const Node *stateRow);
    // The state row of the device a table row shows (the current site's child ID - 1).
    Node *deviceOfRow(const QTableWidget *table, int row) const;
    void updateNodes(Node *stateRow);
    void setFirstEnergizerRowEnabled(bool enable);
    void forgetSitesLeaving(const QModelIndex &parent, int first, int last);
    void forgetAllSites();
    // "Site <name>: <change>" for the user-action log.
    void audit(const QString &site, const QString &change);

    Ui::SetupDlgTalvikOrn *ui;
    QPointer<TreeModel> stateModel;
    QPointer<TreeModel> elementModel;
    Node *stateRoot = nullptr;
    // The state row of the site the tables show.
    Node *currentSite = nullptr;
    QMenu *contextMenu;
    ComboboxDelegate *detectTypeDelegate;
    bool textModeEnergizers = false;
    bool textModeIoCards = false;
    const WindowRight m_right;
};
