/*
 * Lets the user edit the alarm conditions in a table and turns the rows back into conditions. fill
 * builds the rows from the configuration, the level delegate and the double click change them in
 * place, and store reads them all back. Values without a column of their own travel in the items'
 * user data, so addRow and conditions must agree on which cell carries what. Colours follow from
 * the level when its editor closes, or from a choice by hand.
 */
#include "gui/admin/AlarmConditionsPage.h"

#include "base/settings/Configuration.h"
#include "gui/delegates/ComboboxDelegate.h"
#include "gui/delegates/TableCells.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_SettingDlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>

namespace {

// Uses the dialog's translation context, the same one the QT_TRANSLATE_NOOP marks name; with
// another context the marked texts would not be found.
QString translated(const char *text)
{
    return QCoreApplication::translate("SettingDlg", text);
}

} // namespace

// The table does not take ownership of a column delegate, so the delegate is parented to this
// page.
AlarmConditionsPage::AlarmConditionsPage(Ui::SettingDlg &ui, QWidget *dialog)
    : QObject(dialog)
    , ui(ui)
    , m_dialog(dialog)
    , m_levelDelegate(new ComboboxDelegate(levels(), this))
{
    QTableWidget *table = ui.tableAlarmCond;
    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({translated(QT_TRANSLATE_NOOP("SettingDlg", "Condition")),
                                      translated(QT_TRANSLATE_NOOP("SettingDlg", "Alarm priority")),
                                      translated(QT_TRANSLATE_NOOP("SettingDlg", "Color")),
                                      translated(QT_TRANSLATE_NOOP("SettingDlg", "Active")),
                                      translated(QT_TRANSLATE_NOOP("SettingDlg", "Send email"))});
    const int widths[] = {190, 110, 70, 80, 80};
    for (int column = 0; column < 5; ++column)
        table->setColumnWidth(column, widths[column]);
    // The last column takes the remaining width, so its 80 above does not hold once the table is
    // wider.
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(24);
    table->setAlternatingRowColors(true);
    table->setItemDelegateForColumn(LevelColumn, m_levelDelegate);
    connect(m_levelDelegate, &ComboboxDelegate::editorClose, this, &AlarmConditionsPage::comboClosed);
    connect(table, &QTableWidget::cellDoubleClicked, this, &AlarmConditionsPage::selectColor);
}

QList<ComboboxItem> AlarmConditionsPage::levels()
{
    // The level texts are the stored AlarmStatusName values: never translated.
    return {{QStringLiteral("OK"), 0, QColor(0, 255, 0)},
            {QStringLiteral("Warning"), 1, QColor(232, 183, 98)},
            {QStringLiteral("Critical"), 2, QColor(255, 0, 0)},
            {QStringLiteral("Failure"), 3, QColor(255, 165, 0)},
            {QStringLiteral("Tamper"), 4, QColor(255, 0, 255)}};
}

QColor AlarmConditionsPage::levelColor(const QString &levelText)
{
    // Case is ignored: "critical" gives the red of "Critical". An unknown text gives an invalid
    // colour, which callers can tell from a real one.
    for (const ComboboxItem &level : levels()) {
        if (level.text.compare(levelText, Qt::CaseInsensitive) == 0)
            return level.color;
    }
    return {};
}

void AlarmConditionsPage::fill(const VelkorPalisor::Configuration &configuration)
{
    // Removes the rows of an earlier fill, which would otherwise be stored twice.
    ui.tableAlarmCond->setRowCount(0);
    for (const AlarmCondition &condition : configuration.alarmConditions)
        addRow(condition);
}

void AlarmConditionsPage::addRow(const AlarmCondition &condition)
{
    QTableWidget *table = ui.tableAlarmCond;
    const int row = table->rowCount();
    table->insertRow(row);

    auto *name = new QTableWidgetItem(condition.alarmHumanName);
    // The parameter name is not shown; conditions reads it back from here. The item is not
    // editable, so the name stays as configured.
    name->setData(Qt::UserRole, condition.deviceParamName);
    name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    table->setItem(row, ConditionColumn, name);

    // Keeps the default flags and so stays editable, which the level delegate needs. The kind
    // rides along as hidden data.
    auto *level = new QTableWidgetItem(condition.alarmStatusName);
    level->setData(Qt::UserRole, condition.kind);
    table->setItem(row, LevelColumn, level);

    auto *color = new QTableWidgetItem;
    color->setBackground(condition.alarmColor);
    // Enabled but not editable: a double click opens no text editor and is left to selectColor.
    color->setFlags(Qt::ItemIsEnabled);
    table->setItem(row, ColorColumn, color);

    // The two flags are cell widgets, not items, so they must be read through isChecked and not
    // through item().
    table->setCellWidget(row, ActiveColumn, createCheckBoxCell(condition.active, table, {}));
    table->setCellWidget(row, SendEmailColumn, createCheckBoxCell(condition.sendEmail, table, {}));
}

bool AlarmConditionsPage::isChecked(int row, int column) const
{
    // The box is looked up inside the cell's widget; a cell without one counts as unchecked.
    const QWidget *cell = ui.tableAlarmCond->cellWidget(row, column);
    const auto *box = cell ? cell->findChild<QCheckBox *>() : nullptr;
    return box && box->isChecked();
}

QList<AlarmCondition> AlarmConditionsPage::conditions() const
{
    const QTableWidget *table = ui.tableAlarmCond;
    QList<AlarmCondition> list;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The three items are used without a null check because addRow sets them for every row; a
        // row added in another way must do the same.
        const QTableWidgetItem *name = table->item(row, ConditionColumn);
        const QTableWidgetItem *level = table->item(row, LevelColumn);
        const QTableWidgetItem *color = table->item(row, ColorColumn);
        AlarmCondition condition;
        condition.kind = level->data(Qt::UserRole).toInt();
        condition.deviceParamName = name->data(Qt::UserRole).toString();
        condition.alarmHumanName = name->text();
        condition.alarmStatusName = level->text();
        // A text that is no level is kept as it is, at level 0.
        condition.alarmStatus = m_levelDelegate->dataOf(level->text()).toInt();
        // A brush without a style still reports black, so an uncoloured cell must be caught here
        // or it would be stored as black.
        const QBrush background = color->background();
        condition.alarmColor = background.style() == Qt::NoBrush ? QColor() : background.color();
        condition.active = isChecked(row, ActiveColumn);
        condition.sendEmail = isChecked(row, SendEmailColumn);
        list.append(condition);
    }
    return list;
}

void AlarmConditionsPage::store(VelkorPalisor::Configuration &configuration) const
{
    configuration.setAlarmConditions(conditions());
}

void AlarmConditionsPage::selectColor(int row, int column)
{
    if (column != ColorColumn)
        return;
    // An invalid colour means that none was chosen, and the cell keeps its old one. A colour
    // chosen here lasts until the row's level editor next closes, since comboClosed recolours the
    // row.
    const QColor chosen = Prompt::color(QColor(), m_dialog);
    if (chosen.isValid())
        ui.tableAlarmCond->item(row, ColorColumn)->setBackground(chosen);
}

void AlarmConditionsPage::comboClosed()
{
    QTableWidget *table = ui.tableAlarmCond;
    const int row = table->currentRow();
    if (row < 0)
        return;
    // Moving the current cell commits the editor's text and closes it (which reports
    // closing once more: the row is then recoloured again, to the same colour).
    table->setCurrentCell(row, ConditionColumn);
    // Read only after the cell change above, when the item holds the committed text.
    QColor color = levelColor(table->item(row, LevelColumn)->text());
    // The match needs the leading space and this case: "Siren Off" matches, "Offline" does not. It
    // overrides the level's colour.
    if (table->item(row, ConditionColumn)->text().contains(QLatin1String(" Off")))
        color = offColor();
    table->item(row, ColorColumn)->setBackground(color);
    // Puts the current cell back where the user was working.
    table->setCurrentCell(row, LevelColumn);
}
