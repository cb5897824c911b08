/*
 * Sets up an energizer-controller site: its address and modes, which energizers and I/O cards are
 * enabled, their detect types and mappings, and the export of those mappings. runSetup opens it
 * for one given unit or with a combo box to choose the site. The combo box's current entry, even
 * when hidden, decides currentSite through ornChanged, and both tables are rebuilt from that node.
 * A table row leads back to its device through its ID cell. Edits in the tables reach the nodes
 * and the audit log at once, while address and name wait until the dialog is accepted.
 */
#include "gui/setup/SetupDlgTalvikOrn.h"

#include "base/comms/ControlUnitQX.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"
#include "gui/delegates/CharacterBound.h"
#include "gui/delegates/ComboboxDelegate.h"
#include "gui/delegates/TableCells.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/session/RightsGate.h"
#include "gui/setup/MappingDlg.h"
#include "gui/setup/MappingExport.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_SetupDlgTalvikOrn.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QTableWidgetItem>

namespace {

constexpr int ControllerPort = 6178;
// Splits a site's children by position: indexes 0 to 31 are looked at as energizers and 32 onwards
// as I/O cards, so both table fills depend on it.
constexpr int EnergizerSlots = 32;
// The cell holds the device's child index plus one, and deviceOfRow reads it back as a number, so
// its text must stay a plain decimal.
constexpr int IdColumn = 0;
// Energizer table: ID, Energizer, R40/R4X, Enabled, Mapping.
constexpr int DetectTypeColumn = 2;
constexpr int EnergizerEnabledColumn = 3;
// I/O-card table: ID, IOCard, Enabled, Mapping.
constexpr int IoCardEnabledColumn = 2;
constexpr int EnergizerTab = 0;
constexpr int IoCardTab = 1;

const char *const TextModeEnergizersKey = "withTextEnerg";
const char *const TextModeIoCardsKey = "withTextIOCard";

// Types other than R4X and R40 read as Auto. The texts have to match the entries of
// detectTypeDelegate, as comboClosed turns the cell's text back into a type through them.
QString detectTypeText(int type)
{
    switch (type) {
    case DetectType::R4X:
        return QStringLiteral("R4X");
    case DetectType::R40:
        return QStringLiteral("R40");
    default:
        return QStringLiteral("Auto");
    }
}

// A new table item is editable and checkable by default; both flags are taken off here, and a
// device's Enabled cell puts the check flag back for itself.
QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
    return item;
}

} // namespace

SetupDlgTalvikOrn::SetupDlgTalvikOrn(const RightsGate &rights, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SetupDlgTalvikOrn)
    , stateModel(energizerStatesModel)
    , elementModel(workspaceTreeModel)
    , m_right(this, rights, OrnSetup, tr("set up sites"))
{
    ui->setupUi(this);
    CharacterBound::apply(ui->edtName, Velkor::MaxNameLength);
    qRegisterMetaType<Node *>("Node*");
    {
        const std::unique_ptr<QSettings> settings = VelkorPalisor::Configuration::openSettings();
        textModeEnergizers = settings->value(TextModeEnergizersKey, false).toBool();
        textModeIoCards = settings->value(TextModeIoCardsKey, false).toBool();
    }
    ui->chckTextFile->setChecked(textModeEnergizers);

    ui->tableEnergizers->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->tableIOCards->setContextMenuPolicy(Qt::CustomContextMenu);
    contextMenu = new QMenu(this);
    for (QTableWidget *table : {ui->tableEnergizers, ui->tableIOCards}) {
        table->setColumnWidth(0, 50);
        table->setColumnWidth(1, 140);
    }
    detectTypeDelegate = new ComboboxDelegate({{QStringLiteral("Auto"), DetectType::Auto, QColor(0, 255, 0)},
                                               {QStringLiteral("R4X"), DetectType::R4X, QColor(232, 183, 98)},
                                               {QStringLiteral("R40"), DetectType::R40, QColor(255, 0, 0)}},
                                              ui->tableEnergizers);
    ui->tableEnergizers->setItemDelegateForColumn(DetectTypeColumn, detectTypeDelegate);

    connect(detectTypeDelegate, &ComboboxDelegate::editorClose, this, &SetupDlgTalvikOrn::comboClosed);
    connect(ui->btnExportMapping, &QToolButton::clicked, this, &SetupDlgTalvikOrn::exportMapping);
    connect(ui->cbOrns, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { ornChanged(ui->cbOrns->currentText()); });
    for (QTableWidget *table : {ui->tableEnergizers, ui->tableIOCards}) {
        connect(table, &QTableWidget::itemClicked, this, &SetupDlgTalvikOrn::itemClicked);
        connect(table, &QWidget::customContextMenuRequested, this, &SetupDlgTalvikOrn::onTreeViewContextMenu);
    }
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &SetupDlgTalvikOrn::currentTabChanged);
    // setChecked does not emit clicked, so the calls to it in ornChanged, currentTabChanged and
    // runSetup run neither withTextClicked nor chkClick.
    connect(ui->chckTextFile, &QCheckBox::clicked, this, &SetupDlgTalvikOrn::withTextClicked);
    connect(ui->chkAlarmSensorMode, &QCheckBox::clicked, this, &SetupDlgTalvikOrn::chkClick);
    connect(ui->chkReverseLogic, &QCheckBox::clicked, this, &SetupDlgTalvikOrn::chkClick);

    // The dialog keeps raw Node pointers in currentSite, stateRoot and the combo box, so it has to
    // drop them while the model is still only about to remove or reset its rows.
    if (stateModel) {
        connect(stateModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SetupDlgTalvikOrn::forgetSitesLeaving);
        connect(stateModel, &QAbstractItemModel::modelAboutToBeReset, this, &SetupDlgTalvikOrn::forgetAllSites);
    }
}

SetupDlgTalvikOrn::~SetupDlgTalvikOrn()
{
    delete ui;
}

// A false result means the authorisation was refused; a cancelled dialog also gives true. Without
// a unit that has a site, the combo box stays visible and the tables act on the site chosen there.
bool SetupDlgTalvikOrn::runSetup(ControlUnitAbstract *unit)
{
    if (!m_right.gate().authorize(OrnSetup, tr("set up sites"), parentWidget()))
        return false;
    stateRoot = stateModel ? stateModel->rootNode() : nullptr;
    if (stateRoot) {
        for (Node *site : qAsConst(stateRoot->children))
            ui->cbOrns->addItem(site->data(0).toString(), QVariant::fromValue(site));
    }
    auto *siteUnit = qobject_cast<ControlUnitQX *>(unit);
    if (!siteUnit || !siteUnit->site()) {
        ui->cbOrns->show();
        ui->edtIP->hide();
        ui->edtName->hide();
        ui->lblAction->setText(tr("Select QX5 system"));
        exec();
        return true;
    }

    // The site is held by its unit and its map item, which a workspace change may
    // delete while the dialog is open.
    QPointer<ControlUnitQX> guardedUnit(siteUnit);
    QPointer<EnergizerSite> site(siteUnit->site());
    QPointer<GraphicsTalvik> item(GraphicsTalvik::of(site));
    Node *siteNode = site->siteNode();
    Node *stateRow = site->stateNode();
    stateRow->setData(0, siteNode->data(0));
    // The hidden combo box still selects the site: a change of index runs ornChanged, which sets
    // currentSite and fills both tables. The first entry needs no change, as adding it to the
    // empty box made it current.
    ui->cbOrns->setCurrentIndex(ui->cbOrns->findData(QVariant::fromValue(stateRow)));
    ui->cbOrns->hide();
    ui->edtIP->setText(siteNode->data(1).toString());
    ui->edtName->setText(siteNode->data(0).toString());
    ui->edtIP->show();
    ui->edtName->show();
    ui->chkAlarmSensorMode->setChecked(siteUnit->alarmSensorMode());
    ui->chkReverseLogic->setChecked(siteUnit->reverseLogic());
    ui->lblAction->setText(tr("Please indicate the IP address"));
    // exec() runs its own event loop, so the unit, the site and the right are checked again before
    // anything is changed.
    if (exec() != QDialog::Accepted || !guardedUnit || !site || !m_right.holds())
        return true;

    const QString ip = ui->edtIP->text();
    const QString name = ui->edtName->text();
    const bool sensorMode = ui->chkAlarmSensorMode->isChecked();
    const bool reverseLogic = ui->chkReverseLogic->isChecked();
    audit(name, tr("address %1, port %2, alarm sensor mode %3, reverse logic %4")
                    .arg(ip, QString::number(ControllerPort), sensorMode ? tr("on") : tr("off"),
                         reverseLogic ? tr("on") : tr("off")));
    // Unit and site each take the address, port and modes, so both are brought in step, and
    // connect() comes last so that it starts from the new values.
    guardedUnit->setHost(ip);
    guardedUnit->setPort(ControllerPort);
    guardedUnit->setAlarmSensorMode(sensorMode);
    guardedUnit->setReverseLogic(reverseLogic);
    site->setIp(ip);
    site->setPort(ControllerPort);
    site->setAlarmSensorMode(sensorMode);
    site->setReverseLogic(reverseLogic);
    if (item)
        item->setName(name);
    stateRow->setData(0, name);
    siteNode->setData(0, name);
    if (stateModel)
        stateModel->updateNode(stateRow);
    if (elementModel)
        elementModel->updateNode(siteNode);
    guardedUnit->connect();
    return true;
}

void SetupDlgTalvikOrn::audit(const QString &site, const QString &change)
{
    emit writeUserActionLog(QStringLiteral("Setup"), tr("Site %1: %2").arg(site, change));
}

// Takes the site from the combo box's stored node, not from the text passed in, and copies its
// unit's modes into the check boxes. With no current entry currentSite becomes null and both
// tables end up empty.
void SetupDlgTalvikOrn::ornChanged(QString value)
{
    Q_UNUSED(value)
    currentSite = ui->cbOrns->currentData().value<Node *>();
    if (currentSite && theDataCenter) {
        if (ControlUnitAbstract *unit = theDataCenter->unitOfNode(currentSite->twin)) {
            ui->chkAlarmSensorMode->setChecked(unit->alarmSensorMode());
            ui->chkReverseLogic->setChecked(unit->reverseLogic());
        }
    }
    ui->tabWidget->setCurrentIndex(EnergizerTab);
    fillEnergizerTable();
    ui->tabWidget->setCurrentIndex(IoCardTab);
    fillIoCardTable();
    // Coming back from the I/O-card tab raises currentTabChanged, which loads the energizer text
    // mode and sets the enabled flags of the global row that was just rebuilt.
    ui->tabWidget->setCurrentIndex(EnergizerTab);
}

void SetupDlgTalvikOrn::addEnabledAndMappingCells(QTableWidget *table, int row, int enabledColumn,
                                                  const Node *stateRow)
{
    auto *enabled = readOnlyItem(tr("Enabled"));
    enabled->setFlags(enabled->flags() | Qt::ItemIsUserCheckable);
    enabled->setCheckState(stateRow->twin && stateRow->twin->enabled ? Qt::Checked : Qt::Unchecked);
    table->setItem(row, enabledColumn, enabled);
    // The mapping column follows the enabled one: 3 gives 4 for energizers, 2 gives 3 for I/O
    // cards.
    const int mappingColumn = enabledColumn + 1;
    auto *mapping = readOnlyItem(QString());
    table->setItem(row, mappingColumn, mapping);
    // The button covers an empty item that tells showMapping which row was pressed; the row is
    // read at the click, not fixed here.
    table->setCellWidget(row, mappingColumn,
                         createEditButtonCell(table, [this, table, mapping] { showMapping(table, mapping); }));
}

void SetupDlgTalvikOrn::fillEnergizerTable()
{
    QTableWidget *table = ui->tableEnergizers;
    table->setRowCount(0);
    if (!currentSite)
        return;
    // Row 0 stands for the whole site rather than a device. Its ID 0 matches no child, so loops
    // over devices begin at row 1, and its Enabled cell has no check box.
    table->insertRow(0);
    auto *globalName = readOnlyItem(tr("Global energizers"));
    QFont bold = globalName->font();
    bold.setBold(true);
    globalName->setFont(bold);
    table->setItem(0, IdColumn, readOnlyItem(QStringLiteral("0")));
    table->setItem(0, 1, globalName);
    table->setItem(0, DetectTypeColumn, readOnlyItem(QString()));
    table->setItem(0, EnergizerEnabledColumn, readOnlyItem(tr("Enabled")));
    auto *mapping = readOnlyItem(QString());
    table->setItem(0, 4, mapping);
    table->setCellWidget(0, 4, createEditButtonCell(table, [this, table, mapping] { showMapping(table, mapping); }));

    // A site with fewer children than slots ends the loop early, and other node types are passed
    // over, so a row number need not equal the ID: if child 0 is no energizer but child 1 is,
    // child 1 sits in row 1 with ID 2.
    const int energizers = qMin(EnergizerSlots, currentSite->childCount());
    for (int index = 0; index < energizers; ++index) {
        const Node *stateRow = currentSite->child(index);
        if (!stateRow->twin || stateRow->twin->type != NodeType::Energizer)
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, IdColumn, readOnlyItem(QString::number(index + 1)));
        table->setItem(row, 1, readOnlyItem(stateRow->data(0).toString()));
        // A plain item stays editable, which lets detectTypeDelegate open its editor on this cell.
        table->setItem(row, DetectTypeColumn, new QTableWidgetItem(detectTypeText(stateRow->detectType())));
        addEnabledAndMappingCells(table, row, EnergizerEnabledColumn, stateRow);
    }
}

void SetupDlgTalvikOrn::fillIoCardTable()
{
    QTableWidget *table = ui->tableIOCards;
    table->setRowCount(0);
    if (!currentSite)
        return;
    // I/O cards begin at child 32, so the lowest possible ID is 33. This table has no global row,
    // so its devices start at row 0.
    for (int index = EnergizerSlots; index < currentSite->childCount(); ++index) {
        const Node *stateRow = currentSite->child(index);
        if (!stateRow->twin || stateRow->twin->type != NodeType::IOCard)
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, IdColumn, readOnlyItem(QString::number(index + 1)));
        table->setItem(row, 1, readOnlyItem(stateRow->data(0).toString()));
        addEnabledAndMappingCells(table, row, IoCardEnabledColumn, stateRow);
    }
}

// Turns a row back into its state-tree node: ID 33 gives child 32. The result is null without a
// site or an ID cell. Callers keep the global energizer row out, as its ID would ask for child -1.
Node *SetupDlgTalvikOrn::deviceOfRow(const QTableWidget *table, int row) const
{
    const QTableWidgetItem *id = table->item(row, IdColumn);
    if (!currentSite || !id)
        return nullptr;
    return currentSite->child(id->text().toInt() - 1);
}

// A device shows in two trees, the state row in one and its twin in the other, so both are told
// after a change.
void SetupDlgTalvikOrn::updateNodes(Node *stateRow)
{
    if (stateModel)
        stateModel->updateNode(stateRow);
    if (elementModel && stateRow->twin)
        elementModel->updateNode(stateRow->twin);
}

void SetupDlgTalvikOrn::itemClicked(QTableWidgetItem *item)
{
    QTableWidget *table = item->tableWidget();
    const bool enabledCell = table == ui->tableEnergizers
        ? item->column() == EnergizerEnabledColumn && item->row() >= 1
        : item->column() == IoCardEnabledColumn;
    if (!enabledCell)
        return;
    Node *device = deviceOfRow(table, item->row());
    const bool on = item->checkState() != Qt::Unchecked;
    // A click beside the check box leaves its state as it was; comparing with the node keeps such
    // a click from writing an audit entry.
    if (!device || device->enabled == on || !m_right.holds())
        return;
    device->setEnabled(on);
    updateNodes(device);
    audit(currentSite->data(0).toString(),
          tr("%1 %2").arg(device->data(0).toString(), on ? tr("enabled") : tr("disabled")));
    emit devicesEnabledChanged();
}

void SetupDlgTalvikOrn::comboClosed()
{
    QTableWidget *table = ui->tableEnergizers;
    const int row = table->currentRow();
    if (row < 1)
        return;
    // Moving the current cell makes the view commit the editor's text and close it.
    table->setCurrentCell(row, 1);
    table->setCurrentCell(row, DetectTypeColumn);
    Node *device = deviceOfRow(table, row);
    // Read after the move above, as the item holds the old text until the editor is committed.
    const QString text = table->item(row, DetectTypeColumn)->text();
    const int type = detectTypeDelegate->dataOf(text).toInt();
    if (!device || device->detectType() == type || !m_right.holds())
        return;
    device->setDetectType(type);
    updateNodes(device);
    audit(currentSite->data(0).toString(), tr("%1 detect type %2").arg(device->data(0).toString(), text));
}

// One menu serves both tables: it is emptied, then filled by the column under the pointer. The
// I/O-card table offers the check actions on every column, the energizer table just on Enabled;
// its columns other than that and the detect type leave the menu empty.
void SetupDlgTalvikOrn::onTreeViewContextMenu(QPoint point)
{
    auto *table = qobject_cast<QTableWidget *>(sender());
    if (!table)
        return;
    contextMenu->clear();
    const int column = table->columnAt(point.x());
    if (table == ui->tableEnergizers && column == DetectTypeColumn) {
        for (const QString &type : {QStringLiteral("Auto"), QStringLiteral("R4X"), QStringLiteral("R40")})
            connect(contextMenu->addAction(type), &QAction::triggered, this, &SetupDlgTalvikOrn::setDetectType);
    } else if (table == ui->tableIOCards || column == EnergizerEnabledColumn) {
        QAction *all = contextMenu->addAction(tr("All checked"));
        all->setObjectName(QStringLiteral("AllChecked"));
        connect(all, &QAction::triggered, this, &SetupDlgTalvikOrn::checkAll);
        QAction *none = contextMenu->addAction(tr("All unchecked"));
        none->setObjectName(QStringLiteral("AllUnChecked"));
        connect(none, &QAction::triggered, this, &SetupDlgTalvikOrn::checkAll);
    }
    contextMenu->popup(table->viewport()->mapToGlobal(point));
}

// Switches the devices of the tab showing. setCheckState raises no itemClicked, so each node is
// changed here directly, and one audit entry and one devicesEnabledChanged stand for the whole
// batch.
void SetupDlgTalvikOrn::checkAll()
{
    auto *action = qobject_cast<QAction *>(sender());
    const bool enable = !action || action->text() != tr("All unchecked");
    if (!currentSite || !m_right.holds())
        return;
    const bool energizers = ui->tabWidget->currentIndex() == EnergizerTab;
    QTableWidget *table = energizers ? ui->tableEnergizers : ui->tableIOCards;
    const int column = energizers ? EnergizerEnabledColumn : IoCardEnabledColumn;
    for (int row = energizers ? 1 : 0; row < table->rowCount(); ++row) {
        table->item(row, column)->setCheckState(enable ? Qt::Checked : Qt::Unchecked);
        if (Node *device = deviceOfRow(table, row)) {
            device->setEnabled(enable);
            updateNodes(device);
        }
    }
    const QString devices = energizers ? tr("every energizer") : tr("every I/O card");
    audit(currentSite->data(0).toString(), tr("%1 %2").arg(devices, enable ? tr("enabled") : tr("disabled")));
    emit devicesEnabledChanged();
}

void SetupDlgTalvikOrn::setDetectType()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString text = action->text();
    // The caption serves both as the key to the type and as the new cell text, so the menu's
    // captions have to stay untranslated.
    const int type = text == QLatin1String("R40") ? DetectType::R40
        : text == QLatin1String("R4X")            ? DetectType::R4X
                                                  : DetectType::Auto;
    if (!currentSite || !m_right.holds())
        return;
    audit(currentSite->data(0).toString(), tr("every energizer's detect type %1").arg(text));
    QTableWidget *table = ui->tableEnergizers;
    for (int row = 1; row < table->rowCount(); ++row) {
        table->item(row, DetectTypeColumn)->setText(text);
        if (Node *device = deviceOfRow(table, row)) {
            device->setDetectType(type);
            updateNodes(device);
        }
    }
}

// Opens the mapping of the pressed row's site-tree node. The global energizer row is tested first,
// because it leads to the site's own node and has no device for deviceOfRow to find.
void SetupDlgTalvikOrn::showMapping(QTableWidget *table, QTableWidgetItem *item)
{
    if (!currentSite || !currentSite->twin)
        return;
    Node *mapped = nullptr;
    if (table == ui->tableEnergizers && item->row() == 0) {
        mapped = currentSite->twin;
    } else if (Node *device = deviceOfRow(table, item->row())) {
        mapped = device->twin;
    }
    if (!mapped)
        return;
    MappingDlg dialog(m_right.gate(), this);
    connect(&dialog, &MappingDlg::writeUserActionLog, this, &SetupDlgTalvikOrn::writeUserActionLog);
    const bool energizers = table == ui->tableEnergizers;
    dialog.textMode = ui->chckTextFile->isChecked();
    // The mapping dialog also needs the mode of the table not opened, which the check box does not
    // show, so it comes from the stored field.
    dialog.otherPageTextMode = energizers ? textModeIoCards : textModeEnergizers;
    if (energizers)
        dialog.showEnergizerMapping(mapped);
    else
        dialog.showIoCardMapping(mapped);
}

// Gathers the devices in table order, which is child order, and passes on their site-tree nodes,
// because the relay and input maps are kept there and not in the state rows.
void SetupDlgTalvikOrn::exportMapping()
{
    const bool energizers = ui->tabWidget->currentIndex() == EnergizerTab;
    const auto kind = energizers ? MappingExport::EnergizerMapTextFile : MappingExport::IoCardMapTextFile;
    const QString path =
        Prompt::saveFileName(this, tr("Save File"), MappingExport::defaultFileName(kind), tr("TXT Files (*.txt)"));
    if (path.isEmpty() || !currentSite || !m_right.holds())
        return;
    const SafeSaveFile::Identity chosenFolder = SafeSaveFile::folderOf(path);
    QTableWidget *table = energizers ? ui->tableEnergizers : ui->tableIOCards;
    QVector<Node *> devices;
    for (int row = energizers ? 1 : 0; row < table->rowCount(); ++row) {
        if (Node *device = deviceOfRow(table, row))
            devices.append(device->twin);
    }
    QString refusal;
    const QByteArray content = MappingExport::fileContent(kind, devices, &refusal);
    // A refusal means that an enabled device holds more than one mapping; returning here leaves a
    // file already at the path untouched.
    if (!refusal.isEmpty()) {
        Prompt::critical(this, tr("Error"), refusal);
        return;
    }
    const QString error = MappingExport::writeFile(path, content, chosenFolder);
    if (!error.isEmpty())
        Prompt::critical(this, tr("Error"), tr("The mapping file %1 could not be written:\n%2").arg(path, error));
}

void SetupDlgTalvikOrn::setFirstEnergizerRowEnabled(bool enable)
{
    QTableWidget *table = ui->tableEnergizers;
    if (table->rowCount() == 0)
        return;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (QTableWidgetItem *item = table->item(0, column))
            item->setFlags(enable ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    }
}

// One check box serves both tabs, so the stored mode of the tab being entered is loaded into it
// here; withTextClicked writes it back to the field of the tab showing.
void SetupDlgTalvikOrn::currentTabChanged(int tab)
{
    ui->chckTextFile->setChecked(tab == IoCardTab ? textModeIoCards : textModeEnergizers);
    setFirstEnergizerRowEnabled(!ui->chckTextFile->isChecked());
}

void SetupDlgTalvikOrn::withTextClicked()
{
    const bool energizers = ui->tabWidget->currentIndex() == EnergizerTab;
    const bool checked = ui->chckTextFile->isChecked();
    const QString question = energizers ? tr("All mapping for Energizers will be reset.\nContinue?")
                                        : tr("All mapping for IO Cards will be reset.\nContinue?");
    // The click has already flipped the box, so a "No" flips it back; setChecked raises no
    // clicked, so the question is not asked twice.
    if (Prompt::question(this, tr("Warning"), question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        ui->chckTextFile->setChecked(!checked);
        return;
    }
    if (!m_right.holds())
        return;
    if (currentSite)
        audit(currentSite->data(0).toString(),
              tr("%1 mapping reset, text file mode %2")
                  .arg(energizers ? tr("energizer") : tr("I/O card"), checked ? tr("on") : tr("off")));
    const std::unique_ptr<QSettings> settings = VelkorPalisor::Configuration::openSettings();
    QTableWidget *table = energizers ? ui->tableEnergizers : ui->tableIOCards;
    for (int row = energizers ? 1 : 0; row < table->rowCount(); ++row) {
        Node *device = deviceOfRow(table, row);
        if (!device || !device->twin)
            continue;
        if (energizers)
            device->twin->relayMap.clear();
        else
            device->twin->inputMap.clear();
    }
    if (energizers) {
        // Text mode turns the global row off at once; without this call the row would keep its old
        // state until the next tab switch.
        setFirstEnergizerRowEnabled(!checked);
        textModeEnergizers = checked;
        settings->setValue(TextModeEnergizersKey, checked);
    } else {
        // The two global inputs are kept in the settings and not in a card's inputMap, so the
        // reset has to cover them separately.
        settings->setValue(QStringLiteral("GlobalInput1"), false);
        settings->setValue(QStringLiteral("GlobalInput2"), false);
        textModeIoCards = checked;
        settings->setValue(TextModeIoCardsKey, checked);
    }
}

// Applies both boxes at the click, whichever was pressed, to the unit and to its site if it has
// one, without waiting for the dialog to be accepted.
void SetupDlgTalvikOrn::chkClick()
{
    if (!currentSite || !theDataCenter)
        return;
    ControlUnitAbstract *unit = theDataCenter->unitOfNode(currentSite->twin);
    if (!unit || !m_right.holds())
        return;
    const bool sensorMode = ui->chkAlarmSensorMode->isChecked();
    const bool reverseLogic = ui->chkReverseLogic->isChecked();
    audit(currentSite->data(0).toString(),
          tr("alarm sensor mode %1, reverse logic %2")
              .arg(sensorMode ? tr("on") : tr("off"), reverseLogic ? tr("on") : tr("off")));
    unit->setAlarmSensorMode(sensorMode);
    unit->setReverseLogic(reverseLogic);
    if (auto *siteUnit = qobject_cast<ControlUnitQX *>(unit)) {
        if (EnergizerSite *site = siteUnit->site()) {
            site->setAlarmSensorMode(sensorMode);
            site->setReverseLogic(reverseLogic);
        }
    }
}

// Runs before the rows go, so child(row) still gives the leaving nodes. Rows under a valid parent
// are not sites and are ignored.
void SetupDlgTalvikOrn::forgetSitesLeaving(const QModelIndex &parent, int first, int last)
{
    if (!stateRoot || parent.isValid())
        return;
    for (int row = first; row <= last; ++row) {
        Node *site = stateRoot->child(row);
        const int index = ui->cbOrns->findData(QVariant::fromValue(site));
        // currentSite is cleared before the entry is removed, since removeItem may run ornChanged
        // and set a new one. If rows 0 to 1 leave and site 1 becomes current in the first pass,
        // the second pass clears it again.
        if (site == currentSite) {
            currentSite = nullptr;
            ui->tableEnergizers->setRowCount(0);
            ui->tableIOCards->setRowCount(0);
        }
        if (index >= 0) {
            // Removing the item may make another site current, which refills the tables.
            ui->cbOrns->removeItem(index);
        }
    }
}

// No node survives in the dialog after a model reset. The null stateRoot also makes a later
// forgetSitesLeaving return at once.
void SetupDlgTalvikOrn::forgetAllSites()
{
    currentSite = nullptr;
    stateRoot = nullptr;
    // Unblocked, clearing the combo box could call ornChanged, which switches tabs and refills
    // tables; the pointers and rows are dropped by hand here instead.
    const QSignalBlocker blocker(ui->cbOrns);
    ui->cbOrns->clear();
    ui->tableEnergizers->setRowCount(0);
    ui->tableIOCards->setRowCount(0);
}
