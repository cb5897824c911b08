/*
 * Edits the taut-wire units of one site type that theDataCenter holds. setUpDialog() must supply
 * the widgets before runSetup() shows them. The unit list keeps a site UUID per entry, and the
 * slots look the unit up again through currentUnit(), since units can come and go while the dialog
 * is open; followRegistry() then brings the list into step. Check boxes and row names apply at
 * once, while the unit's name, address and port wait for setIPaddress(). Units added here stay in
 * m_unsaved until they have a usable address, and done() removes those left.
 */
#include "gui/setup/TautWireSetupDlg.h"

#include "base/comms/DataCenter.h"
#include "base/comms/TautWireUnit.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/vocabulary/Velkor.h"
#include "gui/delegates/CharacterBound.h"
#include "gui/delegates/NameDelegate.h"
#include "gui/map/GraphicsScene.h"
#include "gui/session/RightsGate.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

namespace {

constexpr int IdColumn = 0;
constexpr int NameColumn = 1;
constexpr int EnabledColumn = 2;
// A column of the site's node in the element tree, not of the dialog's table, so it has nothing to
// do with NameColumn sharing its number.
constexpr int SiteAddressColumn = 1;
// Object name by which checkAll() tells the two menu actions apart; the captions are translated
// and could not serve.
const char *const AllUncheckedName = "AllUnChecked";

} // namespace

TautWireSetupDlg::TautWireSetupDlg(ControlUnitAbstract::SiteType siteType, TreeModel *stateModel,
                                   UnitBuilder builder, const RightsGate &rights, QWidget *parent)
    : QDialog(parent)
    , m_siteType(siteType)
    , m_stateModel(stateModel)
    , m_elementModel(workspaceTreeModel)
    , m_buildUnit(std::move(builder))
    , m_right(this, rights, SensorsSetup, tr("set up taut-wire units"))
{
    // With a zero interval, a burst of model signals ends in one followRegistry(), run from the
    // event loop after the code that changed the rows has returned.
    m_registryCheck.setSingleShot(true);
    m_registryCheck.setInterval(0);
    connect(&m_registryCheck, &QTimer::timeout, this, &TautWireSetupDlg::followRegistry);
}

// Fills the unit list before the connections are made, so the first entry becoming current does
// not call twsystemChanged() yet; runSetup() does that.
void TautWireSetupDlg::setUpDialog(const Controls &controls)
{
    form = controls;
    m_contextMenu = new QMenu(this);
    form.table->setColumnWidth(IdColumn, 50);
    form.table->setColumnWidth(NameColumn, 250);
    form.table->setItemDelegateForColumn(NameColumn, new NameDelegate(form.table));
    CharacterBound::apply(form.name, Velkor::MaxNameLength);
    form.table->setContextMenuPolicy(Qt::CustomContextMenu);

    if (theDataCenter) {
        // The host is only the caption. Two new units can share the placeholder host, so the UUID
        // in the item data identifies the unit.
        for (ControlUnitAbstract *unit : theDataCenter->unitsOfType(m_siteType))
            form.units->addItem(unit->host(), unit->siteUuid());
    }

    connect(form.table, &QTableWidget::itemClicked, this, &TautWireSetupDlg::itemClicked);
    // This signal also comes when the program fills or changes cells, which is why the slot tests
    // the filling flag.
    connect(form.table, &QTableWidget::itemChanged, this, &TautWireSetupDlg::itemChanged);
    connect(form.table, &QWidget::customContextMenuRequested, this, &TautWireSetupDlg::onTreeViewContextMenu);
    connect(form.units, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TautWireSetupDlg::twsystemChanged);
    // clicked comes from the user and not from setChecked(), so showing another unit in
    // twsystemChanged() does not write its state back.
    connect(form.unitEnabled, &QCheckBox::clicked, this, &TautWireSetupDlg::twClicked);
    connect(form.setAddress, &QToolButton::clicked, this, &TautWireSetupDlg::setIPaddress);
    connect(form.add, &QToolButton::clicked, this, &TautWireSetupDlg::addSite);
    connect(form.remove, &QToolButton::clicked, this, &TautWireSetupDlg::removeSite);
    connect(form.alarmSensorMode, &QCheckBox::clicked, this, &TautWireSetupDlg::chkClick);
    connect(form.close, &QPushButton::clicked, this, &QDialog::accept);
    watchStateModel();
}

void TautWireSetupDlg::watchStateModel()
{
    if (!m_stateModel)
        return;
    // A unit's state node is a top-level row; rows below it do not change the units.
    const auto topLevel = [this](const QModelIndex &parent) {
        if (!parent.isValid())
            m_registryCheck.start();
    };
    connect(m_stateModel, &QAbstractItemModel::rowsInserted, this, topLevel);
    connect(m_stateModel, &QAbstractItemModel::rowsRemoved, this, topLevel);
    // Moves, resets and layout changes are not narrowed to the top level; followRegistry() returns
    // early when the units turn out to be the same.
    connect(m_stateModel, &QAbstractItemModel::rowsMoved, this, [this] { m_registryCheck.start(); });
    connect(m_stateModel, &QAbstractItemModel::modelReset, this, [this] { m_registryCheck.start(); });
    connect(m_stateModel, &QAbstractItemModel::layoutChanged, this, [this] { m_registryCheck.start(); });
}

// Returns -1 when the right is refused, with nothing shown of the dialog, and otherwise the result
// code of exec(). The refusal belongs to the parent widget because the dialog is not visible yet.
int TautWireSetupDlg::runSetup(QGraphicsScene *scene)
{
    if (!m_right.gate().authorize(SensorsSetup, tr("set up taut-wire units"), parentWidget()))
        return -1;
    // Drops the connection of an earlier run; otherwise the end of that older workspace would
    // close a dialog opened for another one.
    disconnect(m_sceneGone);
    m_scene = qobject_cast<GraphicsScene *>(scene);
    // Units are added to this workspace only: once it is gone the dialog has no
    // workspace to add to, and closes.
    if (m_scene)
        m_sceneGone = connect(m_scene.data(), &QObject::destroyed, this, &QDialog::reject);
    // A null scene, or one that is no GraphicsScene, still allows editing; only adding is off.
    form.add->setEnabled(m_scene && theDataCenter);
    form.units->setCurrentIndex(form.units->count() > 0 ? 0 : -1);
    // Called directly because setCurrentIndex() emits nothing when the index stays the same, for
    // example 0 on a second run, and the editors would keep old values.
    twsystemChanged(form.units->currentIndex());
    return exec();
}

void TautWireSetupDlg::showEvent(QShowEvent *event)
{
    // exec() makes the dialog modal; undoing that here leaves the other windows usable while
    // exec() waits, so units and workspace can change under the open dialog.
    setWindowModality(Qt::NonModal);
    // The base centres the dialog on its owner.
    QDialog::showEvent(event);
}

// Both accept() and reject() end here, so new units without an address are dropped however the
// dialog is closed.
void TautWireSetupDlg::done(int result)
{
    dropUnsavedUnits();
    QDialog::done(result);
}

void TautWireSetupDlg::dropUnsavedUnits()
{
    // Left behind, such a unit would be a nameless "NEW" in the connection strip and
    // the workspace file, reaching nothing.
    bool dropped = false;
    for (const QUuid &uuid : qAsConst(m_unsaved)) {
        ControlUnitAbstract *found = theDataCenter ? theDataCenter->unitBySiteUuid(uuid) : nullptr;
        auto *unit = qobject_cast<TautWireUnit *>(found);
        // A unit already removed elsewhere needs nothing more; its entry goes with the clear()
        // below.
        if (!unit)
            continue;
        // Comes before removeUnit() because audit() reads the unit's name and host, and before the
        // remove() below because audit() puts the UUID into m_changedUnits.
        audit(*unit, tr("removed, closed before it was given an address"));
        theDataCenter->removeUnit(unit);
        m_changedUnits.remove(uuid);
        dropped = true;
    }
    m_unsaved.clear();
    if (dropped)
        emit unitsChanged();
}

// Returns null when the list is empty, when the unit is no longer registered or when it is of
// another type. Callers fetch it anew instead of keeping the pointer across an event loop.
TautWireUnit *TautWireSetupDlg::currentUnit() const
{
    const QUuid uuid = form.units->currentData().toUuid();
    if (uuid.isNull() || !theDataCenter)
        return nullptr;
    ControlUnitAbstract *unit = theDataCenter->unitBySiteUuid(uuid);
    if (!unit || unit->siteType() != m_siteType)
        return nullptr;
    return qobject_cast<TautWireUnit *>(unit);
}

Node *TautWireSetupDlg::currentStateNode() const
{
    // The table edits the unit's rows: they exist from the moment it is shown.
    TautWireUnit *unit = currentUnit();
    if (unit)
        unit->ensureRows();
    return unit ? unit->stateNode() : nullptr;
}

// Announces a changed node in the state tree and its twin in the element tree. The node must not
// be null; without a twin only the state tree is told.
void TautWireSetupDlg::updateInModels(Node *stateNode)
{
    if (m_stateModel)
        m_stateModel->updateNode(stateNode);
    if (m_elementModel && stateNode->twin)
        m_elementModel->updateNode(stateNode->twin);
}

void TautWireSetupDlg::showNoUnit()
{
    form.unitEnabled->setChecked(false);
    form.unitEnabled->setEnabled(false);
    for (QWidget *editor : {static_cast<QWidget *>(form.setAddress), static_cast<QWidget *>(form.address),
                            static_cast<QWidget *>(form.alarmSensorMode), static_cast<QWidget *>(form.name),
                            static_cast<QWidget *>(form.port)})
        editor->setEnabled(false);
    form.address->clear();
    form.name->clear();
    form.alarmSensorMode->setChecked(false);
}

// Loads the editors from the current list entry; index only tells whether there is one. It runs as
// a slot and is also called directly by runSetup() and followRegistry().
void TautWireSetupDlg::twsystemChanged(int index)
{
    form.table->setRowCount(0);
    if (index < 0) {
        showNoUnit();
        return;
    }
    for (QWidget *editor : {static_cast<QWidget *>(form.unitEnabled), static_cast<QWidget *>(form.setAddress),
                            static_cast<QWidget *>(form.address), static_cast<QWidget *>(form.alarmSensorMode),
                            static_cast<QWidget *>(form.name), static_cast<QWidget *>(form.port)})
        editor->setEnabled(true);
    TautWireUnit *unit = currentUnit();
    Node *stateNode = currentStateNode();
    // A node found here also means that unit is not null, as currentStateNode() starts from the
    // same currentUnit(); the lines below rely on it.
    if (!stateNode)
        return;
    form.unitEnabled->setChecked(stateNode->enabled);
    fillSensorTable(stateNode);
    form.table->setEnabled(form.unitEnabled->isChecked());
    form.address->setText(form.units->currentText());
    form.port->setValue(unit->port());
    form.alarmSensorMode->setChecked(unit->alarmSensorMode());
    form.name->setText(stateNode->data(0).toString());
}

// Table row r shows child r of the node. itemChanged() and applyEnabledStates() find the node by
// this row number, so the table must not be sorted or filtered on its own.
void TautWireSetupDlg::fillSensorTable(Node *node)
{
    // Keeps itemChanged() from treating the cells set below as names typed by the user.
    filling = true;
    form.table->setRowCount(0);
    for (Node *child : qAsConst(node->children)) {
        const int row = form.table->rowCount();
        form.table->insertRow(row);
        form.table->setItem(row, IdColumn, new QTableWidgetItem(QString::number(child->address())));
        form.table->setItem(row, NameColumn, new QTableWidgetItem(child->data(0).toString()));
        auto *enabled = new QTableWidgetItem(tr("Enabled"));
        enabled->setFlags(enabled->flags() | Qt::ItemIsUserCheckable);
        enabled->setCheckState(child->enabled ? Qt::Checked : Qt::Unchecked);
        form.table->setItem(row, EnabledColumn, enabled);
    }
    filling = false;
}

void TautWireSetupDlg::audit(TautWireUnit &unit, const QString &change)
{
    const QString kind = m_siteType == ControlUnitAbstract::TWS ? tr("Taut-wire sensor unit") : tr("Node controller");
    const QString name = unit.stateNode() ? unit.stateNode()->data(0).toString() : QString();
    // The four texts are replaced in a single pass, so a name that itself contains a mark such as
    // %1 is written as it is.
    emit writeUserActionLog(QStringLiteral("Setup"), tr("%1 %2 (%3): %4").arg(kind, name, unit.host(), change));
    // Every applied change is audited.
    m_changedUnits.insert(unit.siteUuid());
}

void TautWireSetupDlg::itemChanged(QTableWidgetItem *item)
{
    if (filling || !item || !item->tableWidget() || item->column() != NameColumn)
        return;
    // Applies a name typed in the table. Text equal to the stored name is ignored, so an edit that
    // changes nothing leaves no audit line.
    Node *stateNode = currentStateNode();
    Node *row = stateNode ? stateNode->child(item->row()) : nullptr;
    if (!row || row->data(0).toString() == item->text() || !m_right.holds())
        return;
    const QString before = row->data(0).toString();
    row->setData(0, item->text());
    // Both nodes get the name before updateInModels() announces them, so neither tree repaints
    // with the old one.
    if (row->twin)
        row->twin->setData(0, item->text());
    updateInModels(row);
    if (TautWireUnit *unit = currentUnit())
        audit(*unit, tr("row %1 renamed from %2 to %3").arg(QString::number(item->row() + 1), before, item->text()));
}

void TautWireSetupDlg::itemClicked(QTableWidgetItem *item)
{
    // The click has toggled the box already.
    if (item && item->column() == EnabledColumn)
        applyEnabledStates();
}

// Writes the boxes of all table rows to their nodes, not just the clicked one, so that a single
// click, the context menu and the unit's own box share one path.
void TautWireSetupDlg::applyEnabledStates()
{
    Node *stateNode = currentStateNode();
    if (!stateNode)
        return;
    // Stays within both lists should the unit's rows have changed since the table was filled.
    const int rows = std::min(form.table->rowCount(), stateNode->childCount());
    if (rows == 0 || !m_right.holds())
        return;
    QStringList switched;
    for (int r = 0; r < rows; ++r) {
        const QTableWidgetItem *enabled = form.table->item(r, EnabledColumn);
        Node *row = stateNode->child(r);
        const bool on = enabled && enabled->checkState() == Qt::Checked;
        // Compared before setEnabled() overwrites the flag, so the audit names just the rows that
        // really switched; with none switched there is no audit line.
        if (row->enabled != on)
            switched << tr("%1 %2").arg(row->data(0).toString(), on ? tr("enabled") : tr("disabled"));
        row->setEnabled(on);
    }
    // One ranged announcement per tree instead of one per row (63 rows per unit).
    if (m_stateModel)
        m_stateModel->refreshRows(stateNode, 0, rows - 1);
    // The range comes from the site node's own children, as their number need not match the
    // table's. The last index is inclusive: 63 rows give 0 to 62.
    Node *siteNode = stateNode->twin;
    if (m_elementModel && siteNode && siteNode->childCount() > 0)
        m_elementModel->refreshRows(siteNode, 0, siteNode->childCount() - 1);
    TautWireUnit *unit = currentUnit();
    // The summaries follow once the row flags above hold their new values.
    if (unit)
        unit->showSummaries();
    emit enabledStatesChanged();
    if (unit && !switched.isEmpty())
        audit(*unit, switched.join(QStringLiteral(", ")));
}

void TautWireSetupDlg::twClicked()
{
    Node *stateNode = currentStateNode();
    if (!stateNode || !m_right.holds())
        return;
    const bool on = form.unitEnabled->isChecked();
    stateNode->setEnabled(on);
    updateInModels(stateNode);
    form.table->setEnabled(on);
    if (TautWireUnit *unit = currentUnit())
        audit(*unit, on ? tr("unit enabled") : tr("unit disabled"));
    // Switching the unit leaves the boxes in the table as they were; this writes the row flags
    // from them again and refreshes both trees.
    applyEnabledStates();
    emit unitsChanged();
}

void TautWireSetupDlg::onTreeViewContextMenu(QPoint point)
{
    // One menu serves each request. clear() deletes the actions the menu owns, so earlier pairs do
    // not pile up.
    m_contextMenu->clear();
    QAction *all = m_contextMenu->addAction(tr("All checked"));
    all->setObjectName(QStringLiteral("AllChecked"));
    connect(all, &QAction::triggered, this, &TautWireSetupDlg::checkAll);
    QAction *none = m_contextMenu->addAction(tr("All unchecked"));
    none->setObjectName(QLatin1String(AllUncheckedName));
    connect(none, &QAction::triggered, this, &TautWireSetupDlg::checkAll);
    m_contextMenu->popup(form.table->viewport()->mapToGlobal(point));
}

void TautWireSetupDlg::checkAll()
{
    const auto *action = qobject_cast<const QAction *>(sender());
    // Only the action with the unchecked name clears the boxes; a call from elsewhere, with no
    // action as sender, checks them.
    const Qt::CheckState state =
        action && action->objectName() == QLatin1String(AllUncheckedName) ? Qt::Unchecked : Qt::Checked;
    filling = true;
    for (int r = 0; r < form.table->rowCount(); ++r) {
        if (QTableWidgetItem *enabled = form.table->item(r, EnabledColumn))
            enabled->setCheckState(state);
    }
    filling = false;
    // setCheckState() emits no itemClicked, so the new boxes are applied here, together and in one
    // audit line.
    applyEnabledStates();
}

void TautWireSetupDlg::setIPaddress()
{
    TautWireUnit *unit = currentUnit();
    Node *stateNode = unit ? unit->stateNode() : nullptr;
    if (!stateNode || !m_right.holds())
        return;
    // Used as typed: an address that cannot be reached shows on the connection
    // strip. One the link cannot even try is refused, and nothing is applied.
    const QString address = form.address->text();
    // An unchanged address passes without the test, so a new unit can be given its name or port
    // first while it still has the placeholder address.
    if (address != unit->host() && !ControlUnitAbstract::isUsableHost(address)) {
        Prompt::warning(this, tr("Set IP address"),
                        tr("\"%1\" is no IP address or host name. The unit keeps its address %2.")
                            .arg(address, unit->host()));
        return;
    }
    const QString name = form.name->text();
    const bool sensorMode = form.alarmSensorMode->isChecked();
    // Collected by comparing with the stored values, so this must come before any of them is
    // written. If only the port goes from 1000 to 1001, the list holds just "port 1000 -> 1001".
    QStringList changes;
    if (stateNode->data(0).toString() != name)
        changes << tr("name %1 -> %2").arg(stateNode->data(0).toString(), name);
    if (unit->host() != address)
        changes << tr("address %1 -> %2").arg(unit->host(), address);
    if (unit->port() != form.port->value())
        changes << tr("port %1 -> %2").arg(unit->port()).arg(form.port->value());
    // chkClick() applies this box as soon as it is clicked, so a difference is seldom left here.
    if (unit->alarmSensorMode() != sensorMode)
        changes << tr("alarm sensor mode %1").arg(sensorMode ? tr("on") : tr("off"));
    // Audited before the values are written, so the line identifies the unit by its former name
    // and address.
    if (!changes.isEmpty())
        audit(*unit, changes.join(QStringLiteral(", ")));
    stateNode->setData(0, name);
    if (Node *siteNode = stateNode->twin) {
        siteNode->setData(SiteAddressColumn, address);
        siteNode->setData(0, name);
    }
    updateInModels(stateNode);
    // followRegistry() compares UUIDs and not hosts, so the caption would keep the old address if
    // it were not set here.
    form.units->setItemText(form.units->currentIndex(), address);
    // A controller listening elsewhere than the kind's default port is reached too.
    unit->setHostAndPort(address, form.port->value());
    unit->setAlarmSensorMode(sensorMode);
    // From here on done() keeps the unit. One whose address is still not usable stays in m_unsaved
    // even after its name was applied.
    if (ControlUnitAbstract::isUsableHost(address))
        m_unsaved.removeAll(unit->siteUuid());
}

void TautWireSetupDlg::chkClick()
{
    TautWireUnit *unit = currentUnit();
    const bool on = form.alarmSensorMode->isChecked();
    // Returns when the unit already has the mode of the box, so there is no audit line without a
    // change.
    if (!unit || unit->alarmSensorMode() == on || !m_right.holds())
        return;
    unit->setAlarmSensorMode(on);
    audit(*unit, tr("alarm sensor mode %1").arg(on ? tr("on") : tr("off")));
}

void TautWireSetupDlg::addSite()
{
    if (!m_scene || !theDataCenter || !m_buildUnit || !m_right.holds())
        return;
    // The unit connects once it is given an address: the placeholder is not tried.
    TautWireUnit *unit =
        m_buildUnit(m_scene->rootNode(), ControlUnitAbstract::placeholderHost(), m_stateModel, m_elementModel);
    // Registered before it is listed: selecting the entry below calls twsystemChanged(), which
    // finds the unit through theDataCenter by its UUID.
    theDataCenter->addUnit(unit);
    emit unitCreated(unit);
    audit(*unit, tr("added"));
    // Marks the unit for removal by done() until setIPaddress() stores a usable address.
    m_unsaved << unit->siteUuid();
    form.units->addItem(ControlUnitAbstract::placeholderHost(), unit->siteUuid());
    form.units->setCurrentIndex(form.units->count() - 1);
    emit unitsChanged();
}

// Removes the current unit after a question. The unit is looked up twice, before and after the
// prompt, and the right is tested once the answer is there.
void TautWireSetupDlg::removeSite()
{
    TautWireUnit *unit = currentUnit();
    if (!unit || !theDataCenter)
        return;
    const QString question = tr("The unit %1 (%2) will be removed with all its rows.\nIt cannot be recovered!")
                                 .arg(unit->stateNode() ? unit->stateNode()->data(0).toString() : QString(),
                                      unit->host());
    if (Prompt::question(this, tr("Warning"), question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The answer took a turn of the event loop: the unit may have gone meanwhile, and
    // the right with it.
    unit = currentUnit();
    if (!unit || !m_right.holds())
        return;
    audit(*unit, tr("removed"));
    // Copied because unit is not to be used after removeUnit(), and audit() has just entered this
    // UUID in m_changedUnits.
    const QUuid uuid = unit->siteUuid();
    if (m_unsaved.removeAll(uuid) > 0)
        m_changedUnits.remove(uuid); // added here: the workspace is as it was
    else
        m_unitRemoved = true;
    // Rows removed by this only start m_registryCheck. The list entry is gone before the timer can
    // fire, so followRegistry() normally finds nothing left to do.
    theDataCenter->removeUnit(unit);
    // Shows the unit that becomes current, or empties the editors.
    form.units->removeItem(form.units->currentIndex());
    emit unitsChanged();
}

// Rebuilds the unit list when units were added, removed or reordered outside this dialog, and
// keeps the current unit selected where it still exists.
void TautWireSetupDlg::followRegistry()
{
    QList<QUuid> registered;
    QStringList hosts;
    if (theDataCenter) {
        for (ControlUnitAbstract *unit : theDataCenter->unitsOfType(m_siteType)) {
            registered << unit->siteUuid();
            hosts << unit->host();
        }
    }
    QList<QUuid> listed;
    for (int i = 0; i < form.units->count(); ++i)
        listed << form.units->itemData(i).toUuid();
    // The order counts as well as the UUIDs. Leaving early also spares a name or address that is
    // typed but not yet applied, which a rebuild would overwrite.
    if (listed == registered)
        return;

    const QUuid current = form.units->currentData().toUuid();
    const int previousIndex = form.units->currentIndex();
    {
        // clear() and addItem() would otherwise load the editors for passing selections; the block
        // ends with the braces, and the call below loads them once.
        const QSignalBlocker blocker(form.units);
        form.units->clear();
        for (int i = 0; i < registered.size(); ++i)
            form.units->addItem(hosts.at(i), registered.at(i));
        int index = registered.indexOf(current);
        // The current unit is gone, so the entry now at its place is taken, or the last one. With
        // index 2 of three units removed, min(2, 1) gives 1; with no units left the result is -1,
        // which leads to showNoUnit().
        if (index < 0)
            index = std::min(std::max(previousIndex, 0), int(registered.size()) - 1);
        form.units->setCurrentIndex(index);
    }
    twsystemChanged(form.units->currentIndex());
}
