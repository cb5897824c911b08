#pragma once

#include "base/admin/RoleRights.h"
#include "gui/session/WindowRight.h"

#include <QDialog>
#include <QVector>

class QCheckBox;
class QSqlTableModel;

namespace Ui {
class UserAdminDlg;
}

// The user administration: the accounts of the application database, added, edited
// and deleted through the user property page, and the rights of each role as a
// grid of check boxes that is written back on every click. Every change is audited
// once it is stored; none leaves the station without an active account allowed to
// edit users. Each change asks for `edit_users` again (a refusal closes the dialog):
// the dialog may have stayed open while the right went.
class UserAdminDlg : public QDialog
{
    Q_OBJECT

public:
    explicit UserAdminDlg(const RightsGate &rights, QWidget *parent = nullptr);
    ~UserAdminDlg() override;

signals:
    // An audit line for the user-action log.
    void writeUserActionLog(QString subject, QString message);

protected:
    // The dialog never blocks the station's other windows, even while exec() holds
    // the caller.
    void showEvent(QShowEvent *event) override;

private slots:
    void itemClicked();
    void editUser();
    void deleteUser();

private:
    void fillRights();
    void showStoredRights();
    QCheckBox *rightBox(int row, int gridColumn) const;
    int currentUserRow() const;

    Ui::UserAdminDlg *ui;
    QSqlTableModel *usersModel;
    // The rights as stored, one entry per grid row: what a click is compared
    // against for the audit, and what the grid returns to when a write is refused.
    QVector<RoleRightsRow> storedRights;
    const WindowRight m_right;
};
