#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class GraphicsScene;
class Node;
class QTreeWidgetItem;

namespace Ui {
class ActionManagerDlg;
}

// Offers the alarm actions of one workspace to be attached to an element: the
// configured sound alarms, the workspace's fence lines (visual actions) and labels
// (text actions), each with the sectors and gates that already hold it.
//
// The offered rows name their action by uuid, never by pointer: the station stays
// usable while the dialog is open, and a workspace replaced meanwhile takes its
// items and nodes with it. The choice is resolved when the dialog closes; an action
// that went meanwhile is left out.
class ActionManagerDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ActionManagerDlg(QWidget *parent = nullptr);
    ~ActionManagerDlg() override;

    // Fills the dialog with the actions of `scene`, runs it and returns the chosen
    // action nodes (empty when cancelled): for a sound alarm a new copy that the
    // caller owns until it hangs it in the tree, for a map element its own node.
    QList<Node *> selectActions(GraphicsScene *scene);

    // The two halves of selectActions around its exec().
    void fill(GraphicsScene *scene);
    QList<Node *> chosenActions() const;

    // Adds below an offered row the sectors and gates of the scene's sites that
    // hold its action (a sound alarm through any of its copies).
    void addReferencedEnergizers(QTreeWidgetItem *item);

    QTreeWidgetItem *rootItem = nullptr;
    QPointer<GraphicsScene> scene;

protected:
    // Non-modal while it runs: the station's other windows keep taking input.
    void showEvent(QShowEvent *event) override;

private:
    enum OfferedKind { SoundAction = 1, MapAction = 2 };

    QTreeWidgetItem *offer(const QString &kindText, const QString &icon, const QString &name, OfferedKind kind,
                           const QString &uuid);
    // The node an offered row stands for now; null when it is gone.
    Node *offeredNode(const QTreeWidgetItem *item) const;

    Ui::ActionManagerDlg *ui;
};
