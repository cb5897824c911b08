/*
 * Administers accounts in a table view and role rights in a grid of check boxes, and the two work
 * differently. Accounts are only read through the table model; a property page or a delete call
 * changes them, and the model is then selected again. A click in the grid writes all its rights
 * and reads them back. Grid rows and entries of storedRights share one index, set up when the
 * constructor fills the grid, and m_right is asked before any of these changes.
 */
#include "gui/admin/UserAdminDlg.h"

#include "base/admin/Accounts.h"
#include "gui/admin/RoleDelegate.h"
#include "gui/admin/mDelegate.h"
#include "gui/delegates/TableCells.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_UserAdminDlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QSqlTableModel>

namespace {

// The right behind each grid column from 1 on; column 0 names the role. The grid
// has its own order and leaves lock_screen out, so its values stay as installed.
const UserRight gridRights[] = {EditWorkspace, EditUsers,       SendCommand,     ClearLog,    ConnectVisualAlarm,
                                OrnSetup,      TimersSetup,     VoltageDiagrams, SensorsSetup};
// Grid column c stands for gridRights[c - 1]: column 4 is ClearLog and takes the fourth header
// text. A header too many would not compile, but one too few would leave a null pointer at the
// end, so both arrays have to grow together.
constexpr int gridRightCount = int(sizeof(gridRights) / sizeof(gridRights[0]));

// Header texts of the grid's columns 1 to 9; some break over two lines.
const char *const gridHeaders[gridRightCount] = {
    "Edit\nworkspace",  "Edit users",    "Send\ncommand",     "Clear log",         "Connect\nvis.alarm",
    "QX5\nsetup",       "Timers\nsetup", "Voltage\ndiagrams", "TW sensors\nsetup",
};

// The model addresses fields by position, so this order has to match the columns of the users
// table.
enum UsersColumn { IdColumn, UserColumn, PasswordColumn, ActiveColumn, RoleIdColumn, RoleTextColumn };

const QString auditSubject = QStringLiteral("UserControl");

} // namespace

UserAdminDlg::UserAdminDlg(const RightsGate &rights, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::UserAdminDlg)
    , usersModel(new QSqlTableModel(this))
    , m_right(this, rights, EditUsers, tr("administer users"))
{
    ui->setupUi(this);

    usersModel->setTable(QStringLiteral("users"));
    usersModel->setSort(IdColumn, Qt::AscendingOrder);
    usersModel->select();
    // Under manual submission the model holds cell edits back until submitAll(), which this class
    // does not call.
    usersModel->setEditStrategy(QSqlTableModel::OnManualSubmit);
    usersModel->setHeaderData(UserColumn, Qt::Horizontal, tr("User"), Qt::EditRole);
    usersModel->setHeaderData(PasswordColumn, Qt::Horizontal, tr("Password"), Qt::EditRole);
    usersModel->setHeaderData(ActiveColumn, Qt::Horizontal, tr("Active"), Qt::EditRole);
    usersModel->setHeaderData(RoleIdColumn, Qt::Horizontal, tr("Role"), Qt::EditRole);

    ui->tableUsers->setModel(usersModel);
    // Hidden columns stay readable through the model: editUser() and deleteUser() take the
    // account's id from this one.
    ui->tableUsers->hideColumn(IdColumn);
    ui->tableUsers->hideColumn(PasswordColumn);
    ui->tableUsers->hideColumn(RoleTextColumn);
    ui->tableUsers->setColumnWidth(UserColumn, 130);

    connect(ui->tableUsers, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(editUser()));
    connect(ui->btnAddUser, SIGNAL(clicked()), this, SLOT(editUser()));
    connect(ui->btnEditUser, SIGNAL(clicked()), this, SLOT(editUser()));
    connect(ui->btnDeleteUser, SIGNAL(clicked()), this, SLOT(deleteUser()));
    ui->tableUsers->setItemDelegateForColumn(ActiveColumn, new mDelegate(ui->tableUsers));
    // The role by its name: the number is the database's business.
    ui->tableUsers->setItemDelegateForColumn(RoleIdColumn, new RoleDelegate(ui->tableUsers));

    ui->tableRights->setColumnWidth(0, 150);
    // The header items have to exist in the form already, since horizontalHeaderItem() returns
    // null for a column without one. Column 0 keeps the text the form gives it.
    for (int column = 1; column <= gridRightCount; ++column)
        ui->tableRights->horizontalHeaderItem(column)->setText(QLatin1String(gridHeaders[column - 1]));
    fillRights();
}

UserAdminDlg::~UserAdminDlg()
{
    delete ui;
}

void UserAdminDlg::showEvent(QShowEvent *event)
{
    setWindowModality(Qt::NonModal);
    // The base centres the dialog on its owner.
    QDialog::showEvent(event);
}

void UserAdminDlg::fillRights()
{
    if (!RoleRights::read(storedRights))
        return;
    QTableWidget *grid = ui->tableRights;
    for (const RoleRightsRow &stored : storedRights) {
        const int row = grid->rowCount();
        grid->insertRow(row);
        auto *role = new QTableWidgetItem(stored.roleText);
        // Without the editable flag the role's name cannot be typed over.
        role->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        grid->setItem(row, 0, role);
        for (int column = 1; column <= gridRightCount; ++column) {
            const bool held = stored.values[gridRights[column - 1]] != 0;
            // The callback drops the new state of its box because itemClicked() reads every box of
            // the grid anyway.
            grid->setCellWidget(row, column, createCheckBoxCell(held, grid, [this](bool) { itemClicked(); }));
        }
    }
}

// The box sits inside a container widget, hence the search among its children; a cell without a
// widget gives null, which callers have to check.
QCheckBox *UserAdminDlg::rightBox(int row, int gridColumn) const
{
    QWidget *cell = ui->tableRights->cellWidget(row, gridColumn);
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}

void UserAdminDlg::showStoredRights()
{
    for (int row = 0; row < storedRights.size(); ++row) {
        for (int column = 1; column <= gridRightCount; ++column) {
            if (QCheckBox *box = rightBox(row, column))
                box->setChecked(storedRights[row].values[gridRights[column - 1]] != 0);
        }
    }
}

void UserAdminDlg::itemClicked()
{
    if (!m_right.holds())
        return;
    // Every click writes the whole grid; each row goes to the rights row it was
    // read from, whatever the numbering of the table.
    QVector<RoleRightsRow> wanted = storedRights;
    for (int row = 0; row < wanted.size(); ++row) {
        for (int column = 1; column <= gridRightCount; ++column) {
            const QCheckBox *box = rightBox(row, column);
            // A cell without a box counts as a right not held.
            wanted[row].values[gridRights[column - 1]] = box && box->isChecked() ? 1 : 0;
        }
    }
    // Names the rights to be written, so the ones outside the grid are not among them.
    const QVector<UserRight> written(std::begin(gridRights), std::end(gridRights));
    const Accounts::ChangeResult result = RoleRights::write(wanted, written);

    // Kept for the audit, because storedRights is about to be replaced.
    const QVector<RoleRightsRow> before = storedRights;
    QVector<RoleRightsRow> now;
    // What the table holds now is what the grid shows and the audit tells; a
    // refused write leaves it as it was.
    if (RoleRights::read(now) && now.size() == before.size())
        storedRights = now;
    // Runs before any message appears, so after a refused write the clicked box is already back at
    // its stored state.
    showStoredRights();

    if (result == Accounts::ChangeResult::LastUserAdministrator) {
        Prompt::warning(this, tr("Error"),
                        tr("No active user would be left allowed to edit users:\nthe rights are not changed."));
        return;
    }
    if (result != Accounts::ChangeResult::Done)
        Prompt::warning(this, tr("Error"), tr("The rights could not be saved."));

    // The audit compares what was stored before with what is stored now, not what was asked for.
    // Turning one right from 0 to 1 thus gives a single "granted" line although the whole grid was
    // written, and a failed write that changed nothing gives none.
    for (int row = 0; row < storedRights.size(); ++row) {
        for (UserRight right : written) {
            const bool held = before[row].values[right] == 1;
            const bool holds = storedRights[row].values[right] == 1;
            if (held != holds) {
                emit writeUserActionLog(auditSubject, QStringLiteral("Right %1 of role %2 is %3")
                                                          .arg(QLatin1String(userRightColumns[right]),
                                                               storedRights[row].roleText,
                                                               holds ? QStringLiteral("granted")
                                                                     : QStringLiteral("withdrawn")));
            }
        }
    }
}

// Gives -1 when no row is current, in which case editing and deleting do nothing.
int UserAdminDlg::currentUserRow() const
{
    const QModelIndex current = ui->tableUsers->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void UserAdminDlg::editUser()
{
    int userId = 0;
    // Three signals share this slot. The Add button passes on id 0; the Edit button and a
    // double-click take the id of the current row. A direct call has no sender and would take the
    // second path.
    if (sender() != ui->btnAddUser) {
        const int row = currentUserRow();
        if (row < 0)
            return;
        userId = usersModel->index(row, IdColumn).data().toInt();
    }
    if (!m_right.holds())
        return;
    CommonDlg page(this);
    connect(&page, &CommonDlg::writeUserActionLog, this, &UserAdminDlg::writeUserActionLog);
    page.userProperties(userId, m_right.gate());
    // Selecting again resets the model and with it the current row, so a cancelled page skips it.
    if (page.result() == QDialog::Accepted)
        usersModel->select();
}

void UserAdminDlg::deleteUser()
{
    const int row = currentUserRow();
    if (row < 0)
        return;
    if (Prompt::question(this, tr("Warning"), tr("Do you realy want do delete this user?"),
                         QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Asked after the question, because the right may go while the question stands open.
    if (!m_right.holds())
        return;
    const QString name = usersModel->index(row, UserColumn).data().toString();
    const qint64 userId = usersModel->index(row, IdColumn).data().toLongLong();
    // Whether the account may go is decided in deleteAccount(); its answer here only selects the
    // message, and the view is read again only when the account is gone.
    switch (Accounts::deleteAccount(userId)) {
    case Accounts::ChangeResult::Done:
        emit writeUserActionLog(auditSubject, QStringLiteral("User %1 deleted").arg(name));
        usersModel->select();
        return;
    case Accounts::ChangeResult::LastUserAdministrator:
        Prompt::warning(this, tr("Error"),
                        tr("%1 is the last active user allowed to edit users:\nthe user is not deleted.").arg(name));
        return;
    default:
        Prompt::warning(this, tr("Error"), tr("The user %1 could not be deleted.").arg(name));
        return;
    }
}
