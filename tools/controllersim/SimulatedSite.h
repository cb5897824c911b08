#pragma once

#include <QByteArray>
#include <QVector>

// The devices of one simulated controller and the frames it sends about them.
// Written from the wire protocol alone (it shares no code with the station), so
// that tests against it check the station's bytes rather than agree with them.
class SimulatedSite
{
public:
    enum Kind { Energizers, SensorUnit, NodeController };
    static constexpr int RecordSize = 32;

    SimulatedSite(Kind kind, int energizers, int ioCards, int sensors, int nodes, int sensorsPerChannel);

    Kind kind() const { return m_kind; }

    QByteArray statusPush(quint16 transaction) const;
    // The record of device `register ÷ 32` as a poll reply of `count` bytes.
    QByteArray pollReply(int startRegister, int count) const;
    // The whole record of a device as a register write from the controller.
    QByteArray recordWrite(int address) const;
    QByteArray identification() const;
    QByteArray configuration() const;

    // A command block from the station; false when it is no command this kind takes.
    bool applyCommand(const QByteArray &frame);
    // Raises the fence alarm of an energizer (zone 1), or the alarm of a sensor or node.
    void raiseAlarm(int address);
    // Ends the alarm raiseAlarm raised on that device, and nothing else: the zones
    // keep the state the station switched them to.
    void clearAlarm(int address);
    // Sets one byte of a device's record (an I/O card's inputs are byte 4); false
    // for a device or byte the table does not have.
    bool setRecordByte(int address, int byte, quint8 value);
    // Sets the status byte of sensor `sensor` of a sensor unit; false when it has none.
    bool setSensorStatus(int sensor, quint8 status);
    // Sets the status byte of a node's sensor on channel 1 or 2; false when the
    // node or the channel has no such sensor.
    bool setNodeSensorStatus(int node, int channel, int sensor, quint8 status);
    // Every device back to the state it started in.
    void reset();

private:
    QByteArray frame(char functionCode, const QByteArray &data, quint16 transaction = 0) const;
    void applyEnergizer(int address, quint8 hvlv, quint8 onoff, quint8 clearAlrm);

    Kind m_kind;
    int m_sensors;
    int m_nodeCount;
    int m_sensorsPerChannel;
    int m_energizers;
    int m_ioCards;
    QVector<QByteArray> m_records;     // QX5: the device table, by address
    QVector<QByteArray> m_nodes;       // TWNC: node records, node 1 first
    QByteArray m_sensorStatus;         // TWS: one byte per sensor
};
