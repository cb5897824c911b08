#pragma once

#include "base/comms/CommandAction.h"
#include "base/vocabulary/ActionMessages.h"

#include <QDialog>
#include <QModelIndex>

#include <memory>

class AlarmConfirmPage;
class ElementTreeProxyModel;
class Node;
class PropertySet;
class QGraphicsItem;
class QtProperty;
class RightsGate;
class VariantManager;
struct TimerEntry;

namespace Ui {
class CommonDlg;
}

// One dialog for the station's small questions and editors, one page each: user
// properties, log-in, the command of a map action button, an element of the
// workspace tree, the workspace set-up, the alarm confirmation pop-up, the target of
// a global energizer command, one scheduled relay command and a free-standing
// energizer property panel.
//
// A caller constructs the dialog, runs one page operation, reads what it returns or
// result(), and deletes the dialog. Keys never close it; input errors are warning
// boxes titled "Error". Two pages are modeless: the main window keeps one alarm
// confirmation instance for the whole run, and an energizer property page deletes
// itself when closed.
class CommonDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CommonDlg(QWidget *parent = nullptr);
    ~CommonDlg() override;

    // Runs the log-in page and answers the typed user name when an active account of
    // exactly that name has that password, else an empty text. result() says the
    // same: Accepted exactly when a name is answered. Cancel reads nothing; a refusal
    // shows no message and is not offered again.
    QString login();
    // Whether the last login page was confirmed with a name and password that no
    // active account has (a cancelled page is no refusal).
    bool loginRefused() const { return m_loginRefused; }
    // Runs the user property page: idUser 0 adds an account, any other value edits
    // the account with that id. OK stores the account and then audits it; a refused
    // or failed store says why and keeps the page open. result() tells the caller
    // whether anything was stored. Each store asks `rights` again.
    void userProperties(int idUser, const RightsGate &rights);
    // The chosen target and command of a map action button; result() is 1 only when
    // the operator accepted with a command chosen.
    CommandAction selectAction();
    // kind: 1 I/O card, 2 energizer, 3 fence line, 4 taut-wire sensor. Null when
    // cancelled; otherwise a node of the required type. With `site`, I/O cards and
    // energizers are offered from that site only.
    Node *selectNode(int kind, const Node *site = nullptr);
    // On OK both arguments take the page's values; an empty image means "no new
    // picture".
    void workspaceSetup(QString &caption, QString &backgroundImage);
    // The zones' target state as a mask (bit 0 zone 1 on, bit 1 zone 2 on, bit 2 zone
    // 1 high, bit 3 zone 2 high), or -1 when cancelled.
    int globalCommand();
    // On OK the page is written back into the entry; its uuid and firing state stay.
    void editTimer(TimerEntry &entry);
    // Shows the modeless pop-up and lists the state row's alarm unless the same text
    // is listed already.
    void addAlarm(Node *stateRow);
    // Lists a line that belongs to no row, such as a site's lost link, in the colour
    // of a link failure; an equal line is not listed twice.
    void addLinkAlarm(const QString &text);
    // The pop-up over a locked window, which stays above every other: the pop-up stays
    // above it too while `onTop`, and goes above the window again either way.
    void keepAlarmPageOnTop(bool onTop);
    // Shows, modeless, a property panel of its own for the energizer or gate that the
    // fence line belongs to (two levels above the line's node), bound to that element;
    // whoever keeps the station's panels fills it, applies its edits and refreshes its
    // values (energizerPanelShown, energizerPanelEdited) until it goes
    // (energizerPanelGoing). Closing the page deletes the dialog; the page also
    // closes when its element leaves the element tree. For any other item nothing is
    // shown and the dialog stays the caller's.
    void showEnergizerProperty(QGraphicsItem *item);

signals:
    // An audit line for the user-action log.
    void writeUserActionLog(QString subject, QString message);
    // Audit lines stored together: the confirmed alarms and the sound switch.
    void writeUserActionLogList(ActionMsgList messageList);
    // The operator switched the station's alarm sound on the pop-up.
    void soundSwitched(bool on);
    // The energizer page's panel, shown and bound to its element; then each edit of
    // the operator, and the panel's going, before the dialog's.
    void energizerPanelShown(PropertySet *panel);
    void energizerPanelEdited(PropertySet *panel, QtProperty *property, const QVariant &value);
    void energizerPanelGoing(PropertySet *panel);

protected:
    void keyPressEvent(QKeyEvent *event) override;

    // The user shown on page 0; 0 for a new user.
    int userId = 0;
    // The kind of element page 3 asks for (see selectNode).
    int nodeKind = 0;

private slots:
    void clickOK();
    void showCommands(const QModelIndex &index);
    void selectFile();
    void selectCard();

private:
    bool passwordsAcceptable();
    bool saveUser(const RightsGate &rights);
    bool selectedNodeAcceptable();
    Node *proxyNode(const QModelIndex &proxyIndex) const;
    void closeIfElementLeaves(const QModelIndex &parent, int first, int last);

    Ui::CommonDlg *ui;
    // The element tree's filter of the last action or element page run; each run
    // makes its own, a child of the dialog.
    ElementTreeProxyModel *proxy = nullptr;
    // The energizer page's panel, bound in the main window while the page lives.
    PropertySet *energizerPanel = nullptr;
    std::unique_ptr<VariantManager> energizerManager;
    // The alarm confirmation pop-up's page, a child of the dialog.
    AlarmConfirmPage *alarmPage = nullptr;
    bool m_loginRefused = false;
};
