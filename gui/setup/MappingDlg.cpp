/*
 * Shows one node's mapping list as a table of check boxes and writes each click back into that
 * list. A show method sets the two node pointers and the page, a build method sorts the list and
 * lays out its blocks of rows, and the click slot finds the box's row and column and hands them to
 * the page's handler. The vertical header items tie rows to entries: a block's header row holds
 * the entry id, the others their index in the block. Boxes report through clicked, which
 * setChecked does not emit, so corrections made by the program start no further round.
 */
#include "gui/setup/MappingDlg.h"

#include "base/model/MapElement.h"
#include "base/model/Node.h"
#include "gui/delegates/TableCells.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_MappingDlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

// Boxes per row on the relay page. Column c is bit c of a relay's value, so bit 12 is the highest
// in use.
constexpr int ConditionColumns = 13;
constexpr int InputColumns = 8;
constexpr int TextModeInputColumns = 4;
// Relay page: a header row, eight relay rows and the "Not latching" row per entry.
constexpr int RelayBlockRows = 10;
constexpr int RelayRows = 8;
// Follows the relay indexes 0 to 7, so the latching row sits nine rows below its block's header.
constexpr int LatchRowIndex = 8;
// Input page: the global block's header and its two rows come first.
constexpr int GlobalBlockRows = 3;
// Places of the two global boxes. A row less one is the action bit, so the checked boxes are
// stored as codedValue[4] = 1 and codedValue[5] = 2.
constexpr int GlobalOnOffRow = 1;
constexpr int GlobalHvLvRow = 2;
constexpr int GlobalOnOffColumn = 4;
constexpr int GlobalHvLvColumn = 5;
// A header and four action rows: energizer block n, counted from 0, starts at row 3 + 5 * n.
constexpr int EnergizerBlockRows = 5;
constexpr int EnergizerRows = 4;
constexpr int HeaderRowHeight = 40;
// Marks a block's header row in its vertical header item, beside the entry id in
// Qt::UserRole (other rows carry their index within the block there).
constexpr int BlockHeaderRole = Qt::UserRole + 1;

// Reads the entry id from a block's header row and the index within the block from the other rows.
// The header therefore sits at row - index - 1: relay 3 of the second relay block is row 13 with
// index 2, and 13 - 2 - 1 gives header row 10. A row without a header item answers -1.
int roleOf(const QTableWidget *table, int row)
{
    const QTableWidgetItem *item = table->verticalHeaderItem(row);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

bool isBlockHeader(const QTableWidget *table, int row)
{
    const QTableWidgetItem *item = table->verticalHeaderItem(row);
    return item && item->data(BlockHeaderRole).toBool();
}

// Null where the cell has no widget, as in header rows and in the columns the global block leaves
// empty. The loops over whole rows rely on that.
QCheckBox *boxAt(const QTableWidget *table, int row, int column)
{
    QWidget *cell = table->cellWidget(row, column);
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}

bool boxChecked(const QTableWidget *table, int row, int column)
{
    const QCheckBox *box = boxAt(table, row, column);
    return box && box->isChecked();
}

void setCellEnabled(QTableWidget *table, int row, int column, bool enable)
{
    if (QWidget *cell = table->cellWidget(row, column))
        cell->setEnabled(enable);
}

// Bits of the boxes of one row, bit c = column c.
quint32 rowMask(const QTableWidget *table, int row, int columns)
{
    // A missing box counts as unchecked. Boxes checked in columns 0 and 3 give 1 + 8 = 9.
    quint32 mask = 0;
    for (int column = 0; column < columns; ++column) {
        if (boxChecked(table, row, column))
            mask |= 1u << column;
    }
    return mask;
}

// Sorts the node's own list, so entry k belongs to block k on the relay page. Being stable, it
// keeps entries that share an id in their previous order.
void sortById(QVector<MapElement> &entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MapElement &a, const MapElement &b) { return a.id < b.id; });
}

void addBlockHeader(QTableWidget *table, int row, const QString &icon, const QString &text, int id,
                    const QString &cellText)
{
    auto *header = new QTableWidgetItem(QIcon(icon), text);
    QFont font = header->font();
    font.setWeight(QFont::Bold);
    header->setFont(font);
    header->setData(Qt::UserRole, id);
    header->setData(BlockHeaderRole, true);
    table->setVerticalHeaderItem(row, header);
    table->setRowHeight(row, HeaderRowHeight);
    // Spans the columns the table has at this moment, so the column count must be settled before
    // blocks are added.
    table->setSpan(row, 0, 1, table->columnCount());
    auto *cell = new QTableWidgetItem(cellText);
    cell->setTextAlignment(Qt::AlignCenter);
    cell->setFlags(Qt::ItemIsEnabled);
    table->setItem(row, 0, cell);
}

void addRowHeader(QTableWidget *table, int row, const QString &text, int index)
{
    auto *header = new QTableWidgetItem(text);
    header->setData(Qt::UserRole, index);
    table->setVerticalHeaderItem(row, header);
}

// Going through zero rows drops the old cell widgets and header items. Setting the new count alone
// would keep those of the rows that remain, with ids of blocks that may be gone.
void clearTable(QTableWidget *table, int rows)
{
    table->setRowCount(0);
    table->clearSpans();
    table->setRowCount(rows);
}

} // namespace

MappingDlg::MappingDlg(const RightsGate &rights, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MappingDlg)
    , m_right(this, rights, OrnSetup, tr("set up sites"))
{
    ui->setupUi(this);
    ui->tableEnergMapping->setHorizontalHeaderLabels(
        {tr("Panic"), tr("Mains\npresent"), tr("Fence1\nHV"), tr("Fence1\nOn"), tr("Fence2\nHV"), tr("Fence2\nOn"),
         tr("Sync\nFail"), tr("Tamper\nActive"), tr("Service\nAlarm"), tr("Gate\nAlarm"), tr("Fence1\nAlarm"),
         tr("Fence2\nAlarm"), tr("Comms\nFail")});
    ui->tableEnergMapping->verticalHeader()->setFixedWidth(160);
    ui->tableCardMapping->verticalHeader()->setFixedWidth(160);
    connect(ui->tableEnergMapping->verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
            &MappingDlg::showMapping);
    connect(ui->tableCardMapping->verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
            &MappingDlg::showMapping);
    // Both add buttons share one slot and so do both remove buttons; the slots tell the pages
    // apart by the stacked widget's current page.
    connect(ui->btnAddCard, &QToolButton::clicked, this, &MappingDlg::addMapping);
    connect(ui->btnAddEnerg, &QToolButton::clicked, this, &MappingDlg::addMapping);
    connect(ui->btnDelCard, &QToolButton::clicked, this, &MappingDlg::removeMapping);
    connect(ui->btnRemoveEnerg, &QToolButton::clicked, this, &MappingDlg::removeMapping);
}

MappingDlg::~MappingDlg()
{
    delete ui;
}

// For the site node the parent is the node itself, for an energizer the site above it; either way
// child(id - 1) finds the card of a block. Both pointers must be set before the page is built,
// which reads them, and the call returns only when the dialog closes.
int MappingDlg::showEnergizerMapping(Node *node)
{
    parentNode = node->type == NodeType::Stage ? node : node->parent();
    mappedNode = node;
    ui->stackedWidget->setCurrentIndex(0);
    setWindowTitle(tr("Set Energizer mapping"));
    ui->lblEnerg->setText(tr("Energizer #%1 to IO Card Mapping").arg(node->address()));
    ui->tableEnergMapping->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableEnergMapping->verticalHeader()->setFixedWidth(150);
    buildEnergizerPage();
    return exec();
}

int MappingDlg::showIoCardMapping(Node *node)
{
    parentNode = node->parent();
    mappedNode = node;
    ui->stackedWidget->setCurrentIndex(1);
    setWindowTitle(tr("Set IOCard mapping"));
    resize(700, height());
    ui->lblCard->setText(tr("IO Card Address #%1 Input Mapping").arg(node->address()));
    ui->tableCardMapping->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableCardMapping->verticalHeader()->setFixedWidth(200);
    buildIoCardPage();
    return exec();
}

QTableWidget *MappingDlg::currentTable() const
{
    return ui->stackedWidget->currentIndex() == 0 ? ui->tableEnergMapping : ui->tableCardMapping;
}

// Rebuilds the whole page from relayMap. Besides drawing, it sorts the list in place and, through
// updateLatchCells, stores latching codes that match the boxes. Opening the page can therefore
// already change an entry: a latching bit for a condition that no relay uses is dropped.
void MappingDlg::buildEnergizerPage()
{
    QVector<MapElement> &entries = mappedNode->relayMap;
    const bool mapped = std::any_of(entries.begin(), entries.end(), [](const MapElement &e) { return e.id != 0; });
    ui->btnAddCard->setVisible(!(textMode && mapped));
    sortById(entries);
    QTableWidget *table = ui->tableEnergMapping;
    clearTable(table, RelayBlockRows * entries.size());
    for (int k = 0; k < entries.size(); ++k) {
        const MapElement &entry = entries.at(k);
        const int header = RelayBlockRows * k;
        addBlockHeader(table, header, QStringLiteral(":/icons/network_adapter.png"),
                       tr("IOCard #%1\nRelay Outputs").arg(entry.id), entry.id,
                       tr("Mapping to IOCard #%1").arg(entry.id));
        for (int index = 0; index <= LatchRowIndex; ++index) {
            const int row = header + 1 + index;
            addRowHeader(table, row, index == LatchRowIndex ? tr("Not latching") : tr("Relay %1").arg(index + 1),
                         index);
            for (int column = 0; column < ConditionColumns; ++column) {
                // The latching code is read through latchingBitOfColumn and written back through
                // toDeviceConditionOrder. The two must stay each other's inverse, or a rebuilt
                // page would show other boxes than the user checked.
                const bool checked = index == LatchRowIndex
                    ? latchingBitOfColumn(entry.latchingCode, column)
                    : (quint32(entry.codedValue[size_t(index)]) >> column) & 1u;
                QWidget *cell = createCheckBoxCell(checked, table, {});
                // The box must stay a direct child of the cell widget, because itemClicked finds
                // the cell through the box's parent.
                connect(cell->findChild<QCheckBox *>(), &QCheckBox::clicked, this, &MappingDlg::itemClicked);
                table->setCellWidget(row, column, cell);
            }
        }
    }
    updateLatchCells();
}

// Rebuilds the input page: the global block at rows 0 to 2, even without a global entry, then one
// block per energizer entry. Here codedValue is indexed by input column and its bits are action
// rows; on the relay page it is indexed by relay row and its bits are columns. Two energizer
// entries give 3 + 5 * 2 = 13 rows.
void MappingDlg::buildIoCardPage()
{
    QVector<MapElement> &entries = mappedNode->inputMap;
    const bool mapped = std::any_of(entries.begin(), entries.end(), [](const MapElement &e) { return e.id != 0; });
    ui->btnAddEnerg->setVisible(!(textMode && mapped));
    sortById(entries);
    const int energizerEntries = int(std::count_if(entries.begin(), entries.end(),
                                                   [](const MapElement &e) { return e.id != 0; }));
    QTableWidget *table = ui->tableCardMapping;
    clearTable(table, GlobalBlockRows + EnergizerBlockRows * energizerEntries);

    auto addBox = [this, table](int row, int column, bool checked) {
        QWidget *cell = createCheckBoxCell(checked, table, {});
        connect(cell->findChild<QCheckBox *>(), &QCheckBox::clicked, this, &MappingDlg::itemClicked);
        table->setCellWidget(row, column, cell);
    };
    addBlockHeader(table, 0, QStringLiteral(":/icons/energizer.png"),
                   tr("Global Energizer Control\nfrom Input Mapping"), 0, tr("Global Energizers Mapping"));
    addRowHeader(table, GlobalOnOffRow, tr("Global On/Off"), 0);
    addRowHeader(table, GlobalHvLvRow, tr("Global HV/LV"), 1);
    addBox(GlobalOnOffRow, GlobalOnOffColumn, false);
    addBox(GlobalHvLvRow, GlobalHvLvColumn, false);

    // Fixed wiring of the export file: inputs 1 to 4 switch zone 1 on/off, zone 2
    // on/off, zone 1 HV/LV and zone 2 HV/LV (the row index is the action bit).
    const int fixedRowOfColumn[TextModeInputColumns] = {0, 2, 1, 3};
    const QStringList actions{tr("Zone1 On/Off"), tr("Zone1 HV/LV"), tr("Zone2 On/Off"), tr("Zone2 HV/LV")};
    int header = GlobalBlockRows;
    for (const MapElement &entry : qAsConst(entries)) {
        if (entry.id == 0) {
            // Id 0 sorts to the front, so the global boxes already show their stored state when
            // the first energizer block asks for it below.
            boxAt(table, GlobalOnOffRow, GlobalOnOffColumn)->setChecked((entry.codedValue[4] >> 0) & 1);
            boxAt(table, GlobalHvLvRow, GlobalHvLvColumn)->setChecked((entry.codedValue[5] >> 1) & 1);
            continue;
        }
        addBlockHeader(table, header, QStringLiteral(":/icons/energizer.png"),
                       tr("Energizer Control #%1\nof IOCard").arg(entry.id), entry.id,
                       tr("Mapping to Energizer #%1").arg(entry.id));
        const bool globalChecked = globalBoxChecked(GlobalOnOffRow) || globalBoxChecked(GlobalHvLvRow);
        for (int bit = 0; bit < EnergizerRows; ++bit) {
            const int row = header + 1 + bit;
            addRowHeader(table, row, actions.at(bit), bit);
            const int columns = textMode ? TextModeInputColumns : InputColumns;
            for (int column = 0; column < columns; ++column) {
                addBox(row, column, (quint32(entry.codedValue[size_t(column)]) >> bit) & 1u);
                // Only the wired row of each column can be clicked, for column 1 the one with
                // index 2, and none while a global box is checked. Bits stored for other rows are
                // still shown.
                if (textMode)
                    setCellEnabled(table, row, column, !globalChecked && fixedRowOfColumn[column] == bit);
            }
        }
        header += EnergizerBlockRows;
    }
    // Passing false below also clears the energizers' own bits, in the boxes and in inputMap. A
    // list that holds both a global input and an energizer's use of the same input loses the
    // latter as soon as the page opens.
    const bool onOff = globalBoxChecked(GlobalOnOffRow);
    const bool hvLv = globalBoxChecked(GlobalHvLvRow);
    if (textMode) {
        setInputColumnEnabled(GlobalHvLvColumn, !onOff && !hvLv);
    } else {
        setInputColumnEnabled(GlobalOnOffColumn, !onOff);
        setInputColumnEnabled(GlobalHvLvColumn, !hvLv);
    }
}

bool MappingDlg::globalBoxChecked(int row) const
{
    return boxChecked(ui->tableCardMapping, row, row == GlobalOnOffRow ? GlobalOnOffColumn : GlobalHvLvColumn);
}

void MappingDlg::audit(const QString &change)
{
    emit writeUserActionLog(QStringLiteral("Setup"),
                            tr("Mapping of %1: %2").arg(mappedNode->data(0).toString(), change));
}

// The search compares cell widgets because a box knows neither its row nor its column. The right
// is asked once the cell is found; if it is refused, the list stays unwritten and the dialog
// closes, although the box itself has already changed.
void MappingDlg::itemClicked()
{
    // The sender is the box; the table holds the cell widget around it.
    const auto *box = qobject_cast<QCheckBox *>(sender());
    const QWidget *cell = box ? box->parentWidget() : nullptr;
    if (!cell)
        return;
    QTableWidget *table = currentTable();
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (table->cellWidget(row, column) != cell)
                continue;
            if (!m_right.holds())
                return;
            // The block's other end (0: the card's global entry) and the row within it.
            const int id = roleOf(table, row - roleOf(table, row) - 1);
            // Ids count from 1 and children from 0, so id 3 is child(2).
            const Node *other = id > 0 && parentNode ? parentNode->child(id - 1) : nullptr;
            const QTableWidgetItem *rowHeader = table->verticalHeaderItem(row);
            audit(tr("%1, %2, column %3 %4")
                      .arg(other ? other->data(0).toString() : tr("global"),
                           rowHeader ? rowHeader->text() : QString(), QString::number(column + 1),
                           box->isChecked() ? tr("on") : tr("off")));
            // Both handlers update boxes in place instead of rebuilding the page, so the box whose
            // click is being handled stays in the table.
            if (table == ui->tableEnergMapping)
                relayBoxClicked(row, column);
            else
                inputBoxClicked(row, column);
            return;
        }
    }
}

// Reads the whole row back, which is why the column is not needed: relay 1 with columns 0 and 3
// checked stores 9 in codedValue[0]. The new value goes into a copy of the first entry with this
// id, and that copy replaces every entry with the id, so they end up equal in all fields.
void MappingDlg::relayBoxClicked(int row, int column)
{
    Q_UNUSED(column)
    QTableWidget *table = ui->tableEnergMapping;
    const int index = roleOf(table, row);
    const auto id = quint16(roleOf(table, row - index - 1));
    QVector<MapElement> &entries = mappedNode->relayMap;
    const auto first = std::find_if(entries.begin(), entries.end(), [id](const MapElement &e) { return e.id == id; });
    if (first == entries.end())
        return;
    MapElement entry = *first;
    if (index == LatchRowIndex)
        entry.latchingCode = latchingCodeOfRow(row);
    else
        entry.codedValue[size_t(index)] = qint32(rowMask(table, row, ConditionColumns));
    for (MapElement &same : entries) {
        if (same.id == id)
            same = entry;
    }
    // Other blocks of the same id show the value they now hold as well.
    for (int header = 0; header < table->rowCount(); header += RelayBlockRows) {
        if (roleOf(table, header) != id || header == row - index - 1)
            continue;
        for (int relay = 0; relay <= LatchRowIndex; ++relay) {
            for (int each = 0; each < ConditionColumns; ++each) {
                const bool checked = relay == LatchRowIndex ? latchingBitOfColumn(entry.latchingCode, each)
                                                            : (quint32(entry.codedValue[size_t(relay)]) >> each) & 1u;
                boxAt(table, header + 1 + relay, each)->setChecked(checked);
            }
        }
    }
    // Must follow the loop above: updateLatchCells stores the code of one block after another, and
    // a block of the same id still showing old boxes would write its old code over the new one.
    updateLatchCells();
}

// Stores one column of one block, with the checked rows as bits: Zone1 On/Off and Zone2 On/Off
// checked in column 0 give 1 + 4 = 5 in codedValue[0]. A click in the global block first opens or
// closes inputs in the energizer blocks.
void MappingDlg::inputBoxClicked(int row, int column)
{
    QTableWidget *table = ui->tableCardMapping;
    const int header = row - roleOf(table, row) - 1;
    const auto id = quint16(roleOf(table, header));
    const bool globalBlock = header == 0;
    // In text mode the energizer inputs open only when both global boxes are off, so unchecking
    // one of them may not be enough. Otherwise each global box rules its own column alone.
    if (globalBlock) {
        if (textMode)
            setInputColumnEnabled(column, !globalBoxChecked(GlobalOnOffRow) && !globalBoxChecked(GlobalHvLvRow));
        else
            setInputColumnEnabled(column, !boxChecked(table, row, column));
    }
    const int rows = globalBlock ? GlobalBlockRows - 1 : EnergizerRows;
    qint32 bits = 0;
    for (int bit = 0; bit < rows; ++bit) {
        if (boxChecked(table, header + 1 + bit, column))
            bits |= 1 << bit;
    }
    QVector<MapElement> &entries = mappedNode->inputMap;
    bool found = false;
    for (MapElement &entry : entries) {
        if (entry.id == id) {
            entry.codedValue[size_t(column)] = bits;
            found = true;
        }
    }
    // Happens only while the list has no global entry yet. Unchecking the box later leaves the
    // entry in place with the value 0.
    if (!found && id == 0) {
        // The global entry goes first, where a page build would sort it.
        MapElement global;
        global.codedValue[size_t(column)] = bits;
        entries.prepend(global);
    }
    // Other blocks of the same energizer show the value they now hold as well.
    for (int other = GlobalBlockRows; other < table->rowCount(); other += EnergizerBlockRows) {
        if (other == header || roleOf(table, other) != id)
            continue;
        for (int bit = 0; bit < EnergizerRows; ++bit) {
            if (QCheckBox *box = boxAt(table, other + 1 + bit, column))
                box->setChecked((bits >> bit) & 1);
        }
    }
}

// Brings the latching row of each block into line with its relay rows. A condition that loses its
// last relay has its latching box unchecked and disabled; when a relay uses it again, the box is
// enabled but stays unchecked.
void MappingDlg::updateLatchCells()
{
    QTableWidget *table = ui->tableEnergMapping;
    QVector<MapElement> &entries = mappedNode->relayMap;
    for (int header = 0; header + RelayBlockRows <= table->rowCount(); header += RelayBlockRows) {
        const int latchRow = header + 1 + LatchRowIndex;
        // A condition can be kept from latching only where a relay of this card uses it.
        for (int column = 0; column < ConditionColumns; ++column) {
            bool used = false;
            for (int relay = 0; relay < RelayRows && !used; ++relay)
                used = boxChecked(table, header + 1 + relay, column);
            setCellEnabled(table, latchRow, column, used);
            if (!used)
                boxAt(table, latchRow, column)->setChecked(false);
        }
        // Read after the column loop, so the stored code leaves out the boxes just unchecked.
        const auto id = quint16(roleOf(table, header));
        const quint16 code = latchingCodeOfRow(latchRow);
        for (MapElement &entry : entries) {
            if (entry.id == id)
                entry.latchingCode = code;
        }
    }
}

quint16 MappingDlg::latchingCodeOfRow(int row) const
{
    return toDeviceConditionOrder(rowMask(ui->tableEnergMapping, row, ConditionColumns));
}

// Opens or closes inputs of the energizer blocks after a global box has changed. Outside text mode
// it treats one column; in text mode the column is ignored and the energizer inputs go together.
// Closing also unchecks the boxes and clears their stored bits, while opening only enables them,
// so cleared inputs do not come back.
void MappingDlg::setInputColumnEnabled(int column, bool enable)
{
    QTableWidget *table = ui->tableCardMapping;
    if (textMode) {
        if (enable) {
            // The fixed wiring of the first energizer block.
            const int header = GlobalBlockRows;
            // These four cells repeat fixedRowOfColumn from buildIoCardPage: column 1 has row
            // index 2, hence header + 1 + 2. The two must change together, or a global click would
            // open other boxes than a fresh page does. Without an energizer block there is nothing
            // to open.
            if (table->rowCount() >= header + EnergizerBlockRows) {
                setCellEnabled(table, header + 1, 0, true);
                setCellEnabled(table, header + 3, 1, true);
                setCellEnabled(table, header + 2, 2, true);
                setCellEnabled(table, header + 4, 3, true);
            }
            return;
        }
        // Runs over the columns of the whole table; those beyond the text mode inputs have no
        // widget, and both calls skip them.
        for (int row = GlobalBlockRows; row < table->rowCount(); ++row) {
            if (isBlockHeader(table, row))
                continue;
            for (int each = 0; each < table->columnCount(); ++each) {
                setCellEnabled(table, row, each, false);
                clearInputBit(row, each);
            }
        }
        return;
    }
    for (int row = GlobalBlockRows; row < table->rowCount(); ++row) {
        if (isBlockHeader(table, row))
            continue;
        setCellEnabled(table, row, column, enable);
        if (!enable)
            clearInputBit(row, column);
    }
}

// Unchecking by program reaches no click handler, so the stored bit is cleared here: with bit 2, a
// value of 6 becomes 2. All entries with the block's id are changed.
void MappingDlg::clearInputBit(int row, int column)
{
    QTableWidget *table = ui->tableCardMapping;
    QCheckBox *box = boxAt(table, row, column);
    if (!box)
        return;
    box->setChecked(false);
    const int bit = roleOf(table, row);
    const auto id = quint16(roleOf(table, row - bit - 1));
    for (MapElement &entry : mappedNode->inputMap) {
        if (entry.id == id)
            entry.codedValue[size_t(column)] &= ~(1 << bit);
    }
}

// Appends an entry for the device the user picks and rebuilds the page. The right is asked last,
// after the chooser has closed: cancelling brings up no refusal, and a right lost while the
// chooser was open still stops the change.
void MappingDlg::addMapping()
{
    const bool relayPage = ui->stackedWidget->currentIndex() == 0;
    if (relayPage && textMode && !mappedNode->relayMap.isEmpty()) {
        Prompt::warning(this, tr("Warning"),
                        tr("You arleady have one mapped card.\nPlease note:\nNo text file can be created\ndue to "
                           "multiple mapping from an energizer"));
        return;
    }
    CommonDlg chooser(this);
    Node *chosen = chooser.selectNode(relayPage ? 1 : 2, parentNode);
    // Mappings tie devices of one site: the controller evaluates them on its own.
    if (!chosen || chooser.result() != QDialog::Accepted || chosen->parent() != parentNode || !m_right.holds())
        return;
    MapElement entry;
    // The inverse of child(id - 1): the device in row 0 gets id 1, which leaves 0 to the global
    // entry.
    entry.id = quint16(chosen->row() + 1);
    audit(tr("mapping to %1 added").arg(chosen->data(0).toString()));
    if (relayPage) {
        mappedNode->relayMap.append(entry);
        buildEnergizerPage();
    } else {
        mappedNode->inputMap.append(entry);
        buildIoCardPage();
    }
}

// Works on the table's current row, which must be a block's header; asking for an id above 0 keeps
// the global block from being removed. All entries with the id are erased, so blocks that share it
// disappear together.
void MappingDlg::removeMapping()
{
    QTableWidget *table = currentTable();
    const int row = table->currentRow();
    if (row < 0 || !isBlockHeader(table, row) || roleOf(table, row) <= 0)
        return;
    if (!m_right.holds())
        return;
    const auto id = quint16(roleOf(table, row));
    const auto sameId = [id](const MapElement &e) { return e.id == id; };
    const Node *device = parentNode ? parentNode->child(id - 1) : nullptr;
    audit(tr("mapping to %1 removed").arg(device ? device->data(0).toString() : QString::number(id)));
    if (table == ui->tableEnergMapping) {
        QVector<MapElement> &entries = mappedNode->relayMap;
        entries.erase(std::remove_if(entries.begin(), entries.end(), sameId), entries.end());
        buildEnergizerPage();
    } else {
        QVector<MapElement> &entries = mappedNode->inputMap;
        entries.erase(std::remove_if(entries.begin(), entries.end(), sameId), entries.end());
        buildIoCardPage();
    }
}

// Opens the device's page of the other kind, modally over this one. The two pages edit separate
// lists, relayMap of one node and inputMap of the other, and nothing is copied between them.
void MappingDlg::showMapping(int row)
{
    QTableWidget *table = currentTable();
    if (!isBlockHeader(table, row) || roleOf(table, row) <= 0)
        return;
    Node *device = parentNode->child(roleOf(table, row) - 1);
    if (!device)
        return;
    // The nested page shares the gate but has its own right check, so a refusal there closes that
    // page alone; this one asks again at its next change.
    MappingDlg nested(m_right.gate(), this);
    connect(&nested, &MappingDlg::writeUserActionLog, this, &MappingDlg::writeUserActionLog);
    // Set before the show call, because building the page already depends on textMode. The modes
    // swap places at each level, so a page opened from the nested one gets this page's mode again.
    nested.textMode = otherPageTextMode;
    nested.otherPageTextMode = textMode;
    if (table == ui->tableEnergMapping)
        nested.showIoCardMapping(device);
    else
        nested.showEnergizerMapping(device);
}
