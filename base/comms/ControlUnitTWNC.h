#pragma once

#include "base/comms/CommandOutcome.h"
#include "base/comms/TautWireUnit.h"
#include "base/files/XmlExcerpt.h"
#include "base/sdk/DeviceData.h"
#include "base/vocabulary/Velkor.h"

#include <QDomElement>
#include <QVariant>
#include <QVector>

// The control unit of one taut-wire node-controller site: up to 63 nodes with two
// channels of up to 31 sensors each. Every sensor exists three times: once as a
// state row (column 1 channel 1, column 2 channel 2) and once under each of its
// node's "Ch1" and "Ch2" site nodes. Both site sensors have the state row as their
// twin; the row's twin is the "Ch2" sensor and its stateNodes list both, Ch1 first.
//
// Each node record the link delivers is compared with the node's stored one,
// channel by channel; a channel whose six alarm flags changed is decoded, latched
// when in alarm, logged (except on the node's first record) and announced. Each
// node row, and the unit's row, shows per channel the most severe state of its
// enabled rows that the node reports, so that an alarm deep in the tree shows on
// the rows above it.
class ControlUnitTWNC : public TautWireUnit
{
    Q_OBJECT

public:
    static constexpr int NodeCount = 63;
    static constexpr int SensorsPerChannel = 31;
    static constexpr int DefaultPort = 6180;
    // Header bytes of a node record: address, 0, 0, four node values, 0, count1, count2.
    static constexpr int RecordHeaderSize = 10;

    ControlUnitTWNC(Node *workspace, QObject *parent);

    // Creates the unit's state root in the state model and its site node under the
    // workspace node; each tree joins its model as one announced row. The node
    // rows below them wait for ensureRows. Called once, after the models are set.
    void buildTree();
    // Makes the 63 node rows below both roots, announced in the models that show
    // them: on the first record, a file that configures a node, a save, the
    // set-up dialog, or a view expanding the site node. Once; later calls return.
    // Each node's sensor rows wait in turn for a record of that node, the file
    // naming its sensors, its enabling (at the next per-second pass), a save, or
    // a view expanding the node in either tree.
    void ensureRows() override;
    // Reads a "TWNC" element into the built tree; the link is not touched. A node
    // element is read when its id names a node (the first element of each), with
    // its first SensorsPerChannel children as the node's sensors.
    void loadXml(const QDomElement &element);
    // The same read in parts, for a reader that takes breaks between them: the
    // unit's own attributes as it is made, then one node element a call. The unit's
    // rows are edited where they stand: a unit read before it joins its models is
    // announced once, as it joins them.
    class XmlReading
    {
    public:
        XmlReading(ControlUnitTWNC &unit, const QDomElement &element);
        // Reads the next node element; false once none is left.
        bool readNextNode();

    private:
        ControlUnitTWNC &m_unit;
        QDomElement m_next;
        // The first element of each node counts; a repeated one is passed by.
        QVector<bool> m_read;
    };
    // What loadXml uses of a "TWNC" element.
    static const XmlExcerpt::Use &elementUse();
    void saveXml(QDomDocument &document, QDomNode &parent) override;
    void showSummaries() override;

public slots:
    // ClrAlms only: clears the latches of every enabled node's sensors and
    // re-evaluates the node's stored record. Nothing goes to the controller.
    CommandOutcome command(Node *stateNode, Velkor::CommandSend command, QVariant value) override;
    void afterTimer() override;
    void dataUpdate(DeviceData data);
    // Node records arrive one by one through dataUpdate; the whole table is unused.
    void seanUpdateArray(DeviceDataVector qx5Data);

private slots:
    void resetSite();

private:
    void evaluateNode(Node *node, const DeviceData &record);
    // The alarm-log source of a sensor's channel: "TWNode 1: Ch2(Sensor 2)".
    static QString logSource(const Node *node, const Node *row, int channel);
    // The node's row, and the unit's when the node's changed, show their most
    // severe enabled sensor on each channel.
    void showNodeSummary(Node *node);
    // The sensor rows of a node (its state row), in both trees; once.
    void ensureSensorRows(Node *node);
    // The tree part of a read: the unit's names and enabled flags, then each node's
    // with its sensors' names and uuids.
    void readUnitRows(const QDomElement &element);
    void readNode(Node *node, const QDomElement &nodeElement);
};
