#pragma once

#include "base/comms/ControlUnitAbstract.h"
#include "gui/session/WindowRight.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <functional>

class GraphicsScene;
class Node;
class QCheckBox;
class QComboBox;
class QGraphicsScene;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;
class TautWireUnit;
class TreeModel;

// What the set-up dialogs of the two kinds of taut-wire site share: pick one of the
// registered units of the kind, add a unit to the workspace the dialog was opened
// for, remove one after a question, set its address, name and alarm-sensor mode,
// and enable the unit and each of its rows (sensors or TW nodes). Every change takes
// effect at once on the unit, on its state rows and on their twins in the element
// tree; there is nothing to cancel.
//
// The dialog stays open while the station keeps working, so the registry may change
// behind it (a workspace file opened, a workspace deleted). It therefore keeps no
// pointer to a unit or node between two events: a combo entry holds the unit's site
// uuid, resolved through the registry at each use, and the rows are found under the
// unit's own state node. When the units of its kind change behind it, the combo
// follows the registry on the next turn of the event loop; when the workspace it
// adds units to is destroyed, the dialog closes.
//
// Every change asks for `sensors_setup` again where it applies (a refusal closes the
// dialog) and is audited once applied: which unit, which fields, never more.
class TautWireSetupDlg : public QDialog
{
    Q_OBJECT

public:
    // Remembers the scene new units are placed in, shows the first unit and runs the
    // dialog; returns its result. Needs `sensors_setup`: without it the refusal is
    // shown and audited and the answer is -1, the dialog never shown.
    int runSetup(QGraphicsScene *scene);
    // Whether the workspace kept a change: a unit added here and taken away again at
    // the close is none.
    bool changedWorkspace() const { return m_unitRemoved || !m_changedUnits.isEmpty(); }

signals:
    // A unit the dialog created was registered: whoever runs the dialog connects it
    // to the station's receivers before the dialog lists it.
    void unitCreated(ControlUnitAbstract *unit);
    // Rows or a whole unit were enabled or disabled: the element tree and the state
    // panel of the kind must filter again.
    void enabledStatesChanged();
    // A unit was added or removed, or a unit enabled or disabled: the connection strip
    // and the taut-wire sector tool follow.
    void unitsChanged();
    // An audit line of an applied change.
    void writeUserActionLog(QString subject, QString message);

protected:
    // The widgets of a subclass's form, which has the same objects for both kinds.
    struct Controls
    {
        QComboBox *units;
        QToolButton *add;
        QToolButton *remove;
        QLineEdit *address;
        QLineEdit *name;
        QToolButton *setAddress;
        QCheckBox *unitEnabled;
        QCheckBox *alarmSensorMode;
        QTableWidget *table;
        QPushButton *close;
        // Set with the address by the same button.
        QSpinBox *port;
    };
    // Makes a unit of the kind placed in the workspace, host and mode set, and builds
    // its trees in the two models.
    using UnitBuilder = std::function<TautWireUnit *(Node *workspace, const QString &host, TreeModel *states,
                                                     TreeModel *elements)>;

    template <class Unit>
    static TautWireUnit *buildUnit(Node *workspace, const QString &host, TreeModel *states, TreeModel *elements)
    {
        auto *unit = new Unit(workspace, nullptr);
        unit->setHost(host);
        unit->setAlarmSensorMode(false);
        unit->stateModel = states;
        unit->siteModel = elements;
        unit->buildTree();
        return unit;
    }

    TautWireSetupDlg(ControlUnitAbstract::SiteType siteType, TreeModel *stateModel, UnitBuilder builder,
                     const RightsGate &rights, QWidget *parent);
    // Called by the subclass once its form is built: fills the combo and connects.
    void setUpDialog(const Controls &controls);

    // Non-modal while it runs, so the station's other windows stay usable.
    void showEvent(QShowEvent *event) override;
    // However the dialog closes, a unit added here and never given an address goes.
    void done(int result) override;

private slots:
    void onTreeViewContextMenu(QPoint point);
    void checkAll();
    void twsystemChanged(int index);
    void setIPaddress();
    void itemClicked(QTableWidgetItem *item);
    void itemChanged(QTableWidgetItem *item);
    void twClicked();
    void addSite();
    void removeSite();
    void chkClick();

private:
    void fillSensorTable(Node *node);
    void applyEnabledStates();
    // The unit of the current combo entry, looked up in the registry; null when it
    // is gone or none is current.
    TautWireUnit *currentUnit() const;
    Node *currentStateNode() const;
    void updateInModels(Node *stateNode);
    void showNoUnit();
    // The combo entries as the registry now lists the units of the kind; the current
    // unit stays current while it is registered.
    void followRegistry();
    void watchStateModel();
    // "Taut-wire sensor unit <name> (<address>): <change>" for the user-action log.
    void audit(TautWireUnit &unit, const QString &change);
    void dropUnsavedUnits();

    const ControlUnitAbstract::SiteType m_siteType;
    QPointer<TreeModel> m_stateModel;
    QPointer<TreeModel> m_elementModel;
    const UnitBuilder m_buildUnit;
    const WindowRight m_right;
    Controls form{};
    QMenu *m_contextMenu = nullptr;
    bool filling = false;
    QPointer<GraphicsScene> m_scene;
    QMetaObject::Connection m_sceneGone;
    // Coalesces the state model's changes into one look at the registry.
    QTimer m_registryCheck;
    // Units added by "+" that no address was applied to yet, by site uuid.
    QList<QUuid> m_unsaved;
    // Units a change was applied to, and whether a unit kept before was removed.
    QSet<QUuid> m_changedUnits;
    bool m_unitRemoved = false;
};
