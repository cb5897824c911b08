#pragma once

#include "base/comms/CommandOutcome.h"
#include "base/comms/TautWireUnit.h"
#include "base/files/XmlExcerpt.h"
#include "base/sdk/DeviceData.h"
#include "base/vocabulary/Velkor.h"

#include <QVariant>

class QDomElement;

// The control unit of one taut-wire sensor site: up to 31 sensors with one state
// each, directly under the unit. Each sensor is a state row (column 1 its state)
// and a site sensor, each other's twins. The link delivers the controller's whole
// sensor table per read; every reported sensor of an enabled row is decoded,
// latched when in alarm, logged and announced when its state changed.
class ControlUnitTWS : public TautWireUnit
{
    Q_OBJECT

public:
    static constexpr int SensorCount = 31;
    static constexpr int DefaultPort = 6179;

    ControlUnitTWS(Node *workspace, QObject *parent);

    // Creates the state rows and the site sensors; each tree joins its model as one
    // announced row. Called once, after the two models are set.
    void buildTree();
    // Reads a "TWSensors" element into the built tree; the link is not touched. Its
    // first SensorCount children are the sensors.
    void loadXml(const QDomElement &element);
    // What loadXml uses of a "TWSensors" element.
    static const XmlExcerpt::Use &elementUse();
    void saveXml(QDomDocument &document, QDomNode &parent) override;

public slots:
    // ClrAlms addressed to the unit: asks the controller to clear its alarms and
    // shows every latched row's own state again, even while the link is down. A
    // single sensor takes no command.
    CommandOutcome command(Node *stateNode, Velkor::CommandSend command, QVariant value) override;
    void afterTimer() override;
    void showSummaries() override
    {
        if (m_stateRoot)
            showUnitState();
    }
    void seanUpdateArray(DeviceDataVector qx5Data);

private slots:
    void resetSite();

private:
    void evaluateSensor(Node *row, const DeviceData &record);
    // The unit's row shows the most severe state of its enabled sensors, as a
    // sector does: Ready while they all report ready, Inactive while none reports.
    void showUnitState();
    // The tree part of loadXml: names, uuids and enabled flags.
    void readTree(const QDomElement &element);
};
