#pragma once

#include "base/comms/Client.h"
#include "base/comms/CommandOutcome.h"
#include "base/comms/ConStatus.h"
#include "base/vocabulary/Velkor.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

class Node;
class QDomDocument;
class QDomNode;
class TreeModel;

// The control unit of one monitored site: the base of the energizer-controller
// and taut-wire units. It owns the site's link, keeps its connection settings, and
// turns the link's state into the ConStatus the connection strip shows. The
// registry (DataCenter) holds the units, finds them by site node, state row or
// site uuid, and runs their per-second bookkeeping.
//
// A unit is placed in a workspace by the workspace's root node in the element tree:
// its site node joins the tree there, and the node is the workspace's identity for
// the registry. Whoever closes a workspace removes its units before its root node
// goes (DataCenter::removeUnitsOfType).
class ControlUnitAbstract : public QObject
{
    Q_OBJECT

public:
    enum SiteType {
        QX5 = 1,  // energizer controller
        TWS = 2,  // taut-wire sensor unit
        TWNC = 3, // taut-wire node controller
    };
    Q_ENUM(SiteType)

    ControlUnitAbstract(Node *workspace, QObject *parent);
    // Emits writeVoltageLog(host, null) and deletes the client; nodes and site are
    // left to their owners.
    ~ControlUnitAbstract() override;

    // The root of the unit's rows in its state model; its children are the site's
    // devices.
    virtual Node *stateNode() = 0;
    // The unit's node in the element tree (the site node).
    virtual Node *siteNode() = 0;
    // The identifier of the site in commands and schedule entries.
    virtual QUuid siteUuid() = 0;
    // Writes the unit's own element of the workspace file under parent.
    virtual void saveXml(QDomDocument &document, QDomNode &parent) = 0;

    // The unit's state rows and its site node live in these models; set by the
    // unit's creator before registration, not owned.
    TreeModel *stateModel = nullptr;
    TreeModel *siteModel = nullptr;

    // Puts the state node under its state model's root and the site node under the
    // workspace node, each as one announced row (without a model, the node is just
    // linked); a node its tree already lists stays where it is.
    void joinModels();

    // Sets the sweep window, hands the host and port to the link and opens it.
    // Without a link, or without an address (a unit just added holds the
    // placeholder; a file may name none), nothing happens: the unit stays "Not
    // Connected" and raises no alarm until it is given one.
    Q_INVOKABLE void connect();
    // Closes the link, which then reconnects by itself until the unit is gone.
    Q_INVOKABLE void disconnect();
    using QObject::connect;

    QString host() const { return m_host; }
    int port() const { return m_port; }
    // The host of a unit that was added and not yet given an address.
    static QString placeholderHost();
    // An IP address or a host name a link can try; never the placeholder. What the
    // set-up takes as a new address.
    static bool isUsableHost(const QString &host);
    // Each closes the link and reopens it with the new value.
    void setHost(const QString &host);
    void setPort(int port);
    void setHostAndPort(const QString &host, int port);

    // In alarm-sensor mode the station shows no alarm pop-ups for the site and an
    // energizer controller clears its latched alarms by itself.
    bool alarmSensorMode() const { return m_alarmSensorMode; }
    void setAlarmSensorMode(bool on) { m_alarmSensorMode = on; }
    // "Input Reverse Logic": the input rules read every I/O-card input inverted.
    bool reverseLogic() const { return m_reverseLogic; }
    void setReverseLogic(bool on) { m_reverseLogic = on; }

    // Column 0 of the site node.
    QString siteName();
    // Between a loss reported by comBreaked and the controller's next answer.
    bool isLinkLost() const { return m_linkLost; }
    // The source column of the site's link rows in the alarm log: the controller's
    // address and port, so that two sites of one name are told apart.
    QString linkSource() const;
    Node *workspace() const { return m_workspace; }
    SiteType siteType() const { return m_siteType; }
    Client *client() const { return m_client; }

public slots:
    // Emits commStatus for the link's current state ("Not Connected" without a
    // link); the state's reactions (comBreaked, alarms) ran when it came.
    void requestConstatus();
    // The per-second bookkeeping, called by the registry on every scheduler tick.
    virtual void afterTimer() = 0;
    // A command for the unit's state node or one of its rows, from the command
    // router; says what became of it.
    virtual CommandOutcome command(Node *stateNode, Velkor::CommandSend command, QVariant value) = 0;

signals:
    void commStatus(const ConStatus &value);
    void writeAlarmLog(QString site, QString source, QString reason, QString message);
    // A null node marks a reset of the site.
    void writeVoltageLog(QString site, Node *energNode);
    // Once per second per live device; a node controller's once per second with
    // its state root, when it has an enabled node.
    void tick(Node *node);
    // The link was lost: heartbeat timed out or closed by the server. Once per
    // loss: the next one can only follow a connection whose controller answered.
    void comBreaked();
    // The site's link alarm, once until the controller speaks again (after
    // comBreaked): "Link lost" for a link that was up, "Link not established"
    // for one whose controller never answered.
    void linkLost(QString reason);

protected slots:
    // The extra signal of a state (comBreaked, the voltage-log reset) goes out
    // before commStatus, so a unit has reacted to a lost link before the strip
    // changes colour.
    void connStatus(Client::ClientStatus value);

private slots:
    // The controller's first valid frame on a connection: the link is up.
    void linkEstablished();

protected:
    void setSiteType(SiteType type) { m_siteType = type; }
    // For constructors and loaders: stores the settings without touching the link.
    void setAddress(const QString &host, int port);
    // Takes ownership. The subclass connects the link's signals it needs.
    void setClient(Client *client);

private:
    // The state as the strip shows it. While the link's alarm stands, the end of
    // a link reads as its alarm row does: the alarm, then who ended the link and
    // why; a close of an attempt that never reached the controller does not say
    // the controller closed it.
    ConStatus shownStatus(Client::ClientStatus value) const;
    // A loss or a failed attempt: the site's alarm, unless one is raised already
    // for the same address and port.
    void raiseLinkAlarm(Client::ClientStatus value);
    // The source column of a row on the link's end: the address and port tried.
    QString endSource() const;

    Node *m_workspace = nullptr;
    QString m_host;
    // Each subclass or loader sets the port before the unit connects.
    int m_port = 0;
    bool m_alarmSensorMode = false;
    bool m_reverseLogic = false;
    Client *m_client = nullptr;
    SiteType m_siteType = QX5;
    bool m_linkLost = false; // comBreaked went out for the current loss
    bool m_linkUp = false;   // the controller spoke since the last loss
    bool m_alarmRaised = false; // linkLost went out; the controller's next answer is logged
    QString m_alarmReason;      // "Link lost" or "Link not established", while raised
    QString m_alarmSource;      // the address and port the raised alarm names
    bool m_attemptReached = false; // the current attempt connected
    // The unit closed or re-aimed the link since the last attempt began: the end
    // of a link that never came up is no verdict on the controller.
    bool m_closeRequested = false;
};
