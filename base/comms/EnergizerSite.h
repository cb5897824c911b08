#pragma once

#include "base/files/XmlExcerpt.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVector>

#include <functional>

class ControlUnitQX;
class Node;
class QDomDocument;
class QDomElement;
class TreeModel;

// One energizer-network controller site without its picture: the site's two trees,
// its connection settings and the counts of energizers in OK, Critical and Warning
// state. Building the site builds both trees: the site node with 63 device elements
// and a state node with their 63 twin state rows, energizers 1 to 32 and I/O cards
// 33 to 63, all disabled until the site is set up. It writes and reads the site's
// part of a "TalvikOrn" element: the settings, the site's name in its nodes, the
// relay and input mappings and every device with its sectors and alarm actions.
//
// Ownership: the map item that shows the site (GraphicsTalvik) owns it as a child
// object; a site without a map item belongs to whoever made it. The two nodes belong
// to the trees they join, never to the site. The site's control unit refers to it
// through a guarded pointer and the site to its unit likewise, so either may go first.
class EnergizerSite : public QObject
{
    Q_OBJECT

public:
    static constexpr int DeviceCount = 63;
    static constexpr int EnergizerCount = 32;
    static constexpr int DefaultPort = 6178;

    // Moves `node` to the end of `newParent`'s rows as an announced change of the
    // element tree; false when nothing could announce it.
    using ActionMover = std::function<bool(Node *node, Node *newParent)>;
    // The element of that uuid text to place as an alarm action (not a sound alarm,
    // which is copied from the configured ones); null when there is none.
    using ElementFinder = std::function<Node *(const QString &uuidText)>;

    // Builds the trees on `siteNode` (a map item's own node) or, without one, on a
    // node of the site's own, which carries a fresh uuid in column 2.
    explicit EnergizerSite(Node *siteNode = nullptr, QObject *parent = nullptr);

    Node *siteNode() const { return m_siteNode; }
    Node *stateNode() const { return m_stateNode; }
    // The uuid in column 2 of the site node, which the map item keeps there.
    QUuid uuid() const;

    QString ip() const { return m_ip; }
    // The address and the IP columns of the site's nodes; the unit's host is left to
    // the caller.
    void setIp(const QString &ip);
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    bool alarmSensorMode() const { return m_alarmSensorMode; }
    void setAlarmSensorMode(bool on) { m_alarmSensorMode = on; }
    bool reverseLogic() const { return m_reverseLogic; }
    void setReverseLogic(bool on) { m_reverseLogic = on; }
    // Column 10 ("Workspace") of the state node and of every state row.
    void setSiteCaption(const QString &text);

    int okCount() const { return m_okCount; }
    int criticalCount() const { return m_criticalCount; }
    int warningCount() const { return m_warningCount; }
    void setCounts(int ok, int critical, int warning);

    // The unit whose state model shows the state rows; set by the unit.
    ControlUnitQX *unit() const;
    void setUnit(ControlUnitQX *unit);

    // The sector and gate nodes of this site that hold `target` as an alarm action,
    // once per action (a sound alarm counts through each of its copies).
    QList<Node *> actionsReferringTo(Node *target) const;

    // The state rows leave the energizer-state tree while the site is deleted
    // (announced through its unit's state model) and come back as that tree's first
    // row when the deletion is undone.
    void takeStateRowsOut();
    void putStateRowsBack();
    // For good: the state rows leave their tree and are deleted.
    void discardStateRows();

    // Adds the site's attributes and child elements to its "TalvikOrn" element.
    void writeXml(QDomDocument &doc, QDomElement &element) const;
    // Reads the site's part of a "TalvikOrn" element into this fresh site, whose
    // site node already hangs in the element tree (alarm actions are looked up
    // there and moved through `moveAction` when given).
    void readXml(const QDomElement &element, const ActionMover &moveAction = {});
    // The same without placing the alarm actions: they are remembered, in the order
    // read, until resolveActions places them. A workspace file reads every site this
    // way and resolves once all its elements are read, so that an action finds its
    // label or line wherever the file has it.
    void readXmlLeavingActions(const QDomElement &element);
    // What readXml uses of a "TalvikOrn" element: the relay mappings and the first
    // DeviceCount devices, each with its mappings and one sector of each id.
    static const XmlExcerpt::Use &elementUse();
    // Places the remembered actions, found through `findElement` (by default in the
    // element tree the site node hangs in), and forgets them. Returns how many were
    // dropped: not found, or the sector itself or one of its ancestors.
    int resolveActions(const ElementFinder &findElement = {}, const ActionMover &moveAction = {});

signals:
    void countsChanged();

private:
    void buildTrees();
    TreeModel *stateModel() const;
    // An alarm action read but not yet placed.
    struct PendingAction
    {
        Node *sector;
        QString uuidText;
        int type;
        bool enabled;
    };

    void readDevice(Node *device, const QDomElement &element);
    void readSector(Node *sector, const QDomElement &element);
    Node *findAction(const PendingAction &action, const ElementFinder &findElement) const;

    Node *m_siteNode;
    Node *m_stateNode = nullptr;
    QString m_ip = QStringLiteral("192.168.100.100");
    int m_port = DefaultPort;
    bool m_alarmSensorMode = false;
    bool m_reverseLogic = false;
    int m_okCount = 0;
    int m_criticalCount = 0;
    int m_warningCount = 0;
    QPointer<ControlUnitQX> m_unit;
    QVector<PendingAction> m_pendingActions;
};
