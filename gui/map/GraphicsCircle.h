#pragma once

#include "gui/map/MarkerItem.h"

#include <QUuid>
#include <QVector>

#include <functional>

class QDomDocument;
class QDomElement;

// The taut-wire sector marker: a small filled circle standing for a stretch of
// taut-wire fence. Its members are the children of its tree node, in order: the
// sensors assigned to it and its alarm actions (sound-alarm copies and label nodes).
// It shows the most severe state among its sensors, and turns blue when its node is
// disabled.
class GraphicsCircle : public MarkerItem
{
    Q_OBJECT
public:
    GraphicsCircle();

    int type() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The sector's state from its sensors' state rows, each read in the member's
    // own column (a sensor unit's sensor in column 1, a node-controller sensor in the
    // column of its channel, Ch1 or Ch2): the most severe, Alarm over Maintenance
    // over Inactive over Ready; Undefinied without sensors.
    int sensorState() const;
    // The column of the member's state row that holds its state.
    static int stateColumnOf(const Node *member);
    // Shows that state in its configured colour and level; a disabled sector is
    // left alone.
    void showSensorState();
    // Alarm over Maintenance over Inactive (or Undefinied) over Ready.
    static int moreSevere(int state, int other);

    GraphicsCircle *clone() const override;
    QDomElement writeXml(QDomDocument &doc) const override;
    QString namePattern() const override;
    // The members are found by uuid: a sound alarm among the configured ones, of
    // which the sector gets its own copy, any other member in the element tree this
    // sector's scene hangs in. They join in the order of the file.
    void readXml(const QDomElement &element) override;
    // Reads the element but only remembers the members, in the order read, until
    // resolveMembers places them: a workspace file resolves them once all its
    // elements are read, wherever in the file a member is.
    void readXmlLeavingMembers(const QDomElement &element);
    // Places the remembered members, each found through `findElement` (by default
    // in the element tree this sector's scene hangs in), and forgets them. Returns
    // how many were dropped: not found, or the sector itself or one of its ancestors.
    int resolveMembers(const std::function<Node *(const QString &uuidText)> &findElement = {});

    // The sensors and actions placed in a deleted sector stay in the tree, beside it.
    void aboutToBeDeleted(MapItemHost &scene) override;
    void aboutToBeReleased(MapItemHost &scene) override;
    // A sector comes back under the workspace's last taut-wire sensor unit.
    Node *restoredParent(Node *workspaceRoot) const override;

protected:
    // Keeps the sector on its scene's list of sectors.
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    struct PendingMember
    {
        QUuid uuid;
        int type;
        bool enabled;
    };

    Node *findMember(const PendingMember &member,
                     const std::function<Node *(const QString &uuidText)> &findElement) const;
    bool adoptMember(Node *member, bool enabled);

    QVector<PendingMember> m_pendingMembers;
};
