#pragma once

#include "base/comms/CommandOutcome.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/IOCardRules.h"
#include "base/sdk/DeviceData.h"
#include "base/vocabulary/Velkor.h"

#include <QPointer>
#include <QVariant>

class ClientQX5;
class EnergizerSite;
class QTimer;

// The control unit of one energizer-network controller site: up to 32 energizers
// (addresses 1 to 32) and 31 I/O cards (33 to 63) behind one controller, whose
// EnergizerSite holds the site's device rows. The unit refers to the site through a
// guarded pointer: the site's owner (its map item, when the map shows it) may delete
// it first, and the unit then has no rows.
//
// Every record its link delivers updates the device's state row and, in this order
// (receivers see it, connections are direct): a voltage sample, the zone alarm-log
// rows, the status alarm-log row, the heartbeat. It clears latched alarms by
// itself, runs the I/O-card rules and turns commands into register writes. Until
// the link has delivered its first full poll sweep after a connect, records are
// not applied and commands and rules are dropped.
class ControlUnitQX : public ControlUnitAbstract
{
    Q_OBJECT

public:
    // Takes the site's connection settings. The site's trees join the workspace
    // and the models with joinModels, once the models are set.
    ControlUnitQX(EnergizerSite *site, Node *workspace, QObject *parent);

    Node *stateNode() override;
    Node *siteNode() override;
    QUuid siteUuid() override;
    // The site's owner writes the site's element.
    void saveXml(QDomDocument &, QDomNode &) override {}

    EnergizerSite *site() const;
    ClientQX5 *link() const { return m_link; }
    bool isDataValid() const { return m_dataValid; }
    bool isClearSweepRunning() const;

signals:
    void energHearbeat(Node *node, bool statusChanged);
    void sendCmd(int address, uchar hvlv, uchar onoff, uchar clearAlrm);

public slots:
    // A command for a device's state row, or for the site's state node: sent or
    // queued on the link (a site-wide clear starts the paced sweep), or dropped
    // with the reason.
    CommandOutcome command(Node *stateNode, Velkor::CommandSend command, QVariant value) override;
    void seanUpdateArray(DeviceDataVector qx5Data);
    void dataUpdate(const DeviceData &record);
    void afterTimer() override;

private slots:
    void globalClsAlrmCmd();
    void resetSite();

private:
    // The local time of the current second as the rows' last-try column shows it.
    static const QString &lastTryText();
    void takeSettingsFrom(const EnergizerSite &site);
    struct ZoneLevels;
    bool updateDevice(Node *row, int address, const DeviceData &record);
    void logArrival(const Node &row, int address, const DeviceData &record) const;
    bool takeSwitches(Node *row, const DeviceData &newRecord, const DeviceData &oldRecord, bool energizer);
    bool showEnergizerStatus(Node *row, int oldStatus, const ZoneLevels *before);
    void updateZone(Node *row, const DeviceData &newRecord, const DeviceData &oldRecord, int zone, bool &clearAlarms);
    void applyRelayRules(Node *stateNodeOrRow);
    void applyInputRules(Node *cardNode, const DeviceData &oldRecord, const DeviceData &newRecord);
    void send(const QVector<EnergizerFrame> &frames);
    void send(const EnergizerFrame &frame);
    IOCardRules::ReportedCounts reportedCounts() const;
    bool isReported(int address) const;
    // A push brings every device's record: its rows are shown changed once, as
    // one range, when the read is done, not one by one.
    void markRowChanged(int index);
    void showChangedRows();
    void logInfo(const QString &message) const;

    QPointer<EnergizerSite> m_site;
    bool m_dataValid = false;
    QTimer *m_clearTimer = nullptr;
    int m_clearIndex = 0;
    int m_clearSweeps = 0;
    ClientQX5 *m_link = nullptr;
    int m_changedFirst = -1; // rows changed since the views were last told
    int m_changedLast = -1;
};
