#pragma once

#include "base/comms/ControlUnitAbstract.h"

#include <QUuid>

#include <functional>

// What the two taut-wire units share: a state root and a site node that are
// built apart from their models and join them as one announced row each, the
// site's uuid, and the heartbeat of a changed sensor row.
class TautWireUnit : public ControlUnitAbstract
{
    Q_OBJECT

public:
    // The host a new taut-wire unit starts with, until the set-up dialog or the
    // workspace file gives it its own.
    static QString defaultHost();

    // A root the registry took out of its tree (removing the unit) is deleted with the
    // unit: nothing else owns it then. A root still in its tree goes with the tree.
    ~TautWireUnit() override;

    Node *stateNode() override { return m_stateRoot; }
    Node *siteNode() override { return m_siteNode; }
    QUuid siteUuid() override { return m_siteUuid; }
    // Makes the rows a unit puts off until something needs them; a unit that
    // builds them all at once has nothing to do.
    virtual void ensureRows() {}
    // The rows that show the most severe state of others (the unit's, a node's)
    // follow the rows now enabled: after rows were enabled or disabled.
    virtual void showSummaries() = 0;

signals:
    // A sensor row changed; with the state root, the whole unit was reset.
    void sensorHearbeat(Node *sensorNode);

protected:
    TautWireUnit(Node *workspace, QObject *parent);

    // Column 0 of the workspace node, shown in the state root's workspace column.
    QString workspaceName() const;
    // Runs an edit of nearly every row while both trees are out of their models,
    // then puts them back at their rows: two announcements instead of thousands
    // of row refreshes.
    void editOutsideModels(const std::function<void()> &edit);
    // Tells the state model's views that a row's values changed.
    void announceState(Node *row);
    // Rows first to last of the parent, with one ranged announcement.
    void announceStates(Node *parent, int first, int last);

    Node *m_siteNode = nullptr;
    Node *m_stateRoot = nullptr;
    QUuid m_siteUuid;
};
